#include "CoreGlobals.h"

#include "Containers/UnrealString.h"
#include "HAL/PlatformTLS.h"
#include "Misc/EngineLoopWake.h"

// Static initialisation runs on the thread that loads Core: the program's (or test's) main thread.
uint32 GGameThreadId = FPlatformTLS::GetCurrentThreadId();

bool GIsEditor = true;
bool GIsRunningUnattendedScript = false;
bool GIsAutomationTesting = false;
bool GIsCriticalError = false;
bool GIsPlayInEditorWorld = false;
std::atomic<uint64> GFrameCounter{0};
bool PRIVATE_GIsRunningCommandlet = false;
bool PRIVATE_GAllowCommandletRendering = false;
std::atomic<bool> GIsRequestingExit{false};

static_assert(std::atomic<bool>::is_always_lock_free, "the exit flag is set from a signal handler");

bool IsInGameThread()
{
	return FPlatformTLS::GetCurrentThreadId() == GGameThreadId;
}

bool IsEngineExitRequested()
{
	return GIsRequestingExit.load();
}

void RequestEngineExit(const TCHAR* ReasonString)
{
	GIsRequestingExit.store(true);
	// A loop waiting for work notices at once (a signal's request waits for the frame's end).
	UE::Core::Private::FEngineLoopWake::Get().Wake();
}

void RequestEngineExit(const FString& ReasonString)
{
	RequestEngineExit(*ReasonString);
}
