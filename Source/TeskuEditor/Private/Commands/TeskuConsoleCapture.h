// FTeskuConsoleCapture: the log lines an editor console command writes while it runs, collected
// for execute_console_command's answer.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Misc/OutputDevice.h"

class FTeskuConsoleCapture final : public FOutputDevice
{
public:
	/** Lines beyond this are dropped: a chatty command must not grow the answer without end. */
	static constexpr int32 MaxLines = 500;

	/** Leaves the global log, if it was added there. */
	virtual ~FTeskuConsoleCapture() override;

	/** Keeps "[<category>] <text>" while fewer than MaxLines are held. */
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time) override;
	virtual void Flush() override {}
	virtual void TearDown() override {}
	virtual void Dump(class FArchive& Ar) override {}
	virtual bool IsMemoryOnly() const override { return false; }
	virtual bool CanBeUsedOnAnyThread() const override { return false; }
	virtual bool CanBeUsedOnMultipleThreads() const override { return false; }
	virtual bool CanBeUsedOnPanicThread() const override { return false; }

	/** The lines held, in arrival order; the capture is empty afterwards. */
	TArray<FString> TakeLines();

private:
	FCriticalSection Lock;
	TArray<FString> Lines;
};
