// TMulticastDelegate: any number of bindings, all called by Broadcast, the most recently added
// first (the engine's order). A handler may add or remove handlers while a broadcast runs: one
// removed is not called any more, one added is first called by the next broadcast.
// TTSMulticastDelegate is the same with every operation safe from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include "Containers/Array.h"
#include "Delegates/DelegateBase.h"

namespace UE::Delegates::Private
{
	struct FNoLock
	{
		void lock() {}
		void unlock() {}
	};
}

template <typename DelegateSignature, typename UserPolicy = FDefaultDelegateUserPolicy>
class TMulticastDelegate;

template <typename... ParamTypes, typename UserPolicy>
class TMulticastDelegate<void(ParamTypes...), UserPolicy>
{
	static constexpr bool bThreadSafe = std::is_same_v<UserPolicy, FDefaultTSDelegateUserPolicy>;
	using FLock = std::conditional_t<bThreadSafe, std::recursive_mutex, UE::Delegates::Private::FNoLock>;

public:
	using FDelegate = TDelegate<void(ParamTypes...)>;

	TMulticastDelegate() = default;
	TMulticastDelegate(const TMulticastDelegate& Other) { CopyFrom(Other); }
	TMulticastDelegate& operator=(const TMulticastDelegate& Other)
	{
		if (this != &Other)
		{
			TMulticastDelegate Copy(Other);
			std::lock_guard<FLock> Guard(Lock);
			Entries = MoveTemp(Copy.Entries);
		}
		return *this;
	}
	~TMulticastDelegate() { Clear(); }

	/** Adds a binding; an unbound delegate adds nothing and gives an invalid handle. */
	FDelegateHandle Add(const FDelegate& Delegate) { return Add(FDelegate(Delegate)); }
	FDelegateHandle Add(FDelegate&& Delegate)
	{
		if (!Delegate.IsBound()) { return FDelegateHandle(); }
		const FDelegateHandle Handle = Delegate.GetHandle();
		auto Entry = std::make_shared<FEntry>(MoveTemp(Delegate));
		std::lock_guard<FLock> Guard(Lock);
		// Bindings whose object is gone can never run again; drop them so the list stays short.
		Entries.RemoveAll([](const std::shared_ptr<FEntry>& Old) { return !Old->Delegate.IsBound(); });
		Entries.Add(MoveTemp(Entry));
		return Handle;
	}

	template <typename... ArgTypes> FDelegateHandle AddLambda(ArgTypes&&... Args) { return Add(FDelegate::CreateLambda(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddStatic(ArgTypes&&... Args) { return Add(FDelegate::CreateStatic(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddRaw(ArgTypes&&... Args) { return Add(FDelegate::CreateRaw(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddSP(ArgTypes&&... Args) { return Add(FDelegate::CreateSP(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddThreadSafeSP(ArgTypes&&... Args) { return Add(FDelegate::CreateSP(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddSPLambda(ArgTypes&&... Args) { return Add(FDelegate::CreateSPLambda(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddUObject(ArgTypes&&... Args) { return Add(FDelegate::CreateUObject(Forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes> FDelegateHandle AddWeakLambda(ArgTypes&&... Args) { return Add(FDelegate::CreateWeakLambda(Forward<ArgTypes>(Args)...)); }

	/** Removes the binding with this handle; true when there was one. */
	bool Remove(FDelegateHandle Handle)
	{
		if (!Handle.IsValid()) { return false; }
		std::lock_guard<FLock> Guard(Lock);
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			if (Entries[Index]->Delegate.GetHandle() == Handle)
			{
				Entries[Index]->bRemoved = true;
				Entries.RemoveAt(Index);
				return true;
			}
		}
		return false;
	}

	/** Removes every binding to this object; answers how many. */
	int32 RemoveAll(const void* Object)
	{
		if (!Object) { return 0; }
		std::lock_guard<FLock> Guard(Lock);
		int32 Removed = 0;
		for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
		{
			if (Entries[Index]->Delegate.IsBoundToObject(Object))
			{
				Entries[Index]->bRemoved = true;
				Entries.RemoveAt(Index);
				++Removed;
			}
		}
		return Removed;
	}

	void Clear()
	{
		std::lock_guard<FLock> Guard(Lock);
		for (const auto& Entry : Entries) { Entry->bRemoved = true; }
		Entries.Empty();
	}

	/** Some binding is live (its object, if any, still exists). */
	bool IsBound() const
	{
		std::lock_guard<FLock> Guard(Lock);
		for (const auto& Entry : Entries)
		{
			if (Entry->Delegate.IsBound()) { return true; }
		}
		return false;
	}

	bool IsBoundToObject(const void* Object) const
	{
		std::lock_guard<FLock> Guard(Lock);
		for (const auto& Entry : Entries)
		{
			if (Entry->Delegate.IsBoundToObject(Object)) { return true; }
		}
		return false;
	}

	/** Calls every live binding, the most recently added first. */
	void Broadcast(ParamTypes... Params) const
	{
		TArray<std::shared_ptr<FEntry>> Snapshot;
		{
			std::lock_guard<FLock> Guard(Lock);
			if (Entries.IsEmpty()) { return; }
			Snapshot = Entries;
		}
		for (int32 Index = Snapshot.Num() - 1; Index >= 0; --Index)
		{
			if (!Snapshot[Index]->bRemoved.load(std::memory_order_acquire))
			{
				Snapshot[Index]->Delegate.ExecuteIfBound(Params...);
			}
		}
	}

protected:
	bool HasHandle(FDelegateHandle Handle) const
	{
		std::lock_guard<FLock> Guard(Lock);
		for (const auto& Entry : Entries)
		{
			if (Entry->Delegate.GetHandle() == Handle) { return true; }
		}
		return false;
	}

private:
	struct FEntry
	{
		explicit FEntry(FDelegate&& InDelegate) : Delegate(MoveTemp(InDelegate)) {}
		FDelegate Delegate;
		std::atomic<bool> bRemoved{false};
	};

	void CopyFrom(const TMulticastDelegate& Other)
	{
		std::lock_guard<FLock> Guard(Other.Lock);
		for (const auto& Entry : Other.Entries) { Entries.Add(std::make_shared<FEntry>(FDelegate(Entry->Delegate))); }
	}

	TArray<std::shared_ptr<FEntry>> Entries;
	mutable FLock Lock;
};

/** A multicast delegate whose bindings may be added, removed and broadcast from any thread. */
template <typename DelegateSignature>
using TTSMulticastDelegate = TMulticastDelegate<DelegateSignature, FDefaultTSDelegateUserPolicy>;
