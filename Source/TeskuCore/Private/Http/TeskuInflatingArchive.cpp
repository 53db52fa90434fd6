/*
 * Writes a download to a file as it arrives, inflating it on the way when the body starts as gzip.
 * Serialize holds bytes back until the format can be told, then sends them through InflateChunk or
 * straight to WriteOut, which feeds the writer. Finish has to follow the last chunk: it settles a
 * held-back byte, checks that the gzip stream is complete and closes the file. The first failure
 * sticks and stops further writing. Lock guards this state between the writing thread and those
 * that ask for the result.
 */
#include "Http/TeskuInflatingArchive.h"

#include "HAL/FileManager.h"
#include "Misc/ScopeLock.h"
#include "TeskuGzipInflater.h"

FTeskuInflatingArchive::FTeskuInflatingArchive(const FString& InPath)
	: Path(InPath)
{
	SetIsSaving(true);
	SetIsPersistent(false);
	Writer.Reset(IFileManager::Get().CreateFileWriter(*Path, FILEWRITE_EvenIfReadOnly));
	if (!Writer.IsValid()) { Fail(FString::Printf(TEXT("Cannot write %s"), *Path)); }
}

FTeskuInflatingArchive::~FTeskuInflatingArchive()
{
	FScopeLock Guard(&Lock);
	Inflater.Reset();
	if (Writer.IsValid())
	{
		Writer->Close();
		Writer.Reset();
	}
}

FString FTeskuInflatingArchive::GetArchiveName() const
{
	return TEXT("FTeskuInflatingArchive");
}

void FTeskuInflatingArchive::Fail(const FString& Message)
{
	// Keeps the first message, since later failures are mostly its consequences.
	if (bHadError) { return; }
	bHadError = true;
	Error = Message;
	// The HTTP module stops the transfer when its stream reports an error.
	SetError();
}

void FTeskuInflatingArchive::Serialize(void* Data, int64 Num)
{
	FScopeLock Guard(&Lock);
	if (bHadError || bFinished || Num <= 0) { return; }
	const uint8* Bytes = static_cast<const uint8*>(Data);
	if (bFormatKnown)
	{
		if (bWasGzip) { InflateChunk(Bytes, Num); }
		else { WriteOut(Bytes, Num); }
		return;
	}
	PendingBytes.Append(Bytes, (int32)Num);
	// The format needs two bytes: a first chunk of one byte waits, then is judged and passed on
	// together with the next.
	if (PendingBytes.Num() < 2) { return; }
	bFormatKnown = true;
	bWasGzip = FTeskuGzipInflater::IsGzip(PendingBytes.GetData(), PendingBytes.Num());
	const TArray<uint8> First = MoveTemp(PendingBytes);
	PendingBytes.Empty();
	if (bWasGzip) { InflateChunk(First.GetData(), First.Num()); }
	else { WriteOut(First.GetData(), First.Num()); }
}

void FTeskuInflatingArchive::InflateChunk(const uint8* Data, int64 Num)
{
	if (!Inflater.IsValid()) { Inflater = MakeUnique<FTeskuGzipInflater>(); }
	FString InflateError;
	const bool bFed = Inflater->Feed(Data, Num, [this](const uint8* Out, int64 OutNum)
		{
			WriteOut(Out, OutNum);
			return !bHadError;
		}, InflateError);
	// When WriteOut stopped the feed, it has already recorded the reason.
	if (!bFed && !InflateError.IsEmpty()) { Fail(InflateError); }
}

void FTeskuInflatingArchive::WriteOut(const uint8* Data, int64 Num)
{
	if (bHadError || Num <= 0) { return; }
	// Measures the output after inflating. A chunk that would cross the limit is dropped whole, so
	// the file never exceeds it.
	if (NumWritten + Num > MaxBytesWritten)
	{
		Fail(FString::Printf(TEXT("The download is larger than %lld MiB."), MaxBytesWritten / (1024 * 1024)));
		return;
	}
	// Collects the first four output bytes across chunks: pieces of 3 and 5 bytes give 3 and 1.
	for (int64 Index = 0; Index < Num && MagicBytes.Num() < 4; ++Index) { MagicBytes.Add(Data[Index]); }
	Writer->Serialize(const_cast<uint8*>(Data), Num);
	NumWritten += Num;
	if (Writer->IsError()) { Fail(FString::Printf(TEXT("Write failed: %s"), *Path)); }
}

bool FTeskuInflatingArchive::Finish()
{
	FScopeLock Guard(&Lock);
	if (bFinished) { return !bHadError; }
	if (!bFormatKnown && PendingBytes.Num() > 0 && !bHadError)
	{
		// A one-byte body: too short to be gzip, so it is written as it is.
		bFormatKnown = true;
		WriteOut(PendingBytes.GetData(), PendingBytes.Num());
		PendingBytes.Empty();
	}
	if (bWasGzip && !bHadError && Inflater.IsValid() && !Inflater->IsComplete())
	{
		Fail(TEXT("The download ended inside its gzip stream."));
	}
	// From here on Serialize ignores late chunks, which would otherwise reach a writer that is
	// already gone.
	bFinished = true;
	if (Writer.IsValid())
	{
		Writer->Flush();
		// Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
		if (!Writer->Close() && !bHadError) { Fail(FString::Printf(TEXT("Write failed: %s"), *Path)); }
		Writer.Reset();
	}
	return !bHadError;
}

bool FTeskuInflatingArchive::HadError() const
{
	FScopeLock Guard(&Lock);
	return bHadError;
}

FString FTeskuInflatingArchive::ErrorMessage() const
{
	FScopeLock Guard(&Lock);
	return Error;
}

bool FTeskuInflatingArchive::WasGzip() const
{
	FScopeLock Guard(&Lock);
	return bWasGzip;
}

int64 FTeskuInflatingArchive::BytesWritten() const
{
	FScopeLock Guard(&Lock);
	return NumWritten;
}

TArray<uint8> FTeskuInflatingArchive::Magic() const
{
	FScopeLock Guard(&Lock);
	return MagicBytes;
}
