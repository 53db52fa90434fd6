/*
 * Turns the vocabulary of an asset's record into gameplay tags and computes a file's digest.
 * CollectTagNames builds the names without touching the project; WriteImportGameplayTags looks
 * each one up in the tag manager, adds missing ones to the importer's tag source and stores those
 * that resolve in the record and, given an asset, in its metadata. HashFileSha256 stands apart and
 * shares no state with the tags.
 */
#include "TeskuImportTags.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "GameplayTagsEditorModule.h"
#include "GameplayTagsManager.h"
#include "HAL/FileManager.h"
#include "Misc/SecureHash.h"
#include "Search/TeskuSearchIndex.h"
#include "Serialization/Archive.h"
#include "String/BytesToHex.h"
#include "Tags/TeskuTagSafe.h"
#include "TeskuAssetUserData.h"

const TCHAR* const FTeskuImportTags::TagSourceName = TEXT("TeskuTags.ini");

namespace Tesku::Private::TeskuImportTags
{
	// The token is preferred; the value stands in when a term has no token.
	FString WordOf(const FTeskuTerm& Term)
	{
		return Term.Token.IsEmpty() ? Term.Value : Term.Token;
	}

	// Compared without case because gameplay tag names ignore case too: "Wood" and "wood" would be
	// one tag.
	void AddOnce(TArray<FString>& Names, const FString& Name)
	{
		if (!Names.ContainsByPredicate([&Name](const FString& Known) { return Known.Equals(Name, ESearchCase::IgnoreCase); })) { Names.Add(Name); }
	}

	void AddTermTags(TArray<FString>& Names, const TCHAR* Prefix, const TArray<FTeskuTerm>& Terms)
	{
		for (const FTeskuTerm& Term : Terms)
		{
			const FString Part = FTeskuImportTags::MakeTagSafe(WordOf(Term));
			if (!Part.IsEmpty()) { AddOnce(Names, FString(Prefix) + Part); }
		}
	}
}

FString FTeskuImportTags::MakeTagSafe(const FString& Text) { return TeskuTags::MakeTagSafe(Text); }

// A subcategory is added only below a category: "Furniture" with "Chair" gives
// Tesku.Category.Furniture and Tesku.Category.Furniture.Chair, while "Chair" alone gives neither.
// The SimReady tag does not depend on a vocabulary word, so the list is never empty.
TArray<FString> FTeskuImportTags::CollectTagNames(const UTeskuAssetUserData& Record)
{
	using namespace Tesku::Private::TeskuImportTags;
	TArray<FString> Names;
	const FString Category = MakeTagSafe(WordOf(Record.Category));
	if (!Category.IsEmpty())
	{
		AddOnce(Names, TEXT("Tesku.Category.") + Category);
		const FString Subcategory = MakeTagSafe(WordOf(Record.Subcategory));
		if (!Subcategory.IsEmpty()) { AddOnce(Names, FString::Printf(TEXT("Tesku.Category.%s.%s"), *Category, *Subcategory)); }
	}
	for (const FTeskuMaterialInfo& Material : Record.Materials)
	{
		const FString Part = MakeTagSafe(WordOf(Material.MaterialClass));
		if (!Part.IsEmpty()) { AddOnce(Names, TEXT("Tesku.Material.") + Part); }
	}
	AddTermTags(Names, TEXT("Tesku.Placement."), Record.Placements);
	AddTermTags(Names, TEXT("Tesku.Condition."), Record.Conditions);
	AddTermTags(Names, TEXT("Tesku.Cleanliness."), Record.Cleanliness);
	const FString Setting = MakeTagSafe(WordOf(Record.Setting));
	if (!Setting.IsEmpty()) { AddOnce(Names, TEXT("Tesku.Setting.") + Setting); }
	AddOnce(Names, FString(TEXT("Tesku.SimReady.")) + FTeskuSearchIndex::SimReadyValue(Record.SimReadyLevel));
	return Names;
}

int32 FTeskuImportTags::WriteImportGameplayTags(UObject* Asset, UTeskuAssetUserData* Record, TArray<FString>& Warnings)
{
	if (!Record) { return 0; }
	Record->Modify();
	// Emptied first, so tags of an earlier import that the vocabulary no longer gives do not
	// linger.
	Record->GameplayTags.Reset();

	UGameplayTagsManager& Manager = UGameplayTagsManager::Get();
	int32 Failures = 0;
	int32 Created = 0;
	for (const FString& Name : CollectTagNames(*Record))
	{
		// Passing false makes an unknown tag come back invalid without an error, which is how a
		// missing one is noticed.
		FGameplayTag Tag = Manager.RequestGameplayTag(FName(*Name), false);
		// The limit counts created tags, not names. With 70 valid new names, 64 are created and 6
		// counted as failures; tags the project already has still resolve after the limit is
		// reached.
		if (!Tag.IsValid() && Manager.IsValidGameplayTagString(Name) && Created < MaxNewTagsPerCall)
		{
			if (IGameplayTagsEditorModule::Get().AddNewGameplayTagToINI(Name, TEXT("Added by the Tesku importer."), FName(TagSourceName), false, true))
			{
				++Created;
			}
			Tag = Manager.RequestGameplayTag(FName(*Name), false);
		}
		if (Tag.IsValid()) { Record->GameplayTags.AddTag(Tag); }
		else { ++Failures; }
	}
	if (Failures > 0) { Warnings.Add(FString::Printf(TEXT("%d gameplay tag(s) could not be created."), Failures)); }

	if (Asset)
	{
		TArray<FString> TagNames;
		// Read back from the record, so the metadata lists the tags that resolved and not the
		// names that failed.
		for (const FGameplayTag& Tag : Record->GameplayTags) { TagNames.Add(Tag.ToString()); }
		if (UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr)
		{
			FTeskuSearchIndex::RegisterTags();
			Assets->SetMetadataTag(Asset, TEXT("TeskuTags"), FString::Join(TagNames, TEXT(",")));
		}
		IAssetRegistry::GetChecked().AssetTagsFinalized(*Asset);
		(void)Asset->MarkPackageDirty();
	}
	return Record->GameplayTags.Num();
}

FString FTeskuImportTags::HashFileSha256(const FString& Path)
{
	if (Path.IsEmpty()) { return FString(); }
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
	if (!Reader) { return FString(); }
	// Read in pieces: a package may be hundreds of megabytes.
	constexpr int64 ChunkSize = 1 << 20;
	TArray<uint8> Chunk;
	// May stay uninitialized, since just the bytes read into it are hashed.
	Chunk.SetNumUninitialized((int32)ChunkSize);
	FSHA256 Hash;
	const int64 Total = Reader->TotalSize();
	if (Total < 0) { return FString(); }
	// A file of 2.5 MiB is read as 1, 1 and 0.5 MiB. An empty file skips the loop and gives the
	// digest of no data, not "".
	for (int64 Done = 0; Done < Total;)
	{
		const int64 Piece = FMath::Min(ChunkSize, Total - Done);
		Reader->Serialize(Chunk.GetData(), Piece);
		// Gives up on a read error, because a digest of part of the file would look like a valid
		// one.
		if (Reader->IsError()) { return FString(); }
		Hash.Update(Chunk.GetData(), (uint64)Piece);
		Done += Piece;
	}
	const FSHA256Hash Digest = Hash.Finalize();
	return BytesToHexLower(Digest.Hash, 32);
}
