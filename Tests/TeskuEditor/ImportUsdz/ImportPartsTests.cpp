// Packages of several meshes kept as parts: one mesh per part named after the asset and the part,
// tagged and listed in the result, reused together later, never standing in for a merged import;
// and a mesh that cannot take its final name stays, finished, where it was staged.
#include "ImportUsdzTestSupport.h"

#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "Search/TeskuSearchIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// Writes one mesh prim as USDA text: a box 40 by 40 units wide that reaches from Z0 to Z1. Its
	// six quads become twelve triangles, so a package with two of these boxes counts 24. Name goes
	// into the text unescaped and must be a valid prim name.
	std::string PartsBox(const char* Name, double Z0, double Z1)
	{
		// std::to_string prints plain decimals such as 40.000000, without an exponent.
		auto P = [](double X, double Y, double Z) { return "(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) + ")"; };
		// The face indices rely on the order of the points: 0 to 3 go round the bottom at Z0, 4 to
		// 7 round the top at Z1. Each face is wound to look outward, for instance 0, 3, 2, 1 for
		// the bottom, so points and indices have to change together.
		return std::string("    def Mesh \"") + Name + "\"\n    {\n        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
			"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n        point3f[] points = [" +
			P(0, 0, Z0) + ", " + P(40, 0, Z0) + ", " + P(40, 40, Z0) + ", " + P(0, 40, Z0) + ", " + P(0, 0, Z1) + ", " + P(40, 0, Z1) + ", " + P(40, 40, Z1) + ", " +
			P(0, 40, Z1) + "]\n    }\n";
	}
}

class FImportPartsTest : public FImportUsdzTest
{
protected:
	// The leg spans 0 to 40 and the seat 40 to 45, so together they stand 45 units high, which is
	// 0.45 m at 0.01 metres per unit. The root has no assembly kind, and a plain import merges the
	// two meshes into one.
	FString Chair()
	{
		return Package(TEXT("chair"), "#usda 1.0\n(\n    defaultPrim = \"Chair\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"Chair\"\n{\n" +
			PartsBox("Leg", 0, 40) + PartsBox("Seat", 40, 45) + "}\n");
	}
};

TEST_F(FImportPartsTest, KeptPartsAreMeshesOfTheirOwnAndAreReusedTogether)
{
	FTeskuImportOptions Merged = Options(TEXT("chair-1"));
	auto Whole = Import(Chair(), Merged);
	ASSERT_TRUE(Whole.HasValue()) << Utf8(Whole.GetError().Message);
	EXPECT_EQ(Utf8(Whole.GetValue().AssetPath), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair");
	EXPECT_EQ(Whole.GetValue().Triangles, 24);

	// Kept parts never reuse the merged mesh.
	FTeskuImportOptions Kept = Options(TEXT("chair-1"));
	Kept.bKeepParts = true;
	auto Parts = Import(Chair(), Kept);
	ASSERT_TRUE(Parts.HasValue()) << Utf8(Parts.GetError().Message);
	const FTeskuImportResult& Result = Parts.GetValue();
	EXPECT_FALSE(Result.bReusedExisting);
	EXPECT_TRUE(Result.bKeptParts);
	ASSERT_EQ(Result.Entities.Num(), 2);
	// Sorted before the comparison, so the test does not depend on the order of the rows.
	TArray<FString> Names;
	for (const FTeskuImportEntity& Row : Result.Entities) { Names.Add(Row.Name + TEXT("=") + Row.AssetPath); }
	Names.Sort();
	EXPECT_EQ(Utf8(FString::Join(Names, TEXT(" "))), "Leg=/Game/Tesku/P/Chair/SM_Chair_Leg.SM_Chair_Leg Seat=/Game/Tesku/P/Chair/SM_Chair_Seat.SM_Chair_Seat");
	EXPECT_EQ(Result.Triangles, 24);
	// The size covers the parts together; the leg alone would give 0.40 m and the seat 0.05 m.
	EXPECT_NEAR(Result.DimensionsM.Z, 0.45, 1e-4);
	UStaticMesh* Leg = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Chair/SM_Chair_Leg.SM_Chair_Leg"));
	ASSERT_NE(Leg, nullptr);
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	EXPECT_EQ(Utf8(Assets->GetMetadataTag(Leg, TEXT("TeskuEntity"))), "Leg");
	// Marks a part kept on purpose. Entities of an assembly go without this tag, and the warning
	// about leftovers depends on the difference.
	EXPECT_EQ(Utf8(Assets->GetMetadataTag(Leg, TEXT("TeskuPart"))), "1");
	EXPECT_FALSE(Assets->GetMetadataTag(Leg, TEXT("TeskuEntityTransform")).IsEmpty());
	EXPECT_EQ(Utf8(Leg->GetAssetUserData<UTeskuAssetUserData>()->DisplayName), "Leg");
	EXPECT_FALSE(AnyStaging());

	// Again with kept parts: the parts come back as they are.
	auto Again = Import(Chair(), Kept);
	ASSERT_TRUE(Again.HasValue());
	EXPECT_TRUE(Again.GetValue().bReusedExisting);
	EXPECT_EQ(LastFrames(), "Reading the USD package | Reusing the imported asset");
	EXPECT_EQ(Again.GetValue().Entities.Num(), 2);
	EXPECT_EQ(Again.GetValue().Triangles, 24);

	// Re-imported by id, an entity mesh does not stand for the whole package unless parts are kept.
	FTeskuImportOptions Reimport = Options(TEXT("leg-only"));
	Reimport.bReimportExisting = true;
	// The leg takes the id that the re-import will look for, and the tags are written after the
	// change so that they carry it. The leg then matches by id but, being tagged as an entity,
	// must be passed over.
	Leg->GetAssetUserData<UTeskuAssetUserData>()->AssetId = TEXT("leg-only");
	FTeskuSearchIndex::WriteTags(Leg);
	auto Plain = Import(BoxPackage(TEXT("leg"), "Stick", 10.0, 10.0, 80.0), Reimport);
	ASSERT_TRUE(Plain.HasValue()) << Utf8(Plain.GetError().Message);
	EXPECT_FALSE(Plain.GetValue().bUpdatedInPlace);
	EXPECT_EQ(Utf8(Plain.GetValue().AssetPath), "/Game/Tesku/P/Stick/SM_Stick.SM_Stick");
}

TEST_F(FImportPartsTest, AMeshThatCannotTakeItsNameIsFinishedWhereItWasStaged)
{
	// Another kind of asset holds the mesh's name; without an id no other name is looked for.
	UObject* Squatter = NewObject<UMaterialInstanceConstant>(CreatePackage(TEXT("/Game/Tesku/P/Mug/SM_Mug")), TEXT("SM_Mug"), RF_Public | RF_Standalone);
	// Saved, so the name is taken on disk as well as in memory.
	ASSERT_TRUE(Save(Squatter));
	auto Imported = Import(BoxPackage(TEXT("model"), "Mug", 20.0), Options(TEXT("")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	const FTeskuImportResult& Result = Imported.GetValue();
	// A blocked name does not fail the import: it succeeds, and the result points to the staged
	// mesh.
	ASSERT_TRUE(Result.AssetPath.Contains(TEXT("/_Staging/"))) << Utf8(Result.AssetPath);
	bool bWarned = false;
	// Other warnings may be present, so one match is enough. Only the start is compared, because
	// the text goes on with the staging path.
	for (const FString& Warning : Result.Warnings) { bWarned |= Warning.StartsWith(TEXT("Could not move the mesh to /Game/Tesku/P/Mug/SM_Mug.SM_Mug; it stays at ")); }
	EXPECT_TRUE(bWarned);
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Result.AssetPath);
	ASSERT_NE(Mesh, nullptr);
	// The record shows that the finishing steps reached the mesh although it was not moved.
	EXPECT_NE(Mesh->GetAssetUserData<UTeskuAssetUserData>(), nullptr);
	EXPECT_TRUE(AnyStaging()) << "the folder stays with the mesh";
}

TEST_F(FImportPartsTest, AReimportWithoutPhysicalMaterialsDropsTheOldOneOfTheFolder)
{
	auto Crate = Import(BoxPackage(TEXT("crate"), "Crate", 50.0), Options(TEXT("crate-1")));
	ASSERT_TRUE(Crate.HasValue());
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Crate/SM_Crate.SM_Crate"));
	ASSERT_NE(Mesh, nullptr);
	ASSERT_NE(Mesh->GetBodySetup(), nullptr);
	UPhysicalMaterial* Shared = NewPhysicalMaterial(TEXT("/Game/Shared/PM_Wood"));
	// This one lies in the mesh's own folder, which is why the re-import may drop it; PM_Wood in
	// /Game/Shared is the counterpart for the second half.
	Mesh->GetBodySetup()->PhysMaterial = NewPhysicalMaterial(TEXT("/Game/Tesku/P/Crate/PM_Crate_Old"));
	// Set on the class default object, so it applies to both re-imports that follow.
	GetMutableDefault<UTeskuProjectSettings>()->bCreatePhysicalMaterials = false;
	FTeskuImportOptions Reimport = Options(TEXT("crate-1"));
	Reimport.bReimportExisting = true;
	// The id crate-1 picks the mesh to update, not the name in the package, so Box lands in the
	// existing SM_Crate and Mesh can still be used for the checks.
	auto Box = Import(BoxPackage(TEXT("box"), "Box", 30.0), Reimport);
	ASSERT_TRUE(Box.HasValue()) << Utf8(Box.GetError().Message);
	EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, nullptr);

	// One from elsewhere is the project's choice and stays.
	Mesh->GetBodySetup()->PhysMaterial = Shared;
	ASSERT_TRUE(Import(BoxPackage(TEXT("box2"), "Box", 30.0), Reimport).HasValue());
	EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, Shared);
}

TEST_F(FImportPartsTest, PartsLeftByAnOlderImportAreNamedInAWarning)
{
	// Gives the first warning about an earlier import, or an empty string if there is none. Both
	// returns yield an FString by value, as the deduced return type needs.
	auto EarlierImportWarning = [](const FTeskuImportResult& Result) {
		for (const FString& Warning : Result.Warnings)
		{
			if (Warning.Contains(TEXT("of an earlier import"))) { return Warning; }
		}
		return FString();
	};
	FTeskuImportOptions Kept = Options(TEXT("chair-1"));
	Kept.bKeepParts = true;
	ASSERT_TRUE(Import(Chair(), Kept).HasValue());
	// Parts kept on purpose are not leftovers.
	auto Merged = Import(Chair(), Options(TEXT("chair-1")));
	ASSERT_TRUE(Merged.HasValue()) << Utf8(Merged.GetError().Message);
	EXPECT_EQ(Utf8(EarlierImportWarning(Merged.GetValue())), "");
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	// The merged mesh has to go first, or the next import with the same id could reuse it and
	// never come to look for leftovers.
	ASSERT_TRUE(Assets->DeleteAsset(TEXT("/Game/Tesku/P/Chair/SM_Chair")));

	// Builds before parts were kept on purpose tagged their meshes as entities only.
	for (const TCHAR* Path : {TEXT("/Game/Tesku/P/Chair/SM_Chair_Leg.SM_Chair_Leg"), TEXT("/Game/Tesku/P/Chair/SM_Chair_Seat.SM_Chair_Seat")})
	{
		UStaticMesh* Part = FindObject<UStaticMesh>(nullptr, Path);
		ASSERT_NE(Part, nullptr);
		// TeskuEntity stays in place, so the mesh still reads as an entity, but no longer as one
		// kept on purpose.
		Assets->RemoveMetadataTag(Part, TEXT("TeskuPart"));
	}
	auto Again = Import(Chair(), Options(TEXT("chair-1")));
	ASSERT_TRUE(Again.HasValue()) << Utf8(Again.GetError().Message);
	EXPECT_EQ(Utf8(EarlierImportWarning(Again.GetValue())),
		"2 meshes of an earlier import of this asset (made before 0.1.7, its parts left unplaced) remain in /Game/Tesku/P/Chair. They are not used any more and can be deleted.");
	// The new merged mesh takes the name freed by the deletion, beside the two leftovers.
	EXPECT_EQ(Utf8(Again.GetValue().AssetPath), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair");
}

// bKeepParts stays off: the package is split because its root is an assembly, each Xform below it
// becoming one entity. Meshes are named after the Xform, so Table gives SM_Set_Table and the inner
// mesh name Top does not appear.
TEST_F(FImportPartsTest, AnAssemblyBecomesOneMeshPerEntityPlacedUnderItsRoot)
{
	// USD applies a transform only if xformOpOrder lists it; without that line both entities would
	// sit at the origin.
	auto Entity = [](const char* Name, const char* Translate, const std::string& Mesh) {
		return std::string("    def Xform \"") + Name + "\"\n    {\n        double3 xformOp:translate = " + Translate +
			"\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n" + Mesh + "    }\n";
	};
	const FString Path = Package(TEXT("set"), "#usda 1.0\n(\n    defaultPrim = \"Set\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n"
		"def Xform \"Set\" (\n    kind = \"assembly\"\n)\n{\n" + Entity("Table", "(100, 0, 0)", PartsBox("Top", 0, 40)) +
		Entity("Stool", "(0, 200, 0)", PartsBox("Seat", 0, 45)) + "}\n");
	FTeskuImportOptions Placed = Options(TEXT("set-1"));
	Placed.bSpawn = true;
	auto Imported = Import(Path, Placed);
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	const FTeskuImportResult& Result = Imported.GetValue();
	EXPECT_FALSE(Result.bKeptParts);
	ASSERT_EQ(Result.Entities.Num(), 2);
	// The rows are expected in package order here, and the location checks below index them by it.
	EXPECT_EQ(Utf8(Result.Entities[0].Name), "Table");
	EXPECT_EQ(Utf8(Result.Entities[0].AssetPath), "/Game/Tesku/P/Set/SM_Set_Table.SM_Set_Table");
	EXPECT_EQ(Utf8(Result.Entities[1].AssetPath), "/Game/Tesku/P/Set/SM_Set_Stool.SM_Set_Stool");
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	for (const FTeskuImportEntity& Row : Result.Entities)
	{
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Row.AssetPath);
		ASSERT_NE(Mesh, nullptr) << Utf8(Row.AssetPath);
		EXPECT_EQ(Assets->GetMetadataTag(Mesh, TEXT("TeskuEntity")), Row.Name);
		EXPECT_FALSE(Assets->GetMetadataTag(Mesh, TEXT("TeskuEntityTransform")).IsEmpty());
		EXPECT_TRUE(Assets->GetMetadataTag(Mesh, TEXT("TeskuPart")).IsEmpty());
		EXPECT_FALSE(Mesh->GetPackage()->IsDirty()) << "saved";
		EXPECT_FALSE(Row.ActorPath.IsEmpty());
		EXPECT_FALSE(Row.GeometryActorPath.IsEmpty());
	}
	// Each entity stands where the package puts it, its geometry under it.
	EXPECT_NEAR(Result.Entities[0].LocationM.X - Result.Entities[1].LocationM.X, 1.0, 1e-4);
	// Taking differences cancels out wherever the set as a whole was placed. The stool lies 200
	// units along Y, 2 m at 0.01 metres per unit, and the sign turns because USD's right-handed
	// axes become Unreal's left-handed ones. X keeps its sign, so the table's 100 units give 1 m.
	EXPECT_NEAR(Result.Entities[1].LocationM.Y - Result.Entities[0].LocationM.Y, -2.0, 1e-4);
	EXPECT_FALSE(AnyStaging());

	// Imported again, the same entity meshes are reused together.
	auto Again = Import(Path, Placed);
	ASSERT_TRUE(Again.HasValue());
	EXPECT_TRUE(Again.GetValue().bReusedExisting);
	EXPECT_EQ(Again.GetValue().Entities.Num(), 2);
}
