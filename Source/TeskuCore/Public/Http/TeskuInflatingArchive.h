// FTeskuInflatingArchive: the archive between the HTTP module and a download's file. Bodies
// that start with the gzip magic are inflated while they are written; others go to the file
// unchanged.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Serialization/Archive.h"

class FTeskuGzipInflater;

class TESKUCORE_API FTeskuInflatingArchive final : public FArchive
{
public:
	/** The inflater's output per step. */
	static constexpr int32 OutBufferBytes = 256 * 1024;
	/** Bytes a download may write to its file at most (after inflation). */
	static constexpr int64 MaxBytesWritten = 16ll * 1024 * 1024 * 1024;

	/** Opens the file writer; a file that cannot be opened is an error at once. */
	explicit FTeskuInflatingArchive(const FString& InPath);
	~FTeskuInflatingArchive() override;

	FString GetArchiveName() const override;
	/** Body bytes from the HTTP thread; ignored after an error and after Finish. */
	void Serialize(void* Data, int64 Num) override;

	/** Ends writing and closes the file; true when no error happened. A gzip body that ended
	 *  before its stream did is an error. */
	bool Finish();

	bool HadError() const;
	FString ErrorMessage() const;
	bool WasGzip() const;
	/** Bytes written to the file (after inflation). */
	int64 BytesWritten() const;
	/** The first (up to four) bytes written to the file. */
	TArray<uint8> Magic() const;

private:
	void InflateChunk(const uint8* Data, int64 Num);
	void WriteOut(const uint8* Data, int64 Num);
	void Fail(const FString& Message);

	// Serialize runs on the HTTP thread, Finish and the accessors on the downloading thread.
	mutable FCriticalSection Lock;
	FString Path;
	TUniquePtr<FArchive> Writer;
	TArray<uint8> PendingBytes;
	TArray<uint8> MagicBytes;
	bool bFormatKnown = false;
	bool bWasGzip = false;
	bool bHadError = false;
	bool bFinished = false;
	FString Error;
	int64 NumWritten = 0;
	TUniquePtr<FTeskuGzipInflater> Inflater;
};
