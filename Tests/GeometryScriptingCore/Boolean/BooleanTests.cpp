// Booleans of closed meshes: a cylinder through a box cut, joined and intersected with exact
// volumes, faces keeping their material ids, enclosing and missing tools, input that lines up
// exactly (faces in one plane, shared edges, corners on faces) coming out closed, and a result
// that cannot close refused with the mesh unchanged.
#include <gtest/gtest.h>

#include "GeometryScript/MeshBooleanFunctions.h"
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
	constexpr int32 Sides = 16;
	constexpr double Radius = 20.0;
	// A 16-gon of radius 20 times the 100 cm of box it passes through.
	const double PrismInBox = 0.5 * Sides * Radius * Radius * FMath::Sin(2.0 * UE_DOUBLE_PI / Sides) * 100.0;

	UDynamicMesh* WithId(UDynamicMesh* Mesh, int32 Id)
	{
		Mesh->EditMesh([Id](FDynamicMesh3& Edit)
		{
			Edit.Attributes()->EnableMaterialID();
			for (const int32 Tid : Edit.TriangleIndices()) { Edit.Attributes()->GetMaterialID()->SetValue(Tid, Id); }
		});
		return Mesh;
	}

	UDynamicMesh* Box(double Size = 100.0)
	{
		UDynamicMesh* Mesh = NewMesh();
		Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, Size, Size, Size);
		return WithId(Mesh, 0);
	}

	/** A cylinder standing from z = -50 to 150, off the box's centre so nothing lines up exactly. */
	UDynamicMesh* Cylinder()
	{
		UDynamicMesh* Mesh = NewMesh();
		Prims::AppendCylinder(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, Radius, 200, Sides);
		return WithId(Mesh, 1);
	}

	const FTransform CylinderPlace(FQuat(FVector3d(0, 0, 1), 0.1), FVector3d(3.0, 7.0, -50.0), FVector3d(1, 1, 1));

	UGeometryScriptDebug* NewDebug() { return NewObject<UGeometryScriptDebug>(GetTransientPackage()); }
}

TEST(FBooleanTest, ACylinderThroughABoxCutsJoinsAndIntersectsExactly)
{
	struct FCase
	{
		const char* Name;
		EGeometryScriptBooleanOperation Operation;
		double Volume;
	};
	const FCase Cases[] = {
		{"subtract", EGeometryScriptBooleanOperation::Subtract, 1e6 - PrismInBox},
		{"union", EGeometryScriptBooleanOperation::Union, 1e6 + PrismInBox},
		{"intersection", EGeometryScriptBooleanOperation::Intersection, PrismInBox},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UDynamicMesh* Target = Box();
		UGeometryScriptDebug* Debug = NewDebug();
		UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Target, FTransform::Identity, Cylinder(), CylinderPlace, Case.Operation,
			FGeometryScriptMeshBooleanOptions(), Debug);
		EXPECT_FALSE(Debug->HasErrors()) << TCHAR_TO_UTF8(*Debug->FirstErrorText());
		const FDynamicMesh3& M = Target->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		EXPECT_TRUE(M.IsClosed());
		EXPECT_GT(M.TriangleCount(), 12);
		EXPECT_NEAR(SignedVolume(M), Case.Volume, 1e-6 * 1e6);
		TSet<int32> Ids;
		for (const int32 Tid : M.TriangleIndices()) { Ids.Add(M.Attributes()->GetMaterialID()->GetValue(Tid)); }
		EXPECT_EQ(Ids.Num(), 2);
		// Cut faces are triangulated without slivers of no area: a UV layout could give those no room.
		int32 Flat = 0;
		for (const int32 Tid : M.TriangleIndices()) { Flat += M.GetTriArea(Tid) < 1e-6 ? 1 : 0; }
		EXPECT_EQ(Flat, 0);
	}
}

TEST(FBooleanTest, EnclosingAndMissingToolsAndAResultThatCannotClose)
{
	// A tool around the whole model leaves nothing: allowed, or refused with the mesh kept.
	FGeometryScriptMeshBooleanOptions AllowEmpty;
	AllowEmpty.bAllowEmptyResult = true;
	UDynamicMesh* Gone = Box();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Gone, FTransform::Identity, Box(300), FTransform(FVector3d(1, 2, -103)),
		EGeometryScriptBooleanOperation::Subtract, AllowEmpty);
	EXPECT_EQ(Gone->GetTriangleCount(), 0);
	UDynamicMesh* Kept = Box();
	UGeometryScriptDebug* Debug = NewDebug();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Kept, FTransform::Identity, Box(300), FTransform(FVector3d(1, 2, -103)),
		EGeometryScriptBooleanOperation::Subtract, FGeometryScriptMeshBooleanOptions(), Debug);
	EXPECT_EQ(Kept->GetTriangleCount(), 12);
	EXPECT_TRUE(Debug->HasErrors());

	// A tool that misses: subtract keeps the model, union adds the tool beside it.
	UDynamicMesh* Missed = Box();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Missed, FTransform::Identity, Cylinder(), FTransform(FVector3d(500, 0, 0)),
		EGeometryScriptBooleanOperation::Subtract, FGeometryScriptMeshBooleanOptions());
	EXPECT_EQ(Missed->GetTriangleCount(), 12);
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Missed, FTransform::Identity, Cylinder(), FTransform(FVector3d(500, 0, 0)),
		EGeometryScriptBooleanOperation::Union, FGeometryScriptMeshBooleanOptions());
	EXPECT_EQ(Missed->GetTriangleCount(), 12 + 16 * 2 + 14 * 2);
	EXPECT_TRUE(Missed->GetMeshRef().IsClosed());

	// A cylinder inscribed in the box touches its sides along lines: what is left of the box meets
	// itself along them, which no closed surface can be, so the cut fails and changes nothing.
	UDynamicMesh* Inscribed = Box();
	UDynamicMesh* Round = NewMesh();
	Prims::AppendCylinder(Round, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 50, 100, 24);
	Debug = NewDebug();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Inscribed, FTransform::Identity, Round, FTransform::Identity,
		EGeometryScriptBooleanOperation::Subtract, FGeometryScriptMeshBooleanOptions(), Debug);
	EXPECT_TRUE(Debug->HasErrors());
	EXPECT_EQ(Inscribed->GetTriangleCount(), 12);
	EXPECT_NEAR(SignedVolume(Inscribed->GetMeshRef()), 1e6, 1e-3);

	// The tool's transform places it in the target's space, whatever the target's own.
	UDynamicMesh* Moved = Box();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Moved, FTransform(FVector3d(1000, 0, 0)), Cylinder(),
		FTransform(CylinderPlace.GetRotation(), CylinderPlace.GetLocation() + FVector3d(1000, 0, 0)), EGeometryScriptBooleanOperation::Subtract,
		FGeometryScriptMeshBooleanOptions());
	EXPECT_NEAR(SignedVolume(Moved->GetMeshRef()), 1e6 - PrismInBox, 1.0);
}

TEST(FBooleanTest, InputThatLinesUpExactlyComesOutClosed)
{
	using EOp = EGeometryScriptBooleanOperation;
	auto BoxAt = [](const FVector3d& Min, const FVector3d& Size)
	{
		UDynamicMesh* Mesh = NewMesh();
		Prims::AppendBox(Mesh, FGeometryScriptPrimitiveOptions(), FTransform(Min + FVector3d(Size.X / 2, Size.Y / 2, 0)), Size.X, Size.Y, Size.Z);
		return WithId(Mesh, 1);
	};
	auto CylinderOf = [](double R, double Height, int32 Steps, double Base)
	{
		UDynamicMesh* Mesh = NewMesh();
		Prims::AppendCylinder(Mesh, FGeometryScriptPrimitiveOptions(), FTransform(FVector3d(0, 0, Base)), R, Height, Steps);
		return WithId(Mesh, 1);
	};
	auto Polygon = [](int32 Sides, double R) { return 0.5 * Sides * R * R * FMath::Sin(2.0 * UE_DOUBLE_PI / Sides); };
	UDynamicMesh* Sphere = NewMesh();
	Prims::AppendSphereLatLong(Sphere, FGeometryScriptPrimitiveOptions(), FTransform(FVector3d(0, 0, 100)), 50, 10, 24);
	const double HalfSphere = 0.5 * SignedVolume(Sphere->GetMeshRef());
	UDynamicMesh* Inscribed = CylinderOf(50, 100, 24, 0);
	const double InscribedVolume = SignedVolume(Inscribed->GetMeshRef());

	struct FCase
	{
		const char* Name;
		UDynamicMesh* Tool;
		EOp Operation;
		double Volume;
	};
	// The box is 100 cm on each side, from (-50, -50, 0) to (50, 50, 100).
	const FCase Cases[] = {
		{"a box beside it sharing a face, joined", BoxAt(FVector3d(50, -50, 0), FVector3d(100, 100, 100)), EOp::Union, 2e6},
		{"a box beside it sharing a face, cut", BoxAt(FVector3d(50, -50, 0), FVector3d(100, 100, 100)), EOp::Subtract, 1e6},
		{"a box half over it, faces in its planes, joined", BoxAt(FVector3d(0, -50, 0), FVector3d(100, 100, 100)), EOp::Union, 1.5e6},
		{"a box half over it, faces in its planes, cut", BoxAt(FVector3d(0, -50, 0), FVector3d(100, 100, 100)), EOp::Subtract, 0.5e6},
		{"a box half over it, faces in its planes, intersected", BoxAt(FVector3d(0, -50, 0), FVector3d(100, 100, 100)), EOp::Intersection, 0.5e6},
		{"a box over a quarter, edges along its edges, cut", BoxAt(FVector3d(0, 0, 0), FVector3d(100, 100, 100)), EOp::Subtract, 0.75e6},
		{"a box over a quarter, edges along its edges, joined", BoxAt(FVector3d(0, 0, 0), FVector3d(100, 100, 100)), EOp::Union, 1.75e6},
		{"its own right half, sharing four edges, cut", BoxAt(FVector3d(0, -50, 0), FVector3d(50, 100, 100)), EOp::Subtract, 0.5e6},
		{"its own right half, sharing four edges, joined", BoxAt(FVector3d(0, -50, 0), FVector3d(50, 100, 100)), EOp::Union, 1e6},
		{"the same box, joined", BoxAt(FVector3d(-50, -50, 0), FVector3d(100, 100, 100)), EOp::Union, 1e6},
		{"the same box, intersected", BoxAt(FVector3d(-50, -50, 0), FVector3d(100, 100, 100)), EOp::Intersection, 1e6},
		{"a 24-sided cylinder through the middle, its edges through the faces' diagonals", CylinderOf(20, 200, 24, -50), EOp::Subtract, 1e6 - Polygon(24, 20) * 100},
		{"a 24-sided cylinder through the middle, joined", CylinderOf(20, 200, 24, -50), EOp::Union, 1e6 + Polygon(24, 20) * 100},
		{"a square prism with its edges in the box's faces, joined", CylinderOf(50, 200, 4, -50), EOp::Union, 1e6 + Polygon(4, 50) * 100},
		{"a square prism with its edges in the box's faces, intersected", CylinderOf(50, 200, 4, -50), EOp::Intersection, Polygon(4, 50) * 100},
		{"a sphere centred on the top face, joined", Sphere, EOp::Union, 1e6 + HalfSphere},
		{"a sphere centred on the top face, cut", Sphere, EOp::Subtract, 1e6 - HalfSphere},
		{"a sphere centred on the top face, intersected", Sphere, EOp::Intersection, HalfSphere},
		{"a cylinder inscribed, caps in the box's faces, joined", Inscribed, EOp::Union, 1e6},
		{"a cylinder inscribed, caps in the box's faces, intersected", Inscribed, EOp::Intersection, InscribedVolume},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UDynamicMesh* Target = Box();
		UGeometryScriptDebug* Debug = NewDebug();
		UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Target, FTransform::Identity, Case.Tool, FTransform::Identity, Case.Operation,
			FGeometryScriptMeshBooleanOptions(), Debug);
		EXPECT_FALSE(Debug->HasErrors()) << TCHAR_TO_UTF8(*Debug->FirstErrorText());
		const FDynamicMesh3& M = Target->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		EXPECT_TRUE(M.IsClosed());
		EXPECT_NEAR(SignedVolume(M), Case.Volume, 1e-6 * 1e6);
		int32 Flat = 0;
		for (const int32 Tid : M.TriangleIndices()) { Flat += M.GetTriArea(Tid) < 1e-6 ? 1 : 0; }
		EXPECT_EQ(Flat, 0);
	}

	// The same box cut from itself leaves nothing, which is allowed when asked for.
	FGeometryScriptMeshBooleanOptions AllowEmpty;
	AllowEmpty.bAllowEmptyResult = true;
	UDynamicMesh* Gone = Box();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Gone, FTransform::Identity, Box(), FTransform::Identity, EOp::Subtract, AllowEmpty);
	EXPECT_EQ(Gone->GetTriangleCount(), 0);
}
