// The look and geometry tags of a mesh: its missing geometry key filled in, each changed tag stored
// as package metadata and seen by the asset registry before the package is saved.
#include "LooksTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorBoot.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// Reads the four tags back through the asset subsystem as Tag=Value pairs in a fixed order, so
	// one string comparison covers them all. An empty or missing tag shows as nothing after its
	// equals sign.
	std::string LookTagsOf(UStaticMesh* Mesh)
	{
		TArray<FString> Parts;
		for (const TCHAR* Tag : {TEXT("TeskuLooks"), TEXT("TeskuLookAssetIds"), TEXT("TeskuDefaultLookAssetId"), TEXT("TeskuGeometryKey")})
		{
			Parts.Add(FString(Tag) + TEXT("=") + UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, Tag));
		}
		return Utf8(FString::Join(Parts, TEXT(" ")));
	}

	FTeskuLook LookTagsLook(const TCHAR* Name, const TCHAR* PbrId, bool bHasData, const TCHAR* DataId, const TCHAR* LibraryId)
	{
		FTeskuLook Look;
		Look.Name = Name;
		Look.PbrAssetId = PbrId;
		Look.bHasData = bHasData;
		Look.Data.AssetId = DataId;
		Look.Data.LibraryAssetId = LibraryId;
		return Look;
	}
}

using FLookTagsTest = FLooksTest;

// Three looks yield four ids. Oak gives pbr-1, oak-1 and lib-1; Retexture's PBR-1 differs from
// pbr-1 only in case and is not listed again; Ash adds ash-1, its lib-1 being there already. Empty
// ids add no entry.
TEST_F(FLookTagsTest, TheLookTagsCountIdsOnceAndNameTheDefaultLooksAsset)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tags/SM_Chair"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	// A key set beforehand is kept, so the expected strings can hold a fixed abc instead of a
	// computed hash.
	Record->Lineage.GeometryKey = TEXT("abc");
	Record->Looks = {LookTagsLook(TEXT("Oak"), TEXT("pbr-1"), true, TEXT("oak-1"), TEXT("lib-1")),
		LookTagsLook(TEXT("Retexture"), TEXT("PBR-1"), false, TEXT(""), TEXT("")),
		LookTagsLook(TEXT("Ash"), TEXT(""), true, TEXT("ash-1"), TEXT("lib-1"))};
	struct FCase
	{
		const TCHAR* ActiveLook;
		const char* Expected;
	};
	// An empty or unknown active look gives an empty default id. The name oak finds Oak despite
	// its case, and its data id wins over its PBR id. Retexture has no data, so its PBR id is used
	// in its own spelling, PBR-1, although the list holds pbr-1.
	const FCase Cases[] = {
		{TEXT(""), "TeskuLooks=3 TeskuLookAssetIds=pbr-1,oak-1,lib-1,ash-1 TeskuDefaultLookAssetId= TeskuGeometryKey=abc"},
		{TEXT("oak"), "TeskuLooks=3 TeskuLookAssetIds=pbr-1,oak-1,lib-1,ash-1 TeskuDefaultLookAssetId=oak-1 TeskuGeometryKey=abc"},
		{TEXT("Retexture"), "TeskuLooks=3 TeskuLookAssetIds=pbr-1,oak-1,lib-1,ash-1 TeskuDefaultLookAssetId=PBR-1 TeskuGeometryKey=abc"},
		{TEXT("Gone"), "TeskuLooks=3 TeskuLookAssetIds=pbr-1,oak-1,lib-1,ash-1 TeskuDefaultLookAssetId= TeskuGeometryKey=abc"},
	};
	for (const FCase& Case : Cases)
	{
		// The cases share one mesh, so each write must replace the last one's values: the final
		// case has to clear the PBR-1 left before it.
		Record->ActiveLook = Case.ActiveLook;
		ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
		EXPECT_EQ(LookTagsOf(Mesh), Case.Expected) << Utf8(Case.ActiveLook);
	}
	// The registry answers with the new values before anything is saved.
	const FAssetData Asset = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("TeskuLookAssetIds"))), "pbr-1,oak-1,lib-1,ash-1");

	// Without looks the count is still written, as 0, and the ids of the earlier writes are
	// cleared.
	Record->Looks.Empty();
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_EQ(LookTagsOf(Mesh), "TeskuLooks=0 TeskuLookAssetIds= TeskuDefaultLookAssetId= TeskuGeometryKey=abc");
}

TEST_F(FLookTagsTest, AMissingGeometryKeyIsFilledInExceptOnEntities)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tags/SM_Stool"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
	EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), Utf8(Key.Hash));
	EXPECT_TRUE(Record->Lineage.GeometryAspect.Equals(Key.Proportions));
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, TEXT("TeskuGeometryKey"))), Utf8(Key.Hash));

	// Nothing changed: nothing is stored and the package stays clean.
	Mesh->GetPackage()->SetDirtyFlag(false);
	// True does not mean that something was stored: this second call succeeds and leaves the
	// package clean.
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());

	UStaticMesh* Part = NewMesh(TEXT("/Game/Tags/SM_Part"), FLooksShape::Stool());
	UTeskuAssetUserData* PartRecord = AddRecord(Part);
	// Set before WriteTags, since this tag is all that sets Part apart from the stool above. The
	// call still succeeds, but the key stays empty in both record and tag.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Part, TEXT("TeskuEntity"), TEXT("leg"));
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Part));
	EXPECT_EQ(Utf8(PartRecord->Lineage.GeometryKey), "");
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Part, TEXT("TeskuGeometryKey"))), "");
}

TEST_F(FLookTagsTest, NothingIsWrittenWithoutARecordOrAnEditor)
{
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(nullptr));
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tags/SM_Plain"), FLooksShape::Stool());
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(Plain));
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->GetMetadataTagValues(Plain).IsEmpty());

	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tags/SM_Stool"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	// The mesh gets its record before the restart, so the refusal below comes from the missing
	// editor and not from a missing record.
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(Mesh));
	// The refusal also leaves the record in memory untouched: no key is filled in.
	EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), "");
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->GetMetadataTagValues(Mesh).IsEmpty());
}
