// FTeskuResponseSink: the body stream of one attempt. Only a successful (2xx) body reaches the
// caller's stream, so a refused answer that is retried never lands in a download; refused
// bodies and unstreamed ones are kept in memory, each with its cap. Once the attempt is over the
// sink is detached: whatever the HTTP thread still delivers goes nowhere.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Serialization/Archive.h"

class FTeskuResponseSink final : public FArchive
{
public:
	FTeskuResponseSink(TSharedPtr<FArchive> InTarget, int64 InMemoryCap, int64 InErrorCap);

	/** The answer's status, known before its body (the HTTP thread reports it first). */
	void SetStatus(int32 InStatus);
	bool IsSuccessStatus() const;

	void Serialize(void* Data, int64 Num) override;
	FString GetArchiveName() const override { return TEXT("FTeskuResponseSink"); }

	/** No byte reaches the target after this returns. */
	void Detach();
	/** The body kept in memory. */
	TArray<uint8> TakeMemory();
	/** A successful body was longer than the memory cap. */
	bool Overflowed() const;
	/** A status line came: the server answered, whatever happened to the rest. */
	bool HasStatus() const;
	/** The target stream reported an error. */
	bool TargetFailed() const;

private:
	mutable FCriticalSection Lock;
	TSharedPtr<FArchive> Target;
	const int64 MemoryCap;
	const int64 ErrorCap;
	int32 Status = 0;
	TArray<uint8> Memory;
	bool bOverflowed = false;
	bool bTargetFailed = false;
	bool bDetached = false;
};
