// FTeskuStorage: every folder and file the system keeps outside the project, computed from two
// roots: the per-user cache and the downloads folder.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuStorage
{
	/** Root of the per-user cache; an absolute folder. */
	FString CacheDir;
	/** Root of the downloaded asset packages; an absolute folder. */
	FString DownloadsDir;

	FTeskuStorage() = default;
	FTeskuStorage(FString InCacheDir, FString InDownloadsDir);
	FTeskuStorage(const FTeskuStorage&) = default;
	FTeskuStorage(FTeskuStorage&&) = default;
	FTeskuStorage& operator=(const FTeskuStorage&) = default;
	FTeskuStorage& operator=(FTeskuStorage&&) = default;
	~FTeskuStorage() = default;

	/**
	 * The one safe file name of outside text (service ids and names, package entries): letters and
	 * digits of any script, "-", "." and "_" are kept, every other character becomes "_", and a
	 * name of dots only becomes underscores, so it never names a folder above. Same length as Name.
	 */
	static FString SafeFileName(const FString& Name);
	/** True for the names Windows keeps for devices (CON, NUL, COM1, LPT1, ...), with or without an extension. */
	static bool IsDeviceName(const FString& Name);

	/** <UserSettingsDir>/Tesku/Unreal/cache. */
	static FString DefaultCacheDir();
	/** <UserDir>/Tesku/Downloads. */
	static FString DefaultDownloadsDir();
	/** At start-up: removes the temporaries that runs stopped while writing left in the folders of
	 *  state files (the project's Saved/Tesku and its config, the user's key folder, the cache and
	 *  its diagnostics). Answers how many went. */
	static int32 RemoveLeftoversOfEarlierRuns(const FString& CacheDir);

	/** Cache/diagnostics: the failure journal. */
	FString DiagnosticsDir() const;
	FString ThumbnailsDir() const;
	FString SquareThumbnailsDir() const;
	/** Cache/projects.json. */
	FString ProjectsCachePath() const;
	/** Downloads/Projects/<safe project>. */
	FString ProjectDir(const FString& Project) const;
	/** ProjectDir/<safe asset id>. */
	FString AssetDir(const FString& Project, const FString& AssetId) const;
	/** AssetDir/model.usdz. */
	FString AssetUsdzPath(const FString& Project, const FString& AssetId) const;
	/** AssetDir/unreal. */
	FString AssetUnrealDir(const FString& Project, const FString& AssetId) const;
	/** Downloads/SimInfo/<safe asset id>. */
	FString SimInfoDir(const FString& AssetId) const;
	/** Downloads/AutoPBR_Output/<safe name>. */
	FString AutoPbrOutputDir(const FString& Name) const;

	/** Makes both roots (with their parents); false with "A storage folder is not set." or "Cannot create <root>". */
	bool EnsureDirs(FString* OutError = nullptr) const;
	/** EnsureDirs, then a write probe in each root; false with its message or "Not writable: <root>". */
	bool IsConfigured(FString* OutError = nullptr) const;
	/** A downloaded package of the asset in any project folder; empty when there is none. */
	FString FindCachedUsd(const FString& AssetId) const;
};
