// FTeskuSearchReindexer: brings the search tags of imported meshes whose tags are of an older
// format up to date from each mesh's own record; nothing is downloaded. At editor start it works
// a few assets per frame under a progress notification; ReindexNow does a list at once.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "Containers/Ticker.h"
#include "CoreMinimal.h"

class SNotificationItem;

class TESKUEDITOR_API FTeskuSearchReindexer
{
public:
	/** The counts of one run. */
	struct FStats
	{
		int32 Updated = 0;
		/** Rewritten and saved. */
		int32 Saved = 0;
		/** Rewritten, to be saved, and left unsaved. */
		int32 Unsaved = 0;
		/** Not rewritten: not an imported Static Mesh, or its tags could not be written. */
		int32 Failed = 0;
		/** Still waiting when a ticked run ended. */
		int32 Remaining = 0;
		/** One line per failure or failed save, in order. */
		TArray<FString> Errors;
	};

	/** The frame budget of a ticked run, in seconds. */
	static constexpr double FrameBudgetSeconds = 0.02;

	static FTeskuSearchReindexer& Get();

	FTeskuSearchReindexer(const FTeskuSearchReindexer&) = default;
	FTeskuSearchReindexer(FTeskuSearchReindexer&&) = default;
	FTeskuSearchReindexer& operator=(const FTeskuSearchReindexer&) = default;
	FTeskuSearchReindexer& operator=(FTeskuSearchReindexer&&) = default;

	/** Once the registry's scan is done, starts a saving run over the stale assets when the project setting allows. Nothing in a commandlet. */
	void ScheduleAtStartup();
	/** Starts a ticked run over a copy of the list; ignored while one runs or for an empty list. */
	void Start(const TArray<FAssetData>& List, bool bSave);
	/** Rewrites the list now, first to last, and answers the counts; a ticked run is not touched. */
	FStats ReindexNow(const TArray<FAssetData>& List, bool bSave);
	/** Stops a ticked run; the rest waits for the next editor start. */
	void Cancel();
	/** Detaches everything without a log line or notification. */
	void Shutdown();

	bool IsRunning() const { return TickerHandle.IsValid(); }
	/** Waiting for the registry's scan, or running. */
	bool IsScheduled() const { return FilesLoadedHandle.IsValid() || IsRunning(); }
	const FStats& LastStats() const { return Stats; }

private:
	FTeskuSearchReindexer() = default;

	void StartWhenScanned();
	bool Tick(float DeltaTime);
	bool ReindexOne(const FAssetData& Asset, bool bSaveAsset, FStats& InOutStats);
	void Finish(bool bCancelled);
	FText ProgressText() const;

	TArray<FAssetData> Pending;
	int32 Total = 0;
	bool bSave = true;
	FStats Stats;
	FTSTicker::FDelegateHandle TickerHandle;
	TSharedPtr<SNotificationItem> Notification;
	FDelegateHandle FilesLoadedHandle;
};
