// model_uv and uv_check: every method gives models of every kind a layout the texture jobs accept,
// channels are made, mirrored charts flipped, materials laid out apart on request, assets rewritten
// as one undo step and left unsaved, the layout worked out on a job worker; the check reads a layout
// without changing anything.
#include "ModellingTest.h"

#include <atomic>
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuJobDrain.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Export/TeskuTextureInputChecks.h"
#include "Modelling/TeskuUvTools.h"
#include "Testing/GeometryScriptUVTesting.h"
#include "Testing/ModuleTesting.h"
#include "UObject/Package.h"

namespace
{
	using UE::Geometry::FDynamicMesh3;
	using UE::Geometry::FDynamicMeshUVOverlay;
	using UE::Geometry::FIndex3i;

	// Drives the model_uv and uv_check commands through JSON parameters and compares the results
	// they report with the UVs read straight from the meshes. A typical test makes a model or a
	// project asset, takes its UVs, runs the layout command and then lets the check command judge
	// the result. Test switches make the UV functions fail, hide the geometry module or run code
	// inside the layout job, so refusals and interruptions are covered as well as successes. The
	// commands must be registered before a test body runs, which is why set-up comes in two
	// layers. Many tests also call undo and compare again, since one command has to be one undo
	// step.
	class FModelUvTest : public FModellingTest
	{
	protected:
		// The base fixture comes first because it prepares the project and registers the modelling
		// commands, which the tests here need beside the UV ones.
		void SetUp() override
		{
			FModellingTest::SetUp();
			TeskuUvTools::RegisterUvTools();
		}
		// Both switches outlive a single test, and a failed ASSERT leaves the test body early.
		// Resetting them here rather than at the end of a test keeps a forced failure from
		// reaching the next one. Resetting a switch that was not set does no harm.
		void TearDown() override
		{
			UE::Testing::SetUVFunctionsFail(false);
			UE::Testing::SetModuleUnavailable(TEXT("GeometryScriptingCore"), false);
			FModellingTest::TearDown();
		}

		/** uv_check of a model, and its verdict. */
		static TSharedPtr<FJsonObject> Check(const FString& Actor, int32 Channel = 0)
		{
			const FString Params = FString::Printf(TEXT("{\"actor\": \"%s\", \"channel\": %d}"), *Actor, Channel);
			return Ok(TEXT("uv_check"), TCHAR_TO_UTF8(*Params));
		}

		/** Every UV of the channel, in element order. */
		static TArray<FVector2f> LayerUvs(const ADynamicMeshActor* Actor, int32 Channel = 0)
		{
			// Walks the triangles and adds one UV per corner, so an element shared by two
			// triangles appears twice: a box of 12 fully mapped triangles gives 36 values.
			// Comparing two such lists therefore shows a moved UV as well as a changed triangle
			// count.
			TArray<FVector2f> Uvs;
			const FDynamicMeshUVOverlay* Layer = MeshOf(Actor).Attributes()->GetUVLayer(Channel);
			for (const int32 Tid : MeshOf(Actor).TriangleIndices())
			{
				const FIndex3i E = Layer->GetTriangle(Tid);
				// A triangle without UVs has negative element ids. Testing the first id skips it,
				// so a channel that exists but holds nothing gives an empty list instead of an
				// invalid read.
				for (int32 C = 0; C < 3 && E.A >= 0; ++C) { Uvs.Add(Layer->GetElement(E[C])); }
			}
			return Uvs;
		}

		/** Replaces the model's mesh by lone triangles with the UVs given, three per triangle (material ids optional). */
		static void SetTriangles(ADynamicMeshActor* Actor, const TArray<FVector2f>& Uvs, const TArray<int32>& Ids = {})
		{
			Actor->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([&](FDynamicMesh3& Edit)
			{
				// Clear also drops the attribute set, so attributes are enabled again after it.
				// Enabling them creates UV layer 0, which is fetched below, while the material ids
				// need a call of their own.
				Edit.Clear();
				Edit.EnableTriangleGroups();
				Edit.EnableAttributes();
				Edit.Attributes()->EnableMaterialID();
				FDynamicMeshUVOverlay* Layer = Edit.Attributes()->GetUVLayer(0);
				// Each pass reads three UVs, so the list's length must be a multiple of three. Six
				// UVs give triangles 0 and 1.
				for (int32 Tri = 0; Tri * 3 < Uvs.Num(); ++Tri)
				{
					// Triangles start 10 units apart and are 5 wide, spanning x 0 to 5, then 10 to
					// 15. They share no vertices and do not touch in space, so an overlap can come
					// from the UVs alone.
					const FIndex3i V(Edit.AppendVertex(FVector3d(Tri * 10, 0, 0)), Edit.AppendVertex(FVector3d(Tri * 10 + 5, 0, 0)), Edit.AppendVertex(FVector3d(Tri * 10, 5, 0)));
					const int32 Tid = Edit.AppendTriangle(V, 0);
					// Every corner gets a new UV element, even where two UVs are equal. Each
					// triangle is thus an island of its own and can be mirrored independently of
					// its neighbours.
					Layer->SetTriangle(Tid, FIndex3i(Layer->AppendElement(Uvs[Tri * 3]), Layer->AppendElement(Uvs[Tri * 3 + 1]), Layer->AppendElement(Uvs[Tri * 3 + 2])), V);
					// A triangle without an id given falls into material 0, so leaving the ids out
					// puts all triangles in one material, where overlaps count as faults.
					Edit.Attributes()->GetMaterialID()->SetValue(Tid, Ids.IsValidIndex(Tri) ? Ids[Tri] : 0);
				}
			});
		}

		/** A Static Mesh in the project's content, from an engine shape. */
		static UStaticMesh* ProjectMesh(const TCHAR* Shape, const TCHAR* Name)
		{
			const UStaticMesh* Source = LoadObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), Shape, Shape));
			// The mesh lives in a package under /Game, because meshes under /Engine are refused as
			// read-only. RF_Transactional lets the undo system record it; without that flag the
			// undo test could not bring the old UVs back.
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(FString(TEXT("/Game/Uv/")) + Name)), UStaticMesh::StaticClass(), Name,
				RF_Public | RF_Standalone | RF_Transactional);
			*Mesh->CreateMeshDescription(0) = *Source->GetMeshDescription(0);
			// The description was copied in directly above, so it has to be committed before the
			// build can use it.
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
			// Making the mesh may mark its package as changed. Clearing the flag last means that a
			// dirty package later on was caused by the command under test.
			Mesh->GetPackage()->SetDirtyFlag(false);
			return Mesh;
		}

		/** The models of the layout table, each made by model_create and model_edit. */
		static void MakeModel(const char* Kind)
		{
			// Turned into a std::string so that the comparisons below look at the text; comparing
			// the pointers would not. A kind that matches no branch makes nothing, and the caller
			// then finds no model called Shape.
			const std::string Which(Kind);
			auto Make = [](const char* Params) { return Ok(TEXT("model_create"), Params); };
			auto Edit = [](const char* Params) { return Ok(TEXT("model_edit"), Params); };
			if (Which == "box") { Make(R"({"type": "box", "name": "Shape", "dimensions": [1, 0.6, 0.4]})"); }
			if (Which == "holed box")
			{
				Make(R"({"type": "box", "name": "Shape", "dimensions": [1, 1, 0.5]})");
				Make(R"({"type": "cylinder", "name": "Drill", "dimensions": [0.4, 0.4, 1], "location": [0.013, 0.007, -0.25], "segments": 16})");
				Edit(R"({"actor": "Shape", "op": "boolean", "tool": "Drill"})");
			}
			if (Which == "lathe") { Make(R"({"type": "revolve", "name": "Shape", "profile": [[0.2, 0], [0.35, 0.2], [0.25, 0.5], [0.1, 0.7]], "segments": 8, "hard_angle_deg": 20})"); }
			if (Which == "sweep") { Make(R"({"type": "sweep", "name": "Shape", "radius": 0.006, "segments": 12, "path": [[0, 0, 0], [0.2, 0, 0], [0.2, 0.2, 0.05], [0, 0.3, 0.1]]})"); }
			if (Which == "united parts")
			{
				Make(R"({"type": "box", "name": "Shape", "material": "wood"})");
				Make(R"({"type": "cylinder", "name": "Post", "dimensions": [0.3, 0.3, 1.6], "location": [0.211, 0.143, 0.3], "material": "metal"})");
				Edit(R"({"actor": "Shape", "op": "boolean", "tool": "Post", "operation": "union"})");
			}
			if (Which == "seat")
			{
				Make(R"({"type": "box", "name": "Shape", "dimensions": [0.5, 0.5, 0.05], "location": [0, 0, 0.45]})");
				// Each leg reaches past the seat's rim: the boolean cannot cut a hole wholly inside one face triangle.
				const char* Legs[] = {R"({"type": "box", "name": "Leg0", "dimensions": [0.05, 0.05, 0.47], "location": [0.2411, 0.1313, 0.001]})",
					R"({"type": "box", "name": "Leg1", "dimensions": [0.05, 0.05, 0.47], "location": [-0.2389, 0.1531, 0.001]})",
					R"({"type": "box", "name": "Leg2", "dimensions": [0.05, 0.05, 0.47], "location": [0.1419, -0.2393, 0.001]})",
					R"({"type": "box", "name": "Leg3", "dimensions": [0.05, 0.05, 0.47], "location": [-0.2407, -0.1687, 0.001]})"};
				// The legs are joined first (they are apart), then to the seat in one cut of its first faces.
				for (int32 Leg = 0; Leg < 4; ++Leg) { Make(Legs[Leg]); }
				// Starts at 1 because Leg0 is the target that gathers the others: the passes use
				// Leg1, Leg2 and Leg3 as tools. Afterwards Leg0 stands for all four legs in the
				// single union with the seat.
				for (int32 Leg = 1; Leg < 4; ++Leg)
				{
					const std::string Union = "{\"actor\": \"Leg0\", \"op\": \"boolean\", \"tool\": \"Leg" + std::to_string(Leg) + "\", \"operation\": \"union\"}";
					Edit(Union.c_str());
				}
				Edit(R"({"actor": "Shape", "op": "boolean", "tool": "Leg0", "operation": "union"})");
				// The bevel comes last so that it works on the joined shape, giving the layout
				// methods many narrow faces to deal with.
				Edit(R"({"actor": "Shape", "op": "bevel", "distance": 0.004})");
			}
		}
	};
}


// Six kinds times four methods make 24 pairs; leaving out repack for the three boolean kinds
// leaves 21. Each pair starts from a newly made model, so no method profits from the layout of the
// one before.
TEST_F(FModelUvTest, EveryMethodGivesEveryKindOfModelALayoutTheCheckAccepts)
{
	for (const char* Kind : {"box", "holed box", "lathe", "sweep", "united parts", "seat"})
	{
		for (const char* Method : {"xatlas", "patchbuilder", "box", "repack"})
		{
			// Repacking keeps islands as they are, and a boolean's islands lie over themselves where it
			// joined equal UVs of different faces: only the primitives' islands are fit to repack.
			const bool bBoolean = std::string(Kind) == "holed box" || std::string(Kind) == "united parts" || std::string(Kind) == "seat";
			if (bBoolean && std::string(Method) == "repack") { continue; }
			MakeModel(Kind);
			ADynamicMeshActor* Shape = Model(TEXT("Shape"));
			ASSERT_NE(Shape, nullptr) << Kind;
			// A layout may split UV islands but must not add or remove triangles, so the count is
			// held for comparison with both the mesh and the check's own figure.
			const int32 Before = Triangles(Shape);
			const std::string Params = std::string(R"({"actor": "Shape", "method": ")") + Method + "\"}";
			const TSharedPtr<FJsonObject> Laid = Ok(TEXT("model_uv"), Params.c_str());
			EXPECT_EQ(Laid->GetStringField(TEXT("method")), FString(Method));
			// Zero because per_material was not requested: the whole model shares one layout.
			EXPECT_EQ(Laid->GetNumberField(TEXT("material_layouts")), 0);
			EXPECT_TRUE(Laid->HasField(TEXT("mesh")));
			EXPECT_EQ(Triangles(Shape), Before) << Kind << " " << Method;
			const TSharedPtr<FJsonObject> Verdict = Check(TEXT("Shape"));
			EXPECT_TRUE(Verdict->GetBoolField(TEXT("valid"))) << Kind << " " << Method << ": " << Utf8(Verdict->GetStringField(TEXT("problem")));
			EXPECT_EQ(Verdict->GetNumberField(TEXT("triangles")), Before);
			for (const FVector2f& Uv : LayerUvs(Shape))
			{
				// An ASSERT, so the first corner outside the unit square ends the test instead of
				// printing a failure for each remaining corner.
				ASSERT_TRUE(Uv.X >= 0.0f && Uv.X <= 1.0f && Uv.Y >= 0.0f && Uv.Y <= 1.0f) << Kind << " " << Method;
			}
			// A layout can be valid and still waste nearly the whole square. This lower bound
			// catches charts packed far too small.
			if (std::string(Kind) == "holed box" && std::string(Method) == "xatlas") { EXPECT_GT(Verdict->GetNumberField(TEXT("coverage")), 0.2); }
			// Model returns the first actor with a matching label. Renaming the finished one, for
			// instance to "Done box xatlas", makes the next lookup of Shape find the new model
			// rather than this one.
			Shape->SetActorLabel(FString::Printf(TEXT("Done %s %s"), UTF8_TO_TCHAR(Kind), UTF8_TO_TCHAR(Method)));
		}
	}
}

TEST_F(FModelUvTest, TheTargetIsOneModelOrOneAsset)
{
	Create(R"({"type": "box", "name": "Crate"})");
	for (const TCHAR* Command : {TEXT("model_uv"), TEXT("uv_check")})
	{
		// Three wrong ways to name a target: none, both, and two empty strings. The last shows
		// that an empty string counts as not given, so all three share one message.
		for (const char* Params : {"{}", R"({"actor": "Crate", "asset_path": "/Game/Uv/SM_Crate"})", R"({"actor": "", "asset_path": ""})"})
		{
			const FTeskuEnvelope Refused = Run(Command, Params);
			EXPECT_EQ(Code(Refused), "invalid_params") << Utf8(Command) << " " << Params;
			EXPECT_EQ(Message(Refused), "Give actor or asset_path.") << Utf8(Command) << " " << Params;
		}
	}
	// The path is well formed but names no asset, so the answer is not_found and not
	// invalid_params.
	EXPECT_EQ(Code(Run(TEXT("model_uv"), R"({"asset_path": "/Game/Uv/SM_Missing"})")), "not_found");
	EXPECT_EQ(Code(Run(TEXT("uv_check"), R"({"asset_path": "/Game/Uv/SM_Missing"})")), "not_found");
	// Channels count from 0 and Unreal's static meshes hold at most eight, so 8 is the first
	// number out of range.
	EXPECT_EQ(Code(Run(TEXT("model_uv"), R"({"actor": "Crate", "channel": 8})")), "invalid_params");
}

TEST_F(FModelUvTest, ChannelsAreMadeMirroredChartsFlippedAndOneUndoRestores)
{
	ADynamicMeshActor* Crate = Create(R"({"type": "box", "name": "Crate"})");
	// Without attributes the mesh has no UV layers at all, so the command has to create the
	// attribute set as well as channels 0 to 2 before it can write to channel 2.
	Crate->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([](FDynamicMesh3& Edit) { Edit.DiscardAttributes(); });
	const TSharedPtr<FJsonObject> Laid = Ok(TEXT("model_uv"), R"({"actor": "Crate", "channel": 2})");
	ASSERT_TRUE(MeshOf(Crate).HasAttributes());
	EXPECT_EQ(MeshOf(Crate).Attributes()->NumUVLayers(), 3) << "layers 0 to 2";
	EXPECT_EQ(MeshJson(Laid)->GetArrayField(TEXT("uv_channels")).Num(), 3);
	EXPECT_TRUE(Check(TEXT("Crate"), 2)->GetBoolField(TEXT("valid")));
	// Channel 0 exists now but was left without UVs. This gives a different message from a channel
	// that does not exist.
	EXPECT_EQ(Check(TEXT("Crate"), 0)->GetStringField(TEXT("problem")), TEXT("Crate has no textured triangles."));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(MeshOf(Crate).HasAttributes()) << "one undo step";

	// Mirror every chart of a fresh layout, then repack: each island is flipped back and counted.
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	Ok(TEXT("model_uv"), R"({"actor": "Box"})");
	// Taken before the mirroring, so that the end of the test can tell the mirrored layout from
	// this first one.
	const TArray<FVector2f> Laidout = LayerUvs(Box);
	int32 Islands = 0;
	Box->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([&Islands](FDynamicMesh3& Edit)
	{
		FDynamicMeshUVOverlay* Layer = Edit.Attributes()->GetUVLayer(0);
		// Replacing U by 1 - U reverses the winding of each triangle and keeps the values inside
		// the square: 0.2 becomes 0.8. Elements are visited once each; going by triangle corners
		// would flip a shared element twice and restore it.
		for (const int32 Element : Layer->ElementIndices()) { Layer->SetElement(Element, FVector2f(1.0f - Layer->GetElement(Element).X, Layer->GetElement(Element).Y)); }
		TArray<int32> Corners;
		for (const int32 Tid : Edit.TriangleIndices()) { const FIndex3i E = Layer->GetTriangle(Tid); Corners.Append({E.A, E.B, E.C}); }
		// Counting is flipping: count on a copy of the values.
		TMap<int32, FVector2f> Values;
		for (const int32 Element : Layer->ElementIndices()) { Values.Add(Element, Layer->GetElement(Element)); }
		// Runs the same flipping helper to learn how many islands it turns, with reads and writes
		// going to the map. The overlay stays mirrored, which the check and the repack below
		// depend on.
		Islands = TeskuUv::UnmirrorUvIslands(Corners, [&Values](int32 Id) { return Values[Id]; }, [&Values](int32 Id, const FVector2f& Uv) { Values[Id] = Uv; });
	});
	// With a single island, a count of islands could not be told from a plain "something was
	// flipped".
	ASSERT_GT(Islands, 1);
	// Six box faces of two triangles each: all 12 are mirrored.
	EXPECT_EQ(Check(TEXT("Box"))->GetNumberField(TEXT("mirrored_triangles")), 12);
	// The capital letter is deliberate: the method is recognised in either case, and the reply
	// repeats the caller's spelling.
	const TSharedPtr<FJsonObject> Repacked = Ok(TEXT("model_uv"), R"({"actor": "Box", "method": "Repack"})");
	EXPECT_EQ(Repacked->GetNumberField(TEXT("charts_unmirrored")), Islands);
	EXPECT_EQ(Repacked->GetStringField(TEXT("method")), TEXT("Repack")) << "as the caller sent it";
	const TSharedPtr<FJsonObject> Verdict = Check(TEXT("Box"));
	EXPECT_TRUE(Verdict->GetBoolField(TEXT("valid"))) << Utf8(Verdict->GetStringField(TEXT("problem")));
	EXPECT_EQ(Verdict->GetNumberField(TEXT("mirrored_triangles")), 0);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Check(TEXT("Box"))->GetNumberField(TEXT("mirrored_triangles")), 12) << "undo brings the mirrored layout back";
	// The mirroring was a direct mesh edit and not an undo step of its own, so one undo takes back
	// the repack and stops at the mirrored UVs, not at the first layout.
	EXPECT_NE(LayerUvs(Box), Laidout);
}

TEST_F(FModelUvTest, PerMaterialLayoutsFillTheSquareForEachSlot)
{
	// This model carries two materials, wood and metal, hence the two layouts expected below.
	MakeModel("united parts");
	ADynamicMeshActor* Shape = Model(TEXT("Shape"));
	const TSharedPtr<FJsonObject> Apart = Ok(TEXT("model_uv"), R"({"actor": "Shape", "per_material": true})");
	EXPECT_EQ(Apart->GetNumberField(TEXT("material_layouts")), 2);
	EXPECT_EQ(Apart->GetNumberField(TEXT("charts_unmirrored")), 0);
	EXPECT_TRUE(Check(TEXT("Shape"))->GetBoolField(TEXT("valid"))) << "materials may share the square";
	// Each material's charts fill the square on its own.
	TMap<int32, FBox2f> BoundsOf;
	const FDynamicMesh3& Mesh = MeshOf(Shape);
	const FDynamicMeshUVOverlay* Layer = Mesh.Attributes()->GetUVLayer(0);
	for (const int32 Tid : Mesh.TriangleIndices())
	{
		// A ForceInit box is empty, so the first UV added sets its bounds. A box starting as a
		// point at the origin would stretch to (0, 0) and make the charts look larger than they
		// are.
		FBox2f& Box = BoundsOf.FindOrAdd(Mesh.Attributes()->GetMaterialID()->GetValue(Tid), FBox2f(ForceInit));
		const FIndex3i E = Layer->GetTriangle(Tid);
		for (int32 C = 0; C < 3; ++C) { Box += Layer->GetElement(E[C]); }
	}
	ASSERT_EQ(BoundsOf.Num(), 2);
	// Only the longer side is measured, because charts that are long and narrow can fill the
	// square one way and leave room the other way.
	for (const TPair<int32, FBox2f>& Bounds : BoundsOf) { EXPECT_GT(Bounds.Value.GetSize().GetMax(), 0.9f) << "material " << Bounds.Key; }

	const TSharedPtr<FJsonObject> Shared = Ok(TEXT("model_uv"), R"({"actor": "Shape", "per_material": true, "method": "box"})");
	EXPECT_EQ(Shared->GetNumberField(TEXT("material_layouts")), 0) << "box ignores the flag";
	ADynamicMeshActor* Single = Create(R"({"type": "box", "name": "Single"})");
	ASSERT_NE(Single, nullptr);
	EXPECT_EQ(Ok(TEXT("model_uv"), R"({"actor": "Single", "per_material": true})")->GetNumberField(TEXT("material_layouts")), 0) << "one slot: the shared layout";
	EXPECT_TRUE(Check(TEXT("Single"))->GetBoolField(TEXT("valid")));
}

TEST_F(FModelUvTest, AnAssetIsRewrittenAsOneUndoStepAndLeftUnsaved)
{
	UStaticMesh* Mesh = ProjectMesh(TEXT("Cube"), TEXT("SM_Crate"));
	const TArray<FTeskuUvFace> Before = TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0);
	// Confirms that the starting layout is rejected; otherwise the valid verdict after the command
	// would prove nothing.
	EXPECT_FALSE(Ok(TEXT("uv_check"), R"({"asset_path": "/Game/Uv/SM_Crate"})")->GetBoolField(TEXT("valid"))) << "the cube's faces share the square";

	const TSharedPtr<FJsonObject> Laid = Ok(TEXT("model_uv"), R"({"asset_path": "/Game/Uv/SM_Crate", "method": "xatlas"})");
	EXPECT_EQ(Laid->GetStringField(TEXT("asset_path")), Mesh->GetPathName());
	EXPECT_EQ(Laid->GetStringField(TEXT("method")), TEXT("xatlas"));
	EXPECT_EQ(Laid->GetNumberField(TEXT("triangles")), 12);
	EXPECT_TRUE(Laid->HasField(TEXT("charts_unmirrored")));
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	EXPECT_FALSE(FPaths::FileExists(FPackageName::LongPackageNameToFilename(TEXT("/Game/Uv/SM_Crate"), FPackageName::GetAssetPackageExtension()))) << "not saved";
	const TSharedPtr<FJsonObject> Verdict = Ok(TEXT("uv_check"), R"({"asset_path": "/Game/Uv/SM_Crate"})");
	EXPECT_TRUE(Verdict->GetBoolField(TEXT("valid"))) << Utf8(Verdict->GetStringField(TEXT("problem")));
	EXPECT_EQ(Verdict->GetStringField(TEXT("target")), TEXT("SM_Crate"));
	EXPECT_EQ(TeskuUv::TextureInputError(*Mesh->GetMeshDescription(0), 0, TEXT("SM_Crate")), FString()) << "the upload check agrees";

	ASSERT_TRUE(GEditor->UndoTransaction());
	const TArray<FTeskuUvFace> Undone = TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0);
	// The counts must match before the loop indexes both lists.
	ASSERT_EQ(Undone.Num(), Before.Num());
	for (int32 Face = 0; Face < Before.Num(); ++Face)
	{
		// One coordinate of the first corner and one of the third stand for the face; the new
		// layout would have to agree with the old one in both to slip through.
		EXPECT_EQ(Undone[Face].U0, Before[Face].U0);
		EXPECT_EQ(Undone[Face].V2, Before[Face].V2);
	}

	// The engine's meshes cannot be saved: they are refused, unchanged.
	const FTeskuEnvelope Engine = Run(TEXT("model_uv"), R"({"asset_path": "/Engine/BasicShapes/Cube"})");
	EXPECT_EQ(Code(Engine), "read_only");
	// The engine's cube still fails the check just as the project's copy did at first, which shows
	// that the refused command did not lay it out anyway.
	EXPECT_FALSE(Ok(TEXT("uv_check"), R"({"asset_path": "/Engine/BasicShapes/Cube"})")->GetBoolField(TEXT("valid")));
}

TEST_F(FModelUvTest, AFailedLayoutChangesNothing)
{
	ADynamicMeshActor* Crate = Create(R"({"type": "box", "name": "Crate"})");
	UStaticMesh* Mesh = ProjectMesh(TEXT("Cube"), TEXT("SM_Kept"));
	const TArray<FVector2f> ModelBefore = LayerUvs(Crate);
	const TArray<FTeskuUvFace> AssetBefore = TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0);
	// From here on the UV functions report failure, so the UVs have to be taken beforehand.
	// TearDown switches this off again.
	UE::Testing::SetUVFunctionsFail(true);
	for (const char* Method : {"xatlas", "patchbuilder", "box", "repack"})
	{
		const std::string OnModel = std::string(R"({"actor": "Crate", "method": ")") + Method + "\"}";
		EXPECT_EQ(Code(Run(TEXT("model_uv"), OnModel.c_str())), "operation_failed") << Method;
		// Compared after each method, so a partial write is blamed on the method that made it.
		EXPECT_EQ(LayerUvs(Crate), ModelBefore) << Method;
		const std::string OnAsset = std::string(R"({"asset_path": "/Game/Uv/SM_Kept", "method": ")") + Method + "\"}";
		EXPECT_EQ(Code(Run(TEXT("model_uv"), OnAsset.c_str())), "operation_failed") << Method;
	}
	// One look after the loop covers all four methods, since the flag was cleared when the mesh
	// was made and would stay set once any of them had marked the package.
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
	EXPECT_EQ(TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0).Num(), AssetBefore.Num());
	EXPECT_EQ(TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0)[3].U1, AssetBefore[3].U1);
}

TEST_F(FModelUvTest, TheCheckCountsMirroredFacesAndCoverage)
{
	ADynamicMeshActor* Sheet = Create(R"({"type": "box", "name": "Sheet"})");
	// Coverage is the sum of the UV areas, capped at 1. In the first case two triangles of 0.125
	// give 0.25; in the fourth, three of 0.5 give 1.5 and are reported as 1.0. For the mirrored
	// case, (0.5, 1), (0.5, 0.5), (1, 1) is read as (0.5, 0), (0.5, 0.5), (1, 0), which runs
	// clockwise, so one triangle counts as mirrored while its area still adds 0.125.
	struct FCase
	{
		const char* Name;
		TArray<FVector2f> Uvs;
		TArray<int32> Ids;
		bool bValid;
		int32 Mirrored;
		double Coverage;
	};
	// Triangles given as (u, v); the check reads them as U and 1 - V, so counter-clockwise there is clockwise in (u, v).
	const FCase Cases[] = {
		{"a quarter of the tile", {FVector2f(0, 1), FVector2f(0.5f, 1), FVector2f(0.5f, 0.5f), FVector2f(0, 1), FVector2f(0.5f, 0.5f), FVector2f(0, 0.5f)}, {}, true, 0, 0.25},
		{"one mirrored island beside a plain one", {FVector2f(0, 1), FVector2f(0.5f, 1), FVector2f(0.5f, 0.5f), FVector2f(0.5f, 1), FVector2f(0.5f, 0.5f), FVector2f(1, 1)}, {}, true, 1,
			0.25},
		{"a face of no area is not mirrored (but half the faces collapsed is too many)", {FVector2f(0, 1), FVector2f(0.5f, 1), FVector2f(0.5f, 0.5f), FVector2f(0.6f, 0.6f),
			FVector2f(0.7f, 0.7f), FVector2f(0.8f, 0.8f)}, {}, false, 0, 0.125},
		{"overlaps count twice, capped at the tile", {FVector2f(0, 1), FVector2f(1, 1), FVector2f(1, 0), FVector2f(0, 1), FVector2f(1, 1), FVector2f(1, 0),
			FVector2f(0, 1), FVector2f(1, 1), FVector2f(1, 0)}, {}, false, 0, 1.0},
		{"overlap between materials is allowed", {FVector2f(0, 1), FVector2f(1, 1), FVector2f(1, 0), FVector2f(0, 1), FVector2f(1, 1), FVector2f(1, 0)}, {0, 1}, true, 0, 1.0},
	};
	for (const FCase& Case : Cases)
	{
		SetTriangles(Sheet, Case.Uvs, Case.Ids);
		const TSharedPtr<FJsonObject> Verdict = Check(TEXT("Sheet"));
		EXPECT_EQ(Verdict->GetBoolField(TEXT("valid")), Case.bValid) << Case.Name << ": " << Utf8(Verdict->GetStringField(TEXT("problem")));
		EXPECT_EQ(Verdict->GetNumberField(TEXT("mirrored_triangles")), Case.Mirrored) << Case.Name;
		EXPECT_DOUBLE_EQ(Verdict->GetNumberField(TEXT("coverage")), Case.Coverage) << Case.Name;
		EXPECT_EQ(Verdict->GetNumberField(TEXT("triangles")), Case.Uvs.Num() / 3) << Case.Name;
		EXPECT_EQ(Verdict->GetStringField(TEXT("target")), TEXT("Sheet"));
	}
	// Three identical triangles with no ids, so all are in material 0. The message names the first
	// clashing pair, although face 2 overlaps them too.
	SetTriangles(Sheet, Cases[3].Uvs);
	EXPECT_EQ(Check(TEXT("Sheet"))->GetStringField(TEXT("problem")), TEXT("faces 0 and 1 overlap in one material's UV map"));

	// SetTriangles makes channel 0 alone. Asking for channel 3 is still answered with a verdict,
	// invalid and with every count at zero, rather than with an error code.
	const TSharedPtr<FJsonObject> Missing = Check(TEXT("Sheet"), 3);
	EXPECT_FALSE(Missing->GetBoolField(TEXT("valid")));
	EXPECT_EQ(Missing->GetStringField(TEXT("problem")), TEXT("Sheet has no UV channel 3."));
	EXPECT_EQ(Missing->GetNumberField(TEXT("channel")), 3);
	EXPECT_EQ(Missing->GetNumberField(TEXT("triangles")), 0);
	EXPECT_EQ(Missing->GetNumberField(TEXT("mirrored_triangles")), 0);
	EXPECT_EQ(Missing->GetNumberField(TEXT("coverage")), 0);
}

TEST_F(FModelUvTest, TheCheckNeedsNoGeometryScriptAndChangesNothing)
{
	ADynamicMeshActor* Crate = Create(R"({"type": "box", "name": "Crate"})");
	UStaticMesh* Mesh = ProjectMesh(TEXT("Plane"), TEXT("SM_Plane"));
	const TArray<FVector2f> Uvs = LayerUvs(Crate);
	UE::Testing::SetModuleUnavailable(TEXT("GeometryScriptingCore"), true);
	// Shows that the switch works: the layout command is refused, so the checks that succeed below
	// do so without the module.
	EXPECT_EQ(Code(Run(TEXT("model_uv"), R"({"actor": "Crate"})")), "modelling_unavailable");
	// Making the crate may already have marked the level as changed, so the test compares with the
	// state just before the checks instead of expecting a clean level.
	const bool bLevelDirty = World()->GetOutermost()->IsDirty();
	EXPECT_EQ(Check(TEXT("Crate"))->GetNumberField(TEXT("triangles")), 12);
	const TSharedPtr<FJsonObject> Asset = Ok(TEXT("uv_check"), R"({"asset_path": "/Game/Uv/SM_Plane"})");
	EXPECT_TRUE(Asset->GetBoolField(TEXT("valid"))) << Utf8(Asset->GetStringField(TEXT("problem")));
	EXPECT_EQ(Asset->GetStringField(TEXT("target")), TEXT("SM_Plane"));
	EXPECT_EQ(LayerUvs(Crate), Uvs);
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
	EXPECT_EQ(World()->GetOutermost()->IsDirty(), bLevelDirty);

	// A Static Mesh without source geometry cannot be checked.
	UStaticMesh* Empty = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Uv/SM_Empty")), UStaticMesh::StaticClass(), TEXT("SM_Empty"), RF_Public | RF_Standalone);
	// The case depends on a mesh that was given no description; if this held otherwise, the
	// read_failed below would test something else.
	ASSERT_EQ(Empty->GetMeshDescription(0), nullptr);
	const FTeskuEnvelope Unread = Run(TEXT("uv_check"), R"({"asset_path": "/Game/Uv/SM_Empty"})");
	EXPECT_EQ(Code(Unread), "read_failed");
	EXPECT_EQ(Message(Unread), "The Static Mesh has no source geometry to check.");
}



TEST_F(FModelUvTest, TheLayoutRunsOnAWorkerAndACancelOrAnEditMeanwhileLeavesTheMeshAsItWas)
{
	ADynamicMeshActor* Crate = Create(R"({"type": "box", "name": "Crate"})");
	UStaticMesh* Mesh = ProjectMesh(TEXT("Cube"), TEXT("SM_Held"));
	// The game thread's loop runs while the worker waits here: an edit of the target lands first.
	auto EditOnGameThread = [](TFunction<void()> Edit)
	{
		// Must be called from a worker. On the game thread it would wait for a task that this same
		// thread has to run, and hang. The wait also keeps the captured references alive: the task
		// touches them last when it sets the flag, and the function cannot return before that.
		std::atomic<bool> bEdited{false};
		AsyncTask(ENamedThreads::GameThread, [&Edit, &bEdited] { Edit(); bEdited.store(true); });
		while (!bEdited.load()) { FPlatformProcess::Sleep(0.001f); }
	};
	struct FCase
	{
		const char* Name;
		const char* Params;
		/** 0: runs through, 1: cancelled, 2: the target edited meanwhile. */
		int32 Meddle;
	};
	const FCase Cases[] = {
		{"a model laid out", R"({"actor": "Crate", "method": "xatlas"})", 0},
		{"an asset laid out", R"({"asset_path": "/Game/Uv/SM_Held", "method": "patchbuilder"})", 0},
		{"a model's layout cancelled", R"({"actor": "Crate", "method": "box"})", 1},
		{"an asset's layout cancelled", R"({"asset_path": "/Game/Uv/SM_Held", "method": "box"})", 1},
		{"a model edited meanwhile", R"({"actor": "Crate", "method": "xatlas", "per_material": true})", 2},
		{"an asset edited meanwhile", R"({"asset_path": "/Game/Uv/SM_Held"})", 2},
	};
	for (const FCase& Case : Cases)
	{
		const bool bAsset = std::string(Case.Params).find("asset_path") != std::string::npos;
		int32 Runs = 0;
		bool bOnGameThread = false;
		// The hook runs inside the job before the geometry work, so a cancel or an edit made here
		// falls between the start of the command and the writing of its result.
		TeskuModelling::SetBeforeGeometryWorkForTesting([&]
		{
			++Runs;
			// Gathered with |=, so one run on the game thread is remembered even if a later run is
			// on a worker.
			bOnGameThread |= IsInGameThread();
			if (Case.Meddle == 1) { CancelTeskuJobsOfKind(TeskuModelling::GeometryJobKind()); }
			// Commits the description without altering it. That counts as an edit for the command,
			// yet leaves the UVs equal, so the comparison below can still tell whether the layout
			// was written.
			if (Case.Meddle == 2 && bAsset) { EditOnGameThread([Mesh] { Mesh->CommitMeshDescription(0); }); }
			if (Case.Meddle == 2 && !bAsset)
			{
				// Lifts one vertex by 7 units and leaves the UVs alone, for the same reason: any
				// UV difference afterwards would come from the layout.
				EditOnGameThread([Crate] { Crate->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([](FDynamicMesh3& Edit) { Edit.SetVertex(0, Edit.GetVertex(0) + FVector3d(0, 0, 7)); }); });
			}
		});
		// Taken anew for each case, because the first two cases succeed and change the crate and
		// the asset that later cases use.
		const TArray<FVector2f> ModelBefore = LayerUvs(Crate);
		const TArray<FTeskuUvFace> AssetBefore = TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0);
		const FTeskuEnvelope Envelope = Run(TEXT("model_uv"), Case.Params);
		// The hook captures this pass's locals by reference, so it is removed before they go out
		// of scope.
		TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
		EXPECT_EQ(Runs, 1) << Case.Name;
		EXPECT_FALSE(bOnGameThread) << Case.Name;
		const TArray<FTeskuUvFace> AssetAfter = TeskuUv::CollectFaceUvs(*Mesh->GetMeshDescription(0), 0);
		bool bAssetSame = AssetAfter.Num() == AssetBefore.Num();
		// Stops at the first difference, and does not start when the counts differ, so both lists
		// can be indexed.
		for (int32 Face = 0; bAssetSame && Face < AssetBefore.Num(); ++Face)
		{
			bAssetSame = AssetAfter[Face].U0 == AssetBefore[Face].U0 && AssetAfter[Face].V1 == AssetBefore[Face].V1 && AssetAfter[Face].U2 == AssetBefore[Face].U2;
		}
		if (Case.Meddle == 0)
		{
			EXPECT_EQ(Code(Envelope), "<ok>") << Case.Name;
			EXPECT_TRUE(bAsset ? !bAssetSame : LayerUvs(Crate) != ModelBefore) << Case.Name << ": a new layout";
			continue;
		}
		// A target edited during the work ends in the same answer as a cancel: the result was
		// worked out from a mesh that has since changed, so it is dropped and not written over the
		// edit.
		EXPECT_EQ(Code(Envelope), "cancelled") << Case.Name;
		EXPECT_EQ(Message(Envelope), "Cancelled.") << Case.Name;
		EXPECT_TRUE(bAssetSame) << Case.Name << ": the asset's layout is as it was";
		EXPECT_EQ(LayerUvs(Crate), ModelBefore) << Case.Name << ": the model's layout is as it was";
	}
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "nothing left running";
}
