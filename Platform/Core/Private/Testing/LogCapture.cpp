/*
 * Records log lines in memory while the object lives, so that a test can search and count them;
 * one mutex guards the list for writer and readers alike.
 */
#include "Testing/LogCapture.h"

#include "Misc/OutputDeviceRedirector.h"

FLogCapture::FLogCapture() { GLog->AddOutputDevice(this); }
FLogCapture::~FLogCapture() { GLog->RemoveOutputDevice(this); }

void FLogCapture::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	// Flag bits are masked off the verbosity, or the equality test in Count would miss lines that
	// carry them.
	Lines.Add(FCapturedLogLine{Category, (ELogVerbosity::Type)(Verbosity & ELogVerbosity::VerbosityMask), FString(V)});
}

TArray<FCapturedLogLine> FLogCapture::GetLines() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	// A copy, so the caller can walk it while logging goes on.
	return Lines;
}

int32 FLogCapture::Num() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Lines.Num();
}

void FLogCapture::Clear()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Lines.Reset();
}

bool FLogCapture::Contains(const FString& Text) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	for (const FCapturedLogLine& Line : Lines)
	{
		if (Line.Message.Contains(Text, ESearchCase::CaseSensitive)) { return true; }
	}
	return false;
}

// Matches the exact verbosity, not that level and above; a None category counts lines of every
// category.
int32 FLogCapture::Count(ELogVerbosity::Type Verbosity, const FName& Category) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	int32 Result = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		if (Line.Verbosity == Verbosity && (Category.IsNone() || Line.Category == Category)) { ++Result; }
	}
	return Result;
}
