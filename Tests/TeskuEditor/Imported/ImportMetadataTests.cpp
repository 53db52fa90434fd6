// The import's metadata step on its final meshes: the record with the project's folder name, the
// geometry key (none for entities), the entity and part tags, the physical material's tags, the
// absolute source file for re-import, and the result's paths and entity rows.
#include "ImportedTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMesh.h"
#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Import/TeskuImportContext.h"
#include "Import/TeskuImportMetadata.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Misc/Paths.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuPhysicalMaterial.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

// Fills a context with what the metadata step reads: ids, names, folders and one category,
// material and condition. A test adds the imported meshes and the mode flags and then runs the
// step on it.
class FImportMetadataTest : public FImportedTest
{
protected:
	void SetUp() override
	{
		FImportedTest::SetUp();
		// Tags registered by an earlier test would otherwise still be known. The list is made anew
		// first, because the refresh then builds the tag tree from it.
		UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
		UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
		Context.Opts.AssetId = TEXT("set-1");
		// Relative on purpose: the step has to turn it into an absolute path before it is stored
		// for re-import.
		Context.PackagePath = TEXT("Saved/Downloads/model.usdz");
		Context.ProjectFolder = TEXT("Ungrouped");
		Context.DisplayNameText = TEXT("Dining set");
		Context.Folder = TEXT("/Game/Tesku/Ungrouped/Set");
		Context.Name = TEXT("Set");
		FTeskuMaterialInfo Wood;
		Wood.MaterialClass.Token = TEXT("wood");
		Context.Info.Enrichment.bValid = true;
		Context.Info.Enrichment.Category.Token = TEXT("furniture");
		Context.Info.Enrichment.Materials = {Wood};
		Context.Info.Enrichment.Conditions = {FTeskuTerm()};
		Context.Info.Enrichment.Conditions[0].Token = TEXT("worn");
	}

	// Makes a mesh and its import entry. The name becomes part of the package path, so entries
	// that live in the same test need different names.
	FTeskuImportedMesh Entry(const TCHAR* Name, const FVector& Location, const FLooksShape& Shape)
	{
		FTeskuImportedMesh Mesh;
		Mesh.Mesh = NewMesh(*FString::Printf(TEXT("/Game/Tesku/Ungrouped/Set/SM_Set_%s"), Name), Shape);
		Mesh.Name = Name;
		Mesh.Transform.SetTranslation(Location);
		return Mesh;
	}

	// Reads a tag from the mesh; a tag that was not written reads as an empty string, which the
	// tests use to check that it is absent.
	static FString Tag(UStaticMesh* Mesh, const TCHAR* Name) { return UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, Name); }

	FTeskuImportContext Context;
};

// A mesh imported whole stands for the entire asset: it takes the asset's display name, a geometry
// key in both record and tag, and no entity tag or row.
TEST_F(FImportMetadataTest, ASingleMeshGetsItsRecordKeyAndSourceFile)
{
	Context.Imported = {Entry(TEXT("Whole"), FVector::ZeroVector, FLooksShape::Stool())};
	// An empty name marks the mesh as the whole asset; the mesh object keeps the name
	// SM_Set_Whole, which the result's path shows.
	Context.Imported[0].Name.Reset();
	UStaticMesh* Mesh = Context.Imported[0].Mesh;
	FTeskuImportMetadata::WriteMetadata(Context);

	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Utf8(Record->ProjectName), "Ungrouped");
	EXPECT_EQ(Utf8(Record->DisplayName), "Dining set");
	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
	// Checked first, since two empty hashes would pass the comparison that follows.
	EXPECT_FALSE(Record->Lineage.GeometryKey.IsEmpty());
	EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), Utf8(Key.Hash));
	EXPECT_FALSE(Record->Lineage.Fingerprint.IsEmpty());
	ASSERT_EQ(Record->SlotMaterials.Num(), 1);
	EXPECT_EQ(Utf8(Record->SlotMaterials[0].SlotName.ToString()), "Body");
	EXPECT_EQ(Utf8(Tag(Mesh, TEXT("TeskuEntity"))), "");
	EXPECT_EQ(Utf8(Tag(Mesh, TEXT("TeskuGeometryKey"))), Utf8(Key.Hash));
	ASSERT_NE(Mesh->AssetImportData, nullptr);
	EXPECT_EQ(Utf8(Mesh->AssetImportData->GetName()), "AssetImportData");
	EXPECT_EQ(Utf8(Mesh->AssetImportData->GetFirstFilename()), Utf8(FPaths::ConvertRelativePathToFull(Context.PackagePath)));
	EXPECT_FALSE(FPaths::IsRelative(Mesh->AssetImportData->GetFirstFilename()));
	ASSERT_EQ(Context.Result.AssetPaths.Num(), 1);
	EXPECT_EQ(Utf8(Context.Result.AssetPaths[0]), "/Game/Tesku/Ungrouped/Set/SM_Set_Whole.SM_Set_Whole");
	EXPECT_TRUE(Context.Result.Entities.IsEmpty());

	// The registry reads the tags at once; a second write with nothing changed leaves the package clean.
	const FAssetData Asset = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("TeskuAssetId"))), "set-1");
	// Category, material and condition come from the context in that order; the last tag is
	// written although the context here sets no term for it.
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("TeskuTags"))), "Tesku.Category.furniture,Tesku.Material.wood,Tesku.Condition.worn,Tesku.SimReady.visual_only");
	// The first write left its mark on the package, so the flag is cleared by hand. The second
	// write has to succeed and still leave it clear, or running it again would ask the user to
	// save for nothing.
	Mesh->GetPackage()->SetDirtyFlag(false);
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
}

// Runs once for plain entities and once for kept parts, which differ only in the TeskuPart tag. An
// entity is one piece of an asset, so it is given no geometry key.
TEST_F(FImportMetadataTest, EntitiesGetTheirTagsAndRowsButNoKey)
{
	for (const bool bKeptParts : {false, true})
	{
		// The second pass uses names with a "P" at the end, so its meshes are new ones and carry
		// no tags from the first pass.
		Context.Imported = {Entry(bKeptParts ? TEXT("SeatP") : TEXT("Seat"), FVector(150, -20, 0), FLooksShape::Stool()),
			Entry(bKeptParts ? TEXT("TableP") : TEXT("Table"), FVector(0, 0, 0), FLooksShape::Box(FVector3f(100, 60, 70)))};
		Context.bEntityMode = true;
		Context.bKeptPartsMode = bKeptParts;
		// A new result for each pass, so that the counts of 2 below belong to this pass alone.
		Context.Result = FTeskuImportResult();
		FTeskuImportMetadata::WriteMetadata(Context);
		for (const FTeskuImportedMesh& Imported : Context.Imported)
		{
			const UTeskuAssetUserData* Record = Imported.Mesh->GetAssetUserData<UTeskuAssetUserData>();
			EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), "") << Utf8(Imported.Name);
			EXPECT_EQ(Utf8(Record->DisplayName), Utf8(Imported.Name));
			EXPECT_EQ(Utf8(Tag(Imported.Mesh, TEXT("TeskuGeometryKey"))), "");
			EXPECT_EQ(Utf8(Tag(Imported.Mesh, TEXT("TeskuEntity"))), Utf8(Imported.Name));
			// The transform is stored as text in the form ToString gives, with the location still
			// in centimetres, unlike the result's row.
			EXPECT_EQ(Utf8(Tag(Imported.Mesh, TEXT("TeskuEntityTransform"))), Utf8(Imported.Transform.ToString()));
			EXPECT_EQ(Utf8(Tag(Imported.Mesh, TEXT("TeskuPart"))), bKeptParts ? "1" : "");
		}
		ASSERT_EQ(Context.Result.Entities.Num(), 2);
		EXPECT_EQ(Utf8(Context.Result.Entities[0].Name), Utf8(Context.Imported[0].Name));
		EXPECT_EQ(Utf8(Context.Result.Entities[0].AssetPath), Utf8(Context.Imported[0].Mesh->GetPathName()));
		// Rows give the location in metres: 150 and -20 centimetres become 1.5 and -0.2.
		EXPECT_TRUE(Context.Result.Entities[0].LocationM.Equals(FVector(1.5, -0.2, 0.0), 1e-9));
		EXPECT_EQ(Utf8(Context.Result.Entities[0].ActorPath), "");
		EXPECT_EQ(Context.Result.AssetPaths.Num(), 2);
	}
}

TEST_F(FImportMetadataTest, OnlyTheTeskuPhysicalMaterialTakesTheMaterialAndConditionTags)
{
	UTeskuPhysicalMaterial* Own = NewObject<UTeskuPhysicalMaterial>(CreatePackage(TEXT("/Game/Tesku/Ungrouped/Set/PM_Set")), TEXT("PM_Set"), RF_Public | RF_Standalone);
	// A tag from before the import, to show that the step replaces the material's tags and does
	// not add to them.
	Own->Tags.AddTag(FGameplayTag::FromName(TEXT("Old.Tag")));
	Context.PM = Own;
	Context.Imported = {Entry(TEXT("Whole"), FVector::ZeroVector, FLooksShape::Stool())};
	FTeskuImportMetadata::WriteMetadata(Context);
	// Only material and condition tags go to the physical material; the category "furniture",
	// which the same context holds, stays out.
	EXPECT_EQ(Utf8(Own->Tags.ToStringSimple()), "Tesku.Material.wood, Tesku.Condition.worn");

	// A project class of another kind has no such tags to fill; it is left as it is.
	UPhysicalMaterial* Plain = NewPhysicalMaterial(TEXT("/Game/Tesku/Ungrouped/Set/PM_Plain"));
	// Cleared after the material was made, so a package marked as changed at the end could only
	// come from the metadata step.
	Plain->GetPackage()->SetDirtyFlag(false);
	Context.PM = Plain;
	FTeskuImportMetadata::WriteMetadata(Context);
	EXPECT_FALSE(Plain->GetPackage()->IsDirty());
}
