/*
 * Checks how appending one mesh description to another merges material groups, places the geometry
 * and carries corner data over. The tests build parts of two flat quads, append them to an empty
 * target and read the result back through element counts and attribute views. The fixed IDs they
 * look up follow the order in which the parts add their corners and slots, so reordering the
 * fixture shifts what is checked.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"

using namespace UE::Testing;

namespace
{
	// Two unit squares facing +Z, one at X 0 to 1 and one at X 2 to 3, sharing no vertices. A part
	// thus has 8 vertices, 8 instances, 4 triangles and 2 polygons.
	FMeshDescription TwoSlotPart(const TCHAR* First, const TCHAR* Second)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes(Mesh).Register();
		const FVector3f Up(0, 0, 1);
		const FVector3f A[4] = {FVector3f(0, 0, 0), FVector3f(0, 1, 0), FVector3f(1, 1, 0), FVector3f(1, 0, 0)};
		const FVector3f B[4] = {FVector3f(2, 0, 0), FVector3f(2, 1, 0), FVector3f(3, 1, 0), FVector3f(3, 0, 0)};
		AddQuad(Mesh, AddSlot(Mesh, First), A, Up);
		AddQuad(Mesh, AddSlot(Mesh, Second), B, Up);
		return Mesh;
	}

	TArray<FName> SlotNames(const FMeshDescription& Mesh)
	{
		TArray<FName> Names;
		const TPolygonGroupAttributesConstRef<FName> Slots = FStaticMeshConstAttributes(Mesh).GetPolygonGroupMaterialSlotNames();
		for (const FPolygonGroupID Group : Mesh.PolygonGroups().GetElementIDs()) { Names.Add(Slots[Group]); }
		return Names;
	}
}

TEST(FStaticMeshOperations, AppendMergesPolygonGroupsBySlotName)
{
	FMeshDescription Target;
	FStaticMeshAttributes(Target).Register();
	FAppendSettings Settings;
	const FMeshDescription Wood = TwoSlotPart(TEXT("Wood"), TEXT("Metal"));
	// FName compares without regard to case, so "metal" joins the existing "Metal" group and only
	// "Glass" is new: 2 + 2 slots become 3 groups.
	const FMeshDescription Glass = TwoSlotPart(TEXT("metal"), TEXT("Glass"));
	FStaticMeshOperations::AppendMeshDescription(Wood, Target, Settings);
	FStaticMeshOperations::AppendMeshDescription(Glass, Target, Settings);
	EXPECT_EQ(SlotNames(Target), TArray<FName>({TEXT("Wood"), TEXT("Metal"), TEXT("Glass")}));
	EXPECT_EQ(Target.Vertices().Num(), 16);
	EXPECT_EQ(Target.VertexInstances().Num(), 16);
	EXPECT_EQ(Target.Triangles().Num(), 8);
	EXPECT_EQ(Target.Polygons().Num(), 4);
	// Group 1 is Metal, which takes one quad from each part: 2 quads of 2 triangles.
	EXPECT_EQ(Target.GetNumPolygonGroupTriangles(FPolygonGroupID(1)), 4);
}

TEST(FStaticMeshOperations, AppendAppliesTheMeshTransformAndPivot)
{
	FMeshDescription Target;
	FAppendSettings Settings;
	Settings.MeshTransform = FTransform(FRotator(0, 90, 0), FVector(100, 0, 0));
	Settings.MergedAssetPivot = FVector(0, 0, 10);
	const FMeshDescription Part = TwoSlotPart(TEXT("A"), TEXT("B"));
	FStaticMeshOperations::AppendMeshDescription(Part, Target, Settings);
	const FStaticMeshConstAttributes Attributes(Target);
	// (1, 1, 0) turned 90 degrees of yaw, moved 100 along X, less the pivot.
	EXPECT_TRUE(FVector(Attributes.GetVertexPositions()[FVertexID(2)]).Equals(FVector(99, 1, -10), 1e-4));
	EXPECT_TRUE(FVector(Attributes.GetVertexInstanceNormals()[FVertexInstanceID(0)]).Equals(FVector(0, 0, 1), 1e-5));

	FMeshDescription Mirrored;
	FAppendSettings MirrorSettings;
	// A scale of -1 in Z leaves these points where they are, as they lie at Z = 0. The face normal
	// is worked out from the corner order, so it can only become -Z if the append reverses the
	// winding of the triangles as well as turning the stored normals.
	MirrorSettings.MeshTransform = FTransform(FQuat::Identity, FVector::ZeroVector, FVector(1, 1, -1));
	FStaticMeshOperations::AppendMeshDescription(Part, Mirrored, MirrorSettings);
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = FStaticMeshConstAttributes(Mirrored).GetVertexInstanceNormals();
	for (const FTriangleID Triangle : Mirrored.Triangles().GetElementIDs())
	{
		const FVector Face = WindingNormal(Mirrored, Triangle);
		EXPECT_TRUE(Face.Equals(FVector(0, 0, -1), 1e-5));
		EXPECT_GT(Face | FVector(Normals[Mirrored.GetTriangleVertexInstance(Triangle, 0)]), 0.99);
	}
}

TEST(FStaticMeshOperations, AppendKeepsTheLargerUVChannelCountAndColoursWhenAsked)
{
	FMeshDescription Source = TwoSlotPart(TEXT("A"), TEXT("B"));
	FStaticMeshAttributes SourceAttributes(Source);
	SourceAttributes.GetVertexInstanceUVs().SetNumChannels(3);
	SourceAttributes.GetVertexInstanceUVs().Set(FVertexInstanceID(1), 2, FVector2f(0.25f, 0.75f));
	SourceAttributes.GetVertexInstanceColors()[FVertexInstanceID(1)] = FVector4f(1, 0, 0, 1);

	FMeshDescription Target;
	FAppendSettings Settings;
	Settings.bMergeVertexColor = false;
	FStaticMeshOperations::AppendMeshDescription(Source, Target, Settings);
	FStaticMeshAttributes TargetAttributes(Target);
	EXPECT_EQ(TargetAttributes.GetVertexInstanceUVs().GetNumChannels(), 3);
	EXPECT_EQ(TargetAttributes.GetVertexInstanceUVs().Get(FVertexInstanceID(1), 2), FVector2f(0.25f, 0.75f));
	// With colour merging off, the red set on the source corner is not carried over and the target
	// keeps its default white.
	EXPECT_EQ(TargetAttributes.GetVertexInstanceColors()[FVertexInstanceID(1)], FVector4f(1, 1, 1, 1));

	FAppendSettings Grouped;
	// The bound delegate decides the grouping in place of the slot names: it fills the map from
	// source group to target group, so A and B both land in the one group made here.
	Grouped.PolygonGroupsDelegate.BindLambda([](const FMeshDescription& From, FMeshDescription& To, PolygonGroupMap& Map)
	{
		// Everything into one new group.
		const FPolygonGroupID Only = To.CreatePolygonGroup();
		for (const FPolygonGroupID Group : From.PolygonGroups().GetElementIDs()) { Map.Add(Group, Only); }
	});
	FMeshDescription Single;
	FStaticMeshOperations::AppendMeshDescription(Source, Single, Grouped);
	EXPECT_EQ(Single.PolygonGroups().Num(), 1);
	EXPECT_EQ(Single.GetNumPolygonGroupPolygons(FPolygonGroupID(0)), 2);
}
