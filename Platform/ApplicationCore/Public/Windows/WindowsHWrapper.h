// The few Windows window calls the editor makes, as the Windows headers declare them. There is no
// taskbar here: each call is recorded for tests (Windows/WindowsFlashTesting.h).
#pragma once

#include "CoreMinimal.h"

typedef void* HWND;
typedef uint32 UINT;
typedef uint32 DWORD;
typedef int32 BOOL;

#define FLASHW_STOP 0
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004
#define FLASHW_TIMERNOFG 0x0000000C

/** How a window's caption or taskbar button is to flash. */
struct FLASHWINFO
{
	UINT cbSize;
	HWND hwnd;
	DWORD dwFlags;
	UINT uCount;
	DWORD dwTimeout;
};
typedef FLASHWINFO* PFLASHWINFO;

/** Flashes the window as the structure says; answers whether it was active before (never here). */
APPLICATIONCORE_API BOOL FlashWindowEx(PFLASHWINFO Info);
