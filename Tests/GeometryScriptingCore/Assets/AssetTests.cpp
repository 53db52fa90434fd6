// Static Mesh copies both ways keep faces outward, sections become material ids and back, new
// assets get a slot per id up to the largest, and collision is a box or one small hull.
#include <gtest/gtest.h>

#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "GeometryScript/CollisionFunctions.h"
#include "GeometryScript/CreateNewAssetUtilityFunctions.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryTestSupport.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "PackageProjectTest.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Geometry;
using namespace Tesku::GeometryTests;

namespace
{
	// Adds nothing to its base. It gives the TEST_F cases below a suite name of their own on top
	// of whatever FPackageProjectTest sets up.
	class FGeometryAssetTest : public FPackageProjectTest
	{
	};

	/** A box whose top carries material id 2 and the rest id 0. */
	UDynamicMesh* TwoMaterialBox()
	{
		UDynamicMesh* Mesh = NewMesh();
		// The id layer has to exist before the second edit, which writes through GetMaterialID().
		Mesh->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
		UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity);
		Mesh->EditMesh([](FDynamicMesh3& Edit)
		{
			// On an unrotated box the normal's Z is 1, 0 or -1, so 0.5 separates the two top
			// triangles from the other ten. Id 1 is left out, and the tests below rely on that
			// gap: two ids are in use, but the largest is 2.
			for (const int32 Tid : Edit.TriangleIndices()) { Edit.Attributes()->GetMaterialID()->SetValue(Tid, Edit.GetTriNormal(Tid).Z > 0.5 ? 2 : 0); }
		});
		return Mesh;
	}
}

TEST_F(FGeometryAssetTest, TheEngineCubeCopiesInClosedAndFacingOut)
{
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
	ASSERT_NE(Cube, nullptr);
	UDynamicMesh* Mesh = NewMesh();
	EGeometryScriptOutcomePins Outcome;
	UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Cube, Mesh, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(), Outcome);
	ASSERT_EQ(Outcome, EGeometryScriptOutcomePins::Success);
	const FDynamicMesh3& M = Mesh->GetMeshRef();
	EXPECT_EQ(M.TriangleCount(), 12);
	EXPECT_TRUE(M.IsClosed());
	// The sign matters as much as the size: a cube 100 cm on a side holds 1e6, and a copy with its
	// winding reversed would give -1e6 while still being closed with 12 triangles.
	EXPECT_NEAR(SignedVolume(M), 1e6, 1e-2);
	EXPECT_EQ(CountFacing(M, FVector3d(0, 0, 1)), 2);
	EXPECT_TRUE(AllUVsInUnitSquare(M));

	// A null asset must hand back the same mesh that was passed in and switch the pin. Outcome
	// still holds Success from the copy above, so the Failure checked next can only come from this
	// call.
	EXPECT_EQ(UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(nullptr, Mesh, FGeometryScriptCopyMeshFromAssetOptions(),
		FGeometryScriptMeshReadLOD(), Outcome), Mesh);
	EXPECT_EQ(Outcome, EGeometryScriptOutcomePins::Failure);
}

TEST_F(FGeometryAssetTest, ACopyToAnAssetAndBackKeepsFacesIdsAndSeams)
{
	UDynamicMesh* Box = TwoMaterialBox();
	UStaticMesh* Asset = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Tests/SM_RoundTrip")), TEXT("SM_RoundTrip"), RF_Public | RF_Standalone);
	EGeometryScriptOutcomePins Outcome;
	FGeometryScriptCopyMeshToAssetOptions ToOptions;
	ToOptions.bReplaceMaterials = true;
	// Materials and names pair up by index, and a null material still takes a slot. The middle
	// entry fills the place of id 1, so that id 2 lands on "metal"; with only two entries, id 2
	// would have no slot.
	ToOptions.NewMaterials = {nullptr, nullptr, nullptr};
	ToOptions.NewMaterialSlotNames = {TEXT("wood"), TEXT("unused"), TEXT("metal")};
	UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshToStaticMesh(Box, Asset, ToOptions, FGeometryScriptMeshWriteLOD(), Outcome);
	ASSERT_EQ(Outcome, EGeometryScriptOutcomePins::Success);
	EXPECT_EQ(Asset->GetStaticMaterials().Num(), 3);
	EXPECT_EQ(Asset->GetNumTriangles(0), 12);

	// The way back goes into a fresh mesh, so everything checked below was read from the asset and
	// not left over from Box.
	UDynamicMesh* Back = NewMesh();
	UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Back, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(), Outcome);
	ASSERT_EQ(Outcome, EGeometryScriptOutcomePins::Success);
	const FDynamicMesh3& M = Back->GetMeshRef();
	EXPECT_EQ(M.TriangleCount(), 12);
	// Six faces with four corners of their own would make 24 vertices. Getting 8 means corners at
	// the same position were joined again, which the closed check on the next line also depends
	// on.
	EXPECT_EQ(M.VertexCount(), 8);
	EXPECT_TRUE(M.IsClosed());
	EXPECT_NEAR(SignedVolume(M), 1e6, 1e-2);
	// Faces keep their own UVs: corners whose values differ stay apart (seams), equal ones may share.
	EXPECT_GT(M.Attributes()->PrimaryUV()->ElementCount(), 8);
	EXPECT_TRUE(AllUVsInUnitSquare(M));
	for (const int32 Tid : M.TriangleIndices())
	{
		// The ids must return as 0 and 2. Numbering the triangles by section instead would give
		// the top 1, since only two sections have triangles.
		EXPECT_EQ(M.Attributes()->GetMaterialID()->GetValue(Tid), M.GetTriNormal(Tid).Z > 0.5 ? 2 : 0);
	}
}

TEST_F(FGeometryAssetTest, NewAssetsGetASlotPerIdAndRefuseTakenOrReadOnlyPaths)
{
	UDynamicMesh* Box = TwoMaterialBox();
	EGeometryScriptOutcomePins Outcome;
	FGeometryScriptCreateNewStaticMeshAssetOptions Options;
	Options.bEnableNanite = true;
	UStaticMesh* Asset = UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Box, TEXT("/Game/Models/SM_Box"), Options, Outcome);
	ASSERT_NE(Asset, nullptr);
	EXPECT_EQ(Outcome, EGeometryScriptOutcomePins::Success);
	// Slots run from 0 to the largest id, so 2 + 1 = 3, although only two ids are in use.
	EXPECT_EQ(Asset->GetStaticMaterials().Num(), 3);
	// Id 1 has no triangles: its slot exists, but no section draws with it.
	EXPECT_EQ(Asset->GetNumSections(0), 2);
	EXPECT_TRUE(Asset->IsNaniteEnabled());
	EXPECT_TRUE(Asset->GetPackage()->IsDirty());
	EXPECT_NE(Asset->GetBodySetup(), nullptr);

	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	// The same path as the asset made above, so this refusal depends on that first creation having
	// succeeded.
	EXPECT_EQ(UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Box, TEXT("/Game/Models/SM_Box"), Options, Outcome, Debug), nullptr);
	EXPECT_EQ(Outcome, EGeometryScriptOutcomePins::Failure);
	// The next two paths are free but still refused: one lies under /Engine, the other has no
	// leading slash and so names no root.
	EXPECT_EQ(UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Box, TEXT("/Engine/Models/SM_Box"), Options, Outcome, Debug), nullptr);
	EXPECT_EQ(UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Box, TEXT("Models/SM_Box"), Options, Outcome, Debug), nullptr);
	// Debug is shared by the three refused calls, so the count proves one message for each.
	EXPECT_EQ(Debug->Messages.Num(), 3);
}

TEST_F(FGeometryAssetTest, CollisionIsABoxOrOneHullOfAtMostTheFaceBudget)
{
	UDynamicMesh* Box = TwoMaterialBox();
	EGeometryScriptOutcomePins Outcome;
	UStaticMesh* Asset = UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Box, TEXT("/Game/Models/SM_Collide"),
		FGeometryScriptCreateNewStaticMeshAssetOptions(), Outcome);
	ASSERT_NE(Asset, nullptr);
	FGeometryScriptCollisionFromMeshOptions Options;
	Options.Method = EGeometryScriptCollisionGenerationMethod::AlignedBoxes;
	UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Box, Asset, Options, FGeometryScriptSetStaticMeshCollisionOptions());
	// An assert and not an expectation, because the next lines read element 0.
	ASSERT_EQ(Asset->GetBodySetup()->AggGeom.BoxElems.Num(), 1);
	// The box primitive stands on its origin: it runs from z = 0 to 100, which gives a height of
	// 100 and a centre at 50.
	EXPECT_NEAR(Asset->GetBodySetup()->AggGeom.BoxElems[0].Z, 100.0f, 1e-3);
	EXPECT_NEAR(Asset->GetBodySetup()->AggGeom.BoxElems[0].Center.Z, 50.0, 1e-9);

	UDynamicMesh* Sphere = NewMesh();
	UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Sphere, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 50, 16, 32);
	Options.Method = EGeometryScriptCollisionGenerationMethod::ConvexHulls;
	// Same asset, second call: the new shape must replace the old one, so the box stored above has
	// to be gone.
	UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Sphere, Asset, Options, FGeometryScriptSetStaticMeshCollisionOptions());
	const FKAggregateGeom& Geom = Asset->GetBodySetup()->AggGeom;
	EXPECT_EQ(Geom.BoxElems.Num(), 0);
	ASSERT_EQ(Geom.ConvexElems.Num(), 1);
	// IndexData holds three indices per triangle. Options sets no face count, so 25 is the limit
	// expected from the defaults, and 4 is the fewest faces a closed solid can have.
	EXPECT_LE(Geom.ConvexElems[0].IndexData.Num() / 3, 25);
	EXPECT_GE(Geom.ConvexElems[0].IndexData.Num() / 3, 4);
	// The hull still spans the sphere: its extreme points are kept.
	EXPECT_NEAR(Geom.ConvexElems[0].ElemBox.GetSize().X, 100.0, 1.0);

	// A box-shaped hull is stored as a box; a flat mesh gets a box of the minimum thickness.
	UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Box, Asset, Options, FGeometryScriptSetStaticMeshCollisionOptions());
	EXPECT_EQ(Asset->GetBodySetup()->AggGeom.BoxElems.Num(), 1);
	UDynamicMesh* Plane = NewMesh();
	// The rectangle has no extent in Z, so the thickness of 1 checked below can't come from the
	// mesh itself.
	UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendRectangleXY(Plane, FGeometryScriptPrimitiveOptions(), FTransform::Identity);
	UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Plane, Asset, Options, FGeometryScriptSetStaticMeshCollisionOptions());
	ASSERT_EQ(Asset->GetBodySetup()->AggGeom.BoxElems.Num(), 1);
	EXPECT_NEAR(Asset->GetBodySetup()->AggGeom.BoxElems[0].Z, 1.0f, 1e-6);
}

TEST_F(FGeometryAssetTest, TheHullOfALargeSphereFinishesWithinTheFaceBudget)
{
	// 50,000 vertices all on the hull: far too many to fit 25 faces, so the greedy pass must do the work.
	UDynamicMesh* Sphere = NewMesh();
	// 200 rings of 250 vertices already make 50,000, with the poles on top; the assert below
	// guards that size, without which the test would prove little.
	UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Sphere, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 500, 201, 250);
	TArray<FVector> Points;
	Sphere->ProcessMesh([&Points](const FDynamicMesh3& Mesh) { for (const int32 Vid : Mesh.VertexIndices()) { Points.Add(Mesh.GetVertex(Vid)); } });
	ASSERT_GE(Points.Num(), 50000);

	const TArray<FVector> Hull = SimplifiedHullPoints(Points, 25);
	ASSERT_GE(Hull.Num(), 4);
	// The function returns points and not triangles, so the hull is built again to count its
	// faces. A triangulated hull with V corners has 2V - 4 faces: 14 corners give 24 and fit the
	// budget, 15 give 26 and don't.
	const int32 Faces = UE::PhysicsEngine::ComputeConvexHull(Hull).Num() / 3;
	EXPECT_LE(Faces, 25);
	EXPECT_GE(Faces, 4);
	// Twice the radius of 500: the points at both ends of Z must survive the reduction, or the
	// hull would fall short of the sphere.
	EXPECT_NEAR(FBox(Hull).GetSize().Z, 1000.0, 1.0);

	// A set small enough to fit is kept whole.
	const TArray<FVector> Tetrahedron = {FVector(0, 0, 0), FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(0.1, 0.1, 0.1)};
	EXPECT_EQ(SimplifiedHullPoints(Tetrahedron, 4).Num(), 4);
}
