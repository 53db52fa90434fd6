// Booleans of closed meshes: a cylinder through a box cut, joined and intersected with exact
// volumes, faces keeping their material ids, enclosing and missing tools, and contact in one plane
// refused with the mesh unchanged.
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

TEST(FBooleanTest, EnclosingAndMissingToolsAndContactInOnePlane)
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

	// The same box twice: every face lies in the other's plane, which fails and changes nothing.
	UDynamicMesh* Same = Box();
	Debug = NewDebug();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Same, FTransform::Identity, Box(), FTransform::Identity,
		EGeometryScriptBooleanOperation::Union, FGeometryScriptMeshBooleanOptions(), Debug);
	EXPECT_TRUE(Debug->HasErrors());
	EXPECT_EQ(Same->GetTriangleCount(), 12);
	EXPECT_NEAR(SignedVolume(Same->GetMeshRef()), 1e6, 1e-3);

	// The tool's transform places it in the target's space, whatever the target's own.
	UDynamicMesh* Moved = Box();
	UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Moved, FTransform(FVector3d(1000, 0, 0)), Cylinder(),
		FTransform(CylinderPlace.GetRotation(), CylinderPlace.GetLocation() + FVector3d(1000, 0, 0)), EGeometryScriptBooleanOperation::Subtract,
		FGeometryScriptMeshBooleanOptions());
	EXPECT_NEAR(SignedVolume(Moved->GetMeshRef()), 1e6 - PrismInBox, 1.0);
}
