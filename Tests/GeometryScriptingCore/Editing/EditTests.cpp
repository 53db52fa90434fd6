// The editing functions on boxes and spheres: each keeps the surface closed and facing out, and
// does what its name says to the bounds, counts and volume.
#include <gtest/gtest.h>

#include "GeometryScript/MeshBooleanFunctions.h"
#include "GeometryScript/MeshDeformFunctions.h"
#include "GeometryScript/MeshModelingFunctions.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryScript/MeshRemeshFunctions.h"
#include "GeometryScript/MeshSelectionFunctions.h"
#include "GeometryScript/MeshSimplifyFunctions.h"
#include "GeometryScript/MeshSubdivideFunctions.h"
#include "GeometryScript/MeshTransformFunctions.h"
#include "GeometryTestSupport.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;
using namespace Tesku::GeometryTests;

namespace
{
	// A 100 cm box centred on Offset in X and Y but standing on it in Z, so with no offset it
	// spans (-50, -50, 0) to (50, 50, 100). The bounds in the tests below are worked out from
	// that. Steps applies to all three axes.
	UDynamicMesh* MakeBox(const FVector3d& Offset = FVector3d::ZeroVector, int32 Steps = 0)
	{
		UDynamicMesh* Mesh = NewMesh();
		Mesh->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
		UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform(Offset), 100, 100, 100, Steps, Steps, Steps);
		return Mesh;
	}

	// Volume is checked along with closedness because an inside-out surface is still closed; only
	// the sign of its volume gives it away.
	void ExpectSolid(const UDynamicMesh* Mesh)
	{
		const FDynamicMesh3& M = Mesh->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		EXPECT_TRUE(M.IsClosed());
		EXPECT_GT(SignedVolume(M), 0.0);
	}

	// Compares the two corners separately and prints the actual one on failure. Tests whose
	// vertices come from approximate steps pass a wider tolerance.
	void ExpectBounds(const UDynamicMesh* Mesh, const FVector3d& Min, const FVector3d& Max, double Tolerance = 1e-6)
	{
		const FAxisAlignedBox3d Bounds = Mesh->GetMeshRef().GetBounds();
		EXPECT_TRUE(Bounds.Min.Equals(Min, Tolerance)) << TCHAR_TO_UTF8(*Bounds.Min.ToString());
		EXPECT_TRUE(Bounds.Max.Equals(Max, Tolerance)) << TCHAR_TO_UTF8(*Bounds.Max.ToString());
	}
}

TEST(FEditTest, TransformScalesAboutTheOriginAndMirrorsStayOutward)
{
	UDynamicMesh* Mesh = MakeBox();
	// Scale applies before translation: z from 0 to 100 becomes 0 to 200 and then 10 to 210. The
	// other order would give 20 to 220.
	UGeometryScriptLibrary_MeshTransformFunctions::TransformMesh(Mesh, FTransform(FQuat::Identity, FVector3d(0, 0, 10), FVector3d(2)));
	ExpectBounds(Mesh, FVector3d(-100, -100, 10), FVector3d(100, 100, 210));
	ExpectSolid(Mesh);
	// A negative scale on one axis turns every triangle inside out unless its winding is reversed
	// too; without that the volume would come out as -8e6.
	UGeometryScriptLibrary_MeshTransformFunctions::TransformMesh(Mesh, FTransform(FQuat::Identity, FVector3d::ZeroVector, FVector3d(-1, 1, 1)));
	ExpectSolid(Mesh);
	EXPECT_NEAR(SignedVolume(Mesh->GetMeshRef()), 8e6, 1e-3);
}

TEST(FEditTest, SelectionByNormalFindsTheTopAndOnlyFacesWithinTheAngle)
{
	UDynamicMesh* Mesh = MakeBox();
	FGeometryScriptMeshSelection Selection;
	UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, FVector(0, 0, 1), 5.0);
	EXPECT_EQ(Selection.GetNumSelected(), 2);
	// This direction is 45 degrees from both the +X and +Y faces, far outside the 5 allowed. The
	// empty result also shows that each call replaces the selection, as it still held two
	// triangles.
	UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, FVector(1, 1, 0), 5.0);
	EXPECT_TRUE(Selection.IsEmpty());
	// The last argument inverts the choice: 12 triangles less the 2 on top.
	UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, FVector(0, 0, 1), 5.0, EGeometryScriptMeshSelectionType::Triangles, true);
	EXPECT_EQ(Selection.GetNumSelected(), 10);
	UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, FVector(0, 0, -1), 5.0, EGeometryScriptMeshSelectionType::Vertices);
	// The two bottom triangles have six corners between them, but shared vertices count once.
	EXPECT_EQ(Selection.GetNumSelected(), 4);
}

TEST(FEditTest, OffsetMovesEveryFaceByTheDistanceBothWays)
{
	UDynamicMesh* Mesh = MakeBox();
	FGeometryScriptMeshOffsetOptions Options;
	Options.OffsetDistance = 10.0f;
	// For each face to move 10, a corner has to travel 10 along all three axes, about 17.3 in a
	// straight line. Moving it only 10 along its averaged normal would push the faces out by less
	// than 6.
	UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshOffset(Mesh, Options);
	ExpectBounds(Mesh, FVector3d(-60, -60, -10), FVector3d(60, 60, 110), 1e-2);
	ExpectSolid(Mesh);
	// This works on the mesh already grown by 10, so the net change is -5: 60 - 15 = 45, and the
	// base goes from -10 to 5.
	Options.OffsetDistance = -15.0f;
	UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshOffset(Mesh, Options);
	ExpectBounds(Mesh, FVector3d(-45, -45, 5), FVector3d(45, 45, 95), 1e-2);
}

TEST(FEditTest, ExtrudingTheTopPullsItUpWithClosedWalls)
{
	UDynamicMesh* Mesh = MakeBox();
	FGeometryScriptMeshSelection Selection;
	UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, FVector(0, 0, 1), 5.0);
	FGeometryScriptMeshLinearExtrudeOptions Options;
	Options.Distance = 50.0f;
	UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshLinearExtrudeFaces(Mesh, Options, Selection);
	// The 12 original triangles plus two for each of the four walls. The top is moved and not
	// copied, so no face stays behind inside the solid.
	EXPECT_EQ(Mesh->GetTriangleCount(), 20);
	ExpectBounds(Mesh, FVector3d(-50, -50, 0), FVector3d(50, 50, 150));
	ExpectSolid(Mesh);
	EXPECT_NEAR(SignedVolume(Mesh->GetMeshRef()), 1.5e6, 1e-3);
	EXPECT_TRUE(AllUVsInUnitSquare(Mesh->GetMeshRef()));
}

TEST(FEditTest, TessellationGivesLevelPlusOneSquaredPerTriangle)
{
	for (int32 Level = 1; Level <= 3; ++Level)
	{
		UDynamicMesh* Mesh = MakeBox();
		UGeometryScriptLibrary_MeshSubdivideFunctions::ApplyUniformTessellation(Mesh, Level);
		// Each edge is split into Level + 1 parts: level 1 gives 48 triangles, level 2 gives 108
		// and level 3 gives 192. The new vertices lie in the flat faces, so the volume must not
		// change.
		EXPECT_EQ(Mesh->GetTriangleCount(), 12 * (Level + 1) * (Level + 1));
		ExpectSolid(Mesh);
		EXPECT_NEAR(SignedVolume(Mesh->GetMeshRef()), 1e6, 1e-3);
		EXPECT_TRUE(AllUVsInUnitSquare(Mesh->GetMeshRef()));
	}
}

TEST(FEditTest, SmoothingRoundsTheBoxAndKeepsItClosed)
{
	UDynamicMesh* Mesh = MakeBox(FVector3d::ZeroVector, 2);
	FGeometryScriptIterativeMeshSmoothingOptions Options;
	// The selection is empty, yet the smaller volume expected below means the mesh must be
	// smoothed all the same.
	UGeometryScriptLibrary_MeshDeformFunctions::ApplyIterativeSmoothingToMesh(Mesh, FGeometryScriptMeshSelection(), Options);
	ExpectSolid(Mesh);
	EXPECT_LT(SignedVolume(Mesh->GetMeshRef()), 1e6);
}

TEST(FEditTest, MirrorAddsTheImageAndWeldsAlongThePlane)
{
	UDynamicMesh* Apart = MakeBox(FVector3d(0, 60, 0));
	// The mirror plane's normal is the transform's Z axis, turned here to +Y. The box spans y = 10
	// to 110 and its image -110 to -10, so they don't touch and remain two closed shells of 12
	// triangles.
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshMirror(Apart, FTransform(FQuat::FindBetweenNormals(FVector3d(0, 0, 1), FVector3d(0, 1, 0))), FGeometryScriptMeshMirrorOptions());
	EXPECT_EQ(Apart->GetTriangleCount(), 24);
	ExpectBounds(Apart, FVector3d(-50, -110, 0), FVector3d(50, 110, 100));
	ExpectSolid(Apart);

	UDynamicMesh* Across = MakeBox(FVector3d(20, 0, 0));
	// This box spans x = -30 to 70 and crosses the plane. The side the normal points to is kept, 0
	// to 70, and its image makes -70 to 70; keeping the other side would give only -30 to 30. The
	// halves must be welded at x = 0, or the cut would leave open edges.
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshMirror(Across, FTransform(FQuat::FindBetweenNormals(FVector3d(0, 0, 1), FVector3d(1, 0, 0))), FGeometryScriptMeshMirrorOptions());
	ExpectBounds(Across, FVector3d(-70, -50, 0), FVector3d(70, 50, 100));
	ExpectSolid(Across);
	EXPECT_NEAR(SignedVolume(Across->GetMeshRef()), 1.4e6, 1e-2);
}

TEST(FEditTest, SimplifyAndRemeshReachTheirCountsAndKeepMaterialIds)
{
	UDynamicMesh* Sphere = NewMesh();
	Sphere->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
	UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Sphere, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 50, 24, 48);
	const int32 Before = Sphere->GetTriangleCount();
	UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(Sphere, Before / 4, FGeometryScriptSimplifyMeshOptions());
	// Asks for a quarter but accepts up to half, leaving room for a simplifier that stops early.
	EXPECT_LE(Sphere->GetTriangleCount(), Before / 2);
	ExpectSolid(Sphere);

	UDynamicMesh* Box = MakeBox();
	Box->EditMesh([](FDynamicMesh3& Edit)
	{
		for (const int32 Tid : Edit.TriangleIndices()) { Edit.Attributes()->GetMaterialID()->SetValue(Tid, Edit.GetTriNormal(Tid).Z > 0.5 ? 1 : 0); }
	});
	FGeometryScriptUniformRemeshOptions Uniform;
	Uniform.TargetTriangleCount = 5000;
	UGeometryScriptLibrary_RemeshingFunctions::ApplyUniformRemesh(Box, FGeometryScriptRemeshOptions(), Uniform);
	EXPECT_GT(Box->GetTriangleCount(), 4000);
	EXPECT_LT(Box->GetTriangleCount(), 6000);
	ExpectSolid(Box);
	// Allows 2% of the volume, since remeshing may shave the box's edges slightly.
	EXPECT_NEAR(SignedVolume(Box->GetMeshRef()), 1e6, 2e4);
	const FDynamicMesh3& M = Box->GetMeshRef();
	for (const int32 Tid : M.TriangleIndices())
	{
		// The top keeps its id; every other face keeps 0.
		EXPECT_EQ(M.Attributes()->GetMaterialID()->GetValue(Tid), M.GetTriNormal(Tid).Z > 0.99 ? 1 : 0);
	}
}

TEST(FEditTest, BevelChamfersEveryGroupBorderIntoAClosedSurface)
{
	UDynamicMesh* Mesh = MakeBox();
	FGeometryScriptMeshBevelOptions Options;
	Options.BevelDistance = 10.0f;
	UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshPolygroupBevel(Mesh, Options);
	// The 12 face triangles remain, each of the 12 edges becomes a strip of two, and each of the 8
	// corners gets one triangle, 44 in all.
	EXPECT_EQ(Mesh->GetTriangleCount(), 12 + 12 * 2 + 8);
	ExpectSolid(Mesh);
	// Faces shrink within their own planes, so the bounds stay put while the volume drops. With
	// every face inset by 10, the edges lose 12 x 50 x 80 = 48,000 and the corners about 6,700,
	// which leaves roughly 945,000.
	ExpectBounds(Mesh, FVector3d(-50, -50, 0), FVector3d(50, 50, 100));
	EXPECT_LT(SignedVolume(Mesh->GetMeshRef()), 1e6);
	EXPECT_GT(SignedVolume(Mesh->GetMeshRef()), 0.9e6);

	UDynamicMesh* Cylinder = NewMesh();
	UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendCylinder(Cylinder, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 50, 100, 16);
	// Borders that run around a rim instead of along straight box edges; only a closed, outward
	// surface is required here, not a triangle count.
	UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshPolygroupBevel(Cylinder, Options);
	ExpectSolid(Cylinder);
}
