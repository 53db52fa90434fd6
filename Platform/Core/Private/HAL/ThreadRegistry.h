// Every thread the stand-in starts is recorded here, so shut-down and tests can wait for all of
// them. Threads of Async and the worker pool are owned (and joined) by the registry; an
// FRunnableThread owns its own thread and only reports its start and end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

namespace UE::Core::Private
{
	class FThreadRegistry
	{
	public:
		static FThreadRegistry& Get();

		/** Starts a thread the registry owns: it takes the name, runs Body and is joined later.
		 *  Body is moved out only when the thread started; false (Body left as it was) otherwise. */
		bool Spawn(const FString& Name, TUniqueFunction<void()>& Body);

		/** Records a thread owned elsewhere, before it starts; the answer names the record. */
		uint64 Record(const FString& Name);
		/** Called on the recorded thread when it starts: names it and notes its id. */
		void Started(uint64 Token);
		/** Called on the recorded thread when its work has ended. */
		void Finished(uint64 Token);
		/** Renames the calling thread's record, if it has one. */
		void RenameCurrent(const FString& Name);

		int32 NumLive() const;
		/** Test seam: with a limit above 0, a start that would make more live threads than that
		 *  fails, as it does when the system's thread limit is reached. */
		void SetLiveLimit(int32 Limit);
		/** True when the test limit forbids one more live thread. */
		bool IsAtLiveLimit() const;
		TArray<FString> LiveNames() const;
		/** Waits up to TimeoutSeconds (negative: no limit) until no recorded thread is live, and
		 *  joins the owned ones that have ended. True when none is live. */
		bool WaitForAll(double TimeoutSeconds);
		/** Joins (outside the lock) the owned threads that have ended. */
		void Reap();
		/** Owned threads that have ended and are not joined yet. */
		int32 NumUnjoined() const;

	private:
		struct FEntry
		{
			uint64 Token = 0;
			FString Name;
			/** Set by the thread itself as it starts, without the lock. */
			std::atomic<uint32> ThreadId{0};
			bool bOwned = false;
			bool bFinished = false;
			/** An owned thread whose handle is not stored yet: not joined or removed until it is. */
			bool bStarting = false;
			std::thread Thread;
		};

		FThreadRegistry() = default;
		uint64 RecordLocked(const FString& Name, bool bOwned);

		mutable std::mutex Mutex;
		std::condition_variable Changed;
		std::list<FEntry> Entries;
		uint64 NextToken = 1;
		int32 LiveLimit = 0;
	};

	/** Sets the calling thread's name as the system shows it (at most 15 bytes of UTF-8). */
	void SetCurrentThreadSystemName(const FString& Name);
}
