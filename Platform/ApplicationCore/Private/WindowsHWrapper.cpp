/*
 * Records FlashWindowEx calls in a locked list instead of flashing a window, so that tests can
 * read them back in call order.
 */
#include "Windows/WindowsHWrapper.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Windows/WindowsFlashTesting.h"

namespace Tesku::Private::WindowsFlash
{
	FCriticalSection Lock;
	TArray<FWindowsFlashCall> Calls;
}

BOOL FlashWindowEx(PFLASHWINFO Info)
{
	using namespace Tesku::Private::WindowsFlash;
	// A null Info returns before the lock and leaves no record.
	if (!Info) { return 0; }
	FScopeLock Guard(&Lock);
	// The fields are copied, so the caller's structure need not outlive the call.
	Calls.Add(FWindowsFlashCall{Info->cbSize, Info->hwnd, Info->dwFlags, Info->uCount, Info->dwTimeout});
	return 0;
}

TArray<FWindowsFlashCall> FWindowsFlashTesting::GetCalls()
{
	using namespace Tesku::Private::WindowsFlash;
	FScopeLock Guard(&Lock);
	return Calls;
}

void FWindowsFlashTesting::Reset()
{
	using namespace Tesku::Private::WindowsFlash;
	FScopeLock Guard(&Lock);
	Calls.Empty();
}
