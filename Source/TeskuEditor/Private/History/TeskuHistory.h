// FTeskuHistory: the project's record of generation runs (images, 3D assets, retextures, PBR maps,
// image materials) and of the prompts the user typed, kept in Saved/Tesku/history.json with a
// folder of pictures beside it. It follows the job manager and records each run of those kinds
// once it ends. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "History/TeskuHistoryEntry.h"
#include "History/TeskuPendingRun.h"
#include "TeskuError.h"
#include "UObject/GCObject.h"

class FTeskuJob;

class TESKUEDITOR_API FTeskuHistory : public FGCObject
{
public:
	/** Entries kept after each recorded run. */
	static constexpr int32 MaxEntries = 200;
	/** Prompts kept per list after each addition. */
	static constexpr int32 MaxPrompts = 50;
	/** The longer side of a before or after capture, in pixels. */
	static constexpr int32 PictureMaxSide = 1600;
	/** A history.json larger than this is not read; it is moved aside instead. */
	static constexpr int64 MaxFileBytes = 64ll * 1024 * 1024;

	using FCapture = TFunction<TValueOrError<TArray<uint8>, FTeskuError>(int32 MaxSide)>;

	static FTeskuHistory& Get();

	/** Fired after each saved change (a prompt added, a run recorded). */
	FSimpleMulticastDelegate OnChanged;

	// What the history reads of the texture jobs; installed by whoever owns them. Unbound: no
	// typed retexture prompt, no retexture price, and no viewport to capture.
	/** The retexture prompt the Retexture panel shows. */
	TFunction<FString()> RetexturePrompt;
	/** Credits of one retexture of the workflow; below 0 when unknown. */
	TFunction<int32(const FString& Workflow)> RetextureCost;
	/** The active level viewport drawn afresh, as PNG bytes no larger than MaxSide a side. */
	FCapture CaptureViewportPng;

	/** Newest first; loads first. */
	const TArray<FTeskuHistoryEntry>& Entries();
	/** The first entry of that id (any letter case); null when none. */
	const FTeskuHistoryEntry* FindEntry(const FString& Id);
	/** A copy of the list, newest first; empty for a key without one. */
	TArray<FString> Prompts(const FString& Key);
	/** Puts the trimmed prompt first in the key's list, once; saves. */
	void AddPrompt(const FString& Key, const FString& Prompt);

	/** Follows the job manager's changes; the jobs listed now count as seen (ended ones as ended). */
	void Bind();
	/** Stops following them and drops the pending runs. */
	void Shutdown();
	bool IsBound() const { return JobsChangedHandle.IsValid(); }

	/** Points the history at another folder (empty: back to the project's), forgetting what is
	 *  held, so the next read loads from there. */
	void UseFolder(const FString& Folder);
	FString FilePath() const;
	FString PicturesDir() const;

	static bool IsHistoryKind(const FString& Kind);
	/** "create", "retexture" or empty. */
	static FString HistoryPromptKey(const FString& Kind);

	/** The named actors' mesh components, then every listed actor's component that shows the
	 *  loaded mesh at AssetPath, each with the materials it shows now. */
	static TArray<FTeskuMaterialSnapshot> CollectMeshComponents(const TArray<FString>& Actors, const FString& AssetPath);
	/** Puts the snapshots' materials back as overrides; answers what the overrides were. */
	static TArray<FTeskuMaterialSnapshot> SnapshotMaterials(const TArray<FTeskuMaterialSnapshot>& Snapshots);

	// FGCObject: the pending runs keep the materials their targets showed.
	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("FTeskuHistory"); }

private:
	friend struct FTeskuHistoryTestAccess;

	FTeskuHistory() = default;
	FTeskuHistory(const FTeskuHistory&) = delete;
	FTeskuHistory& operator=(const FTeskuHistory&) = delete;

	void OnJobsChanged();
	void RecordStart(const FTeskuJob& Job);
	void RecordFinished(const FTeskuJob& Job);
	void SavePictures(FTeskuHistoryEntry& Entry, const TArray<FTeskuMaterialSnapshot>& Snapshots);
	FString StorePicture(const FString& Id, const FString& Source);
	/** Deletes the entry's own picture files, only those lying directly in the pictures folder. */
	void DeletePictures(const FTeskuHistoryEntry& Entry) const;
	void Load();
	void Save();
	/** Moves an unreadable file aside to a free name, once, before it is replaced. */
	void MoveBadFileAside();

	TArray<FTeskuHistoryEntry> EntryList;
	TMap<FString, TArray<FString>> PromptLists;
	TMap<FString, FTeskuPendingRun> PendingRuns;
	TSet<FString> SeenJobs;
	TSet<FString> FinishedJobs;
	FString FolderOverride;
	bool bLoaded = false;
	/** The file was there but could not be used; it is moved aside before the next save. */
	bool bBadFile = false;
	FDelegateHandle JobsChangedHandle;
};
