// Newer versions of imported assets, the import's note of an imported asset, and where an
// asset's picture lies in the thumbnails folder.
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/Paths.h"
#include "Services/Library/TeskuLibraryFileNames.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

namespace UE::Tesku::Library
{
	// A stamp two seconds old is not settled, one four seconds old is. Until then another change
	// could fall into the same clock tick and leave the stamp as it was.
	bool IsStampSettled(const FDateTime& Stamp)
	{
		// Well past any file system's clock tick (some count whole seconds, some two).
		return FDateTime::UtcNow() - Stamp > FTimespan::FromSeconds(3.0);
	}

	// Maps each base name to one file name, so that ThumbnailPath needs no folder search: "a.png"
	// and "a.jpg" both have the base "a", and "a.jpg" is kept. A missing folder gives an empty
	// map.
	void ReadThumbnailNames(const FString& Folder, TMap<FString, FString>& OutIndex)
	{
		OutIndex.Reset();
		if (!IFileManager::Get().DirectoryExists(*Folder)) { return; }
		IFileManager::Get().IterateDirectory(*Folder, [&OutIndex](const TCHAR* Path, bool bIsDirectory)
		{
			if (bIsDirectory) { return true; }
			FString Name = FPaths::GetCleanFilename(Path);
			// A file's name is never empty: an empty one is a base met for the first time.
			FString& Taken = OutIndex.FindOrAdd(FPaths::GetBaseFilename(Name));
			const int32 Order = Taken.IsEmpty() ? -1 : Name.Compare(Taken, ESearchCase::IgnoreCase);
			// Names equal but for case are settled by a case-sensitive comparison, so the result
			// does not depend on the order in which the folder is read.
			if (Order < 0 || (Order == 0 && Name.Compare(Taken, ESearchCase::CaseSensitive) < 0)) { Taken = MoveTemp(Name); }
			return true;
		});
	}
}

namespace
{
	// The versions of one library asset. The pointers lead into the cache and the listing, so a
	// family must not outlive a change to either.
	struct FFamily
	{
		/** Imported members in walk order. */
		TArray<const FTeskuAssetModel*> Imported;
		/** The newest minted version with a package. */
		const FTeskuAssetModel* Newest = nullptr;
	};
}

// Groups the known assets into families by library id and reports each imported member that is
// older than its family's newest version. Without a given map the hook is asked for the imported
// assets; with neither, the result is empty.
TArray<FTeskuAssetUpdate> FTeskuLibraryService::FindUpdates(const TMap<FString, FString>* Imported)
{
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	TArray<FTeskuAssetUpdate> Updates;
	// Held in a local of its own because ImportedMap may refer to it until the function ends.
	const TMap<FString, FString> FromHook = (!Imported && FindImportedAssetsHook) ? FindImportedAssetsHook() : TMap<FString, FString>();
	const TMap<FString, FString>& ImportedMap = Imported ? *Imported : FromHook;
	// An entry without a mesh names nothing an update could go over.
	const auto IsImported = [&ImportedMap](const FString& AssetId)
	{
		const FString* MeshPath = ImportedMap.Find(AssetId);
		return MeshPath && !MeshPath->IsEmpty();
	};
	if (ImportedMap.Num() == 0) { return Updates; }

	TMap<FString, FString> ListedFamily;
	for (const FTeskuAssetModel& Asset : AllListing.Assets)
	{
		if (!Asset.LibraryAssetId.IsEmpty()) { ListedFamily.Add(Asset.AssetId, Asset.LibraryAssetId); }
	}
	// The asset's own library id comes first, then the one the listing gives for it. With neither,
	// the asset id serves as the key and the asset starts a family of its own.
	const auto FamilyOf = [&ListedFamily](const FTeskuAssetModel& Asset) -> FString
	{
		if (!Asset.LibraryAssetId.IsEmpty()) { return Asset.LibraryAssetId; }
		if (const FString* Listed = ListedFamily.Find(Asset.AssetId)) { return *Listed; }
		return Asset.AssetId;
	};

	TMap<FString, FFamily> Families;
	TArray<FString> FamilyOrder;
	TSet<FString> Walked;
	// The first record met stands for the asset. The cache is walked before the listing, so a
	// cached record takes precedence over the listing's.
	const auto Walk = [&](const FTeskuAssetModel& Asset)
	{
		if (Walked.Contains(Asset.AssetId)) { return; }
		Walked.Add(Asset.AssetId);
		const FString Key = FamilyOf(Asset);
		FFamily& Family = Families.FindOrAdd(Key);
		if (IsImported(Asset.AssetId))
		{
			// A family enters the order with its first imported member, so it is listed once and
			// families without an import are left out.
			if (Family.Imported.Num() == 0) { FamilyOrder.Add(Key); }
			Family.Imported.Add(&Asset);
		}
		// The comparison is strict, so of two versions with the same date the one walked first
		// stays the newest.
		if (Asset.bHasUsd && Asset.IsMinted() && (!Family.Newest || Asset.CreatedAt > Family.Newest->CreatedAt)) { Family.Newest = &Asset; }
	};
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection()) { continue; }
		for (const FTeskuAssetModel& Asset : Project.Assets) { Walk(Asset); }
	}
	for (const FTeskuAssetModel& Asset : AllListing.Assets) { Walk(Asset); }

	for (const FString& Key : FamilyOrder)
	{
		const FFamily& Family = Families.FindChecked(Key);
		// With versions 1 and 2 imported and 3 the newest, both get an update that points to 3.
		// Once 3 itself is imported, the family reports nothing, even if 1 and 2 are still there.
		if (!Family.Newest || IsImported(Family.Newest->AssetId)) { continue; }
		for (const FTeskuAssetModel* Member : Family.Imported)
		{
			if (!(Member->CreatedAt < Family.Newest->CreatedAt)) { continue; }
			FTeskuAssetUpdate& Update = Updates.AddDefaulted_GetRef();
			Update.AssetId = Member->AssetId;
			Update.MeshPath = ImportedMap.FindChecked(Member->AssetId);
			Update.NewerAssetId = Family.Newest->AssetId;
			Update.Name = Family.Newest->Name.IsEmpty() ? Family.Newest->RawName : Family.Newest->Name;
			Update.ImportedCreatedAt = Member->CreatedAt;
			Update.NewerCreatedAt = Family.Newest->CreatedAt;
		}
	}
	Updates.StableSort([](const FTeskuAssetUpdate& A, const FTeskuAssetUpdate& B) { return A.Name.Compare(B.Name, ESearchCase::IgnoreCase) < 0; });
	return Updates;
}

// An empty list means every update there is. If any given id has no update, the call fails before
// an import is started.
FTeskuLibraryService::FJobResult FTeskuLibraryService::UpdateAssets(const TArray<FString>& AssetIds)
{
	const TArray<FTeskuAssetUpdate> Updates = FindUpdates(nullptr);
	TArray<FString> Unmatched = AssetIds;
	TArray<FString> ToImport;
	FTeskuLibraryImportChoices Choices;
	for (const FTeskuAssetUpdate& Update : Updates)
	{
		if (AssetIds.Num() > 0 && !AssetIds.Contains(Update.AssetId)) { continue; }
		Unmatched.Remove(Update.AssetId);
		// Two imported versions can share one newer asset, which is imported once, over the mesh
		// of the update met first. The second id has already left Unmatched and so raises no
		// error.
		if (ToImport.Contains(Update.NewerAssetId)) { continue; }
		ToImport.Add(Update.NewerAssetId);
		Choices.UpdateTargets.Add(Update.NewerAssetId, Update.MeshPath);
	}
	if (Unmatched.Num() > 0)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("No newer version is known for: %s. list_updates says which assets have one."),
			*FString::Join(Unmatched, TEXT(", "))), TEXT("no_update")));
	}
	// Reached only when no ids were given, since each given id has by now either added an import
	// or caused the error above.
	if (ToImport.Num() == 0)
	{
		return MakeError(FTeskuError::Service(TEXT("Everything imported here is the newest version the library knows."), TEXT("nothing_to_do")));
	}
	return ImportAssets(ToImport, false, false, false, FString(), false, false, Choices);
}

// The new asset joins a selection that already holds something; an empty selection stays empty.
// Listeners are told either way.
void FTeskuLibraryService::NoteImported(const FString& AssetId)
{
	if (SelectedAssetIds.Num() > 0) { SelectedAssetIds.Add(AssetId); }
	OnAssetImported.Broadcast(AssetId);
}

bool FTeskuLibraryService::HasThumbnails()
{
	EnsureThumbnailIndex();
	return ThumbnailIndex.Num() > 0;
}

FString FTeskuLibraryService::ThumbnailPath(const FString& AssetId)
{
	EnsureThumbnailIndex();
	// An empty safe name would match a file named only by its extension.
	if (ThumbnailIndex.Num() == 0 || UE::Tesku::Library::NamesNoFile(AssetId)) { return FString(); }
	const FString* Name = ThumbnailIndex.Find(FTeskuStorage::SafeFileName(AssetId));
	return Name ? FPaths::Combine(ThumbnailsDir, *Name) : FString();
}

// Works in two steps: the stale flag or the index's age lets a check of the folder through, and
// the check then decides whether the names are read again. Setting the flag alone therefore does
// not force a new read.
void FTeskuLibraryService::EnsureThumbnailIndex()
{
	using namespace UE::Tesku::Library;
	const double Now = FPlatformTime::Seconds();
	if (bThumbnailIndexStale || Now - ThumbnailIndexBuiltAt > ThumbIndexMaxAgeSeconds)
	{
		bThumbnailIndexStale = false;
		ThumbnailIndexBuiltAt = Now;
		const FString Dir = FTeskuConfig::Effective().Storage().ThumbnailsDir();
		// Names come and go only with a new stamp of the folder, read before its names so that a
		// change while they are read leaves a newer one.
		const FDateTime Stamp = IFileManager::Get().GetTimeStamp(*Dir);
		// An unsettled stamp makes the next check read the names again even if the stamp is equal.
		// The folder is compared with Equals because FString's == ignores case.
		if (!bThumbnailsStampSettled || Stamp != ThumbnailsStamp || !Dir.Equals(ThumbnailsDir, ESearchCase::CaseSensitive))
		{
			ThumbnailsDir = Dir;
			ThumbnailsStamp = Stamp;
			// Judged before the names are read: after a slow read, a stamp that was fresh at the
			// start could pass as settled although the same tick brought another file.
			bThumbnailsStampSettled = IsStampSettled(Stamp);
			ReadThumbnailNames(ThumbnailsDir, ThumbnailIndex);
		}
	}
}
