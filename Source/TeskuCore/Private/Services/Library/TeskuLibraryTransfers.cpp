// Transfers of library assets, the packages already on disk, the selection, and which project
// and library entry an asset belongs to.
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Services/Library/TeskuLibraryIdIndex.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"

bool FTeskuLibraryService::IsBusy(FString* OutMessage) const
{
	return FTeskuJobManager::Get().IsBusy(BusyKey(), OutMessage);
}

// Answers a copy made under the lock, so the caller holds nothing that a later SetTransfer could
// change or remove. An asset without an entry gets a default transfer.
FTeskuTransfer FTeskuLibraryService::GetTransfer(const FString& AssetId) const
{
	FScopeLock Guard(&TransfersLock);
	const FTeskuTransfer* Found = Transfers.Find(AssetId);
	return Found ? *Found : FTeskuTransfer();
}

// The state None removes the entry and ignores the fraction and message. Any other state
// overwrites all three fields under one lock, so GetTransfer cannot see a new state with an old
// message.
void FTeskuLibraryService::SetTransfer(const FString& AssetId, ETeskuTransferState State, float Fraction, const FString& Message)
{
	FScopeLock Guard(&TransfersLock);
	if (State == ETeskuTransferState::None)
	{
		Transfers.Remove(AssetId);
		return;
	}
	FTeskuTransfer& Transfer = Transfers.FindOrAdd(AssetId);
	Transfer.State = State;
	Transfer.Fraction = Fraction;
	Transfer.Message = Message;
}

bool FTeskuLibraryService::HasActiveTransfers() const
{
	FScopeLock Guard(&TransfersLock);
	for (const TPair<FString, FTeskuTransfer>& Entry : Transfers)
	{
		if (Entry.Value.IsActive()) { return true; }
	}
	return false;
}

// Rebuilds the set from the folders on disk, laid out as Projects/<project>/<asset>. The name of
// the asset's folder is what goes into the set, and only if a USD package lies directly in that
// folder.
void FTeskuLibraryService::RefreshDownloaded()
{
	// Set before the folder is looked for, so a missing Projects folder counts as a known, empty
	// answer.
	bDownloadedKnown = true;
	Downloaded.Empty();
	const FString Projects = FPaths::Combine(FTeskuConfig::Effective().DownloadsDir, TEXT("Projects"));
	IFileManager& Files = IFileManager::Get();
	if (!Files.DirectoryExists(*Projects)) { return; }
	TArray<FString> ProjectFolders;
	Files.FindFiles(ProjectFolders, *FPaths::Combine(Projects, TEXT("*")), false, true);
	for (const FString& Project : ProjectFolders)
	{
		TArray<FString> AssetFolders;
		Files.FindFiles(AssetFolders, *FPaths::Combine(Projects, Project, TEXT("*")), false, true);
		for (const FString& Asset : AssetFolders)
		{
			const FString Folder = FPaths::Combine(Projects, Project, Asset);
			// One existence check answers for the usual file name; the folder is searched by
			// pattern only when that fails, and the search ends at the first pattern that matches.
			bool bFound = Files.FileExists(*FPaths::Combine(Folder, TEXT("model.usdz")));
			for (const TCHAR* Pattern : {TEXT("*.usdz"), TEXT("*.usd"), TEXT("*.usdc"), TEXT("*.usda")})
			{
				if (bFound) { break; }
				TArray<FString> Packages;
				Files.FindFiles(Packages, *FPaths::Combine(Folder, Pattern), true, false);
				bFound = Packages.Num() > 0;
			}
			if (bFound) { Downloaded.Add(Asset); }
		}
	}
}

// All or nothing: a single unknown id returns an error before the selection is touched, whether
// selecting or deselecting. With bAll the given ids are ignored and every known asset is taken.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryService::SelectAssets(const TArray<FString>& AssetIds, bool bAll, bool bSelect)
{
	EnsureCacheLoaded();
	const FTeskuProjectModel* Open = GetOpenProject();
	TArray<FString> Known;
	TSet<FString> KnownSet;
	// Collects ids once each in the order met: the open project's assets first, then those of the
	// find results.
	const auto Know = [&Known, &KnownSet](const FString& Id)
	{
		if (Id.IsEmpty() || KnownSet.Contains(Id)) { return; }
		KnownSet.Add(Id);
		Known.Add(Id);
	};
	if (Open)
	{
		for (const FTeskuAssetModel& Asset : Open->Assets) { Know(Asset.AssetId); }
	}
	for (const TSharedPtr<FJsonObject>& Row : FindResults)
	{
		FString PbrId;
		if (Row.IsValid() && Row->TryGetStringField(TEXT("pbr_asset_id"), PbrId)) { Know(PbrId); }
	}

	TArray<FString> Targets = bAll ? Known : AssetIds;
	if (!bAll)
	{
		TArray<FString> Unknown;
		for (const FString& Id : AssetIds)
		{
			// An id given twice is named once in the message.
			if (!KnownSet.Contains(Id) && !Unknown.Contains(Id)) { Unknown.Add(Id); }
		}
		if (Unknown.Num() > 0)
		{
			Unknown.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("These assets are not in the open project: %s."), *FString::Join(Unknown, TEXT(", "))),
				TEXT("unknown_asset")));
		}
	}
	for (const FString& Id : Targets)
	{
		if (bSelect) { SelectedAssetIds.Add(Id); }
		else { SelectedAssetIds.Remove(Id); }
	}
	Changed();

	TArray<TSharedPtr<FJsonValue>> Selected;
	// The open project is asked for again, so the answer does not rest on a pointer taken before
	// Changed() ran. The list follows the project's order and leaves out selected assets that come
	// from the find results alone.
	if (const FTeskuProjectModel* Now = GetOpenProject())
	{
		for (const FTeskuAssetModel& Asset : Now->Assets)
		{
			if (SelectedAssetIds.Contains(Asset.AssetId)) { Selected.Add(MakeShared<FJsonValueString>(Asset.AssetId)); }
		}
	}
	const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("selected"), Selected);
	return MakeValue(Answer);
}

// The cache is asked first and the find results second. When neither knows the asset the answer is
// false and both out parameters keep their old values.
bool FTeskuLibraryService::ResolveAssetProject(const FString& AssetId, FString& OutProjectId, FString& OutProjectName)
{
	EnsureCacheLoaded();
	FString ProjectId;
	if (Cache.FindAsset(AssetId, &ProjectId))
	{
		OutProjectId = ProjectId;
		OutProjectName = ProjectNameOf(ProjectId);
		return true;
	}
	for (const TSharedPtr<FJsonObject>& Row : FindResults)
	{
		FString PbrId;
		if (!Row.IsValid()) { continue; }
		Row->TryGetStringField(TEXT("pbr_asset_id"), PbrId);
		if (PbrId != AssetId) { continue; }
		OutProjectId = FTeskuProjectModel::UngroupedId();
		const TArray<TSharedPtr<FJsonValue>>* ProjectIds = nullptr;
		// Only the first project counts: ["p2", "p7"] gives "p2". A missing or empty list, or an
		// empty first id, leaves the asset in the ungrouped project.
		if (Row->TryGetArrayField(TEXT("project_ids"), ProjectIds) && ProjectIds->Num() > 0 && (*ProjectIds)[0].IsValid()) { OutProjectId = (*ProjectIds)[0]->AsString(); }
		if (OutProjectId.IsEmpty()) { OutProjectId = FTeskuProjectModel::UngroupedId(); }
		OutProjectName = ProjectNameOf(OutProjectId);
		return true;
	}
	return false;
}

// The index is built from the whole cache on every call, so a caller with many ids does better to
// build one FLibraryIdIndex and ask it repeatedly.
FString FTeskuLibraryService::LibraryAssetIdOf(const FString& AssetId)
{
	EnsureCacheLoaded();
	return UE::Tesku::Library::FLibraryIdIndex(Cache).Find(AssetId);
}
