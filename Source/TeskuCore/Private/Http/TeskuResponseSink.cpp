#include "TeskuResponseSink.h"

#include "Misc/ScopeLock.h"

FTeskuResponseSink::FTeskuResponseSink(TSharedPtr<FArchive> InTarget, int64 InMemoryCap, int64 InErrorCap)
	: Target(MoveTemp(InTarget))
	, MemoryCap(InMemoryCap)
	, ErrorCap(InErrorCap)
{
	SetIsSaving(true);
}

void FTeskuResponseSink::SetStatus(int32 InStatus)
{
	FScopeLock Guard(&Lock);
	Status = InStatus;
	// A followed redirect or a new answer starts its body afresh.
	Memory.Reset();
}

bool FTeskuResponseSink::IsSuccessStatus() const
{
	FScopeLock Guard(&Lock);
	return Status >= 200 && Status <= 299;
}

void FTeskuResponseSink::Serialize(void* Data, int64 Num)
{
	FScopeLock Guard(&Lock);
	if (Num <= 0) { return; }
	if (bDetached)
	{
		// Nobody listens any more: ask the HTTP module to stop the transfer.
		SetError();
		return;
	}
	const uint8* Bytes = static_cast<const uint8*>(Data);
	const bool bSuccess = Status >= 200 && Status <= 299;
	if (bSuccess && Target.IsValid())
	{
		Target->Serialize(const_cast<uint8*>(Bytes), Num);
		if (Target->IsError())
		{
			bTargetFailed = true;
			SetError();
		}
		return;
	}
	if (bSuccess)
	{
		if ((int64)Memory.Num() + Num > MemoryCap)
		{
			bOverflowed = true;
			Memory.Empty();
			SetError();
			return;
		}
		Memory.Append(Bytes, (int32)Num);
		return;
	}
	// A refused answer's body only feeds its error message: the rest is cut.
	const int64 Room = ErrorCap - (int64)Memory.Num();
	if (Room > 0) { Memory.Append(Bytes, (int32)FMath::Min(Room, Num)); }
}

void FTeskuResponseSink::Detach()
{
	FScopeLock Guard(&Lock);
	bDetached = true;
	Target.Reset();
}

TArray<uint8> FTeskuResponseSink::TakeMemory()
{
	FScopeLock Guard(&Lock);
	TArray<uint8> Out = MoveTemp(Memory);
	Memory.Empty();
	return Out;
}

bool FTeskuResponseSink::Overflowed() const
{
	FScopeLock Guard(&Lock);
	return bOverflowed;
}

bool FTeskuResponseSink::HasStatus() const
{
	FScopeLock Guard(&Lock);
	return Status != 0;
}

bool FTeskuResponseSink::TargetFailed() const
{
	FScopeLock Guard(&Lock);
	return bTargetFailed;
}
