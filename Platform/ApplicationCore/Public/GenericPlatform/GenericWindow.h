// FGenericWindow: the operating system's window behind a top-level window. Here it has a handle
// (never null) and records the calls made on it, such as flashing the taskbar button.
#pragma once

#include "CoreMinimal.h"

class APPLICATIONCORE_API FGenericWindow
{
public:
	FGenericWindow();
	virtual ~FGenericWindow() = default;

	/** A handle unique to the window, as the operating system would give one; null once a test took it. */
	void* GetOSWindowHandle() const { return bHasHandle ? const_cast<void*>(static_cast<const void*>(&Handle)) : nullptr; }
	/** Lets a test stand for a window the system has no handle for (yet). */
	void SetOSWindowHandleForTesting(bool bInHasHandle) { bHasHandle = bInHasHandle; }
	/** Flashes the window's taskbar button with the given flags and count; recorded. */
	void Flash(uint32 Flags, uint32 Count);
	int32 GetFlashCount() const { return FlashCount; }
	uint32 GetLastFlashFlags() const { return LastFlashFlags; }

private:
	uint64 Handle;
	int32 FlashCount = 0;
	uint32 LastFlashFlags = 0;
	bool bHasHandle = true;
};
