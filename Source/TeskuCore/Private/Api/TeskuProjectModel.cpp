/*
 * Builds project models from service answers and from the local cache, and writes them back for
 * that cache. The two readers are not interchangeable: FromJson takes the id from group_id, while
 * FromCache takes it from project_id, the key that ToJson writes. The same model also stands for
 * the ungrouped assets, for collections and for built-in views, which are told apart by their id
 * alone.
 */
#include "Api/TeskuProjectModel.h"

#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Storage/TeskuStorage.h"

TArray<TSharedPtr<FJsonObject>> FTeskuProjectModel::AssetEntries(const TSharedPtr<FJsonValue>& Value)
{
	TArray<TSharedPtr<FJsonObject>> Entries;
	if (!Value.IsValid()) { return Entries; }
	if (Value->Type == EJson::Array)
	{
		// Elements that are not objects are skipped. Array entries have no key to borrow an id
		// from, so they are passed on as they are.
		for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
		{
			if (TSharedPtr<FJsonObject> Entry = TeskuApiRead::AsObjectOrNull(Element)) { Entries.Add(MoveTemp(Entry)); }
		}
		return Entries;
	}
	if (Value->Type != EJson::Object) { return Entries; }

	for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Value->AsObject()->Values)
	{
		TSharedPtr<FJsonObject> Entry = TeskuApiRead::AsObjectOrNull(Pair.Value);
		if (!Entry.IsValid()) { continue; }
		if (!Entry->HasField(TEXT("id")) && !Entry->HasField(TEXT("asset_id")))
		{
			// The map key is the id; the answer's own object stays as it was, it may be shared.
			const TSharedPtr<FJsonObject> Keyed = MakeShared<FJsonObject>(*Entry);
			Keyed->SetStringField(TEXT("id"), Pair.Key);
			Entry = Keyed;
		}
		Entries.Add(MoveTemp(Entry));
	}
	return Entries;
}

FTeskuProjectModel FTeskuProjectModel::FromJson(const TSharedPtr<FJsonObject>& Json, bool bWithAssets)
{
	using namespace TeskuApiRead;
	FTeskuProjectModel Project;
	Project.Id = PlainText(Json, TEXT("group_id"));
	Project.Name = PlainText(Json, TEXT("name"));
	if (Project.Name.IsEmpty()) { Project.Name = Project.Id; }
	Project.ThumbnailUrl = PlainText(Json, TEXT("thumbnail_url"));

	const TArray<TSharedPtr<FJsonObject>> Entries = AssetEntries(Field(Json, TEXT("assets")));
	// Counts the entries before they are parsed, so the number is known even without loading the
	// assets. It can exceed the size of Assets, since entries without an id are dropped below.
	Project.AssetCount = Entries.Num();
	if (bWithAssets)
	{
		for (const TSharedPtr<FJsonObject>& Entry : Entries)
		{
			FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Entry);
			if (!Asset.AssetId.IsEmpty()) { Project.Assets.Add(MoveTemp(Asset)); }
		}
		Project.bAssetsLoaded = true;
		Project.AssetsAt = FDateTime::UtcNow();
	}
	return Project;
}

TSharedPtr<FJsonObject> FTeskuProjectModel::ToJson() const
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("project_id"), Id);
	Json->SetStringField(TEXT("name"), Name);
	Json->SetBoolField(TEXT("assets_loaded"), bAssetsLoaded);
	Json->SetNumberField(TEXT("asset_count"), AssetCount);
	// A project that is not loaded writes its count but no list, so a reader can tell an unknown
	// list from an empty one.
	if (bAssetsLoaded)
	{
		TArray<TSharedPtr<FJsonValue>> Written;
		for (const FTeskuAssetModel& Asset : Assets) { Written.Add(MakeShared<FJsonValueObject>(Asset.ToJson())); }
		Json->SetArrayField(TEXT("assets"), Written);
	}
	// A default FDateTime means the assets were never fetched, and the field is then left out.
	if (AssetsAt != FDateTime()) { Json->SetStringField(TEXT("assets_at"), AssetsAt.ToIso8601()); }
	return Json;
}

FTeskuProjectModel FTeskuProjectModel::FromCache(const TSharedPtr<FJsonObject>& Json)
{
	using namespace TeskuApiRead;
	FTeskuProjectModel Project;
	Project.Id = PlainText(Json, TEXT("project_id"));
	// Without an id the entry is useless, so an empty model is returned; callers can recognise it
	// by its empty Id.
	if (Project.Id.IsEmpty()) { return FTeskuProjectModel(); }

	Project.Name = PlainText(Json, TEXT("name"));
	if (Project.Name.IsEmpty()) { Project.Name = Project.Id; }
	Project.bAssetsLoaded = Bool(Json, TEXT("assets_loaded")).Get(false);
	if (const TOptional<double> Count = Number(Json, TEXT("asset_count")))
	{
		Project.AssetCount = (int32)FMath::Clamp(*Count, (double)MIN_int32, (double)MAX_int32);
	}
	if (Project.bAssetsLoaded)
	{
		for (const TSharedPtr<FJsonObject>& Entry : Objects(Json, TEXT("assets")))
		{
			FTeskuAssetModel Asset = FTeskuAssetModel::FromCache(Entry);
			if (!Asset.AssetId.IsEmpty()) { Project.Assets.Add(MoveTemp(Asset)); }
		}
	}
	Project.AssetsAt = FTeskuAssetModel::ParseTimestamp(Field(Json, TEXT("assets_at")));
	return Project;
}

FTeskuProjectModel FTeskuProjectModel::Ungrouped(const TArray<FTeskuAssetModel>& InAssets, bool bLoaded)
{
	FTeskuProjectModel Project;
	Project.Id = UngroupedId();
	Project.Name = UngroupedName();
	Project.Assets = InAssets;
	Project.bAssetsLoaded = bLoaded;
	// When not loaded, the count and the time stay at their initial values, even if some assets
	// were passed in.
	if (bLoaded)
	{
		Project.AssetCount = InAssets.Num();
		Project.AssetsAt = FDateTime::UtcNow();
	}
	return Project;
}

// Returns null when no asset matches. The pointer leads into the Assets array, so it must not be
// kept across changes to that array. Ids are compared without regard to case.
FTeskuAssetModel* FTeskuProjectModel::FindAsset(const FString& AssetId)
{
	return Assets.FindByPredicate([&AssetId](const FTeskuAssetModel& Asset) { return Asset.AssetId == AssetId; });
}

const FTeskuAssetModel* FTeskuProjectModel::FindAsset(const FString& AssetId) const
{
	return Assets.FindByPredicate([&AssetId](const FTeskuAssetModel& Asset) { return Asset.AssetId == AssetId; });
}

FString FTeskuProjectModel::SafeName() const
{
	return FTeskuStorage::SafeFileName(Name.IsEmpty() ? Id : Name);
}

FString FTeskuProjectModel::CollectionId() const
{
	// The prefix is cut by its length, which works for any casing that IsCollectionId accepts. Any
	// other id gives an empty string, which the collection calls of the library API reject.
	return IsCollection() ? Id.RightChop(FCString::Strlen(CollectionPrefix())) : FString();
}

bool FTeskuProjectModel::IsUngrouped() const
{
	return Id == UngroupedId();
}

bool FTeskuProjectModel::IsCollectionId(const FString& InId)
{
	return InId.StartsWith(CollectionPrefix(), ESearchCase::IgnoreCase);
}

bool FTeskuProjectModel::IsViewId(const FString& InId)
{
	return InId == AllId() || InId == RecentId() || InId == FavouritesId();
}
