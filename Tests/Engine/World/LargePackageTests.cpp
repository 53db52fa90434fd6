// Packages at a project's largest: a level of 10,000 actors and a mesh of 1,000,000 triangles save and
// load whole; a mesh package of the earlier form (its description as base64 text) still loads.
#include "Components/StaticMeshComponent.h"
#include "Engine/EngineContent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Serialization/MemoryWriter.h"
#include "StaticMeshAttributes.h"
#include "Testing/PackageTesting.h"
#include "WorldTestSupport.h"

using FLargePackageTest = FWorldTest;

namespace
{
	/** Quads x Quads quads of two triangles, each corner with normal, tangent, binormal sign, two UV sets and a colour; slots "Ground" and "Edge". */
	void BuildFullGrid(FMeshDescription& Mesh, int32 Quads)
	{
		FStaticMeshAttributes Attributes(Mesh);
		// Creates the attribute arrays that the getters below hand out, so it must come before any
		// of them is used.
		Attributes.Register();
		// Channel 1 must exist before Corner writes to it.
		Attributes.GetVertexInstanceUVs().SetNumChannels(2);
		const FPolygonGroupID Ground = Mesh.CreatePolygonGroup();
		const FPolygonGroupID Edge = Mesh.CreatePolygonGroup();
		Attributes.GetPolygonGroupMaterialSlotNames()[Ground] = TEXT("Ground");
		Attributes.GetPolygonGroupMaterialSlotNames()[Edge] = TEXT("Edge");
		TArray<FVertexID> Vertices;
		// One more vertex than quads along each side, stored row by row, so the vertex at X, Y has
		// index Y * (Quads + 1) + X. With 708 quads that is 709 * 709 = 502,681 vertices.
		for (int32 Y = 0; Y <= Quads; ++Y)
		{
			for (int32 X = 0; X <= Quads; ++X)
			{
				const FVertexID Vertex = Mesh.CreateVertex();
				// Spaced 10 units apart, with heights from 0 to 10 in a repeating pattern: X = 1,
				// Y = 2 gives 13 % 11 = 2. The bounds therefore have a real extent in Z too.
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, float((X * 7 + Y * 3) % 11));
				Vertices.Add(Vertex);
			}
		}
		// Makes a new vertex instance on each call. Neighbouring quads share positions but not
		// instances, while the two triangles of one quad share the instances passed to both.
		auto Corner = [&](int32 X, int32 Y) {
			const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertices[Y * (Quads + 1) + X]);
			Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(0, 0, 1);
			Attributes.GetVertexInstanceTangents()[Instance] = FVector3f(1, 0, 0);
			Attributes.GetVertexInstanceBinormalSigns()[Instance] = 1.0f;
			Attributes.GetVertexInstanceUVs().Set(Instance, 0, FVector2f(float(X) / Quads, float(Y) / Quads));
			// The second set is the first with its axes swapped, so mixing up or dropping a
			// channel changes the data.
			Attributes.GetVertexInstanceUVs().Set(Instance, 1, FVector2f(float(Y) / Quads, float(X) / Quads));
			Attributes.GetVertexInstanceColors()[Instance] = FVector4f(float(X % 3) / 2, float(Y % 5) / 4, 0.5f, 1.0f);
			return Instance;
		};
		for (int32 Y = 0; Y < Quads; ++Y)
		{
			for (int32 X = 0; X < Quads; ++X)
			{
				// The first column goes to Edge and the rest to Ground. At 708 quads that is 1,416
				// triangles against 1,001,112; a grid one quad wide would leave Ground empty.
				const FPolygonGroupID Group = X == 0 ? Edge : Ground;
				const FVertexInstanceID A = Corner(X, Y), B = Corner(X + 1, Y), C = Corner(X + 1, Y + 1), D = Corner(X, Y + 1);
				// Both triangles use the diagonal from A to C and run the same way round, so the
				// two halves of the quad face the same side.
				Mesh.CreateTriangle(Group, {A, C, B});
				Mesh.CreateTriangle(Group, {A, D, C});
			}
		}
	}
}

// Checks the count, the last actor's place and its mesh reference after a full trip through the
// file, which would expose a level cut short or read out of order.
TEST_F(FLargePackageTest, ALevelOfTenThousandActorsSavesAndReloads)
{
	constexpr int32 ActorCount = 10000;
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
	ASSERT_NE(Cube, nullptr);
	// Copied into a string of its own because the cube does not outlive the unload below.
	const FString CubePath = Cube->GetPathName();
	UWorld* World = NewMap(TEXT("/Game/Maps/Crowd"));
	for (int32 Index = 0; Index < ActorCount; ++Index)
	{
		// Lays the actors out in rows of 100. The last index, 9999, gives column 99 and row 99, so
		// X and Y are both 19,800; the reloaded actor is checked against that.
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector((Index % 100) * 200.0, (Index / 100) * 200.0, 100.0), FRotator(0, Index % 360, 0));
		Actor->GetStaticMeshComponent()->SetStaticMesh(Cube);
		Actor->SetFolderPath(FName(TEXT("Crowd")));
	}
	ASSERT_TRUE(SaveAsset(World));
	// The map must exceed 32 MiB, or 33,554,432 bytes, which is more than 3,355 bytes per actor;
	// below that the test would no longer cover a large file.
	EXPECT_GT(IFileManager::Get().FileSize(*(Project.Path() / TEXT("Content/Maps/Crowd.umap"))), 32ll << 20);

	// Without this, LoadObject would find the level still in memory and never read the file. World
	// and Cube must not be used from here on.
	UE::Testing::UnloadPackages();
	const UWorld* Loaded = LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Crowd.Crowd"));
	ASSERT_NE(Loaded, nullptr);
	// The world settings are the level's first actor.
	ASSERT_EQ(Loaded->PersistentLevel->Actors.Num(), ActorCount + 1);
	const AStaticMeshActor* Last = Cast<AStaticMeshActor>(Loaded->PersistentLevel->Actors.Last());
	ASSERT_NE(Last, nullptr);
	EXPECT_TRUE(Last->GetActorLocation().Equals(FVector(99 * 200.0, 99 * 200.0, 100.0), 1e-6));
	// The unload freed the cube too (it is made again when the level names it): its path is compared, not a freed pointer.
	const UStaticMesh* Placed = Last->GetStaticMeshComponent()->GetStaticMesh();
	ASSERT_NE(Placed, nullptr);
	EXPECT_EQ(Placed->GetPathName(), CubePath);
}

TEST_F(FLargePackageTest, AMillionTriangleMeshComesBackEqualInCountsBoundsAndSlots)
{
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Big/SM_Ground")), TEXT("SM_Ground"), RF_Public | RF_Standalone);
	// 708 is the smallest grid that passes a million triangles: 707 * 707 * 2 is 999,698, while
	// 708 * 708 * 2 is 1,002,528.
	BuildFullGrid(*Mesh->CreateMeshDescription(0), 708);
	// The slot names repeat the polygon group names set in BuildFullGrid, which is how the groups
	// find their slots; no material is assigned.
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Ground"), TEXT("Ground")));
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Edge"), TEXT("Edge")));
	// Commit stores the edited description as the mesh's source data, which Build then reads, so
	// the order matters.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	// Kept as plain values, since the mesh itself is gone after the unload.
	const int32 Triangles = Mesh->GetNumTriangles(0);
	const int32 Vertices = Mesh->GetNumVertices(0);
	const int32 Sections = Mesh->GetNumSections(0);
	const FBox Bounds = Mesh->GetBoundingBox();
	ASSERT_EQ(Triangles, 708 * 708 * 2);
	ASSERT_TRUE(SaveAsset(Mesh));

	UE::Testing::UnloadPackages();
	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Big/SM_Ground.SM_Ground"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetNumTriangles(0), Triangles);
	EXPECT_EQ(Loaded->GetNumVertices(0), Vertices);
	EXPECT_EQ(Loaded->GetNumSections(0), Sections);
	EXPECT_TRUE(Loaded->GetBoundingBox().Equals(Bounds, 1e-4)) << Loaded->GetBoundingBox().ToString().ToUtf8();
	ASSERT_EQ(Loaded->GetStaticMaterials().Num(), 2);
	EXPECT_EQ(Loaded->GetStaticMaterials()[1].ImportedMaterialSlotName, FName(TEXT("Edge")));
	// The counts above come from the built mesh; this looks at the editable source description,
	// which has to survive as well.
	const FMeshDescription* Description = Loaded->GetMeshDescription(0);
	ASSERT_NE(Description, nullptr);
	EXPECT_EQ(Description->Triangles().Num(), Triangles);
	EXPECT_EQ(FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels(), 2);
}

TEST_F(FLargePackageTest, AMeshPackageOfTheEarlierFormLoads)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Old/SM_Old"), FVector3f(40, 20, 10));
	// The description is serialized while the mesh is still loaded; these bytes are later put into
	// the file as base64 text.
	TArray<uint8> Bytes;
	{
		FMemoryWriter Writer(Bytes, true);
		Mesh->GetMeshDescription(0)->Serialize(Writer);
	}
	ASSERT_TRUE(SaveAsset(Mesh));
	UE::Testing::UnloadPackages();

	// The earlier form is the bare document, version 1, the description base64 text in an FString entry.
	const FString File = Project.Path() / TEXT("Content/Old/SM_Old.uasset");
	FString Text;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(File, Text));
	std::string Document = Text.ToUtf8();
	// Must match the saved text character for character, including the byte count. If the writer's
	// format changes, the search fails and the assertion below stops the test before the file is
	// altered.
	const std::string NewEntry = "\"MeshDescriptionBulkData\":{\"type\":\"FByteBulkData\",\"value\":{\"section\":0,\"bytes\":" + std::to_string(Bytes.Num()) + "}}";
	const size_t At = Document.find(NewEntry);
	ASSERT_NE(At, std::string::npos);
	Document.replace(At, NewEntry.size(), "\"MeshDescriptionBulkData\":{\"type\":\"FString\",\"value\":\"" + FBase64::Encode(Bytes).ToUtf8() + "\"}");
	// Searching backwards from position 0 can match only at the start, so this is a test for the
	// prefix.
	ASSERT_EQ(Document.rfind("{\"version\":2,", 0), 0u);
	// The prefix is 13 characters long, and only its version digit changes.
	Document.replace(0, 13, "{\"version\":1,");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Document.c_str())), *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));

	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Old/SM_Old.SM_Old"));
	ASSERT_NE(Loaded, nullptr);
	// Six faces of two triangles each.
	EXPECT_EQ(Loaded->GetNumTriangles(0), 12);
	EXPECT_TRUE(Loaded->GetBoundingBox().Equals(FBox(FVector(0, 0, 0), FVector(40, 20, 10)), 1e-4));
	EXPECT_EQ(Loaded->GetStaticMaterials()[0].ImportedMaterialSlotName, FName(TEXT("Body")));
}
