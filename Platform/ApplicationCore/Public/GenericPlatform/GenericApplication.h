// FDisplayMetrics: the desktop the application's windows are on. There is no display here: the
// desktop is an off-screen one of one monitor, 1920 x 1080 at 100 % unless the engine settings
// say otherwise ([HeadlessEditor] DesktopWidth, DesktopHeight and DesktopScale of the engine's
// ini files, which -ini:Engine:[HeadlessEditor]:DesktopWidth=2560 sets for one run).
#pragma once

#include "CoreMinimal.h"

struct FPlatformRect
{
	int32 Left = 0;
	int32 Top = 0;
	int32 Right = 0;
	int32 Bottom = 0;

	FPlatformRect() = default;
	FPlatformRect(int32 InLeft, int32 InTop, int32 InRight, int32 InBottom) : Left(InLeft), Top(InTop), Right(InRight), Bottom(InBottom) {}
};

struct FMonitorInfo
{
	FString Name;
	FString ID;
	int32 NativeWidth = 0;
	int32 NativeHeight = 0;
	FPlatformRect DisplayRect;
	FPlatformRect WorkArea;
	bool bIsPrimary = false;
	/** Dots per inch: 96 at 100 %. */
	int32 DPI = 96;
};

struct APPLICATIONCORE_API FDisplayMetrics
{
	/** The primary monitor's size in physical pixels. */
	int32 PrimaryDisplayWidth = 0;
	int32 PrimaryDisplayHeight = 0;
	FPlatformRect PrimaryDisplayWorkAreaRect;
	/** The rectangle around every monitor. */
	FPlatformRect VirtualDisplayRect;
	TArray<FMonitorInfo> MonitorInfo;

	/** The desktop as the settings give it now. */
	static void RebuildDisplayMetrics(FDisplayMetrics& OutDisplayMetrics);
	/** The primary monitor's scale: physical pixels per Slate unit (1 at 100 %). */
	float GetPrimaryDPIScale() const;
};
