// The engine's process-wide flags: which thread is the game thread, what kind of run this is,
// and whether the engine has been asked to exit.
#pragma once

#include <atomic>
#include "HAL/Platform.h"

class FString;

/** The game thread's id (FPlatformTLS numbering). Set when Core loads, on the thread that loads
 *  it, and again by FEngineLoop::Init; change it only before other threads start. */
extern CORE_API uint32 GGameThreadId;
/** True on the game thread. */
CORE_API bool IsInGameThread();

/** The process is the editor (always, for this stand-in). */
extern CORE_API bool GIsEditor;
/** A script runs without a user watching: no dialogs. */
extern CORE_API bool GIsRunningUnattendedScript;
/** Automation tests are running. */
extern CORE_API bool GIsAutomationTesting;
/** A fatal error is being handled. */
extern CORE_API bool GIsCriticalError;
extern CORE_API bool GIsPlayInEditorWorld;
/** Frames the engine loop has ticked; read from any thread (log lines carry it). */
extern CORE_API std::atomic<uint64> GFrameCounter;

/** Set by the command-line program while it runs a commandlet. */
extern CORE_API bool PRIVATE_GIsRunningCommandlet;
inline bool IsRunningCommandlet() { return PRIVATE_GIsRunningCommandlet; }
inline void SetIsRunningCommandlet(bool bRunning) { PRIVATE_GIsRunningCommandlet = bRunning; }
/** A commandlet may render (the engine's -AllowCommandletRendering); never set by this stand-in's programs. */
extern CORE_API bool PRIVATE_GAllowCommandletRendering;
inline bool IsAllowCommandletRendering() { return PRIVATE_GAllowCommandletRendering; }
inline bool IsRunningDedicatedServer() { return false; }
inline bool IsRunningGame() { return false; }
inline bool IsRunningClientOnly() { return false; }

/** Set once exit has been asked for, by RequestEngineExit or by SIGINT/SIGTERM. */
extern CORE_API std::atomic<bool> GIsRequestingExit;
CORE_API bool IsEngineExitRequested();
/** Asks the engine loop to stop after the current pass; safe from any thread. */
CORE_API void RequestEngineExit(const TCHAR* ReasonString);
CORE_API void RequestEngineExit(const FString& ReasonString);
