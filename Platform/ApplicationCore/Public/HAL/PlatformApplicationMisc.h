// FPlatformApplicationMisc: the clipboard and the application's foreground state. Nothing leaves
// the process: the clipboard is a value held here and the foreground state is set by tests.
#pragma once

#include "CoreMinimal.h"

struct APPLICATIONCORE_API FPlatformApplicationMisc
{
	static void ClipboardCopy(const TCHAR* Text);
	static void ClipboardPaste(FString& OutText);
	/** Whether this application is the one in front (true unless a test says otherwise). */
	static bool IsThisApplicationForeground();
	static void SetThisApplicationForegroundForTesting(bool bForeground);
	static float GetDPIScaleFactorAtPoint(float X, float Y) { return 1.0f; }
};
