// FLogCapture: records the log lines written while it lives, for tests to inspect. Lines hidden
// by their category's verbosity are not written, so they are not recorded either.
#pragma once

#include <mutex>
#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "Misc/OutputDevice.h"
#include "UObject/NameTypes.h"

struct FCapturedLogLine
{
	FName Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::Log;
	FString Message;
};

class CORE_API FLogCapture final : public FOutputDevice
{
public:
	/** Starts recording at once; stops when destroyed. */
	FLogCapture();
	~FLogCapture() override;
	FLogCapture(const FLogCapture&) = delete;
	FLogCapture& operator=(const FLogCapture&) = delete;

	/** A copy of the lines recorded so far, oldest first. */
	TArray<FCapturedLogLine> GetLines() const;
	int32 Num() const;
	void Clear();
	/** True when a recorded message contains the text (case-sensitive). */
	bool Contains(const FString& Text) const;
	/** The number of recorded lines of this verbosity, optionally only of one category. */
	int32 Count(ELogVerbosity::Type Verbosity, const FName& Category = FName()) const;

	using FOutputDevice::Serialize;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	bool CanBeUsedOnAnyThread() const override { return true; }
	bool CanBeUsedOnMultipleThreads() const override { return true; }

private:
	mutable std::mutex Mutex;
	TArray<FCapturedLogLine> Lines;
};
