// FTeskuConfig: the one place that decides the API key, the endpoint and the two storage folders:
// a runtime override, else the stored value, else the environment, else the built-in default.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuError.h"

struct TESKUCORE_API FTeskuConfig
{
	/** The four setting names, in their fixed order. */
	static const TArray<FString>& SettingNames();

	/** Resolves all four values now; any thread. */
	static FTeskuEffectiveSettings Effective();
	/** The `configure` command: checks everything first, then applies overrides and, with "persist", stores them. */
	static TValueOrError<void, FTeskuError> Configure(const TSharedPtr<FJsonObject>& Params);
	/** The configuration as users and agents see it; never the key. */
	static TSharedPtr<FJsonObject> Describe(const FString& Version, const FString& UnrealVersion, bool bBackground);
	/** The check a service operation runs before it starts; on success the values to use throughout. */
	static TValueOrError<FTeskuEffectiveSettings, FTeskuError> OpenSession(bool bNeedKey, bool bNeedStorage);

	static bool IsSettingName(const FString& SettingName);
	/** A copy of the runtime overrides. */
	static TMap<FString, FString> RuntimeOverrides();
	/** Merges overrides in: a non-empty value sets, an empty one removes; other names are ignored with a warning. */
	static void SetRuntimeOverrides(const TMap<FString, FString>& Overrides);
	static void ClearRuntimeOverrides();

	FTeskuConfig& operator=(const FTeskuConfig&) { return *this; }
	FTeskuConfig& operator=(FTeskuConfig&&) { return *this; }
};
