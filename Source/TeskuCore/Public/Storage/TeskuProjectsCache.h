// FTeskuProjectsCache: the local copy of the account's projects, collections and their assets,
// kept in "projects.json" of the cache folder; merged with each project-list sync, updated one
// project at a time, and searched by words.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuProjectModel.h"
#include "Misc/DateTime.h"
#include "TeskuError.h"

struct TESKUCORE_API FTeskuProjectsCache
{
	static constexpr int32 Version = 3;

	/** In cache order; the "__ungrouped__" pseudo-project and collections may be among them. */
	TArray<FTeskuProjectModel> Projects;
	/** When the project list was last synced (UTC); zero for never. */
	FDateTime SyncedAt;

	/** A missing file, one of another version and one that is no JSON object give an empty
	 *  cache; a file that is there but cannot be read fails with "storage". */
	static TValueOrError<FTeskuProjectsCache, FTeskuError> Load(const FString& Path);
	/** Pretty JSON (tabs, CR LF) through a temporary beside the file; each failing step is a
	 *  "storage" error and leaves the old file. */
	TValueOrError<void, FTeskuError> Save(const FString& Path) const;

	/** Merges a sync's projects (with assets where it loaded them) and the assets in no project:
	 *  the fetched order first, "__ungrouped__" after, projects only the cache knows last. */
	void Merge(const TArray<FTeskuProjectModel>& Fetched, const TArray<FTeskuAssetModel>& Ungrouped);
	/** Puts one freshly fetched project with its assets into the cache. */
	void UpdateProject(const FTeskuProjectModel& Project);

	/** The first project with the id (ignoring case); the pointer lives until the cache changes. */
	FTeskuProjectModel* Find(const FString& ProjectId);
	const FTeskuProjectModel* Find(const FString& ProjectId) const;
	/** The first cached copy of the asset in cache order, and the id of the project holding it. */
	const FTeskuAssetModel* FindAsset(const FString& AssetId, FString* OutProjectId = nullptr) const;
	/** Entries of every project's assets (an asset in two projects counts twice). */
	int32 NumAssets() const;

	/** The query lower-cased and split at white space. */
	static TArray<FString> QueryWords(const FString& Query);
	/** Every word is in the display name (lower-cased) or the search text. */
	static bool Matches(const FTeskuAssetModel& Asset, const TArray<FString>& Words);
	/** Matching assets, each once, those whose name holds every word first; cut to Limit when it
	 *  is above 0. OutProjectIds receives the project each was found in. */
	TArray<const FTeskuAssetModel*> SearchLocal(const FString& Query, int32 Limit, TArray<FString>* OutProjectIds = nullptr) const;
};
