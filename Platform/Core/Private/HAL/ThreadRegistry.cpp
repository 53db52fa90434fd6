#include "HAL/ThreadRegistry.h"

#include <chrono>
#include <pthread.h>
#include <system_error>
#include "Containers/StringConv.h"
#include "HAL/PlatformTLS.h"

namespace UE::Core::Private
{
	void SetCurrentThreadSystemName(const FString& Name)
	{
		std::string Utf8 = Name.ToUtf8();
		if (Utf8.size() > 15)
		{
			// Cut at a character boundary: the system refuses names over 15 bytes.
			size_t Cut = 15;
			while (Cut > 0 && (static_cast<unsigned char>(Utf8[Cut]) & 0xC0) == 0x80) { --Cut; }
			Utf8.resize(Cut);
		}
		pthread_setname_np(pthread_self(), Utf8.c_str());
	}

	FThreadRegistry& FThreadRegistry::Get()
	{
		// Never destroyed: threads may still report to it while the process ends.
		static FThreadRegistry* Registry = new FThreadRegistry();
		return *Registry;
	}

	uint64 FThreadRegistry::RecordLocked(const FString& Name, bool bOwned)
	{
		FEntry& Entry = Entries.emplace_back();
		Entry.Token = NextToken++;
		Entry.Name = Name;
		Entry.bOwned = bOwned;
		return Entry.Token;
	}

	uint64 FThreadRegistry::Record(const FString& Name)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return RecordLocked(Name, false);
	}

	bool FThreadRegistry::Spawn(const FString& Name, TUniqueFunction<void()>& Body)
	{
		Reap();
		if (IsAtLiveLimit()) { return false; }
		// Held apart from the thread's functor so it can be handed back when no thread starts.
		auto Work = std::make_shared<TUniqueFunction<void()>>(MoveTemp(Body));
		FEntry* Entry = nullptr;
		uint64 Token = 0;
		{
			// The record exists before the thread does, so it is counted from this moment on.
			std::lock_guard<std::mutex> Lock(Mutex);
			Token = RecordLocked(Name, true);
			Entry = &Entries.back();
			Entry->bStarting = true;
		}
		// Started without the lock: a thread start can take milliseconds on a busy machine, and every
		// other start, end and look-up would wait for it. The entry stays put until its handle is stored.
		std::thread Thread;
		try
		{
			Thread = std::thread([this, Entry, Name, Work]()
				{
					Entry->ThreadId.store(FPlatformTLS::GetCurrentThreadId());
					SetCurrentThreadSystemName(Name);
					(*Work)();
					*Work = nullptr;
					Finished(Entry->Token);
				});
		}
		catch (const std::system_error&)
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				Entries.remove_if([Token](const FEntry& Other) { return Other.Token == Token; });
			}
			Changed.notify_all();
			Body = MoveTemp(*Work);
			return false;
		}
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Entry->Thread = std::move(Thread);
			Entry->bStarting = false;
		}
		Changed.notify_all();
		return true;
	}

	void FThreadRegistry::Started(uint64 Token)
	{
		const uint32 ThreadId = FPlatformTLS::GetCurrentThreadId();
		FString Name;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			for (FEntry& Entry : Entries)
			{
				if (Entry.Token == Token)
				{
					Entry.ThreadId.store(ThreadId);
					Name = Entry.Name;
					break;
				}
			}
		}
		SetCurrentThreadSystemName(Name);
	}

	void FThreadRegistry::Finished(uint64 Token)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			for (auto It = Entries.begin(); It != Entries.end(); ++It)
			{
				if (It->Token != Token) { continue; }
				if (It->bOwned) { It->bFinished = true; }
				else { Entries.erase(It); }
				break;
			}
		}
		Changed.notify_all();
	}

	void FThreadRegistry::RenameCurrent(const FString& Name)
	{
		const uint32 ThreadId = FPlatformTLS::GetCurrentThreadId();
		std::lock_guard<std::mutex> Lock(Mutex);
		for (FEntry& Entry : Entries)
		{
			if (Entry.ThreadId.load() == ThreadId && !Entry.bFinished) { Entry.Name = Name; }
		}
	}

	void FThreadRegistry::SetLiveLimit(int32 Limit)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		LiveLimit = Limit;
	}

	bool FThreadRegistry::IsAtLiveLimit() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (LiveLimit <= 0) { return false; }
		int32 Live = 0;
		for (const FEntry& Entry : Entries) { Live += Entry.bFinished ? 0 : 1; }
		return Live >= LiveLimit;
	}

	int32 FThreadRegistry::NumLive() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		int32 Live = 0;
		for (const FEntry& Entry : Entries) { Live += Entry.bFinished ? 0 : 1; }
		return Live;
	}

	TArray<FString> FThreadRegistry::LiveNames() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		TArray<FString> Names;
		for (const FEntry& Entry : Entries)
		{
			if (!Entry.bFinished) { Names.Add(Entry.Name); }
		}
		return Names;
	}

	int32 FThreadRegistry::NumUnjoined() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		int32 Ended = 0;
		for (const FEntry& Entry : Entries) { Ended += Entry.bOwned && Entry.bFinished ? 1 : 0; }
		return Ended;
	}

	void FThreadRegistry::Reap()
	{
		std::list<FEntry> Ended;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			for (auto It = Entries.begin(); It != Entries.end();)
			{
				auto Next = std::next(It);
				if (It->bOwned && It->bFinished && !It->bStarting) { Ended.splice(Ended.end(), Entries, It); }
				It = Next;
			}
		}
		for (FEntry& Entry : Ended)
		{
			if (Entry.Thread.joinable()) { Entry.Thread.join(); }
		}
	}

	bool FThreadRegistry::WaitForAll(double TimeoutSeconds)
	{
		const auto IsIdle = [this]()
		{
			for (const FEntry& Entry : Entries)
			{
				// A thread that ended before its start was done is joined only once its handle is stored.
				if (!Entry.bFinished || Entry.bStarting) { return false; }
			}
			return true;
		};
		bool bIdle;
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			if (TimeoutSeconds < 0) { Changed.wait(Lock, IsIdle); bIdle = true; }
			else { bIdle = Changed.wait_for(Lock, std::chrono::duration<double>(TimeoutSeconds), IsIdle); }
		}
		Reap();
		return bIdle;
	}
}
