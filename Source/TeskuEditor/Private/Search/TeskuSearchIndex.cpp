#include "Search/TeskuSearchIndex.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuGeometryKey.h"
#include "TeskuAssetUserData.h"

namespace Tesku::Private::TeskuSearchIndex
{
	void AddOnce(TArray<FString>& Ids, const FString& Id)
	{
		if (Id.IsEmpty()) { return; }
		if (Ids.ContainsByPredicate([&Id](const FString& Known) { return Known.Equals(Id, ESearchCase::IgnoreCase); })) { return; }
		Ids.Add(Id);
	}

	TSet<FName>& RegisteredTags()
	{
		static TSet<FName> Names;
		return Names;
	}
}

const TArray<FName>& FTeskuSearchIndex::TagNames()
{
	static const TArray<FName> Names = {FName(TEXT("TeskuAssetId")), FName(TEXT("TeskuGeometryKey")), FName(TEXT("TeskuLookAssetIds")),
		FName(TEXT("TeskuTags")), FName(TEXT("TeskuLooks")), FName(TEXT("TeskuDefaultLookAssetId")), FName(TEXT("TeskuEntity")),
		FName(TEXT("TeskuEntityTransform")), FName(TEXT("TeskuPart")), FName(TEXT("TeskuMaterialAssetId"))};
	return Names;
}

void FTeskuSearchIndex::RegisterTags()
{
	// The stand-in's registry reads every package metadata value; the set is what an engine build
	// hands to its registry as the metadata tags it indexes.
	for (const FName& Name : TagNames()) { Tesku::Private::TeskuSearchIndex::RegisteredTags().Add(Name); }
}

bool FTeskuSearchIndex::IsTagRegistered(FName Tag)
{
	return Tesku::Private::TeskuSearchIndex::RegisteredTags().Contains(Tag);
}

TArray<FString> FTeskuSearchIndex::SplitList(const FString& Text)
{
	TArray<FString> Parts;
	Text.ParseIntoArray(Parts, TEXT(","), false);
	TArray<FString> Items;
	for (const FString& Part : Parts)
	{
		FString Item = Part.TrimStartAndEnd();
		if (!Item.IsEmpty()) { Items.Add(MoveTemp(Item)); }
	}
	return Items;
}

TArray<TPair<FName, FString>> FTeskuSearchIndex::ComputeTags(const UTeskuAssetUserData& Record)
{
	TArray<FString> GameplayTagNames;
	for (const FGameplayTag& Tag : Record.GameplayTags) { GameplayTagNames.Add(Tag.ToString()); }
	TArray<TPair<FName, FString>> Tags;
	Tags.Emplace(FName(TEXT("TeskuAssetId")), Record.AssetId);
	Tags.Append(ComputeLookTags(Record));
	Tags.Emplace(FName(TEXT("TeskuTags")), FString::Join(GameplayTagNames, TEXT(",")));
	return Tags;
}

TArray<TPair<FName, FString>> FTeskuSearchIndex::ComputeLookTags(const UTeskuAssetUserData& Record)
{
	TArray<FString> LookIds;
	for (const FTeskuLook& Look : Record.Looks)
	{
		Tesku::Private::TeskuSearchIndex::AddOnce(LookIds, Look.PbrAssetId);
		Tesku::Private::TeskuSearchIndex::AddOnce(LookIds, Look.Data.AssetId);
		Tesku::Private::TeskuSearchIndex::AddOnce(LookIds, Look.Data.LibraryAssetId);
	}
	FString DefaultLookId;
	const FTeskuLook* Default = Record.ActiveLook.IsEmpty() ? nullptr : Record.FindLook(Record.ActiveLook);
	if (Default) { DefaultLookId = Default->bHasData ? Default->Data.AssetId : Default->PbrAssetId; }

	TArray<TPair<FName, FString>> Tags;
	Tags.Emplace(FName(TEXT("TeskuLooks")), FString::FromInt(Record.Looks.Num()));
	Tags.Emplace(FName(TEXT("TeskuLookAssetIds")), FString::Join(LookIds, TEXT(",")));
	Tags.Emplace(FName(TEXT("TeskuDefaultLookAssetId")), DefaultLookId);
	Tags.Emplace(FName(TEXT("TeskuGeometryKey")), Record.Lineage.GeometryKey);
	return Tags;
}

bool FTeskuSearchIndex::WriteTags(UStaticMesh* Mesh)
{
	UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	if (!Record || !Assets) { return false; }

	// Entities of a multi-object package share their package's geometry and get no key of their own.
	if (Record->Lineage.GeometryKey.IsEmpty() && Mesh->IsMeshDescriptionValid(0) && Assets->GetMetadataTag(Mesh, TEXT("TeskuEntity")).IsEmpty())
	{
		const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
		if (Key.IsValid())
		{
			Record->Modify();
			Record->Lineage.GeometryKey = Key.Hash;
			Record->Lineage.GeometryAspect = Key.Proportions;
			(void)Mesh->MarkPackageDirty();
		}
	}

	RegisterTags();
	bool bChanged = false;
	for (const TPair<FName, FString>& Tag : ComputeTags(*Record))
	{
		if (Assets->GetMetadataTag(Mesh, Tag.Key).Equals(Tag.Value, ESearchCase::IgnoreCase)) { continue; }
		Assets->SetMetadataTag(Mesh, Tag.Key, Tag.Value);
		bChanged = true;
	}
	if (bChanged)
	{
		// Registry queries see the new values before the package is saved.
		IAssetRegistry::GetChecked().AssetTagsFinalized(*Mesh);
		(void)Mesh->MarkPackageDirty();
	}
	return true;
}
