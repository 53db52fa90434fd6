// Every primitive faces out, is closed where a solid should be, fills its box and carries UVs in
// 0..1, normals, polygroups and material id 0.
#include <gtest/gtest.h>

#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryTestSupport.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Geometry;
using namespace Tesku::GeometryTests;
using Prims = UGeometryScriptLibrary_MeshPrimitiveFunctions;

namespace
{
	// One row of the table: Make appends the shape to a fresh mesh, and the other fields are what
	// that mesh must then show. A Min.X of -1e8 or less turns the bounds check off for the row.
	struct FPrimitiveCase
	{
		const char* Name;
		TFunction<void(UDynamicMesh*)> Make;
		int32 Triangles;
		bool bClosed;
		FVector3d Min;
		FVector3d Max;
	};
}

// Runs the table through one set of checks. Closed shapes are tested for direction twice: the sign
// of the whole volume, then each triangle's face normal against its own corner normals.
TEST(FPrimitiveTest, EachShapeHasItsCountsBoundsAndFacesOut)
{
	const FGeometryScriptPrimitiveOptions Options;
	const FTransform Identity = FTransform::Identity;
	// The counts are written as the sums that make them. A step adds a cut, so one per axis gives
	// 6 sides of 4 quads, 48 triangles. The cylinder has 24 quads round it and two caps of 24 - 2
	// = 22. The cone's upper band shrinks to its tip and gives 24 triangles where the lower gives
	// 48. Sphere and capsule rows at the poles lose half their triangles, hence the - 2 * 24. The
	// lambdas hold Options and Identity by reference, so both must outlive the table.
	const TArray<FPrimitiveCase> Cases = {
		{"box", [&](UDynamicMesh* M) { Prims::AppendBox(M, Options, Identity, 100, 50, 25); }, 12, true, {-50, -25, 0}, {50, 25, 25}},
		{"box centred and stepped", [&](UDynamicMesh* M) { Prims::AppendBox(M, Options, Identity, 100, 100, 100, 1, 1, 1, EGeometryScriptPrimitiveOriginMode::Center); },
			48, true, {-50, -50, -50}, {50, 50, 50}},
		{"cylinder", [&](UDynamicMesh* M) { Prims::AppendCylinder(M, Options, Identity, 50, 200, 24, 0, true); }, 24 * 2 + 22 * 2, true, {-50, -50, 0}, {50, 50, 200}},
		{"cone", [&](UDynamicMesh* M) { Prims::AppendCone(M, Options, Identity, 50, 0, 100, 24, 1, true); }, 24 * 3 + 22, true, {-50, -50, 0}, {50, 50, 100}},
		{"sphere", [&](UDynamicMesh* M) { Prims::AppendSphereLatLong(M, Options, Identity, 50, 12, 24, EGeometryScriptPrimitiveOriginMode::Base); },
			24 * 2 * 12 - 2 * 24, true, {-50, -50, 0}, {50, 50, 100}},
		{"torus", [&](UDynamicMesh* M) { Prims::AppendTorus(M, Options, Identity, FGeometryScriptRevolveOptions(), 35, 15, 24, 12); },
			24 * 12 * 2, true, {-50, -50, 0}, {50, 50, 30}},
		{"plane", [&](UDynamicMesh* M) { Prims::AppendRectangleXY(M, Options, Identity, 100, 200); }, 2, false, {-50, -100, 0}, {50, 100, 0}},
		{"capsule", [&](UDynamicMesh* M) { Prims::AppendCapsule(M, Options, Identity, 50, 100, 6, 24, 0); }, 24 * 2 * 13 - 2 * 24, true, {-50, -50, 0}, {50, 50, 200}},
		{"capsule without a line", [&](UDynamicMesh* M) { Prims::AppendCapsule(M, Options, Identity, 50, 0, 6, 24, 0); }, 24 * 2 * 12 - 2 * 24, true, {-50, -50, 0}, {50, 50, 100}},
		{"revolve", [&](UDynamicMesh* M)
			{
				FGeometryScriptRevolveOptions Revolve;
				Revolve.bHardNormals = true;
				// Three path points make two bands of 8 quads, 32 triangles, and each cap adds 8 -
				// 2 = 6, so 44. With 8 steps some points fall on the X and Y axes, which is why
				// the bounds reach the full radius of 20.
				Prims::AppendRevolvePath(M, Options, Identity, {FVector2D(20, 0), FVector2D(20, 10), FVector2D(5, 15)}, Revolve, 8, true);
			}, 8 * 2 * 2 + 6 * 2, true, {-20, -20, 0}, {20, 20, 15}},
		{"revolve walked downwards", [&](UDynamicMesh* M)
			{
				// Here the path starts at the top, Z 30, and ends at Z 0. The volume must still
				// come out positive, so the direction of the path may not decide which way the
				// faces look.
				Prims::AppendRevolvePath(M, Options, Identity, {FVector2D(10, 30), FVector2D(20, 10), FVector2D(20, 0)}, FGeometryScriptRevolveOptions(), 8, true);
			}, 8 * 2 * 2 + 6 * 2, true, {-20, -20, 0}, {20, 20, 30}},
		{"sweep", [&](UDynamicMesh* M)
			{
				TArray<FVector2D> Square = {FVector2D(-5, -5), FVector2D(5, -5), FVector2D(5, 5), FVector2D(-5, 5)};
				// One path segment gives 4 sides of 2 triangles, and two caps of 2 close the ends:
				// 12. The square stands across the path, so its 10 by 10 shows up in Y and Z.
				Prims::AppendSimpleSweptPolygon(M, Options, Identity, Square, {FVector(0, 0, 0), FVector(100, 0, 0)}, false, true);
			}, 4 * 2 + 2 * 2, true, {0, -5, -5}, {100, 5, 5}},
		{"sweep clockwise around a bend", [&](UDynamicMesh* M)
			{
				// The same square as above in the opposite winding, which must not turn the sweep
				// inside out.
				TArray<FVector2D> Square = {FVector2D(-5, 5), FVector2D(5, 5), FVector2D(5, -5), FVector2D(-5, -5)};
				// Two segments give 16 side triangles and the caps 4. The bounds of -1e9 leave the
				// shape of the bend unchecked.
				Prims::AppendSimpleSweptPolygon(M, Options, Identity, Square, {FVector(0, 0, 0), FVector(100, 0, 0), FVector(100, 100, 0)}, false, true);
			}, 4 * 2 * 2 + 2 * 2, true, {-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}},
		{"sweep loop", [&](UDynamicMesh* M)
			{
				TArray<FVector2D> Tri = {FVector2D(0, 5), FVector2D(-5, -5), FVector2D(5, -5)};
				// Four points joined in a loop make four segments, 3 * 2 * 4 = 24 triangles. A
				// loop has no ends, so no caps are counted although the last argument is true.
				Prims::AppendSimpleSweptPolygon(M, Options, Identity, Tri, {FVector(0, 0, 0), FVector(100, 0, 0), FVector(100, 100, 0), FVector(0, 100, 0)}, true, true);
			}, 3 * 2 * 4, true, {-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}},
	};
	for (const FPrimitiveCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UDynamicMesh* Mesh = NewMesh();
		// Material ids are switched on before the shape is appended, so the append has to fill a
		// layer that is already there. The loop below also reads that layer without a null check.
		Mesh->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
		Case.Make(Mesh);
		const FDynamicMesh3& M = Mesh->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		EXPECT_EQ(M.TriangleCount(), Case.Triangles);
		EXPECT_EQ(M.IsClosed(), Case.bClosed);
		EXPECT_TRUE(AllUVsInUnitSquare(M));
		const FAxisAlignedBox3d Bounds = M.GetBounds();
		if (Case.Min.X > -1e8)
		{
			EXPECT_TRUE(Bounds.Min.Equals(Case.Min, 1e-3)) << TCHAR_TO_UTF8(*Bounds.Min.ToString());
			EXPECT_TRUE(Bounds.Max.Equals(Case.Max, 1e-3)) << TCHAR_TO_UTF8(*Bounds.Max.ToString());
		}
		// The plane is left out because it encloses nothing: it lies in Z = 0 through the origin,
		// so its signed volume is 0.
		if (Case.bClosed) { EXPECT_GT(SignedVolume(M), 0.0); }
		for (const int32 Tid : M.TriangleIndices())
		{
			EXPECT_EQ(M.Attributes()->GetMaterialID()->GetValue(Tid), 0);
			// An assert, because an unset triangle has no valid element ids to look up below. A
			// failure here ends the whole test, not just this row.
			ASSERT_TRUE(M.Attributes()->PrimaryNormals()->IsSetTriangle(Tid));
			// Corner normals agree with the face they belong to.
			const FIndex3i Normals = M.Attributes()->PrimaryNormals()->GetTriangle(Tid);
			// The sum is not divided by three, since only the sign of the dot product is used.
			const FVector3f Sum = M.Attributes()->PrimaryNormals()->GetElement(Normals.A) + M.Attributes()->PrimaryNormals()->GetElement(Normals.B)
				+ M.Attributes()->PrimaryNormals()->GetElement(Normals.C);
			EXPECT_GT(FVector3d::DotProduct(M.GetTriNormal(Tid), FVector3d(Sum)), 0.0);
		}
	}
}

TEST(FPrimitiveTest, ABoxHasSixGroupsAndItsTopFacesUp)
{
	UDynamicMesh* Mesh = NewMesh();
	Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 100, 100, 100);
	const FDynamicMesh3& M = Mesh->GetMeshRef();
	// Neighbouring sides share their corner vertices; what differs from side to side, normals and
	// UVs, is held in overlay elements instead.
	EXPECT_EQ(M.VertexCount(), 8);
	EXPECT_EQ(CountFacing(M, FVector3d(0, 0, 1)), 2);
	EXPECT_EQ(CountFacing(M, FVector3d(-1, 0, 0)), 2);
	TSet<int32> Groups;
	for (const int32 Tid : M.TriangleIndices()) { Groups.Add(M.GetTriangleGroup(Tid)); }
	EXPECT_EQ(Groups.Num(), 6);
	EXPECT_NEAR(SignedVolume(M), 1e6, 1e-3);
}

TEST(FPrimitiveTest, TransformsMoveShapesAndMirroringKeepsThemFacingOut)
{
	UDynamicMesh* Mesh = NewMesh();
	// A quarter turn about Z, then 100 up. The box spans 50 either way in X and 25 in Y, and the
	// turn swaps them, so the lowest corner is (-25, -50, 100).
	const FTransform Moved(FQuat(FVector3d(0, 0, 1), UE_DOUBLE_PI / 2), FVector3d(0, 0, 100), FVector3d(1, 1, 1));
	Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), Moved, 100, 50, 20);
	EXPECT_TRUE(Mesh->GetMeshRef().GetBounds().Min.Equals(FVector3d(-25, -50, 100), 1e-6));

	UDynamicMesh* Mirrored = NewMesh();
	// A scale of -1 on one axis reverses the winding of each triangle, so the append has to turn
	// them back for the volume to stay positive.
	Prims::AppendCylinder(Mirrored, FGeometryScriptPrimitiveOptions(), FTransform(FQuat::Identity, FVector3d::ZeroVector, FVector3d(-1, 1, 1)), 10, 10, 8);
	EXPECT_GT(SignedVolume(Mirrored->GetMeshRef()), 0.0);

	FGeometryScriptPrimitiveOptions Flipped;
	Flipped.bFlipOrientation = true;
	UDynamicMesh* Inside = NewMesh();
	Prims::AppendBox(Inside, Flipped, FTransform::Identity);
	EXPECT_LT(SignedVolume(Inside->GetMeshRef()), 0.0);
}

TEST(FPrimitiveTest, ShapesAppendToWhatIsThereWithNewGroupsAndBadInputIsReported)
{
	UDynamicMesh* Mesh = NewMesh();
	Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity);
	Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform(FVector3d(500, 0, 0)));
	EXPECT_EQ(Mesh->GetTriangleCount(), 24);
	TSet<int32> Groups;
	for (const int32 Tid : Mesh->GetMeshRef().TriangleIndices()) { Groups.Add(Mesh->GetMeshRef().GetTriangleGroup(Tid)); }
	// Six groups for each box: the second must not reuse the ids of the first.
	EXPECT_EQ(Groups.Num(), 12);

	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	// A single point spans no band to revolve. The call must report that and leave the 24
	// triangles alone.
	Prims::AppendRevolvePath(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, {FVector2D(1, 0)}, FGeometryScriptRevolveOptions(), 8, true, Debug);
	EXPECT_TRUE(Debug->HasErrors());
	EXPECT_EQ(Mesh->GetTriangleCount(), 24);
	EXPECT_EQ(Prims::AppendBox(nullptr, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 100, 100, 100, 0, 0, 0,
		EGeometryScriptPrimitiveOriginMode::Base, Debug), nullptr);
}

// Guards the exact ids and values, not just the shape: a different order of appending vertices,
// edges or elements changes the print even when the surface is the same.
TEST(FPrimitiveTest, ShapesKeepTheirIdsEdgesAndElementsAsOneTriangleAtATimeMadeThem)
{
	const FGeometryScriptPrimitiveOptions Options;
	const FTransform Identity = FTransform::Identity;
	// The prints of each shape as it was made appending one triangle at a time.
	const TArray<TPair<const char*, TFunction<void(UDynamicMesh*)>>> Makers = {
		{"sphere", [&](UDynamicMesh* M) { Prims::AppendSphereLatLong(M, Options, Identity, 50, 12, 24); }},
		{"box onto a box", [&](UDynamicMesh* M)
			{
				Prims::AppendBox(M, Options, Identity, 100, 100, 100, 1, 1, 1);
				// The step counts differ per axis, and the ids start after those of the first box.
				Prims::AppendBox(M, Options, FTransform(FVector3d(500, 0, 0)), 50, 50, 50, 2, 0, 1);
			}},
		{"mirrored capsule onto a torus", [&](UDynamicMesh* M)
			{
				Prims::AppendTorus(M, Options, Identity, FGeometryScriptRevolveOptions(), 35, 15, 12, 6);
				Prims::AppendCapsule(M, Options, FTransform(FQuat::Identity, FVector3d(0, 0, 100), FVector3d(1, -1, 1)), 20, 40, 3, 12, 0);
			}},
		{"hard-edged revolve", [&](UDynamicMesh* M)
			{
				FGeometryScriptRevolveOptions Revolve;
				Revolve.bHardNormals = true;
				Prims::AppendRevolvePath(M, Options, Identity, {FVector2D(20, 0), FVector2D(20, 10), FVector2D(5, 15)}, Revolve, 8, true);
			}},
		{"fine sphere turned and flipped onto a box, with ids and a group per quad", [&](UDynamicMesh* M)
			{
				M->EditMesh([](FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
				Prims::AppendBox(M, Options, Identity, 100, 100, 100, 1, 1, 1);
				FGeometryScriptPrimitiveOptions PerQuad;
				PerQuad.PolygroupMode = EGeometryScriptPrimitivePolygroupMode::PerQuad;
				PerQuad.bFlipOrientation = true;
				const FTransform Turned(FQuat(FVector3d(0.3, 0.5, 0.8).GetSafeNormal(), 0.37), FVector3d(61.3, 17.9, 9.7), FVector3d(1.5, 0.75, 2));
				// At 61 by 83 steps this is by far the largest shape here, 83 * 2 * 61 - 2 * 83 =
				// 9960 triangles by the sum used for the sphere above.
				Prims::AppendSphereLatLong(M, PerQuad, Turned, 100, 61, 83);
			}},
	};
	// In the order of Makers, one value for each. The loop runs to Makers.Num(), so a new maker
	// needs its value at the same position or the read goes past the end.
	const uint64 Expected[] = {0xc451a1e8510baf00ull, 0xd9cf510e034505e0ull, 0xcc0f0a78d3232349ull, 0x038ed8e3a3e2840eull, 0x694192f2af449598ull};
	for (int32 Index = 0; Index < Makers.Num(); ++Index)
	{
		SCOPED_TRACE(Makers[Index].Key);
		UDynamicMesh* Mesh = NewMesh();
		Makers[Index].Value(Mesh);
		const FDynamicMesh3& M = Mesh->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		// The factor keeps two equal prints from cancelling to 0 in the XOR; being odd, it loses
		// no bits of the 64-bit value.
		const uint64 Print = MeshFingerprint(M) ^ (MeshTopologyFingerprint(M) * 31);
		EXPECT_EQ(Print, Expected[Index]) << "fingerprint 0x" << std::hex << Print;
	}
}
