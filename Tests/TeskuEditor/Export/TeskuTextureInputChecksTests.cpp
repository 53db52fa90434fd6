// The texture-input check on mesh descriptions: the basic shapes' UV maps judged, faces read from
// a channel, and mirrored islands turned back.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuTextureInputChecks.h"
#include "Export/TeskuUvValidation.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"

namespace
{
	// Returns a copy of the LOD 0 description of an engine shape, so a test can edit it without
	// touching the loaded asset. A shape that fails to load gives an empty description, which is
	// why tests assert a triangle or face count before trusting an answer.
	FMeshDescription BasicShape(const TCHAR* Name)
	{
		const UStaticMesh* Shape = LoadObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), Name, Name));
		const FMeshDescription* Description = Shape ? Shape->GetMeshDescription(0) : nullptr;
		return Description ? *Description : FMeshDescription();
	}

	// Rewrites UV channel 0 corner by corner. Each new value depends on that corner's old one
	// alone, so the order of the instances has no effect. The mesh must already have channel 0.
	void ForEachUv(FMeshDescription& Mesh, TFunctionRef<FVector2f(const FVector2f&)> Change)
	{
		TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(Mesh).GetVertexInstanceUVs();
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Uvs.Set(Instance, 0, Change(Uvs.Get(Instance, 0))); }
	}

	// The conversion's buffer lives only until the end of the expression, so the text is copied
	// into a std::string, which gtest prints readably and which offers find and rfind.
	std::string CheckText(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
}

TEST(TeskuTextureInputChecks, TheBasicShapesJudged)
{
	FMeshDescription Plane = BasicShape(TEXT("Plane"));
	ASSERT_GT(Plane.Triangles().Num(), 0);
	EXPECT_EQ(CheckText(TeskuUv::TextureInputError(Plane, 0, TEXT("Plane"))), "");

	FMeshDescription Mirrored = Plane;
	// Turning U into 1 - U reverses the winding of each UV triangle but keeps the coordinates in
	// 0-1, so mirroring is the one thing that differs from the plane that passes.
	ForEachUv(Mirrored, [](const FVector2f& Uv) { return FVector2f(1.0f - Uv.X, Uv.Y); });
	EXPECT_EQ(CheckText(TeskuUv::TextureInputError(Mirrored, 0, TEXT("Mirrored"))), "") << "a mirrored layout is no error";
	EXPECT_GT(TeskuUv::CountMirroredFaces(TeskuUv::CollectFaceUvs(Mirrored, 0)), 0);

	FMeshDescription Doubled = Plane;
	FAppendSettings Settings;
	// With no delegate bound the appended groups are matched to the existing ones, so the second
	// plane lands in the same group with the same UVs and covers the first completely.
	FStaticMeshOperations::AppendMeshDescription(Plane, Doubled, Settings);
	ASSERT_EQ(Doubled.PolygonGroups().Num(), 1) << "both planes in one material";
	const std::string DoubledText = CheckText(TeskuUv::TextureInputError(Doubled, 0, TEXT("Doubled")));
	// Finding the prefix at position 0 with rfind is a starts-with check; the face numbers after
	// it are left open.
	EXPECT_EQ(DoubledText.rfind("Invalid texture input for 'Doubled': ", 0), 0u) << DoubledText;
	EXPECT_NE(DoubledText.find("overlap in one material's UV map"), std::string::npos) << DoubledText;
	EXPECT_NE(DoubledText.find("Prepare unique UVs on a working copy and rebake its colour guide before submitting."), std::string::npos);

	FMeshDescription Scaled = Plane;
	ForEachUv(Scaled, [](const FVector2f& Uv) { return Uv * 1.5f; });
	EXPECT_NE(CheckText(TeskuUv::TextureInputError(Scaled, 0, TEXT("Scaled"))).find("outside 0-1"), std::string::npos);
	// A channel the mesh lacks has a message of its own, without the advice to rebake that ends
	// the other errors.
	EXPECT_EQ(CheckText(TeskuUv::TextureInputError(Plane, 5, TEXT("Plane"))), "Invalid texture input for 'Plane': no render UV map. Unwrap before submitting.");
	EXPECT_NE(CheckText(TeskuUv::TextureInputError(BasicShape(TEXT("Cube")), 0, TEXT("Cube"))).find("overlap"), std::string::npos)
		<< "the cube's faces share one square";

	FMeshDescription Empty;
	// Registering the attributes gives the mesh a UV channel but no triangles, so the answer is
	// about missing triangles and not about a missing UV map.
	FStaticMeshAttributes(Empty).Register();
	EXPECT_EQ(CheckText(TeskuUv::TextureInputError(Empty, 0, TEXT("Empty"))),
		"Invalid texture input for 'Empty': there are no textured UV triangles. Prepare unique UVs on a working copy and rebake its colour guide before submitting.");
}

TEST(TeskuTextureInputChecks, FacesAsReadFromAChannel)
{
	FMeshDescription Plane = BasicShape(TEXT("Plane"));
	const TArray<FTeskuUvFace> Faces = TeskuUv::CollectFaceUvs(Plane, 0);
	ASSERT_EQ(Faces.Num(), 2);
	EXPECT_EQ(Faces[0].Face, Faces[1].Face) << "the two triangles of the quad are one polygon";
	// Area is measured on the mesh and not in UV space: the plane is 100 x 100 units, so its two
	// triangles add up to 10,000.
	EXPECT_NEAR(Faces[0].Area + Faces[1].Area, 100.0 * 100.0, 1e-3);
	TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(Plane).GetVertexInstanceUVs();
	const FTriangleID First = *Plane.Triangles().GetElementIDs().begin();
	// The float is widened before the subtraction, to match a V that is turned over in double
	// precision. The line also ties the first face to the first triangle, and V0 to that
	// triangle's first corner.
	EXPECT_DOUBLE_EQ(Faces[0].V0, 1.0 - double(Uvs[Plane.GetTriangleVertexInstances(First)[0]].Y)) << "V is turned over";

	// Ids in use only: a deleted polygon's faces and ids are skipped.
	FMeshDescription Gapped = BasicShape(TEXT("Cube"));
	const FPolygonID Gone = *Gapped.Polygons().GetElementIDs().begin();
	// Deleting the first polygon leaves a gap at the start of the ids, because the description is
	// not compacted. Of the cube's 12 triangles 10 remain, and a loop counting ids from 0 would
	// run into the gap.
	Gapped.DeletePolygon(Gone);
	const TArray<FTeskuUvFace> Left = TeskuUv::CollectFaceUvs(Gapped, 0);
	EXPECT_EQ(Left.Num(), 10);
	for (const FTeskuUvFace& Face : Left) { EXPECT_NE(Face.Face, Gone.GetValue()); }

	FMeshDescription NoPositions = Plane;
	// With no positions there is no area to measure, so each face weighs 1. The attribute is
	// removed from a copy, since the plane is used again below.
	NoPositions.VertexAttributes().UnregisterAttribute(MeshAttribute::Vertex::Position);
	for (const FTeskuUvFace& Face : TeskuUv::CollectFaceUvs(NoPositions, 0)) { EXPECT_EQ(Face.Area, 1.0) << "faces count one each"; }
	EXPECT_TRUE(TeskuUv::CollectFaceUvs(Plane, 3).IsEmpty());
}

// The list built by CollectFaceUvs and judged by ValidateUvs is the reference; ValidateMeshUvs
// must give the same text, down to the face numbers, at the same resolution.
TEST(TeskuTextureInputChecks, TheCheckReadInPlaceAnswersAsTheListOfFaces)
{
	// Layouts that pass, overlap, leave the square, collapse, miss triangles or positions, and span two materials.
	const FMeshDescription Plane = BasicShape(TEXT("Plane"));
	FMeshDescription Doubled = Plane;
	FAppendSettings Together;
	FStaticMeshOperations::AppendMeshDescription(Plane, Doubled, Together);
	FMeshDescription Scaled = Plane;
	ForEachUv(Scaled, [](const FVector2f& Uv) { return Uv * 1.5f; });
	FMeshDescription Collapsed = BasicShape(TEXT("Sphere"));
	// Putting U in both coordinates moves every corner onto the diagonal, so all UV triangles lose
	// their area while staying inside the square.
	ForEachUv(Collapsed, [](const FVector2f& Uv) { return FVector2f(Uv.X, Uv.X); });
	FMeshDescription Gapped = BasicShape(TEXT("Cube"));
	Gapped.DeletePolygon(*Gapped.Polygons().GetElementIDs().begin());
	// Copied from the doubled plane, so that an overlap is also judged where faces have no
	// measured area.
	FMeshDescription NoPositions = Doubled;
	NoPositions.VertexAttributes().UnregisterAttribute(MeshAttribute::Vertex::Position);
	FMeshDescription TwoMaterials = Plane;
	FAppendSettings Apart;
	// Makes a new group in the target for each source group. The UVs still coincide as in the
	// doubled plane, but the copies now belong to different materials and may share the square.
	Apart.PolygonGroupsDelegate.BindLambda([](const FMeshDescription& Source, FMeshDescription& Target, PolygonGroupMap& OutRemap)
	{
		for (const FPolygonGroupID Group : Source.PolygonGroups().GetElementIDs()) { OutRemap.Add(Group, Target.CreatePolygonGroup()); }
	});
	FStaticMeshOperations::AppendMeshDescription(Plane, TwoMaterials, Apart);
	ASSERT_EQ(TwoMaterials.PolygonGroups().Num(), 2);
	const FMeshDescription Sphere = BasicShape(TEXT("Sphere"));
	const FMeshDescription Cylinder = BasicShape(TEXT("Cylinder"));
	const TPair<const char*, const FMeshDescription*> Meshes[] = {{"plane", &Plane}, {"two planes in one material", &Doubled}, {"scaled", &Scaled},
		{"collapsed", &Collapsed}, {"a cube with a face deleted", &Gapped}, {"no positions", &NoPositions}, {"two planes in two materials", &TwoMaterials},
		{"sphere", &Sphere}, {"cylinder", &Cylinder}};
	// Collects the distinct answers. Without the count at the end, the comparisons could all hold
	// because every layout gave the same text.
	TSet<FString> Answers;
	for (const TPair<const char*, const FMeshDescription*>& Case : Meshes)
	{
		const FMeshDescription& Mesh = *Case.Value;
		ASSERT_GT(Mesh.Triangles().Num(), 0) << Case.Key;
		for (const int32 Resolution : {1, 16, 512})
		{
			const FString InPlace = TeskuUv::ValidateMeshUvs(Mesh, 0, Resolution);
			EXPECT_EQ(CheckText(InPlace), CheckText(TeskuUv::ValidateUvs(TeskuUv::CollectFaceUvs(Mesh, 0), Resolution))) << Case.Key << " at " << Resolution;
			Answers.Add(InPlace);
		}
	}
	EXPECT_GE(Answers.Num(), 4) << "the layouts give different answers";
	EXPECT_EQ(CheckText(TeskuUv::ValidateMeshUvs(Plane, 3, 16)), "there are no textured UV triangles") << "a channel the mesh lacks";
}

TEST(TeskuTextureInputChecks, MirroredIslandsAreTurnedBackWithinTheirRange)
{
	FMeshDescription Plane = BasicShape(TEXT("Plane"));
	// Mirrors and narrows the island: U 0 goes to 0.7 and U 1 to 0.2. The range is off centre on
	// purpose, as a flip about the middle of the square would give 0.3 to 0.8, while one about the
	// island's own middle, 0.45, keeps 0.2 to 0.7.
	ForEachUv(Plane, [](const FVector2f& Uv) { return FVector2f(0.2f + (1.0f - Uv.X) * 0.5f, Uv.Y); });
	ASSERT_GT(TeskuUv::CountMirroredFaces(TeskuUv::CollectFaceUvs(Plane, 0)), 0);
	// The result counts islands and not faces: the plane's two triangles are joined and turn as
	// one.
	EXPECT_EQ(TeskuUv::UnmirrorIslands(Plane, 0), 1);
	EXPECT_EQ(TeskuUv::CountMirroredFaces(TeskuUv::CollectFaceUvs(Plane, 0)), 0);
	float MinU = 1.0f;
	float MaxU = 0.0f;
	TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(Plane).GetVertexInstanceUVs();
	for (const FVertexInstanceID Instance : Plane.VertexInstances().GetElementIDs())
	{
		MinU = FMath::Min(MinU, Uvs[Instance].X);
		MaxU = FMath::Max(MaxU, Uvs[Instance].X);
	}
	EXPECT_FLOAT_EQ(MinU, 0.2f) << "the island keeps its U range";
	EXPECT_FLOAT_EQ(MaxU, 0.7f);
	// Kept to compare hashes, since a second call that returned 0 could still have rewritten the
	// UVs.
	const FMeshDescription Before = Plane;
	EXPECT_EQ(TeskuUv::UnmirrorIslands(Plane, 0), 0);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Plane), FStaticMeshOperations::ComputeSHAHash(Before)) << "nothing changes the second time";
	// A channel the mesh lacks has no islands to turn, so the answer is 0.
	EXPECT_EQ(TeskuUv::UnmirrorIslands(Plane, 4), 0);
}
