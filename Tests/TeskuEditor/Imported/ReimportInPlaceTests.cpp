// Updating an imported mesh in place from a fresh one: the same object, package and path with the
// new geometry, slots kept in their old order where names survive (changes warned), section maps
// remapped; and what the result learns from meshes that exist.
#include "ImportedTestSupport.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportReuse.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportedMesh.h"
#include "Materials/MaterialInterface.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// ParseIntoArray drops empty parts, so an empty string gives no names at all, which is how a
	// test asks for a mesh without slots.
	TArray<FName> ReimportNames(const TCHAR* Names)
	{
		TArray<FString> Parts;
		FString(Names).ParseIntoArray(Parts, TEXT(","));
		TArray<FName> Out;
		for (const FString& Part : Parts) { Out.Add(FName(*Part)); }
		return Out;
	}

	std::string ReimportSlotsOf(const UStaticMesh* Mesh)
	{
		TArray<FString> Names;
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.MaterialSlotName.ToString()); }
		return Utf8(FString::Join(Names, TEXT(",")));
	}
}

using FReimportInPlaceTest = FImportedTest;

TEST_F(FReimportInPlaceTest, ABoxReplacesACrateInTheSameObjectThatPlacedActorsShow)
{
	UMaterialInterface* Red = NewMaterial(TEXT("/Game/M/MI_Red"));
	UMaterialInterface* Blue = NewMaterial(TEXT("/Game/M/MI_Blue"));
	UMaterialInterface* Green = NewMaterial(TEXT("/Game/M/MI_Green"));
	// Both meshes are given different sizes and overlapping slot names, so geometry, order and
	// materials can each be told apart afterwards: the old slots are A, B, C and the new ones C,
	// A, D.
	UStaticMesh* Crate = ImportedMesh(TEXT("/Game/Tesku/P/Crate/SM_Crate"), TEXT("crate-1"), true, FLooksShape::Box(FVector3f(50, 50, 50)), ReimportNames(TEXT("A,B,C")));
	AStaticMeshActor* Actor = Place(Crate, TEXT("Crate"));
	// The materials pair up with the slots by position: C is Red, A is Blue and D is Green.
	UStaticMesh* Box = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Box"), FLooksShape::Box(FVector3f(30, 30, 30)), ReimportNames(TEXT("C,A,D")), {Red, Blue, Green});
	const FString PathBefore = Crate->GetPathName();
	UPackage* PackageBefore = Crate->GetPackage();

	TArray<FString> Warnings;
	FTeskuImportReuse::ReimportInPlace(Crate, Box, Warnings);
	Crate->Build(true);
	// The placed component keeps its old bounds until they are updated, so the height of 30 is
	// measured only after this.
	Actor->GetStaticMeshComponent()->UpdateBounds();

	EXPECT_EQ(Crate->GetPackage(), PackageBefore);
	EXPECT_EQ(Utf8(Crate->GetPathName()), Utf8(PathBefore));
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetStaticMesh(), Crate);
	EXPECT_NEAR(Actor->GetComponentsBoundingBox().GetSize().Z, 30.0, 0.01);
	EXPECT_NEAR(Crate->GetBoundingBox().GetSize().X, 30.0, 0.01);
	// A and C survive in their old order, B is removed, and D is appended at the end. The
	// materials come from the fresh mesh by name, so slot 0, A, shows Blue although Blue was at
	// index 1 there.
	EXPECT_EQ(ReimportSlotsOf(Crate), "A,C,D");
	EXPECT_EQ(Crate->GetMaterial(0), Blue);
	EXPECT_EQ(Crate->GetMaterial(1), Red);
	EXPECT_EQ(Crate->GetMaterial(2), Green);
	// The warnings come in a fixed order: removed, appended, moved. C moved from index 2 to 1
	// because B before it went away.
	ASSERT_EQ(Warnings.Num(), 3);
	EXPECT_EQ(Utf8(Warnings[0]), "Material slot(s) B are not in the new package and were removed from SM_Crate; material overrides on them are lost.");
	EXPECT_EQ(Utf8(Warnings[1]), "Material slot(s) D matched no existing slot of SM_Crate by name; appended.");
	EXPECT_EQ(Utf8(Warnings[2]),
		"Material slot(s) C of SM_Crate moved to another index; material overrides on placed actors follow the index, not the name.");
	// The search by id still leads to the old path, so the asset's identity outlives the change of
	// geometry.
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("crate-1"))), Utf8(PathBefore));
}

TEST_F(FReimportInPlaceTest, SlotsKeepTheirOldOrderWhereNamesSurvive)
{
	struct FCase
	{
		const TCHAR* Old;
		const TCHAR* New;
		const char* Expected;
		int32 Warnings;
	};
	// A doubled old name folds into one slot without a warning, since no name is lost. A mere
	// change of order in the fresh mesh is undone without a warning too. Losing B or gaining B
	// gives one warning each.
	const FCase Cases[] = {
		{TEXT("A,A"), TEXT("A"), "A", 0},
		{TEXT("A,B"), TEXT("B,A"), "A,B", 0},
		// Without old slots nothing was matched, so there is nothing to warn about.
		{TEXT(""), TEXT("A,B"), "A,B", 0},
		{TEXT("A,B"), TEXT("A"), "A", 1},
		{TEXT("A"), TEXT("A,B"), "A,B", 1},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// Each case has its own pair of packages, so no case starts from slots that an earlier one
		// has rearranged.
		UStaticMesh* Target = NewMesh(*FString::Printf(TEXT("/Game/Tesku/P/T%d/SM_T%d"), Index, Index), FLooksShape::Box(FVector3f(10, 10, 10)), ReimportNames(Case.Old));
		UStaticMesh* Fresh = NewMesh(*FString::Printf(TEXT("/Game/Tesku/_Staging/SM_F%d"), Index), FLooksShape::Box(FVector3f(20, 20, 20)), ReimportNames(Case.New));
		++Index;
		TArray<FString> Warnings;
		FTeskuImportReuse::ReimportInPlace(Target, Fresh, Warnings);
		EXPECT_EQ(ReimportSlotsOf(Target), Case.Expected) << Utf8(Case.Old) << " <- " << Utf8(Case.New);
		EXPECT_EQ(Warnings.Num(), Case.Warnings) << Utf8(Case.Old) << " <- " << Utf8(Case.New) << ": " << Utf8(FString::Join(Warnings, TEXT(" | ")));
	}
}

TEST_F(FReimportInPlaceTest, SectionsDrawWithTheSlotsAtTheirNewPlaces)
{
	// Two sections in the fresh mesh, with slots X, Y; the target had Y, X, which keep their places.
	UStaticMesh* Target = NewMesh(TEXT("/Game/Tesku/P/Lamp/SM_Lamp"), FLooksShape::Box(FVector3f(10, 10, 10)), ReimportNames(TEXT("Y,X")));
	UStaticMesh* Fresh = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Lamp"), FLooksShape::Lamp(), ReimportNames(TEXT("X,Y")));
	// With its map empty, the fresh mesh says nothing about its sections, and the slot of each
	// must be worked out from the mesh itself.
	Fresh->GetSectionInfoMap().Clear();
	TArray<FString> Warnings;
	FTeskuImportReuse::ReimportInPlace(Target, Fresh, Warnings);
	// Section 0 draws with X, index 0 in the fresh mesh but 1 in the target; section 1 draws with
	// Y, which goes from 1 to 0.
	EXPECT_EQ(Target->GetSectionInfoMap().Get(0, 0).MaterialIndex, 1);
	EXPECT_EQ(Target->GetSectionInfoMap().Get(0, 1).MaterialIndex, 0);
	// Get also answers for a section without an entry, so this check proves that the entry was
	// really stored.
	EXPECT_TRUE(Target->GetSectionInfoMap().IsValidSection(0, 1));
	EXPECT_EQ(Target->GetOriginalSectionInfoMap().Map.Num(), 2);
	EXPECT_EQ(Target->GetOriginalSectionInfoMap().Get(0, 0).MaterialIndex, 1);

	// A fresh map of its own is copied with its indices remapped and its other settings kept.
	UStaticMesh* Fresh2 = NewMesh(TEXT("/Game/Tesku/_Staging/SM_Lamp2"), FLooksShape::Lamp(), ReimportNames(TEXT("X,Y")));
	Fresh2->GetSectionInfoMap().Clear();
	// Index 1 is Y in the fresh mesh and must become 0 in the target, while the shadow setting
	// travels unchanged.
	FMeshSectionInfo Shadowless(1);
	Shadowless.bCastShadow = false;
	Fresh2->GetSectionInfoMap().Set(0, 0, Shadowless);
	FTeskuImportReuse::ReimportInPlace(Target, Fresh2, Warnings);
	// One entry is left of the two from the first reimport: the target's map is replaced, not
	// merged.
	EXPECT_EQ(Target->GetSectionInfoMap().Map.Num(), 1);
	EXPECT_EQ(Target->GetSectionInfoMap().Get(0, 0).MaterialIndex, 0);
	EXPECT_FALSE(Target->GetSectionInfoMap().Get(0, 0).bCastShadow);
	EXPECT_FALSE(Target->GetOriginalSectionInfoMap().Get(0, 0).bCastShadow);
}

TEST(FCheckEnrichmentSizeTest, SortedSidesMayBeAQuarterLongerOrAFifthShorter)
{
	struct FCase
	{
		FVector Mesh;
		FVector Enrichment;
		int32 Warnings;
	};
	// The sides are sorted before they are compared, so a turned mesh raises no warning. The ratio
	// of mesh to enrichment may run from 0.8 to 1.25 with both ends allowed: 1.26 and 0.79 warn. A
	// zero side on either part means the size is unknown, and nothing is compared.
	const FCase Cases[] = {
		{FVector(1.0, 0.5, 0.2), FVector(0.2, 1.0, 0.5), 0},
		{FVector(1.26, 0.5, 0.2), FVector(1.0, 0.5, 0.2), 1},
		{FVector(1.25, 0.5, 0.2), FVector(1.0, 0.5, 0.2), 0},
		{FVector(0.8, 0.5, 0.2), FVector(1.0, 0.5, 0.2), 0},
		{FVector(0.79, 0.5, 0.2), FVector(1.0, 0.5, 0.2), 1},
		// Every side off still warns once.
		{FVector(3.0, 3.0, 3.0), FVector(1.0, 1.0, 1.0), 1},
		{FVector(0.0, 3.0, 3.0), FVector(1.0, 1.0, 1.0), 0},
		{FVector(3.0, 3.0, 3.0), FVector(1.0, 0.0, 1.0), 0},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Warnings;
		FTeskuImportReuse::CheckEnrichmentSize(Case.Mesh, Case.Enrichment, Warnings);
		EXPECT_EQ(Warnings.Num(), Case.Warnings) << Utf8(Case.Mesh.ToString()) << " vs " << Utf8(Case.Enrichment.ToString());
	}
	TArray<FString> Warnings;
	// Sorted, the longest sides are 1.3 and 1.0, a ratio of 1.3, so it warns. The message lists
	// the sides in the order given, not sorted.
	FTeskuImportReuse::CheckEnrichmentSize(FVector(0.2, 1.3, 0.5), FVector(1.0, 0.2, 0.5), Warnings);
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_EQ(Utf8(Warnings[0]),
		"Mesh size 0.200 x 1.300 x 0.500 m differs from the enrichment dimensions 1.000 x 0.200 x 0.500 m by more than 25%; not rescaled.");
}

TEST_F(FReimportInPlaceTest, StackedPartsSumTheirTrianglesAndHeights)
{
	TArray<FTeskuImportedMesh> Parts;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		FTeskuImportedMesh Part;
		Part.Mesh = NewMesh(*FString::Printf(TEXT("/Game/Tesku/P/Shelf/SM_Shelf_P%d"), Index), FLooksShape::Box(FVector3f(40, 30, 20)));
		Part.Name = FString::Printf(TEXT("P%d"), Index);
		// Each box is 20 cm high and is lifted by 20 cm per index, so the three stand on each
		// other from 0 to 60 cm.
		Part.Transform.SetTranslation(FVector(0, 0, 20.0 * Index));
		Parts.Add(Part);
	}
	// A part left at its defaults, with no mesh set, must add neither triangles nor size.
	Parts.AddDefaulted();
	FTeskuImportResult Result;
	FTeskuImportReuse::SumEntityMeshes(Result, Parts);
	// Three boxes of 12 triangles each. The size is that of the stack as a whole, in metres: the
	// height grows to 0.6, while width and depth stay those of one box.
	EXPECT_EQ(Result.Triangles, 36);
	EXPECT_NEAR(Result.DimensionsM.Z, 0.6, 1e-6);
	EXPECT_NEAR(Result.DimensionsM.X, 0.4, 1e-6);
	EXPECT_NEAR(Result.DimensionsM.Y, 0.3, 1e-6);
}

TEST_F(FReimportInPlaceTest, AMeshDescribesItselfInTheResult)
{
	UMaterialInterface* Red = NewMaterial(TEXT("/Game/M/MI_Red"));
	// Two slots but only one material, so the second entry of MaterialPaths must be an empty
	// string that keeps the list in step with the slots.
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tesku/P/Plain/SM_Plain"), FLooksShape::Box(FVector3f(100, 50, 20)), ReimportNames(TEXT("A,B")), {Red});
	FTeskuImportResult Result;
	Result.DisplayName = TEXT("Kept");
	Result.bMinted = true;
	Result.PhysicalMaterialPath = TEXT("/Game/PM.PM");
	// A null mesh must leave the result as it is.
	FTeskuImportReuse::DescribeMeshInResult(nullptr, Result);
	EXPECT_EQ(Utf8(Result.AssetPath), "");
	FTeskuImportReuse::DescribeMeshInResult(Plain, Result);
	EXPECT_EQ(Utf8(Result.AssetPath), "/Game/Tesku/P/Plain/SM_Plain.SM_Plain");
	EXPECT_EQ(Utf8(Result.PackageFolder), "/Game/Tesku/P/Plain");
	EXPECT_EQ(Result.Triangles, 12);
	EXPECT_FALSE(Result.bNanite);
	EXPECT_TRUE(Result.DimensionsM.Equals(FVector(1.0, 0.5, 0.2), 1e-6));
	ASSERT_EQ(Result.MaterialPaths.Num(), 2);
	EXPECT_EQ(Utf8(Result.MaterialPaths[0]), "/Game/M/MI_Red.MI_Red");
	EXPECT_EQ(Utf8(Result.MaterialPaths[1]), "");
	// Without a record or a body material the result keeps what it had.
	EXPECT_EQ(Utf8(Result.DisplayName), "Kept");
	EXPECT_TRUE(Result.bMinted);
	EXPECT_EQ(Utf8(Result.PhysicalMaterialPath), "/Game/PM.PM");

	UTeskuAssetUserData* Record = AddRecord(Plain);
	Record->DisplayName = TEXT("Plain box");
	Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
	// The record is attached and the body gets its material before the second call, so the values
	// kept above are now replaced, bMinted included.
	Plain->GetBodySetup()->PhysMaterial = NewPhysicalMaterial(TEXT("/Game/Tesku/P/Plain/PM_Plain"));
	FTeskuImportReuse::DescribeMeshInResult(Plain, Result);
	EXPECT_EQ(Utf8(Result.DisplayName), "Plain box");
	EXPECT_FALSE(Result.bMinted);
	EXPECT_EQ(Result.SimReadyLevel, ETeskuSimReadyLevel::SimReady);
	EXPECT_EQ(Utf8(Result.PhysicalMaterialPath), "/Game/Tesku/P/Plain/PM_Plain.PM_Plain");
}
