/*
 * Rewrites stale search tags on meshes, either spread over editor frames or in one blocking call.
 * At startup, control goes from ScheduleAtStartup through StartWhenScanned to Start, which fills
 * Pending and registers Tick. Tick hands assets to ReindexOne until the frame budget is spent, and
 * Finish reports once the list is empty or Cancel stops it. ReindexNow loops over ReindexOne with
 * its own counts, so it leaves Pending, Stats and the ticker alone. A valid TickerHandle is what
 * marks a run as active, so the paths that end a run must clear it.
 */
#include "Search/TeskuSearchReindexer.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "CoreGlobals.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/PackageName.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "TeskuLog.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Notifications/SNotificationList.h"

#define LOCTEXT_NAMESPACE "TeskuSearchReindexer"

FTeskuSearchReindexer& FTeskuSearchReindexer::Get()
{
	static FTeskuSearchReindexer Reindexer;
	return Reindexer;
}

void FTeskuSearchReindexer::ScheduleAtStartup()
{
	IAssetRegistry* Registry = IAssetRegistry::Get();
	if (!Registry || IsRunningCommandlet()) { return; }
	if (!Registry->IsLoadingAssets())
	{
		StartWhenScanned();
		return;
	}
	// A valid handle means a callback is already waiting, so a second call before the scan ends
	// does not bind another.
	if (FilesLoadedHandle.IsValid()) { return; }
	FilesLoadedHandle = Registry->OnFilesLoaded().AddLambda([this] {
		if (IAssetRegistry* Loaded = IAssetRegistry::Get()) { Loaded->OnFilesLoaded().Remove(FilesLoadedHandle); }
		FilesLoadedHandle.Reset();
		StartWhenScanned();
	});
}

void FTeskuSearchReindexer::StartWhenScanned()
{
	if (!UTeskuProjectSettings::Get().bUpdateSearchDataOnStartup) { return; }
	const TArray<FAssetData> Stale = FTeskuLocalLibrary::Get().NeedingReindex();
	if (Stale.Num() > 0) { Start(Stale, true); }
}

void FTeskuSearchReindexer::Start(const TArray<FAssetData>& List, bool bInSave)
{
	if (IsRunning() || List.Num() == 0) { return; }
	Pending = List;
	Total = List.Num();
	bSave = bInSave;
	Stats = FStats();
	// Set before the notification is built, because ProgressText derives the done count from it:
	// with Total 10 and Remaining 7 it shows 3 of 10, and here it starts at 0.
	Stats.Remaining = Total;

	if (FSlateApplication::IsInitialized())
	{
		FNotificationInfo Info(ProgressText());
		Info.bUseThrobber = true;
		Info.ExpireDuration = 4.0f;
		// The notification must outlive its expiry time while work goes on; Finish starts the
		// fade-out itself.
		Info.bFireAndForget = false;
		Info.ButtonDetails.Add(FNotificationButtonInfo(LOCTEXT("Cancel", "Cancel"),
			LOCTEXT("CancelTip", "Stop for now; the rest are updated next time the editor starts"),
			FSimpleDelegate::CreateLambda([] { FTeskuSearchReindexer::Get().Cancel(); }), SNotificationItem::CS_Pending));
		Notification = FSlateNotificationManager::Get().AddNotification(Info);
		if (Notification.IsValid()) { Notification->SetCompletionState(SNotificationItem::CS_Pending); }
	}
	UE_LOG(LogTesku, Log, TEXT("Updating Tesku search data on %d asset(s)."), Total);
	// The ticker holds a raw pointer to this object, so Cancel and Shutdown must remove it. A
	// delay of 0 makes it fire every frame.
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateRaw(this, &FTeskuSearchReindexer::Tick), 0.0f);
}

FText FTeskuSearchReindexer::ProgressText() const
{
	return FText::Format(LOCTEXT("Progress", "Updating Tesku search data ({0} of {1} assets)"), FText::AsNumber(Total - Stats.Remaining), FText::AsNumber(Total));
}

bool FTeskuSearchReindexer::Tick(float DeltaTime)
{
	const double Started = FPlatformTime::Seconds();
	int32 Handled = 0;
	// With assets of 8 ms each, the checks see 8, 16 and then 24 ms against the 20 ms budget, so
	// three are handled in the frame. One slow asset may overrun it, since an asset is never
	// interrupted.
	while (Pending.Num() > 0)
	{
		// Checked before each asset, after the first: a frame always moves the run on.
		if (Handled > 0 && FPlatformTime::Seconds() - Started >= FrameBudgetSeconds) { break; }
		// Pop takes from the end, so a ticked run goes through the list last to first, without
		// shifting the rest.
		const FAssetData Asset = Pending.Pop();
		ReindexOne(Asset, bSave, Stats);
		++Handled;
	}
	Stats.Remaining = Pending.Num();
	if (Notification.IsValid()) { Notification->SetText(ProgressText()); }
	// Returning true keeps the ticker registered for the next frame; false, after Finish, removes
	// it.
	if (Pending.Num() > 0) { return true; }
	Finish(false);
	return false;
}

bool FTeskuSearchReindexer::ReindexOne(const FAssetData& Asset, bool bSaveAsset, FStats& InOutStats)
{
	// Read before the tags are written: afterwards IsDirty could not tell the user's own edits
	// from the re-index's.
	bool bWasDirty = false;
	if (!Asset.PackageName.IsNone())
	{
		const FString PackageName = Asset.PackageName.ToString();
		UPackage* Package = FindPackage(nullptr, *PackageName);
		// A package found in memory may be only partly loaded, and such a package cannot be saved.
		if (Package) { Package->FullyLoad(); }
		else { Package = LoadPackage(nullptr, *PackageName, LOAD_None); }
		bWasDirty = Package && Package->IsDirty();
	}

	UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset());
	if (!Mesh || !Mesh->GetAssetUserData<UTeskuAssetUserData>())
	{
		++InOutStats.Failed;
		InOutStats.Errors.Add(FString::Printf(TEXT("%s: no Tesku record to index"), *Asset.GetObjectPathString()));
		return false;
	}
	if (!FTeskuSearchIndex::WriteTags(Mesh))
	{
		++InOutStats.Failed;
		InOutStats.Errors.Add(FString::Printf(TEXT("%s: could not write its search data"), *Asset.GetObjectPathString()));
		return false;
	}
	++InOutStats.Updated;

	UPackage* Package = Mesh->GetPackage();
	// A package that is still clean had no tag change, so there is nothing to save; the asset
	// counts as updated all the same.
	if (!bSaveAsset || !Package || !Package->IsDirty()) { return true; }
	// Changes the user had not saved yet are never written by the re-index.
	FString Filename;
	if (bWasDirty || !FPackageName::TryConvertLongPackageNameToFilename(Package->GetName(), Filename, FPackageName::GetAssetPackageExtension())
		|| IFileManager::Get().IsReadOnly(*Filename))
	{
		++InOutStats.Unsaved;
		return true;
	}
	// A failed save still answers true, because the tags in memory were rewritten; only the counts
	// and the error line show it.
	if (UEditorLoadingAndSavingUtils::SavePackages({Package}, true)) { ++InOutStats.Saved; }
	else
	{
		++InOutStats.Unsaved;
		InOutStats.Errors.Add(FString::Printf(TEXT("%s: could not be saved"), *Package->GetName()));
	}
	return true;
}

FTeskuSearchReindexer::FStats FTeskuSearchReindexer::ReindexNow(const TArray<FAssetData>& List, bool bSaveAssets)
{
	FStats Now;
	for (const FAssetData& Asset : List) { ReindexOne(Asset, bSaveAssets, Now); }
	FTeskuLocalLibrary::Get().Invalidate();
	return Now;
}

void FTeskuSearchReindexer::Cancel()
{
	if (!IsRunning()) { return; }
	// Removed here because no Tick will return false to do it; Finish merely forgets the handle.
	FTSTicker::RemoveTicker(TickerHandle);
	Stats.Remaining = Pending.Num();
	Finish(true);
}

void FTeskuSearchReindexer::Finish(bool bCancelled)
{
	TickerHandle.Reset();
	// The library's view predates the new tags, so it is dropped after a cancelled run too.
	FTeskuLocalLibrary::Get().Invalidate();
	UE_LOG(LogTesku, Log, TEXT("Tesku search data: %d updated, %d saved, %d left unsaved, %d failed, %d remaining%s."), Stats.Updated, Stats.Saved,
		Stats.Unsaved, Stats.Failed, Stats.Remaining, bCancelled ? TEXT(" (cancelled)") : TEXT(""));
	for (const FString& Error : Stats.Errors) { UE_LOG(LogTesku, Warning, TEXT("Tesku search data: %s"), *Error); }
	if (Notification.IsValid())
	{
		if (bCancelled)
		{
			Notification->SetText(FText::Format(LOCTEXT("Cancelled", "Tesku search data: {0} updated; {1} left for next time"),
				FText::AsNumber(Stats.Updated), FText::AsNumber(Stats.Remaining)));
		}
		else if (Stats.Unsaved > 0)
		{
			Notification->SetText(FText::Format(LOCTEXT("DoneUnsaved", "Tesku search data updated on {0} assets ({1} need saving)"),
				FText::AsNumber(Stats.Updated), FText::AsNumber(Stats.Unsaved)));
		}
		else { Notification->SetText(FText::Format(LOCTEXT("Done", "Tesku search data updated on {0} assets"), FText::AsNumber(Stats.Updated))); }
		// Leaving the pending state also hides the Cancel button, which is shown for that state
		// alone.
		Notification->SetCompletionState(Stats.Failed > 0 ? SNotificationItem::CS_Fail : SNotificationItem::CS_Success);
		Notification->ExpireAndFadeout();
	}
	Notification.Reset();
	Pending.Empty();
}

void FTeskuSearchReindexer::Shutdown()
{
	// Unlike Cancel, this skips Finish, so Stats keeps the counts of the last completed frame.
	if (IsRunning()) { FTSTicker::RemoveTicker(TickerHandle); }
	TickerHandle.Reset();
	if (FilesLoadedHandle.IsValid())
	{
		if (IAssetRegistry* Registry = IAssetRegistry::Get()) { Registry->OnFilesLoaded().Remove(FilesLoadedHandle); }
		FilesLoadedHandle.Reset();
	}
	Pending.Empty();
	Notification.Reset();
}

#undef LOCTEXT_NAMESPACE
