// FOutputDeviceRedirector: the global log (GLog) that hands every line to each registered device.
#pragma once

#include "HAL/Platform.h"
#include "Misc/OutputDevice.h"

class CORE_API FOutputDeviceRedirector final : public FOutputDevice
{
public:
	/** The process-wide redirector behind GLog. */
	static FOutputDeviceRedirector* Get();

	/** Adds a device; a device already added is not added twice. The caller keeps ownership. */
	void AddOutputDevice(FOutputDevice* OutputDevice);
	/** Removes a device; once this returns no line is being written to it. */
	void RemoveOutputDevice(FOutputDevice* OutputDevice);
	bool IsRedirectingTo(FOutputDevice* OutputDevice);

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, const double Time) override;
	void Flush() override;
	void TearDown() override;
	bool CanBeUsedOnAnyThread() const override { return true; }
	bool CanBeUsedOnMultipleThreads() const override { return true; }

	/** Lines are written at once on the calling thread, so there is nothing to wait for. */
	void FlushThreadedLogs() { Flush(); }
	void SetCurrentThreadAsPrimaryThread() {}
	void SetCurrentThreadAsMasterThread() {}
	void PanicFlushThreadedLogs() { Flush(); }
};

#ifndef GLog
#define GLog (FOutputDeviceRedirector::Get())
#endif
