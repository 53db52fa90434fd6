// FTeskuEffectiveSettings: the API key, endpoint and storage folders in effect, as resolved once.
#pragma once

#include "CoreMinimal.h"
#include "Storage/TeskuStorage.h"

struct TESKUCORE_API FTeskuEffectiveSettings
{
	/** The key; empty when none was found. */
	FString ApiKey;
	/** The API root without a trailing "/"; never empty. */
	FString ApiEndpoint;
	/** The cache folder; never empty. */
	FString CacheDir;
	/** The downloads folder; never empty. */
	FString DownloadsDir;
	/** The names that had a runtime override, sorted without regard to case. */
	TArray<FString> Overridden;
	/** Where the key came from: "override", "stored", "env", or empty. */
	FString KeySource;
	/** Why a configured endpoint was refused (it would carry the key unencrypted); empty when none was. */
	FString EndpointProblem;

	bool HasKey() const { return !ApiKey.IsEmpty(); }
	/** The storage layout over the two folders. */
	FTeskuStorage Storage() const { return FTeskuStorage(CacheDir, DownloadsDir); }
};
