// FTeskuRelayClient: the connection to the service's hosted agent endpoint. For now only the
// surface the settings and the module use; the relay itself replaces this file.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "TeskuError.h"

class TESKUCORE_API FTeskuRelayClient
{
public:
	/** The process-wide relay client. */
	static FTeskuRelayClient& Get();

	/** Brings the relay in line with the user settings; not connected yet, so it only records the call. */
	TValueOrError<void, FTeskuError> ApplySettings();
	/** Does nothing while no polling thread runs. */
	void Stop();
	/** True while the client holds its polling thread. */
	bool IsRunning() const { return false; }

	/** How often ApplySettings ran; lets tests see that the settings reached the relay. */
	int32 ApplySettingsCount() const { return ApplyCount.load(); }

private:
	std::atomic<int32> ApplyCount{0};
};
