/*
 * Provides the desktop services of an application from process memory and settings: a clipboard
 * held as a string, a foreground flag that tests can set, and a one-monitor desktop. Display
 * metrics are built from the config at each request and not cached, so the scale query follows a
 * changed setting. Windows draw their handles from a shared counter.
 */
#include "HAL/PlatformApplicationMisc.h"

#include <atomic>
#include "GenericPlatform/GenericApplication.h"
#include "GenericPlatform/GenericWindow.h"
#include "HAL/CriticalSection.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::ApplicationMisc
{
	// Guards Clipboard, a string that cannot be read while another thread assigns it; the flag and
	// the counter are atomic and need no lock.
	FCriticalSection ClipboardLock;
	FString Clipboard;
	std::atomic<bool> bForeground{true};
	std::atomic<uint64> NextHandle{1};
}

void FPlatformApplicationMisc::ClipboardCopy(const TCHAR* Text)
{
	FScopeLock Guard(&Tesku::Private::ApplicationMisc::ClipboardLock);
	// A null Text empties the clipboard.
	Tesku::Private::ApplicationMisc::Clipboard = Text != nullptr ? FString(Text) : FString();
}

void FPlatformApplicationMisc::ClipboardPaste(FString& OutText)
{
	FScopeLock Guard(&Tesku::Private::ApplicationMisc::ClipboardLock);
	OutText = Tesku::Private::ApplicationMisc::Clipboard;
}

bool FPlatformApplicationMisc::IsThisApplicationForeground()
{
	return Tesku::Private::ApplicationMisc::bForeground.load();
}

void FPlatformApplicationMisc::SetThisApplicationForegroundForTesting(bool bForeground)
{
	Tesku::Private::ApplicationMisc::bForeground.store(bForeground);
}

bool FPlatformApplicationMisc::IsHighDPIAwarenessEnabled()
{
	// Stays true when there is no config to ask.
	bool bAware = true;
	if (GConfig)
	{
		GConfig->GetBool(TEXT("/Script/UnrealEd.EditorStyleSettings"), TEXT("bEnableHighDPIAwareness"), bAware, GEditorSettingsIni);
	}
	return bAware;
}

float FPlatformApplicationMisc::GetDPIScaleFactorAtPoint(float X, float Y)
{
	// X and Y have no effect, because the one monitor's scale holds at every point.
	FDisplayMetrics Metrics;
	FDisplayMetrics::RebuildDisplayMetrics(Metrics);
	return Metrics.GetPrimaryDPIScale();
}

void FDisplayMetrics::RebuildDisplayMetrics(FDisplayMetrics& OutDisplayMetrics)
{
	// Sizes below a small window or beyond any monitor are not a desktop: the default holds.
	int32 Width = 1920;
	int32 Height = 1080;
	float Scale = 1.0f;
	if (GConfig)
	{
		// Each setting is checked on its own: a width of 200 is refused and leaves 1920, while a
		// height of 1440 beside it is taken.
		int32 Value = 0;
		float Factor = 0.0f;
		if (GConfig->GetInt(TEXT("HeadlessEditor"), TEXT("DesktopWidth"), Value, GEngineIni) && Value >= 320 && Value <= 16384) { Width = Value; }
		if (GConfig->GetInt(TEXT("HeadlessEditor"), TEXT("DesktopHeight"), Value, GEngineIni) && Value >= 240 && Value <= 16384) { Height = Value; }
		if (GConfig->GetFloat(TEXT("HeadlessEditor"), TEXT("DesktopScale"), Factor, GEngineIni) && Factor >= 0.5f && Factor <= 4.0f) { Scale = Factor; }
	}
	FMonitorInfo Monitor;
	Monitor.Name = TEXT("Off-screen desktop");
	Monitor.ID = TEXT("0");
	Monitor.NativeWidth = Width;
	Monitor.NativeHeight = Height;
	Monitor.DisplayRect = FPlatformRect(0, 0, Width, Height);
	Monitor.WorkArea = Monitor.DisplayRect;
	Monitor.bIsPrimary = true;
	// DPI is a whole number, so the scale read back may differ slightly: 1.5 gives 144 and returns
	// as 1.5, but 1.33 gives 128 and returns as about 1.333.
	Monitor.DPI = FMath::RoundToInt32(96.0f * Scale);
	OutDisplayMetrics.PrimaryDisplayWidth = Width;
	OutDisplayMetrics.PrimaryDisplayHeight = Height;
	OutDisplayMetrics.PrimaryDisplayWorkAreaRect = Monitor.WorkArea;
	OutDisplayMetrics.VirtualDisplayRect = Monitor.DisplayRect;
	// Replaces the list, so rebuilding into the same object does not add a second monitor.
	OutDisplayMetrics.MonitorInfo = {Monitor};
}

float FDisplayMetrics::GetPrimaryDPIScale() const
{
	for (const FMonitorInfo& Monitor : MonitorInfo)
	{
		if (Monitor.bIsPrimary) { return (float)Monitor.DPI / 96.0f; }
	}
	// Reached when no monitor is primary, as in metrics that were never rebuilt.
	return 1.0f;
}

// The atomic increment gives windows made on different threads different handles, starting at 1.
FGenericWindow::FGenericWindow() : Handle(Tesku::Private::ApplicationMisc::NextHandle.fetch_add(1)) {}

void FGenericWindow::Flash(uint32 Flags, uint32 Count)
{
	// Counts calls; the Count argument is not used.
	++FlashCount;
	LastFlashFlags = Flags;
}
