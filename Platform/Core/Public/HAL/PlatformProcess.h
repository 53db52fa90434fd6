// FPlatformProcess: sleeping, synchronisation events, the user's folders and the identity of
// this process and computer. Nothing here starts another program: that is never done.
#pragma once

#include "HAL/Platform.h"

class FEvent;
class FString;

struct CORE_API FPlatformProcess
{
	/** Blocks the calling thread; negative or zero sleeps only yield. */
	static void Sleep(float Seconds);
	static void SleepNoStats(float Seconds);
	[[noreturn]] static void SleepInfinite();
	static void YieldThread();

	/** A new event the caller owns (delete it). Prefer the pool. */
	static FEvent* CreateSynchEvent(bool bIsManualReset = false);
	/** An event from the pool, not signalled. Give it back with ReturnSynchEventToPool. */
	static FEvent* GetSynchEventFromPool(bool bIsManualReset = false);
	/** Gives a pooled event back; null is ignored. */
	static void ReturnSynchEventToPool(FEvent* Event);

	/** Per-user settings: $XDG_CONFIG_HOME, else ~/.config; ends with "/". */
	static const TCHAR* UserSettingsDir();
	/** The user's documents: $XDG_DOCUMENTS_DIR, else ~/Documents; ends with "/". */
	static const TCHAR* UserDir();
	/** $TMPDIR, else /tmp; ends with "/". */
	static const TCHAR* UserTempDir();
	/** $HOME, else the password database's home; ends with "/". */
	static const TCHAR* UserHomeDir();
	static const TCHAR* ComputerName();
	/** The login name; with bOnlyAlphaNumeric, letters and digits only. */
	static const TCHAR* UserName(bool bOnlyAlphaNumeric = true);

	/** The folder of the running program; ends with "/". */
	static const TCHAR* BaseDir();
	static const TCHAR* ExecutablePath();
	static const TCHAR* ExecutableName(bool bRemoveExtension = true);

	static uint32 GetCurrentProcessId();
	static uint32 GetCurrentCoreNumber();
	/** Renames the calling thread (the system sees at most 15 bytes of it). */
	static void SetThreadName(const TCHAR* ThreadName);

	/** Opening addresses in another program is not done here: always refused. */
	static bool CanLaunchURL(const TCHAR* URL);
	/** Refuses, and says so in OutError when given. */
	static void LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* OutError);
};
