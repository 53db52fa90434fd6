// FTeskuVersion: who is calling — the plug-in's version, the engine's, and the User-Agent.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuVersion
{
	/** The version name in the plug-in's descriptor; "0.0.0" when the plug-in is not found. */
	static FString Get();
	/** The engine's version up to its patch: major.minor.patch. */
	static FString Engine();
	/** "major.minor" of the engine. */
	static FString EngineMinor();
	/** "tesku-unreal/<version> UE/<engine>". */
	static FString UserAgent();
	/** The name under which the service knows this plug-in. */
	static const TCHAR* AddonName();
	/** The page of the service's dashboard where users download the plug-in. */
	static const TCHAR* DownloadUrl();

	FTeskuVersion& operator=(const FTeskuVersion&) { return *this; }
	FTeskuVersion& operator=(FTeskuVersion&&) { return *this; }
};
