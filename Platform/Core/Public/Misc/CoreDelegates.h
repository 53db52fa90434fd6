// FCoreDelegates: the engine's life-cycle events.
#pragma once

#include "HAL/Platform.h"
#include "Delegates/Delegate.h"

class CORE_API FCoreDelegates
{
public:
	/** The engine and every module have started. */
	static FSimpleMulticastDelegate OnPostEngineInit;
	/** The engine is about to shut down (modules still loaded). */
	static FSimpleMulticastDelegate OnEnginePreExit;
	/** Shut-down begins: stop threads and servers here. */
	static FSimpleMulticastDelegate OnPreExit;
	/** The last event before the process ends. */
	static FSimpleMulticastDelegate OnExit;
	/** Around each pass of the engine loop, on the game thread. */
	static FSimpleMulticastDelegate OnBeginFrame;
	static FSimpleMulticastDelegate OnEndFrame;
};
