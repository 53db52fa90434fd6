#include "Containers/Ticker.h"

#include <atomic>
#include <mutex>
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

struct FTSTicker::FState
{
	std::mutex Mutex;
	TArray<std::shared_ptr<FElement>> Elements;
	double CurrentTime = 0.0;
	uint64 PassCounter = 0;
};

struct FTSTicker::FElement
{
	FString Name;
	FTickerDelegate Delegate;
	double DelayTime = 0.0;
	// The fields below are read and written with FireLock held.
	double FireTime = 0.0;
	uint64 LastFiredPass = 0;
	bool bFiring = false;
	// Held while the ticker runs, so a removal from another thread waits until it is done;
	// recursive, so the ticker may remove itself or tick again.
	std::recursive_mutex FireLock;
	std::atomic<bool> bRemoved{false};
	std::weak_ptr<FState> Owner;
};

FTSTicker::FTSTicker() : State(std::make_shared<FState>()) {}

FTSTicker::~FTSTicker()
{
	Reset();
}

FTSTicker& FTSTicker::GetCoreTicker()
{
	// Never destroyed: handles and other threads may outlive static destruction.
	static FTSTicker* CoreTicker = new FTSTicker();
	return *CoreTicker;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	auto Element = std::make_shared<FElement>();
	Element->Delegate = InDelegate;
	Element->DelayTime = InDelay > 0.0f ? (double)InDelay : 0.0;
	Element->Owner = State;
	std::lock_guard<std::mutex> Lock(State->Mutex);
	Element->FireTime = State->CurrentTime + Element->DelayTime;
	State->Elements.Add(Element);
	return UE::Core::Private::FSharedAccess::MakePtr<FElement, ESPMode::ThreadSafe>(Element);
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function)
{
	FDelegateHandle Handle = AddTicker(FTickerDelegate::CreateLambda(MoveTemp(Function)), InDelay);
	if (TSharedPtr<FElement> Element = Handle.Pin())
	{
		std::lock_guard<std::recursive_mutex> Lock(Element->FireLock);
		Element->Name = InName ? FString(InName) : FString();
	}
	return Handle;
}

void FTSTicker::Unlink(const std::shared_ptr<FElement>& Element)
{
	if (std::shared_ptr<FState> Owner = Element->Owner.lock())
	{
		std::lock_guard<std::mutex> Lock(Owner->Mutex);
		Owner->Elements.Remove(Element);
	}
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	TSharedPtr<FElement> Pinned = Handle.Pin();
	if (!Pinned) { return; }
	const std::shared_ptr<FElement>& Element = UE::Core::Private::FSharedAccess::Std(Pinned);
	{
		std::lock_guard<std::recursive_mutex> Lock(Element->FireLock);
		Element->bRemoved = true;
	}
	Unlink(Element);
}

void FTSTicker::Tick(float DeltaTime)
{
	TArray<std::shared_ptr<FElement>> Snapshot;
	double Now;
	uint64 Pass;
	{
		std::lock_guard<std::mutex> Lock(State->Mutex);
		State->CurrentTime += DeltaTime;
		Now = State->CurrentTime;
		Pass = ++State->PassCounter;
		// Tickers added from here on first fire on a later tick.
		Snapshot = State->Elements;
	}

	for (const std::shared_ptr<FElement>& Element : Snapshot)
	{
		std::unique_lock<std::recursive_mutex> Lock(Element->FireLock);
		// Skipped: removed, running further up this thread's stack (a nested tick), not due yet,
		// or already fired by a tick nested inside this one.
		if (Element->bRemoved || Element->bFiring || Element->FireTime > Now || Element->LastFiredPass > Pass) { continue; }

		Element->bFiring = true;
		Element->LastFiredPass = Pass;
		const bool bKeep = Element->Delegate.IsBound() && Element->Delegate.Execute(DeltaTime);
		Element->bFiring = false;

		if (!bKeep || Element->bRemoved)
		{
			Element->bRemoved = true;
			Lock.unlock();
			Unlink(Element);
			continue;
		}
		std::lock_guard<std::mutex> StateLock(State->Mutex);
		Element->FireTime = State->CurrentTime + Element->DelayTime;
	}
}

void FTSTicker::Reset()
{
	TArray<std::shared_ptr<FElement>> Removed;
	{
		std::lock_guard<std::mutex> Lock(State->Mutex);
		Removed = MoveTemp(State->Elements);
		State->Elements.Empty();
	}
	for (const std::shared_ptr<FElement>& Element : Removed) { Element->bRemoved = true; }
}
