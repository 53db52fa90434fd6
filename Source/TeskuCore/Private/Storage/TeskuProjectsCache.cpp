/*
 * Holds the library's projects and their assets in memory and moves them to and from a versioned
 * JSON file. Load builds a cache from the file, Merge folds a fetched listing into it,
 * UpdateProject replaces the assets of one project, and nothing reaches the disk until Save is
 * called. The lookups and the search walk Projects in its stored order, which Merge sets, and
 * return pointers into that array, so those pointers must be dropped before the array changes. No
 * lock is taken here.
 */
#include "Storage/TeskuProjectsCache.h"

#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"

namespace
{
	FTeskuError StorageError(const FString& Message)
	{
		return FTeskuError::Service(Message, TEXT("storage"));
	}
}

// A missing, unparsable or differently versioned file yields an empty cache, not an error, because
// the content can be fetched again. Only a file that exists but cannot be read is reported as an
// error.
TValueOrError<FTeskuProjectsCache, FTeskuError> FTeskuProjectsCache::Load(const FString& Path)
{
	if (Path.IsEmpty() || !IFileManager::Get().FileExists(*Path)) { return MakeValue(FTeskuProjectsCache()); }
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *Path)) { return MakeError(StorageError(FString::Printf(TEXT("Cannot read %s"), *Path))); }

	TSharedPtr<FJsonObject> File;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), File) || !File.IsValid())
	{
		UE_LOG(LogTesku, Warning, TEXT("Discarding unreadable projects cache %s"), *Path);
		return MakeValue(FTeskuProjectsCache());
	}
	const TOptional<double> FileVersion = TeskuApiRead::Number(File, TEXT("version"));
	if (!FileVersion.IsSet() || (int64)*FileVersion != Version)
	{
		// The number comes from the file and may be far outside int32, so it is clamped before the
		// cast; a file without a version is logged as 0.
		UE_LOG(LogTesku, Log, TEXT("Discarding projects cache %s written by version %d (want %d)"), *Path,
			FileVersion.IsSet() ? (int32)FMath::Clamp(*FileVersion, (double)MIN_int32, (double)MAX_int32) : 0, Version);
		return MakeValue(FTeskuProjectsCache());
	}

	FTeskuProjectsCache Cache;
	for (const TSharedPtr<FJsonObject>& Entry : TeskuApiRead::Objects(File, TEXT("projects")))
	{
		FTeskuProjectModel Project = FTeskuProjectModel::FromCache(Entry);
		// Projects are looked up by id everywhere, so an entry without one could not be found or
		// merged and is dropped.
		if (!Project.Id.IsEmpty()) { Cache.Projects.Add(MoveTemp(Project)); }
	}
	// A file without "synced_at" gives the zero time, which matches Save leaving the field out
	// when SyncedAt was not set.
	Cache.SyncedAt = FTeskuAssetModel::ParseTimestamp(File->TryGetField(TEXT("synced_at")));
	return MakeValue(MoveTemp(Cache));
}

TValueOrError<void, FTeskuError> FTeskuProjectsCache::Save(const FString& Path) const
{
	if (Path.IsEmpty()) { return MakeError(StorageError(TEXT("No cache path."))); }

	const TSharedPtr<FJsonObject> File = MakeShared<FJsonObject>();
	File->SetNumberField(TEXT("version"), Version);
	if (SyncedAt != FDateTime()) { File->SetStringField(TEXT("synced_at"), SyncedAt.ToIso8601()); }
	TArray<TSharedPtr<FJsonValue>> Written;
	for (const FTeskuProjectModel& Project : Projects) { Written.Add(MakeShared<FJsonValueObject>(Project.ToJson())); }
	File->SetArrayField(TEXT("projects"), Written);
	FString Text;
	FJsonSerializer::Serialize(File.ToSharedRef(), TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));

	const FString Folder = FPaths::GetPath(Path);
	if (!Folder.IsEmpty() && !IFileManager::Get().DirectoryExists(*Folder) && !IFileManager::Get().MakeDirectory(*Folder, true))
	{
		return MakeError(StorageError(FString::Printf(TEXT("Cannot create %s"), *Folder)));
	}
	FString Problem;
	if (!FTeskuFiles::WriteStringAtomically(Path, Text, FTeskuFiles::EAccess::Shared, &Problem)) { return MakeError(StorageError(Problem)); }
	return MakeValue();
}

// Fetched projects come first in the new order, then cached ones the fetch did not mention, so no
// project is removed here. SyncedAt is left as it was.
void FTeskuProjectsCache::Merge(const TArray<FTeskuProjectModel>& Fetched, const TArray<FTeskuAssetModel>& Ungrouped)
{
	TArray<FTeskuProjectModel> Incoming = Fetched;
	if (Ungrouped.Num() > 0) { Incoming.Add(FTeskuProjectModel::Ungrouped(Ungrouped, true)); }

	TMap<FString, FTeskuProjectModel> ById;
	for (const FTeskuProjectModel& Project : Projects) { ById.Add(Project.Id, Project); }

	TArray<FString> Order;
	TSet<FString> Ordered;
	const auto Join = [&Order, &Ordered](const FString& Id)
	{
		if (Ordered.Contains(Id)) { return; }
		Ordered.Add(Id);
		Order.Add(Id);
	};
	for (const FTeskuProjectModel& Project : Incoming)
	{
		// Old points into ById and is valid only until the Add at the end of this pass, which
		// replaces the entry it refers to.
		const FTeskuProjectModel* Old = ById.Find(Project.Id);
		// Merged starts blank, so only fields assigned below survive a merge; a field added to the
		// model has to be carried over here too.
		FTeskuProjectModel Merged;
		Merged.Id = Project.Id;
		Merged.Name = !Project.Name.IsEmpty() ? Project.Name : (Old ? Old->Name : FString());
		Merged.AssetCount = Project.AssetCount;
		if (Project.bAssetsLoaded)
		{
			Merged.Assets = Project.Assets;
			if (Old)
			{
				// Assets added from a studio graph are not in the listing; they stay until the project is read again.
				for (const FTeskuAssetModel& Asset : Old->Assets)
				{
					if (!Asset.bFromGraph || Project.FindAsset(Asset.AssetId) != nullptr) { continue; }
					Merged.Assets.Add(Asset);
					// The listing's count does not include the kept graph assets: 10 listed plus 2
					// kept gives 12. The unknown marker is not a quantity and must not be
					// incremented.
					if (Merged.AssetCount != FTeskuProjectModel::AssetCountUnknown) { ++Merged.AssetCount; }
				}
			}
			Merged.bAssetsLoaded = true;
			Merged.AssetsAt = Project.AssetsAt != FDateTime() ? Project.AssetsAt : FDateTime::UtcNow();
		}
		else if (Old)
		{
			// This entry came without its assets, so the ones read earlier stay, along with the
			// time they were read. A known new count still replaces the old one.
			Merged.Assets = Old->Assets;
			Merged.bAssetsLoaded = Old->bAssetsLoaded;
			Merged.AssetsAt = Old->AssetsAt;
			if (Project.AssetCount == FTeskuProjectModel::AssetCountUnknown) { Merged.AssetCount = Old->AssetCount; }
		}
		ById.Add(Project.Id, MoveTemp(Merged));
		Join(Project.Id);
	}
	for (const FTeskuProjectModel& Project : Projects) { Join(Project.Id); }

	TArray<FTeskuProjectModel> Result;
	Result.Reserve(Order.Num());
	// Join let each id into Order once, so no entry is moved out of the map twice.
	for (const FString& Id : Order) { Result.Add(MoveTemp(ById.FindChecked(Id))); }
	Projects = MoveTemp(Result);
}

// Replaces the asset list outright, including assets made in a graph, unlike Merge. An empty name
// keeps the cached one.
void FTeskuProjectsCache::UpdateProject(const FTeskuProjectModel& Project)
{
	const FDateTime AssetsAt = Project.AssetsAt != FDateTime() ? Project.AssetsAt : FDateTime::UtcNow();
	if (FTeskuProjectModel* Cached = Find(Project.Id))
	{
		if (!Project.Name.IsEmpty()) { Cached->Name = Project.Name; }
		Cached->Assets = Project.Assets;
		Cached->bAssetsLoaded = true;
		Cached->AssetCount = Project.AssetCount;
		Cached->AssetsAt = AssetsAt;
		return;
	}
	FTeskuProjectModel& Added = Projects.Add_GetRef(Project);
	Added.ThumbnailUrl.Empty();
	Added.bAssetsLoaded = true;
	Added.AssetsAt = AssetsAt;
}

FTeskuProjectModel* FTeskuProjectsCache::Find(const FString& ProjectId)
{
	return Projects.FindByPredicate([&ProjectId](const FTeskuProjectModel& Project) { return Project.Id == ProjectId; });
}

const FTeskuProjectModel* FTeskuProjectsCache::Find(const FString& ProjectId) const
{
	return Projects.FindByPredicate([&ProjectId](const FTeskuProjectModel& Project) { return Project.Id == ProjectId; });
}

// The first project holding the asset wins. On a miss OutProjectId is left untouched.
const FTeskuAssetModel* FTeskuProjectsCache::FindAsset(const FString& AssetId, FString* OutProjectId) const
{
	for (const FTeskuProjectModel& Project : Projects)
	{
		if (const FTeskuAssetModel* Asset = Project.FindAsset(AssetId))
		{
			if (OutProjectId) { *OutProjectId = Project.Id; }
			return Asset;
		}
	}
	return nullptr;
}

int32 FTeskuProjectsCache::NumAssets() const
{
	int32 Count = 0;
	for (const FTeskuProjectModel& Project : Projects) { Count += Project.Assets.Num(); }
	return Count;
}

// Splits at spaces, tabs and line breaks and lower-cases the words: "Red  Chair" gives "red" and
// "chair", the double space adding no empty word.
TArray<FString> FTeskuProjectsCache::QueryWords(const FString& Query)
{
	TArray<FString> Words;
	FString Word;
	for (const TCHAR Char : Query.ToLower())
	{
		if (Char == TEXT(' ') || Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n'))
		{
			if (!Word.IsEmpty()) { Words.Add(MoveTemp(Word)); }
			Word.Reset();
			continue;
		}
		Word.AppendChar(Char);
	}
	if (!Word.IsEmpty()) { Words.Add(MoveTemp(Word)); }
	return Words;
}

// Each word must occur somewhere in the name or search text, also inside a longer word: "cha"
// finds "chair". Words must already be lower-case, as QueryWords returns them, since the
// comparison is case-sensitive.
bool FTeskuProjectsCache::Matches(const FTeskuAssetModel& Asset, const TArray<FString>& Words)
{
	if (Words.Num() == 0) { return true; }
	const FString Text = Asset.Name.ToLower() + TEXT(" ") + Asset.SearchText;
	for (const FString& Word : Words)
	{
		if (!Text.Contains(Word, ESearchCase::CaseSensitive)) { return false; }
	}
	return true;
}

TArray<const FTeskuAssetModel*> FTeskuProjectsCache::SearchLocal(const FString& Query, int32 Limit, TArray<FString>* OutProjectIds) const
{
	TArray<const FTeskuAssetModel*> Results;
	if (OutProjectIds) { OutProjectIds->Reset(); }
	const TArray<FString> Words = QueryWords(Query);
	// Matches accepts everything when there are no words, so a blank query has to stop here to
	// return nothing.
	if (Words.Num() == 0) { return Results; }

	TSet<FString> Taken;
	TArray<const FTeskuAssetModel*> ByName;
	TArray<FString> ByNameProjects;
	TArray<const FTeskuAssetModel*> ByWords;
	TArray<FString> ByWordsProjects;
	for (const FTeskuProjectModel& Project : Projects)
	{
		for (const FTeskuAssetModel& Asset : Project.Assets)
		{
			// An asset held by several projects is returned once, under the first of them.
			if (Taken.Contains(Asset.AssetId) || !Matches(Asset, Words)) { continue; }
			Taken.Add(Asset.AssetId);
			const FString Name = Asset.Name.ToLower();
			// Assets with all words in the name rank before those that needed the search text.
			// Each asset list has a list of project ids that must grow, join and shrink in step
			// with it.
			const bool bInName = !Words.ContainsByPredicate([&Name](const FString& Word) { return !Name.Contains(Word, ESearchCase::CaseSensitive); });
			(bInName ? ByName : ByWords).Add(&Asset);
			(bInName ? ByNameProjects : ByWordsProjects).Add(Project.Id);
		}
	}
	Results = MoveTemp(ByName);
	Results.Append(ByWords);
	ByNameProjects.Append(ByWordsProjects);
	// Zero or a negative Limit means no limit. With 3 name hits, 4 other hits and a Limit of 5,
	// the result is the 3 name hits and the first 2 others.
	if (Limit > 0 && Results.Num() > Limit)
	{
		Results.SetNum(Limit);
		ByNameProjects.SetNum(Limit);
	}
	if (OutProjectIds) { *OutProjectIds = MoveTemp(ByNameProjects); }
	return Results;
}
