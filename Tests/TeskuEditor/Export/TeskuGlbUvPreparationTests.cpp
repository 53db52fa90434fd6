// UV preparation for uploads: whether a mesh has UVs, channels copied and moved back into the unit
// tile, the automatic unwrap (through the engine's generator, or one a test scripts) and the unwrap
// kept on an asset as one undo step; generated layouts pass the layout check.
#include <gtest/gtest.h>
#include <limits>
#include "CoreMinimal.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "Export/TeskuTextureInputChecks.h"
#include "Export/TeskuUvValidation.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TempFolder.h"
#include "TestSoupMesh.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "Testing/UVGenerationTesting.h"
#include "UObject/Package.h"

namespace
{
	// Returns a copy, so tests can overwrite UVs without touching the engine's shared asset. A
	// shape that fails to load gives an empty description.
	FMeshDescription PrepShape(const TCHAR* Name)
	{
		const UStaticMesh* Shape = LoadObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), Name, Name));
		const FMeshDescription* Description = Shape ? Shape->GetMeshDescription(0) : nullptr;
		return Description ? *Description : FMeshDescription();
	}

	// Index counts the vertex instances in iteration order and is not their ID. UvAt counts the
	// same way, so UvAt(Mesh, Channel, 2) reads what Value(2) wrote. The channel must already
	// exist.
	void SetAllUvs(FMeshDescription& Mesh, int32 Channel, TFunctionRef<FVector2f(int32 Index)> Value)
	{
		TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(Mesh).GetVertexInstanceUVs();
		int32 Index = 0;
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Uvs.Set(Instance, Channel, Value(Index++)); }
	}

	FVector2f UvAt(const FMeshDescription& Mesh, int32 Channel, int32 Index)
	{
		int32 At = 0;
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			if (At++ == Index) { return FStaticMeshConstAttributes(Mesh).GetVertexInstanceUVs().Get(Instance, Channel); }
		}
		// Reached when the mesh has too few instances. None of the expected values here is (-1,
		// -1), so a wrong index fails the comparison.
		return FVector2f(-1, -1);
	}

	/** A closed tetrahedron whose corners share one instance each: no seam to cut it at. */
	FMeshDescription SeamlessTetrahedron()
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		// The attributes have to be registered before the positions are written below.
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexInstanceID> Instances;
		for (const FVector3f& P : {FVector3f(0, 0, 0), FVector3f(10, 0, 0), FVector3f(0, 10, 0), FVector3f(0, 0, 10)})
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = P;
			Instances.Add(Mesh.CreateVertexInstance(Vertex));
		}
		// Four faces share four instances, and neighbouring faces run along their common edge in
		// opposite directions, so all of them face outwards. One instance per corner means one UV
		// per corner, which leaves no place for a cut.
		const int32 Faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
		for (const auto& Face : Faces) { Mesh.CreateTriangle(Group, {Instances[Face[0]], Instances[Face[1]], Instances[Face[2]]}); }
		return Mesh;
	}

	/** A dome of shared instances: curved, so it is laid onto a circle rather than projected. */
	FMeshDescription Dome(int32 Rings, int32 Segments)
	{
		// Instance 0 is the pole, followed by the rings from top to rim. Dome(8, 24) has 1 + 8 *
		// 24 = 193 instances and 24 + 7 * 24 * 2 = 360 triangles. It is open at the bottom, so
		// unlike the tetrahedron it has a border to flatten from.
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexInstanceID> Instances;
		auto Add = [&](const FVector3f& P) { const FVertexID V = Mesh.CreateVertex(); Attributes.GetVertexPositions()[V] = P; Instances.Add(Mesh.CreateVertexInstance(V)); };
		Add(FVector3f(0, 0, 50));
		for (int32 Ring = 1; Ring <= Rings; ++Ring)
		{
			// Runs from just below the pole to a quarter turn at the last ring, which puts the rim
			// at height 0 with radius 50.
			const float Theta = 0.5f * UE_PI * Ring / Rings;
			for (int32 Segment = 0; Segment < Segments; ++Segment)
			{
				const float Phi = 2.0f * UE_PI * Segment / Segments;
				Add(FVector3f(50 * FMath::Sin(Theta) * FMath::Cos(Phi), 50 * FMath::Sin(Theta) * FMath::Sin(Phi), 50 * FMath::Cos(Theta)));
			}
		}
		// The modulo closes each ring: with 24 segments, At(2, 24) is 1 + 24 + 0 = 25, the same
		// instance as At(2, 0). Without it the last segment would join on to the next ring.
		auto At = [Segments](int32 Ring, int32 Segment) { return 1 + (Ring - 1) * Segments + (Segment % Segments); };
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			Mesh.CreateTriangle(Group, {Instances[0], Instances[At(1, Segment + 1)], Instances[At(1, Segment)]});
			// Each step joins a ring to the one below it, so the loop stops one short of the last
			// ring.
			for (int32 Ring = 1; Ring < Rings; ++Ring)
			{
				Mesh.CreateTriangle(Group, {Instances[At(Ring, Segment)], Instances[At(Ring, Segment + 1)], Instances[At(Ring + 1, Segment)]});
				Mesh.CreateTriangle(Group, {Instances[At(Ring, Segment + 1)], Instances[At(Ring + 1, Segment + 1)], Instances[At(Ring + 1, Segment)]});
			}
		}
		return Mesh;
	}

	std::string PrepText(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	class FGlbUvPreparationTest : public testing::Test
	{
	protected:
		// The project folder is set before the editor boots, so the boot already sees the
		// temporary project.
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		}
		void TearDown() override
		{
			// A scripted generator would otherwise stay in place for the next test, which may
			// count on the engine's own.
			UE::Testing::SetGenerateUVOverride(nullptr);
			UE::Editor::Shutdown();
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}
		/** The project's file, enabling the geometry processing plug-in or not. */
		void EnableModelingPlugin(bool bEnabled)
		{
			// Both states are written to the same file within one test, after the editor has
			// booted. Availability therefore has to follow the file as it is now, not as it was at
			// boot.
			const FString File = Project.Path() / TEXT("Prep.uproject");
			FFileHelper::SaveStringToFile(FString::Printf(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"MeshModelingToolsetExp\", \"Enabled\": %s}]}"),
				bEnabled ? TEXT("true") : TEXT("false")), *File);
			UE::Testing::SetProjectDir(File);
		}
		UStaticMesh* GameMesh(FMeshDescription&& Description, const TCHAR* Name)
		{
			// RF_Transactional lets the undo system record the mesh, which the undo check on the
			// in-place unwrap needs.
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(FString(TEXT("/Game/Prep/")) + Name)), UStaticMesh::StaticClass(), Name,
				RF_Public | RF_Standalone | RF_Transactional);
			*Mesh->CreateMeshDescription(0) = MoveTemp(Description);
			// The description is committed before the build, so the build works from the new
			// geometry.
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
			// Starts the mesh off clean, so a dirty package later on must come from the call under
			// test.
			Mesh->GetPackage()->SetDirtyFlag(false);
			return Mesh;
		}
		FTempFolder Project;
	};
}

TEST_F(FGlbUvPreparationTest, UsableUvsAndChannelsCopied)
{
	FMeshDescription Plane = PrepShape(TEXT("Plane"));
	EXPECT_TRUE(FTeskuGlbExporter::HasUsableUvs(Plane, 0));
	// Values of 1e-9 with either sign lie within the 1e-8 tolerance, so the channel counts as all
	// zero.
	SetAllUvs(Plane, 0, [](int32 Index) { return Index % 2 ? FVector2f(1e-9f, -1e-9f) : FVector2f(0, 0); });
	EXPECT_FALSE(FTeskuGlbExporter::HasUsableUvs(Plane, 0)) << "zero within 1e-8 is no UV map";
	// A single instance with a single coordinate away from zero is enough to count as a UV map.
	SetAllUvs(Plane, 0, [](int32 Index) { return Index == 2 ? FVector2f(0.5f, 0) : FVector2f(0, 0); });
	EXPECT_TRUE(FTeskuGlbExporter::HasUsableUvs(Plane, 0));
	ASSERT_TRUE(FStaticMeshOperations::AddUVChannel(Plane));
	EXPECT_FALSE(FTeskuGlbExporter::HasUsableUvs(Plane, 3)) << "channel 3 of two";

	// The hash covers two calls that must do nothing: copying a channel onto itself, and copying
	// from channel 4 of a mesh that has only 0 and 1.
	const FSHAHash Before = FStaticMeshOperations::ComputeSHAHash(Plane);
	FTeskuGlbExporter::CopyUvChannel(Plane, 0, 0);
	FTeskuGlbExporter::CopyUvChannel(Plane, 4, 0);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(Plane), Before) << "the same channel, or a source that is not there";
	// The target lies beyond the two existing channels, so 2 and 3 are both added and the count
	// becomes 4. Instance 2 is read back because it holds the one value that is not zero.
	FTeskuGlbExporter::CopyUvChannel(Plane, 0, 3);
	EXPECT_EQ(FStaticMeshAttributes(Plane).GetVertexInstanceUVs().GetNumChannels(), 4);
	EXPECT_EQ(UvAt(Plane, 3, 2), FVector2f(0.5f, 0));
	EXPECT_FALSE(FTeskuGlbExporter::MeshHasUvs(nullptr));
	EXPECT_TRUE(FTeskuGlbExporter::MeshHasUvs(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"))));
}

TEST_F(FGlbUvPreparationTest, LayoutsShiftedByWholeTilesMoveBack)
{
	struct FCase
	{
		const char* Name;
		FVector2f Low;
		FVector2f High;
		FVector2f Shift;
		bool bMoved;
	};
	// The shifts agree with the tile that Low lies in: U 2.0 is in tile 2 and moves by -2, V -0.9
	// is in tile -1 and moves by +1. The tolerance keeps -0.005 from being moved a whole tile. The
	// straddling layout ends up from 0.5 to 1.5, so a move never scales a layout to fit.
	const FCase Cases[] = {
		{"two tiles right, one down", FVector2f(2.0f, -0.9f), FVector2f(2.8f, -0.1f), FVector2f(-2, 1), true},
		{"within the tolerance", FVector2f(-0.005f, 0.1f), FVector2f(1.005f, 0.9f), FVector2f(0, 0), false},
		{"straddling the left edge", FVector2f(-0.5f, 0.2f), FVector2f(0.5f, 0.8f), FVector2f(1, 0), true},
	};
	for (const FCase& Case : Cases)
	{
		FMeshDescription Plane = PrepShape(TEXT("Plane"));
		// Alternating the two corners makes Low and High the exact bounds of the channel.
		SetAllUvs(Plane, 0, [&Case](int32 Index) { return Index % 2 ? Case.High : Case.Low; });
		EXPECT_EQ(FTeskuGlbExporter::MoveUvsToUnitTile(Plane), Case.bMoved) << Case.Name;
		EXPECT_EQ(UvAt(Plane, 0, 0), Case.Low + Case.Shift) << Case.Name;
		EXPECT_EQ(UvAt(Plane, 0, 1), Case.High + Case.Shift) << Case.Name << ": the size is kept";
	}
	FMeshDescription Broken = PrepShape(TEXT("Plane"));
	SetAllUvs(Broken, 0, [](int32 Index) { return Index == 0 ? FVector2f(std::numeric_limits<float>::quiet_NaN(), 0.5f) : FVector2f(0.5f, 0.5f); });
	EXPECT_FALSE(FTeskuGlbExporter::MoveUvsToUnitTile(Broken)) << "a channel with no number to move by stays";
}

TEST_F(FGlbUvPreparationTest, TheAutomaticUnwrap)
{
	// Gives each instance the same point, so the test can follow one known value through the
	// unwrap: V 0.75 is stored as 1 - 0.75 = 0.25.
	UE::Testing::SetGenerateUVOverride([](const FMeshDescription& Mesh, TMap<FVertexInstanceID, FVector2D>& Out)
	{
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Out.Add(Instance, FVector2D(0.25, 0.75)); }
		return true;
	});
	FMeshDescription Plane = PrepShape(TEXT("Plane"));
	// Channel 0 is not the target, so its value must come through unchanged.
	const FVector2f Kept = UvAt(Plane, 0, 1);
	ASSERT_TRUE(FTeskuGlbExporter::AutoUnwrap(Plane, 2, 1024).HasValue());
	EXPECT_EQ(FStaticMeshAttributes(Plane).GetVertexInstanceUVs().GetNumChannels(), 3) << "channels 1 and 2 added";
	EXPECT_EQ(UvAt(Plane, 2, 0), FVector2f(0.25f, 0.25f)) << "V is turned over";
	EXPECT_EQ(UvAt(Plane, 0, 1), Kept);

	UE::Testing::SetGenerateUVOverride([](const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>&) { return false; });
	// The generator fails in both rounds and the error code stays the same. Only the message
	// depends on the plug-in: without it the user is told to enable it, with it to unwrap the mesh
	// by hand.
	for (const bool bEnabled : {false, true})
	{
		EnableModelingPlugin(bEnabled);
		EXPECT_EQ(FTeskuGlbExporter::IsAutoUnwrapAvailable(), bEnabled);
		EXPECT_EQ(FTeskuGlbExporter::CanAutoUnwrap(), bEnabled);
		FMeshDescription Copy = PrepShape(TEXT("Plane"));
		const TValueOrError<void, FTeskuError> Failed = FTeskuGlbExporter::AutoUnwrap(Copy, 0, 1024);
		ASSERT_TRUE(Failed.HasError());
		EXPECT_EQ(PrepText(Failed.GetError().EnvelopeCode()), "auto_uv_failed");
		EXPECT_EQ(PrepText(Failed.GetError().Message), bEnabled ? "Unreal could not unwrap this mesh automatically. Unwrap it yourself, then try again."
			: "Automatic UVs need the Geometry Script (geometry processing) plugins. Enable them, or unwrap the mesh yourself.");
	}
	// Reports success but fills in only instance 0. The unwrap must check the count itself, or the
	// remaining corners would be left without a coordinate.
	UE::Testing::SetGenerateUVOverride([](const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>& Out)
	{
		Out.Add(FVertexInstanceID(0), FVector2D(0.5, 0.5));
		return true;
	});
	FMeshDescription Short = PrepShape(TEXT("Plane"));
	EXPECT_TRUE(FTeskuGlbExporter::AutoUnwrap(Short, 0, 1024).HasError()) << "a coordinate short of one per instance";
}

TEST_F(FGlbUvPreparationTest, GeneratedLayoutsPassTheCheck)
{
	struct FCase
	{
		const char* Name;
		FMeshDescription Mesh;
	};
	FMeshDescription Cube = PrepShape(TEXT("Cube"));
	// Wipes the cube's own UVs, so a layout that passes can only come from the unwrap.
	SetAllUvs(Cube, 0, [](int32) { return FVector2f(0, 0); });
	// Not const, because the unwrap writes into each case's mesh. No generator is scripted in this
	// test, so the engine's own one runs.
	FCase Cases[] = {
		{"the cube without UVs", MoveTemp(Cube)},
		{"the sphere", PrepShape(TEXT("Sphere"))},
		{"the cylinder", PrepShape(TEXT("Cylinder"))},
		{"the cone", PrepShape(TEXT("Cone"))},
		{"10,000 triangles of their own", UE::Tests::SoupMesh(71, 0.3f)},
		{"a curved dome without seams", Dome(8, 24)},
	};
	for (FCase& Case : Cases)
	{
		// Noted before the unwrap, which may add coordinates but must not drop or split faces.
		const int32 Triangles = Case.Mesh.Triangles().Num();
		const TValueOrError<void, FTeskuError> Unwrapped = FTeskuGlbExporter::AutoUnwrap(Case.Mesh, 0, 1024);
		ASSERT_TRUE(Unwrapped.HasValue()) << Case.Name << ": " << PrepText(Unwrapped.GetError().Message);
		// An empty text means the layout check found nothing to report.
		EXPECT_EQ(PrepText(TeskuUv::TextureInputError(Case.Mesh, 0, TEXT("Unwrapped"))), "") << Case.Name;
		EXPECT_EQ(Case.Mesh.Triangles().Num(), Triangles) << Case.Name;
		EXPECT_EQ(TeskuUv::CountMirroredFaces(TeskuUv::CollectFaceUvs(Case.Mesh, 0)), 0) << Case.Name;
	}
	// Calls the engine's generator directly, because the point is its own answer: a closed surface
	// cannot be laid flat without a cut, so it returns false and hands out no coordinates.
	FMeshDescription Closed = SeamlessTetrahedron();
	TMap<FVertexInstanceID, FVector2D> Coordinates;
	EXPECT_FALSE(FStaticMeshOperations::GenerateUV(Closed, FGenerateUVOptions(), Coordinates)) << "a closed region without a seam is reported, never folded";
	EXPECT_TRUE(Coordinates.IsEmpty());
}

TEST_F(FGlbUvPreparationTest, UnwrapInPlaceKeepsTheUvsOnTheAsset)
{
	UStaticMesh* WithUvs = GameMesh(PrepShape(TEXT("Plane")), TEXT("SM_WithUvs"));
	// The result has three outcomes: true when UVs were made, false when the mesh already had
	// some, and an error. For false the package must stay clean, so the user is not asked to save
	// an unchanged asset.
	const TValueOrError<bool, FTeskuError> Untouched = FTeskuGlbExporter::UnwrapInPlace(WithUvs);
	ASSERT_TRUE(Untouched.HasValue());
	EXPECT_FALSE(Untouched.GetValue());
	EXPECT_FALSE(WithUvs->GetPackage()->IsDirty());

	FMeshDescription Bare = PrepShape(TEXT("Cube"));
	SetAllUvs(Bare, 0, [](int32) { return FVector2f(0, 0); });
	UStaticMesh* Mesh = GameMesh(MoveTemp(Bare), TEXT("SM_Bare"));
	const int32 Triangles = Mesh->GetMeshDescription(0)->Triangles().Num();
	{
		// The inner block ends the transaction before the undo below. The unwrap has to record its
		// change in this open transaction for a single undo to take it back.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Unwrap")));
		const TValueOrError<bool, FTeskuError> Unwrapped = FTeskuGlbExporter::UnwrapInPlace(Mesh);
		ASSERT_TRUE(Unwrapped.HasValue()) << PrepText(Unwrapped.GetError().Message);
		EXPECT_TRUE(Unwrapped.GetValue());
	}
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	EXPECT_TRUE(FTeskuGlbExporter::MeshHasUvs(Mesh));
	EXPECT_EQ(PrepText(TeskuUv::TextureInputError(*Mesh->GetMeshDescription(0), 0, TEXT("SM_Bare"))), "");
	EXPECT_EQ(Mesh->GetMeshDescription(0)->Triangles().Num(), Triangles);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(FTeskuGlbExporter::MeshHasUvs(Mesh)) << "one undo brings the mesh back without UVs";

	// After the undo the mesh has no UVs again, so the next call has work to do and reaches this
	// failing generator.
	UE::Testing::SetGenerateUVOverride([](const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>&) { return false; });
	// The successful unwrap left the package dirty. Clearing the flag lets the check below show
	// that a failed one does not set it.
	Mesh->GetPackage()->SetDirtyFlag(false);
	const FSHAHash Before = FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0));
	EXPECT_TRUE(FTeskuGlbExporter::UnwrapInPlace(Mesh).HasError());
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0)), Before) << "a failed unwrap leaves the mesh as it was";
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
	// Puts the engine's generator back, so the refusal below cannot come from the scripted
	// failure.
	UE::Testing::SetGenerateUVOverride(nullptr);

	UStaticMesh* Engine = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	FMeshDescription* EngineDescription = Engine->GetMeshDescription(0);
	// The engine's cube is shared, so its description is kept and put back before the first
	// assertion, which would leave the function on failure. Its UVs are wiped in between because a
	// mesh that has some needs no unwrap and would not be refused.
	const FMeshDescription Saved = *EngineDescription;
	SetAllUvs(*EngineDescription, 0, [](int32) { return FVector2f(0, 0); });
	const TValueOrError<bool, FTeskuError> Refused = FTeskuGlbExporter::UnwrapInPlace(Engine);
	*EngineDescription = Saved;
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(PrepText(Refused.GetError().EnvelopeCode()), "read_only");
}
