// The studio cyclorama: its geometry, texture coordinates, faces, collision and floor material,
// and that it is built once per project.
#include "ViewportToolTest.h"

#include "Commands/TeskuStudioCyclorama.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "Materials/MaterialInstanceDynamic.h"

namespace
{
	// Checks the cyclorama as an asset: first the mesh that TeskuStudio returns, read straight
	// from its mesh description and body setup, then the same mesh as the studio lighting preset
	// places it. The expected numbers all follow from one profile in centimetres: a wall 1200 high
	// at X 0, a quarter circle of radius 350 and a floor out to X 2750, swept over a width of
	// 5000. The last test also saves and unloads the packages, so that the mesh has to come back
	// from disk.
	class FStudioCycloramaTest : public FViewportToolTest
	{
	protected:
		// Length of the profile in centimetres: 850 of straight wall, 2400 of flat floor and
		// 549.68 for the curve between them. The curve is measured along its 24 chords, 24 * 2 *
		// 350 * sin(1.875 degrees), and not along the true arc, which would be 549.78.
		static constexpr double ProfileLength = 3799.68;
	};
}

TEST_F(FStudioCycloramaTest, TheMeshIsAWallCurvingIntoAFloorWithOneSlot)
{
	UStaticMesh* Mesh = TeskuStudio::GetCycloramaMesh();
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(Mesh->GetPathName(), TEXT("/Game/Tesku/Studio/SM_Tesku_Cyclorama.SM_Tesku_Cyclorama"));
	EXPECT_TRUE(Mesh->HasAnyFlags(RF_Public) && Mesh->HasAnyFlags(RF_Standalone));
	const FMeshDescription* Description = Mesh->GetMeshDescription(0);
	ASSERT_NE(Description, nullptr);
	// The profile has 26 strips, 1 for the wall, 24 for the curve and 1 for the floor, so 27
	// points by 9 columns make 243 vertices. The 26 strips by 8 quads by 2 triangles make 416,
	// with 3 corners each 1248.
	EXPECT_EQ(Description->Vertices().Num(), 243);
	EXPECT_EQ(Description->Triangles().Num(), 416);
	EXPECT_EQ(Description->VertexInstances().Num(), 1248);
	const FStaticMeshConstAttributes Attributes(*Description);
	EXPECT_EQ(Attributes.GetVertexInstanceUVs().GetNumChannels(), 1);
	ASSERT_EQ(Mesh->GetStaticMaterials().Num(), 1);
	const FStaticMaterial& Slot = Mesh->GetStaticMaterials()[0];
	EXPECT_EQ(Slot.MaterialSlotName, FName(TEXT("Backdrop")));
	EXPECT_EQ(Slot.ImportedMaterialSlotName, FName(TEXT("Backdrop")));
	ASSERT_NE(Slot.MaterialInterface, nullptr);
	EXPECT_EQ(Slot.MaterialInterface->GetPathName(), TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial"));
	// The mesh brings its own normals, and recomputing them in the build would replace them.
	// Tangents are left to the build.
	EXPECT_FALSE(Mesh->GetSourceModel(0).BuildSettings.bRecomputeNormals);
	EXPECT_TRUE(Mesh->GetSourceModel(0).BuildSettings.bRecomputeTangents);
	EXPECT_FALSE(Mesh->GetSourceModel(0).BuildSettings.bGenerateLightmapUVs);
	const FBox Bounds = Mesh->GetBoundingBox();
	EXPECT_TRUE(Bounds.Min.Equals(FVector(0, -2500, 0), 1e-3)) << Utf8(Bounds.ToString());
	EXPECT_TRUE(Bounds.Max.Equals(FVector(2750, 2500, 1200), 1e-3)) << Utf8(Bounds.ToString());

	// U runs across the width in eighths; V follows the length along the profile from the wall's top.
	const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
	const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
	// Counts the corners that the two filters below let through, so that the test cannot pass by
	// matching none.
	int32 Checked = 0;
	for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
	{
		const FVector3f P = Positions[Description->GetVertexInstanceVertex(Instance)];
		const FVector2f UV = UVs.Get(Instance, 0);
		// Y runs from -2500 to 2500, so the left edge has U 0, the middle 0.5 and the right edge
		// 1.
		EXPECT_NEAR(UV.X, (P.Y + 2500.0f) / 5000.0f, 1e-6);
		EXPECT_NEAR(UV.X * 8.0f, FMath::RoundToFloat(UV.X * 8.0f), 1e-5);
		// Only the straight parts have a simple formula, so V is not checked inside the curve. At
		// the wall's foot, Z 350, it is 850 / 3799.68, about 0.224; where the flat floor begins, X
		// 350, it is 1 - 2400 / 3799.68, about 0.368.
		if (P.X == 0.0f && P.Z >= 350.0f) { EXPECT_NEAR(UV.Y, (1200.0 - P.Z) / ProfileLength, 1e-5); ++Checked; }
		if (P.Z == 0.0f && P.X >= 350.0f) { EXPECT_NEAR(UV.Y, 1.0 - (2750.0 - P.X) / ProfileLength, 1e-5); ++Checked; }
	}
	// Both ends of the straight wall and of the flat floor, each corner of every column.
	EXPECT_GT(Checked, 4 * 9);
}

TEST_F(FStudioCycloramaTest, EveryFaceLooksIntoTheStudio)
{
	const FMeshDescription* Description = TeskuStudio::GetCycloramaMesh()->GetMeshDescription(0);
	ASSERT_NE(Description, nullptr);
	const FStaticMeshConstAttributes Attributes(*Description);
	const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
	int32 Floor = 0, Wall = 0, Cove = 0;
	for (const FTriangleID Triangle : Description->Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexInstanceID> Corners = Description->GetTriangleVertexInstances(Triangle);
		FVector P[3];
		// Widened from the float vectors of the mesh to double, in the corner order that decides
		// which way the face looks.
		for (int32 K = 0; K < 3; ++K) { P[K] = FVector(Positions[Description->GetVertexInstanceVertex(Corners[K])]); }
		// The engine's face normal: (C - A) x (B - A).
		const FVector Face = FVector::CrossProduct(P[2] - P[0], P[1] - P[0]).GetSafeNormal();
		const FVector Centre = (P[0] + P[1] + P[2]) / 3.0;
		FVector Expected;
		// A triangle is sorted by its centre: on the floor Z is 0, on the wall X is 0, and what
		// remains belongs to the curve. Those faces must look towards the curve's axis at X 350, Z
		// 350.
		if (Centre.Z < 1e-3) { Expected = FVector(0, 0, 1); ++Floor; }
		else if (Centre.X < 1e-3) { Expected = FVector(1, 0, 0); ++Wall; }
		else { Expected = (FVector(350, Centre.Y, 350) - Centre).GetSafeNormal(); ++Cove; }
		// 0.99 allows about 8 degrees. Each flat strip of the curve covers 90 / 24 = 3.75 degrees,
		// so a correct face stays well inside that, while a flipped one gives about -1.
		EXPECT_GT(FVector::DotProduct(Face, Expected), 0.99) << Utf8(Centre.ToString());
		// The stored normals agree with the face.
		for (int32 K = 0; K < 3; ++K) { EXPECT_GT(FVector::DotProduct(FVector(Normals[Corners[K]]), Face), 0.99); }
	}
	// The counts prove that each of the three kinds was met, and that the sorting above put no
	// triangle in the wrong one.
	EXPECT_EQ(Floor, 1 * 8 * 2);
	EXPECT_EQ(Wall, 1 * 8 * 2);
	EXPECT_EQ(Cove, 24 * 8 * 2);
}

TEST_F(FStudioCycloramaTest, CollisionIsTwoSlabsWithAFloorThatDoesNotBounce)
{
	const UBodySetup* Body = TeskuStudio::GetCycloramaMesh()->GetBodySetup();
	ASSERT_NE(Body, nullptr);
	// Both kinds of collision are kept: the boxes for simple queries and the triangles, with the
	// curve, for complex ones.
	EXPECT_EQ(Body->CollisionTraceFlag, CTF_UseSimpleAndComplex);
	ASSERT_EQ(Body->AggGeom.BoxElems.Num(), 2);
	EXPECT_EQ(Body->AggGeom.SphereElems.Num() + Body->AggGeom.SphylElems.Num() + Body->AggGeom.ConvexElems.Num(), 0);
	const FKBoxElem& FloorSlab = Body->AggGeom.BoxElems[0];
	// The order of the boxes matters to this test: the floor is element 0 and the wall element 1.
	// The floor is centred on half its depth, 2750 / 2 = 1375.
	EXPECT_EQ(FloorSlab.Center, FVector(1375, 0, -30));
	EXPECT_EQ(FVector(FloorSlab.X, FloorSlab.Y, FloorSlab.Z), FVector(2750, 5000, 60));
	const FKBoxElem& WallSlab = Body->AggGeom.BoxElems[1];
	EXPECT_EQ(WallSlab.Center, FVector(-30, 0, 600));
	EXPECT_EQ(FVector(WallSlab.X, WallSlab.Y, WallSlab.Z), FVector(60, 5000, 1200));
	// Top of the floor slab and front of the wall slab on the surfaces; 60 cm below and behind.
	EXPECT_EQ(FloorSlab.Center.Z + FloorSlab.Z / 2, 0.0);
	EXPECT_EQ(WallSlab.Center.X + WallSlab.X / 2, 0.0);

	const UPhysicalMaterial* Floor = Body->PhysMaterial;
	ASSERT_NE(Floor, nullptr);
	EXPECT_EQ(Floor, TeskuStudio::GetStudioFloorMaterial());
	EXPECT_EQ(Floor->GetPathName(), TEXT("/Game/Tesku/Studio/PM_Tesku_StudioFloor.PM_Tesku_StudioFloor"));
	EXPECT_FLOAT_EQ(Floor->Friction, 0.6f);
	EXPECT_FLOAT_EQ(Floor->StaticFriction, 0.6f);
	EXPECT_FLOAT_EQ(Floor->Restitution, 0.0f);
	// With Max the larger restitution of the two bodies counts. The floor's 0 adds no bounce,
	// while an object with 0.5 keeps its own.
	EXPECT_EQ(Floor->RestitutionCombineMode, EFrictionCombineMode::Max);
	// Without the override flag the combine mode set on the material is ignored in favour of the
	// project's.
	EXPECT_TRUE(Floor->bOverrideRestitutionCombineMode);
}

TEST_F(FStudioCycloramaTest, TheFirstStudioMakesTheAssetsAndLaterOnesLoadThem)
{
	RegisterLightingTools();
	Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	// New assets exist only in memory until they are saved, so they show up as dirty packages.
	TArray<UPackage*> Dirty;
	UEditorLoadingAndSavingUtils::GetDirtyContentPackages(Dirty);
	TArray<FString> Names;
	for (const UPackage* Package : Dirty) { Names.Add(Package->GetName()); }
	EXPECT_TRUE(Names.Contains(TEXT("/Game/Tesku/Studio/SM_Tesku_Cyclorama"))) << Utf8(FString::Join(Names, TEXT(", ")));
	EXPECT_TRUE(Names.Contains(TEXT("/Game/Tesku/Studio/PM_Tesku_StudioFloor"))) << Utf8(FString::Join(Names, TEXT(", ")));

	// The backdrop shows the cyclorama, tinted through its own dynamic material, blocking all.
	AStaticMeshActor* Backdrop = nullptr;
	for (TActorIterator<AStaticMeshActor> It(World()); It; ++It)
	{
		if (IsValid(*It) && It->GetActorLabel() == TEXT("Tesku_Backdrop")) { Backdrop = *It; }
	}
	ASSERT_NE(Backdrop, nullptr);
	UStaticMesh* Mesh = TeskuStudio::GetCycloramaMesh();
	UStaticMeshComponent* Component = Backdrop->GetStaticMeshComponent();
	EXPECT_EQ(Component->GetStaticMesh(), Mesh);
	EXPECT_EQ(Component->Mobility, EComponentMobility::Static);
	EXPECT_EQ(Component->GetCollisionProfileName(), FName(TEXT("BlockAll")));
	const UMaterialInstanceDynamic* Tint = Cast<UMaterialInstanceDynamic>(Component->GetMaterial(0));
	ASSERT_NE(Tint, nullptr);
	// The tint belongs to this one component, so colouring the backdrop leaves the material of the
	// shared mesh as it is.
	EXPECT_EQ(Tint->GetOuter(), Component);
	EXPECT_EQ(Tint->Parent, Mesh->GetMaterial(0));
	FLinearColor Color;
	ASSERT_TRUE(Tint->GetVectorParameterValue(FMaterialParameterInfo(FName(TEXT("Color"))), Color));
	EXPECT_TRUE(Color.Equals(FLinearColor(0.26f, 0.26f, 0.255f, 1.0f), 1e-6f));

	// Saved and loaded again, the asset is used as it is: nothing is built, nothing is dirty.
	const TArray<UPackage*> Packages = {Mesh->GetOutermost(), Mesh->GetBodySetup()->PhysMaterial->GetOutermost()};
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages(Packages, false));
	EXPECT_EQ(TeskuStudio::GetCycloramaMesh(), Mesh);
	Ok(TEXT("lighting_preset"), R"({"preset": "none"})");
	// The undo buffer can keep references to the objects of earlier edits, so it is emptied before
	// the packages are unloaded.
	GEditor->ResetTransaction(FText::FromString(TEXT("reload")));
	// From here on Mesh, Component and Tint may point to destroyed objects and must not be used;
	// the checks below go through Loaded.
	UE::Testing::UnloadPackages(Packages);
	UStaticMesh* Loaded = TeskuStudio::GetCycloramaMesh();
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FALSE(Loaded->GetOutermost()->IsDirty());
	EXPECT_EQ(Loaded->GetMeshDescription(0)->Triangles().Num(), 416);
	ASSERT_NE(Loaded->GetBodySetup(), nullptr);
	ASSERT_NE(Loaded->GetBodySetup()->PhysMaterial, nullptr);
	EXPECT_FALSE(Loaded->GetBodySetup()->PhysMaterial->GetOutermost()->IsDirty());
}
