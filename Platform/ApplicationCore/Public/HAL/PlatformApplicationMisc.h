// FPlatformApplicationMisc: the clipboard, the application's foreground state and its DPI
// awareness. Nothing leaves the process: the clipboard is a value held here, the foreground state
// is set by tests and the DPI awareness comes from the editor's settings.
#pragma once

#include "CoreMinimal.h"

struct APPLICATIONCORE_API FPlatformApplicationMisc
{
	static void ClipboardCopy(const TCHAR* Text);
	static void ClipboardPaste(FString& OutText);
	/** Whether this application is the one in front (true unless a test says otherwise). */
	static bool IsThisApplicationForeground();
	static void SetThisApplicationForegroundForTesting(bool bForeground);
	/** The scale of the monitor under the point: the desktop's (FDisplayMetrics). */
	static float GetDPIScaleFactorAtPoint(float X, float Y);
	/** Whether the process works in physical pixels: the editor setting bEnableHighDPIAwareness of
	 *  /Script/UnrealEd.EditorStyleSettings, on unless set off. */
	static bool IsHighDPIAwarenessEnabled();
};
