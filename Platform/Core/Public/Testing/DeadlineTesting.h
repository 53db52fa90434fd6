// How far tests stretch the deadlines they wait under in instrumented builds.
#pragma once

namespace UE::Testing
{
	/** The factor a test's hang guard is stretched by. A deadline only guards against a hang and is
	 *  never what a test measures, and sanitizer builds run several times slower (threads most). */
	constexpr double DeadlineScale()
	{
#if defined(__SANITIZE_THREAD__)
		return 4.0;
#elif defined(__SANITIZE_ADDRESS__)
		return 2.0;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
		return 4.0;
#elif __has_feature(address_sanitizer)
		return 2.0;
#else
		return 1.0;
#endif
#else
		return 1.0;
#endif
	}
}
