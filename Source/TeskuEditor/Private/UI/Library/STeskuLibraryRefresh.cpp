// The Library tab keeping itself current: the refresh timer (listing demand, the first sync and
// open, paging, the periodic re-open of All, missing thumbnails) and the tile rebuild from the
// library service's open view and the assets imported into this project.
#include "UI/Library/STeskuLibrary.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformTime.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Search/TeskuSearchIndex.h"
#include "Services/TeskuLibraryIdRef.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectSettings.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Library/TeskuLibraryTileCache.h"
#include "Widgets/Views/STileView.h"

namespace Tesku::Private::LibraryRefresh
{
	constexpr int32 ThumbnailsPerRequest = 24;
	constexpr double LoadMoreSeconds = 5.0;
	constexpr double ReopenAllSeconds = 600.0;

	bool HasKey()
	{
		return FTeskuConfig::Effective().HasKey();
	}

	/** Sent straight to the registry: the timer's own requests read no answer. */
	void Send(const TCHAR* Command, const TSharedRef<FJsonObject>& Params)
	{
		FTeskuCommandRegistry::Get().Execute(FName(Command), Params, ETeskuScope::Local, 120.0);
	}

	TSharedRef<FJsonObject> OpenAll()
	{
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("project_id"), FTeskuProjectModel::AllId());
		return Params;
	}

	bool IsClass(const FAssetData& Asset, UClass* Class)
	{
		return Asset.AssetClassPath == FTopLevelAssetPath(Class);
	}
}

EActiveTimerReturnType STeskuLibrary::OnRefreshTimer(double InCurrentTime, float InDeltaTime)
{
	using namespace Tesku::Private::LibraryRefresh;
	TickListing();
	if (PendingThumbnailIds.Num() == 0 || !HasKey()) { return EActiveTimerReturnType::Continue; }
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		// One thumbnail request at a time.
		if (Job->Kind.Equals(TEXT("load_thumbnails"), ESearchCase::IgnoreCase)) { return EActiveTimerReturnType::Continue; }
	}
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	TArray<FString> Wanted;
	TArray<FString> Done;
	for (const FString& Id : PendingThumbnailIds)
	{
		if (Wanted.Num() >= ThumbnailsPerRequest) { break; }
		// The whole-library read brings this one's picture itself.
		if (Library.IsPictureComing(Id)) { continue; }
		Done.Add(Id);
		if (!Library.ThumbnailPath(Id).IsEmpty()) { continue; }
		RequestedThumbnailIds.Add(Id);
		Wanted.Add(Id);
	}
	for (const FString& Id : Done) { PendingThumbnailIds.Remove(Id); }
	if (Wanted.Num() > 0)
	{
		TArray<TSharedPtr<FJsonValue>> Ids;
		for (const FString& Id : Wanted) { Ids.Add(MakeShared<FJsonValueString>(Id)); }
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetArrayField(TEXT("asset_ids"), Ids);
		Send(TEXT("load_thumbnails"), Params);
	}
	return EActiveTimerReturnType::Continue;
}

void STeskuLibrary::TickListing()
{
	using namespace Tesku::Private::LibraryRefresh;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const bool bInAll = Scope == 0 && !bShowingFind && Library.GetOpenProjectId().Equals(FTeskuProjectModel::AllId(), ESearchCase::IgnoreCase);
	Library.SetListingDemand(bInAll ? ETeskuListingDemand::KeepAhead : ETeskuListingDemand::NoMore, DeepestShown, ListedShown);
	if (!HasKey()) { return; }
	if (!bSyncedOnce)
	{
		bSyncedOnce = true;
		const FTeskuProjectsCache& Cache = Library.ReadCache();
		if (Cache.Projects.Num() == 0 && Cache.SyncedAt.GetTicks() == 0) { Send(TEXT("sync_projects"), MakeShared<FJsonObject>()); }
	}
	if (!bOpenedAllOnce && Scope == 0 && Library.GetOpenProjectId().IsEmpty())
	{
		bOpenedAllOnce = true;
		RunCommand(TEXT("open_project"), OpenAll());
		return;
	}
	if (!bInAll || Library.IsListingRead()) { return; }
	const double Now = FPlatformTime::Seconds();
	if (Library.WantsMoreListing())
	{
		if (Now >= NextLoadMoreTime)
		{
			NextLoadMoreTime = Now + LoadMoreSeconds;
			Send(TEXT("load_more_assets"), MakeShared<FJsonObject>());
		}
	}
	else if (Now - LastOpenAllTime > ReopenAllSeconds)
	{
		// Opening All again is how the service is asked for what is new.
		LastOpenAllTime = Now;
		Send(TEXT("open_project"), OpenAll());
	}
}

void STeskuLibrary::FindImportedLibraryAssets(TMap<FString, FString>& OutImported, TSet<FString>* OutPrimary)
{
	using namespace Tesku::Private::LibraryRefresh;
	// The same root imports go under: an empty setting stands for the default one.
	const FString Root = UTeskuProjectSettings::Get().ImportContentRoot();
	FTeskuSearchIndex::RegisterTags();
	TArray<FAssetData> Assets;
	IAssetRegistry::GetChecked().GetAssetsByPath(FName(*Root), Assets, true);
	for (const FAssetData& Asset : Assets)
	{
		if (!IsClass(Asset, UStaticMesh::StaticClass())) { continue; }
		const FString Path = Asset.GetObjectPathString();
		const FString Id = Asset.GetTagValueRef(TEXT("TeskuAssetId"));
		if (!Id.IsEmpty())
		{
			OutImported.Add(Id, Path);
			if (OutPrimary) { OutPrimary->Add(Id); }
		}
		TArray<FString> Looks;
		Asset.GetTagValueRef(TEXT("TeskuLookAssetIds")).ParseIntoArray(Looks, TEXT(","), true);
		for (const FString& Look : Looks)
		{
			const FString Trimmed = Look.TrimStartAndEnd();
			if (!Trimmed.IsEmpty()) { OutImported.Add(Trimmed, Path); }
		}
	}
	UEditorAssetSubsystem* Subsystem = UEditorAssetSubsystem::Get();
	for (const FAssetData& Asset : Assets)
	{
		if (!IsClass(Asset, UMaterialInstanceConstant::StaticClass())) { continue; }
		// A loaded material may carry a newer id than its saved tag.
		UObject* Loaded = Asset.FastGetAsset(false);
		const FString Id = Subsystem && Loaded ? Subsystem->GetMetadataTag(Loaded, TEXT("TeskuMaterialAssetId")) : Asset.GetTagValueRef(TEXT("TeskuMaterialAssetId"));
		if (Id.IsEmpty() || OutImported.Contains(Id)) { continue; }
		OutImported.Add(Id, Asset.GetObjectPathString());
		if (OutPrimary) { OutPrimary->Add(Id); }
	}
}

void STeskuLibrary::RebuildTiles()
{
	TArray<FString> Kept;
	if (TileView.IsValid())
	{
		for (const FString& Id : SelectedAssetIds())
		{
			if (!JustImportedIds.Contains(Id)) { Kept.Add(Id); }
		}
	}
	JustImportedIds.Empty();
	const TArray<TSharedPtr<FTeskuLibraryTile>> Before = MoveTemp(AllTiles);
	AllTiles.Reset();
	UpdateCount = 0;
	TakeFindResult();
	if (!bShowingFind) { BuildBrowseTiles(); }
	// The same tiles in the same order keep their facet numbers and their sort.
	const bool bSameTiles = AllTiles == Before;
	if (!bSameTiles)
	{
		FacetIndex.Reset();
		WordIndex.Reset();
		WordPass.Reset();
		SortedFor.Reset();
	}
	// A kept tile is unchanged, so the same tiles under the same filter would be shown as they are.
	if (!bSameTiles || bShowingFind || !IsFilteredForNow()) { ApplyFilters(); }
	if (!TileView.IsValid() || Kept.Num() == 0) { return; }
	// The old tiles are gone: what stays selected is their ids' new tiles, in the order they were chosen.
	TileView->ClearSelection();
	TMap<FString, TSharedPtr<FTeskuLibraryTile>> ById;
	for (const TSharedPtr<FTeskuLibraryTile>& Tile : VisibleTiles) { ById.Add(Tile->Id, Tile); }
	for (const FString& Id : Kept)
	{
		if (const TSharedPtr<FTeskuLibraryTile>* Tile = ById.Find(Id)) { TileView->SetItemSelection(*Tile, true, ESelectInfo::Direct); }
	}
}

void STeskuLibrary::BuildBrowseTiles()
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	HiddenCount = 0;
	const FTeskuProjectModel* Open = Library.GetOpenProject();
	if (!Open) { return; }
	TMap<FString, FString> Imported;
	TSet<FString> Primary;
	FindImportedLibraryAssets(Imported, &Primary);
	TSet<FString> Favourites;
	for (const FString& Id : Library.FavouriteIds()) { Favourites.Add(Id); }
	const TSet<FString>& Downloaded = Library.GetDownloaded();

	// One tile per library asset: the imported version when there is one, else the newest.
	TArray<FDateTime> MadeCreated;
	MadeCreated.Reserve(Open->Assets.Num());
	TSet<TSharedPtr<FTeskuLibraryTile>> Dropped;
	TArray<TSharedPtr<FTeskuLibraryTile>> Made;
	Made.Reserve(Open->Assets.Num());
	// All's first rows are its listed ones; other views ask for each asset.
	const bool bAll = Open == Library.GetView(FTeskuProjectModel::AllId());
	const int32 ListedRows = bAll ? Library.ListedRowsOfAll() : 0;
	// A view's rows are written only when it is built again; a project's may change in place.
	const bool bView = bAll || Library.GetView(Open->Id) == Open;
	TileCache->BeginRebuild(bView ? &Open->Assets : nullptr, bView ? Library.GetViewsBuild() : 0);
	const TArray<FTeskuLibraryTileCache::FRowFacts>& Facts = TileCache->RowFactsOf(Open->Assets);
	// The made tile of each library asset so far, at its first row.
	TArray<int32> MadeOfKey;
	MadeOfKey.Init(INDEX_NONE, Open->Assets.Num());
	// Most views have no pictures yet, or nothing imported: then no tile needs looking up or merging.
	const bool bAnyThumbnails = Library.HasThumbnails();
	bool bAnyImported = false;
	for (int32 Row = 0; Row < Open->Assets.Num(); ++Row)
	{
		const FTeskuAssetModel& Asset = Open->Assets[Row];
		const bool bMaterial = Library.IsMaterial(Asset.AssetId);
		if (!bMaterial && !Facts[Row].bMintedModel)
		{
			if (Asset.bHasUsd) { ++HiddenCount; }
			continue;
		}
		int32& Existing = MadeOfKey[Facts[Row].KeyRow];
		if (Existing != INDEX_NONE)
		{
			const bool bThisImported = Imported.Contains(Asset.AssetId);
			if (!Made[Existing]->LocalPath.IsEmpty() || (!bThisImported && Asset.CreatedAt <= MadeCreated[Existing]))
			{
				++HiddenCount;
				continue;
			}
			Dropped.Add(Made[Existing]);
			++HiddenCount;
		}
		FTeskuLibraryTileState State;
		State.bMaterial = bMaterial;
		if (bAnyThumbnails) { State.ThumbnailPath = Library.ThumbnailPath(Asset.AssetId); }
		State.bDownloaded = Downloaded.Num() > 0 && Downloaded.Contains(Asset.AssetId);
		State.LocalPath = Imported.Num() > 0 ? Imported.Find(Asset.AssetId) : nullptr;
		bAnyImported |= State.LocalPath && !State.LocalPath->IsEmpty();
		State.bListed = bAll ? Row < ListedRows : Library.IsListed(Asset.AssetId);
		State.bFavourite = Favourites.Num() > 0 && Favourites.Contains(Asset.AssetId);
		TSharedPtr<FTeskuLibraryTile> Tile = TileCache->Take(Asset, Row, MoveTemp(State));
		Tile->Order = Made.Num() - Dropped.Num();
		Existing = Made.Num();
		Made.Add(MoveTemp(Tile));
		MadeCreated.Add(Asset.CreatedAt);
	}
	TileCache->EndRebuild();
	// Drops are marked and removed in one pass, so a large view is never shifted one tile at a time.
	const bool bNoneDropped = Dropped.Num() == 0;
	if (bNoneDropped) { AllTiles = MoveTemp(Made); }
	for (TSharedPtr<FTeskuLibraryTile>& Tile : Made)
	{
		if (!Dropped.Contains(Tile)) { AllTiles.Add(MoveTemp(Tile)); }
	}
	// Nothing to merge, and every tile's order is its place already.
	if (bNoneDropped && !bAnyImported)
	{
		FinishBrowseTiles(Primary, Imported);
		return;
	}

	// Looks of one mesh show as one tile: the primary asset's, else the first.
	TMap<FString, int32> ByPath;
	TArray<TSharedPtr<FTeskuLibraryTile>> Merged;
	Merged.Reserve(AllTiles.Num());
	for (TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles)
	{
		// Moved, not copied: AllTiles is replaced by Merged below.
		if (Tile->LocalPath.IsEmpty())
		{
			Merged.Add(MoveTemp(Tile));
			continue;
		}
		const int32* At = ByPath.Find(Tile->LocalPath);
		if (!At)
		{
			ByPath.Add(Tile->LocalPath, Merged.Num());
			Merged.Add(MoveTemp(Tile));
			continue;
		}
		TSharedPtr<FTeskuLibraryTile> Survivor = Merged[*At];
		TSharedPtr<FTeskuLibraryTile> Gone = Tile;
		if (Primary.Contains(Tile->Id) && !Primary.Contains(Survivor->Id))
		{
			Swap(Survivor, Gone);
			Survivor->LookNames = Gone->LookNames;
			Merged[*At] = Survivor;
		}
		Survivor->LookNames.Add(Gone->Name);
		Survivor->SearchText += TEXT(" ") + Gone->SearchText;
		++HiddenCount;
	}
	AllTiles = MoveTemp(Merged);
	for (int32 Index = 0; Index < AllTiles.Num(); ++Index) { AllTiles[Index]->Order = Index; }
	FinishBrowseTiles(Primary, Imported);
}

void STeskuLibrary::FinishBrowseTiles(const TSet<FString>& Primary, const TMap<FString, FString>& Imported)
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	TMap<FString, FString> PrimaryImported;
	for (const TPair<FString, FString>& Entry : Imported)
	{
		if (Primary.Contains(Entry.Key)) { PrimaryImported.Add(Entry.Key, Entry.Value); }
	}
	TMap<FString, FString> Newer;
	for (const FTeskuAssetUpdate& Update : Library.FindUpdates(&PrimaryImported)) { Newer.Add(Update.AssetId, Update.NewerAssetId); }
	UpdateCount = Newer.Num();
	for (const TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles)
	{
		if (const FString* Id = Newer.Find(Tile->Id)) { Tile->NewerAssetId = *Id; }
	}
}
