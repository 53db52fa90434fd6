// The package reader: the crate package field by field, a table of packages and what each reads
// as, its errors, the materials and textures of slots, and two reads on two threads at once.
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Import/TeskuUsdReader.h"
#include "TeskuLog.h"
#include "StageImportTestSupport.h"

#include "Async/Async.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Testing/LogCapture.h"
#include "Testing/UsdWrapperTesting.h"

#include <functional>
#include <limits>
#include <thread>

using FUsdReaderTest = FStageImportTest;

namespace
{
	// The eight counted bytes are the PNG signature, and 13 bytes of plain text follow, 21 in all.
	// It is no decodable image, so the tests that use it can only prove that a texture's bytes are
	// carried over unchanged.
	const std::string ReaderPng = std::string("\x89PNG\r\n\x1a\n", 8) + "albedo pixels";

	// Builds the crate layer the first three tests share. The asset path textures/albedo.png has
	// to match the name WriteCrate gives the image, and the shader connections spell out full prim
	// paths, so renaming a scope means changing them too.
	std::string ReaderCrate()
	{
		// The box spans (-1, 0, -1) to (1, 2, 1). Ops listed later act on points first, so it is
		// scaled by 0.25 and then turned 90 degrees about X, which sends Y to Z. The result is
		// half a metre on each side and stands on Z = 0, the values the bounds checks expect.
		return R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Z"
    metersPerUnit = 1
    kilogramsPerUnit = 1
)
def Xform "World" (
    prepend apiSchemas = ["PhysicsRigidBodyAPI", "PhysicsMassAPI"]
)
{
    float physics:mass = 5
    float3 xformOp:scale:quorvaneScale = (0.25, 0.25, 0.25)
    double xformOp:rotateX:quorvaneUpAxis = 90
    uniform token[] xformOpOrder = ["xformOp:rotateX:quorvaneUpAxis", "xformOp:scale:quorvaneScale"]
    def Scope "Geometry"
    {
        def Scope "Looks"
        {
            def Material "Mat"
            {
                token outputs:surface.connect = </World/Geometry/Looks/Mat/Surface.outputs:surface>
                def Shader "Surface"
                {
                    uniform token info:id = "UsdPreviewSurface"
                    color3f inputs:diffuseColor.connect = </World/Geometry/Looks/Mat/Albedo.outputs:rgb>
                    float inputs:roughness = 0.7
                    token outputs:surface
                }
                def Shader "Albedo"
                {
                    uniform token info:id = "UsdUVTexture"
                    asset inputs:file = @textures/albedo.png@
                    token inputs:sourceColorSpace = "sRGB"
                    float3 outputs:rgb
                }
            }
        }
)" + StageImportBoxMesh("Mesh", -1, 0, -1, 1, 2, 1, "    uniform token physics:approximation = \"convexHull\"\n    rel material:binding = </World/Geometry/Looks/Mat>\n")
			+ R"(    }
    def Scope "PhysicsMaterials"
    {
        def Material "PhysicsMaterial" (
            prepend apiSchemas = ["PhysicsMaterialAPI"]
        )
        {
            float physics:staticFriction = 0.6
            float physics:dynamicFriction = 0.5
        }
    }
}
)";
	}

	/** The crate's mesh with the collision schemas applied (the box helper writes no metadata). */
	std::string ReaderCrateWithColliders()
	{
		// Works on the finished text: the mesh's opening line is swapped for one with a metadata
		// block, and its body, including the approximation and material binding, stays as it was.
		std::string Text = ReaderCrate();
		const std::string Plain = "def Mesh \"Mesh\"\n";
		// The text searched for must match what the box helper writes, down to the line break. If
		// it did not, find would return npos and replace would throw std::out_of_range.
		Text.replace(Text.find(Plain), Plain.size(), "def Mesh \"Mesh\" (\n    prepend apiSchemas = [\"PhysicsCollisionAPI\", \"PhysicsMeshCollisionAPI\", \"MaterialBindingAPI\"]\n)\n");
		return Text;
	}

	// Writes the crate under a fixed name, which the first test expects back as the display name.
	// Package form is the default; the worker test also asks for the text form.
	FString WriteCrate(const FString& Folder, EUsdFixtureForm Form = EUsdFixtureForm::Package)
	{
		// The image is stored under the same relative path the Albedo shader names, which is what
		// lets the reader find it.
		return WriteUsdFixture(Folder, TEXT("crate_simready"), ReaderCrateWithColliders(), Form, {{"textures/albedo.png", ReaderPng}});
	}

	// Wraps a body in a root prim /World. Stage replaces the whole unit and axis block, so a
	// caller that passes it must give both values. RootMetadata goes inside the prim's
	// parentheses, which are left out when it is empty.
	std::string Simple(const std::string& RootMetadata, const std::string& RootBody, const std::string& Stage = "upAxis = \"Z\"\n    metersPerUnit = 1",
		const std::string& After = std::string())
	{
		// RootBody is pasted in as it is and the closing brace follows directly, so each body has
		// to end with a line break of its own.
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    " + Stage + "\n)\ndef Xform \"World\"" + (RootMetadata.empty() ? "" : " (\n    " + RootMetadata + "\n)") +
			"\n{\n" + RootBody + "}\n" + After;
	}

	// A null result means the slot has no texture on that channel; callers assert on it before
	// they use the pointer.
	const FTeskuUsdTexture* TextureOf(const FTeskuUsdMaterialSlot& Slot, const TCHAR* Channel)
	{
		return Slot.FindTexture(Channel);
	}
}

// Reads one package twice, through the pipeline with texture bytes and straight through the reader
// without them. Both passes run the same checks, so the flag may change nothing in the record but
// the bytes.
TEST_F(FUsdReaderTest, TheCratePackageReadsEveryValueWithAndWithoutTextureBytes)
{
	const FString Path = WriteCrate(Project.Path());
	for (const bool bBytes : {true, false})
	{
		SCOPED_TRACE(bBytes ? "with bytes" : "without bytes");
		// Clears the counters on each pass, so the checks at the end of the body speak of this
		// read alone and not of the pass before it.
		UE::Testing::ResetUsdAllocatorCounts();
		auto Result = bBytes ? FTeskuImportPipeline::ReadInfo(Path) : FTeskuUsdReader::ReadUsdPackage(Path, false);
		ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
		const FTeskuUsdAssetInfo& Info = Result.GetValue();
		// The record holds the absolute path, whatever form the caller passed.
		EXPECT_EQ(Info.SourcePath, FPaths::ConvertRelativePathToFull(Path));
		EXPECT_EQ(Info.DefaultPrimPath, FString(TEXT("/World")));
		EXPECT_EQ(Info.DefaultPrimName, FString(TEXT("World")));
		EXPECT_EQ(Info.UpAxis, FString(TEXT("Z")));
		EXPECT_EQ(Info.MetersPerUnit, 1.0);
		EXPECT_EQ(Info.KilogramsPerUnit, 1.0);
		EXPECT_TRUE(Info.bRigidBody);
		// The crate does not author a kinematic flag, so this checks the value for an absent
		// attribute.
		EXPECT_FALSE(Info.bKinematic);
		EXPECT_TRUE(Info.bHasMass);
		EXPECT_EQ(Info.Mass, 5.0f);
		EXPECT_TRUE(Info.AppliedSchemas.Contains(TEXT("PhysicsRigidBodyAPI")));
		EXPECT_TRUE(Info.AppliedSchemas.Contains(TEXT("PhysicsMassAPI")));
		ASSERT_EQ(Info.Colliders.Num(), 1);
		EXPECT_EQ(Info.Colliders[0].PrimPath, FString(TEXT("/World/Geometry/Mesh")));
		EXPECT_EQ(Info.Colliders[0].Approximation, ETeskuColliderApproximation::ConvexHull);
		EXPECT_TRUE(Info.Colliders[0].bEnabled);
		EXPECT_FALSE(Info.Colliders[0].bGuide);
		ASSERT_EQ(Info.PhysicsMaterials.Num(), 1);
		EXPECT_EQ(Info.PhysicsMaterials[0].PrimPath, FString(TEXT("/World/PhysicsMaterials/PhysicsMaterial")));
		EXPECT_FLOAT_EQ(Info.PhysicsMaterials[0].StaticFriction, 0.6f);
		EXPECT_FLOAT_EQ(Info.PhysicsMaterials[0].DynamicFriction, 0.5f);
		// The material authors both frictions but no density, and an absent density reads as 0.
		EXPECT_EQ(Info.PhysicsMaterials[0].Density, 0.0f);
		// No prim in the crate binds the physics material, so it is listed with no colliders
		// instead of being dropped.
		EXPECT_TRUE(Info.PhysicsMaterials[0].BoundColliderPaths.IsEmpty());
		// Names come back in full, suffix included, and in the order of xformOpOrder.
		EXPECT_EQ(Info.RootOpNames, TArray<FString>({TEXT("xformOp:rotateX:quorvaneUpAxis"), TEXT("xformOp:scale:quorvaneScale")}));
		EXPECT_DOUBLE_EQ(Info.RootScale, 0.25);
		EXPECT_DOUBLE_EQ(Info.RootRotateX, 90.0);
		ASSERT_TRUE(Info.BoundsM.IsValid);
		// The box is 2 units wide and the root scale is 0.25, so 2 * 0.25 = 0.5 m on each axis.
		// This shows that the bounds include the root's transform.
		EXPECT_TRUE(Info.BoundsM.GetSize().Equals(FVector(0.5, 0.5, 0.5), 1e-6)) << Info.BoundsM.ToString().ToUtf8();
		// Only the rotation puts the lowest point at Z = 0. Without it the box's Z range of -1 to
		// 1 would give a minimum of -0.25.
		EXPECT_NEAR(Info.BoundsM.Min.Z, 0.0, 1e-6);
		EXPECT_EQ(Info.MeshCount, 1);
		// Six faces of two triangles each.
		EXPECT_EQ(Info.TriangleCount, 12);
		EXPECT_EQ(Info.SimReadyLevel, ETeskuSimReadyLevel::SimReady);
		EXPECT_FALSE(Info.Enrichment.bValid);
		EXPECT_TRUE(Info.ClassLabels.IsEmpty());
		// With no enrichment to supply a name, the file name without its extension is used.
		EXPECT_EQ(Info.DisplayName, FString(TEXT("crate_simready")));
		ASSERT_EQ(Info.MaterialSlots.Num(), 1);
		const FTeskuUsdMaterialSlot& Slot = Info.MaterialSlots[0];
		// The crate's only slot is called "default" although its material is Mat. The subset case
		// further down has two slots, and there the first one is called Mat.
		EXPECT_EQ(Slot.SlotName, FString(TEXT("default")));
		EXPECT_EQ(Slot.MaterialPath, FString(TEXT("/World/Geometry/Looks/Mat")));
		EXPECT_EQ(Slot.BoundPrimPaths, TArray<FString>({TEXT("/World/Geometry/Mesh")}));
		EXPECT_FLOAT_EQ(Slot.Roughness, 0.7f);
		const FTeskuUsdTexture* Albedo = TextureOf(Slot, TEXT("albedo"));
		ASSERT_NE(Albedo, nullptr);
		EXPECT_TRUE(Albedo->Path.Contains(TEXT("albedo.png"))) << Albedo->Path.ToUtf8();
		EXPECT_EQ(Albedo->ColorSpace, FString(TEXT("sRGB")));
		// False because the shader authors neither scale nor bias; the scale case further down
		// covers the other side.
		EXPECT_FALSE(Albedo->bHasScaleBias);
		if (bBytes)
		{
			// An assert, because the next two checks index into the array and must not run on an
			// empty one.
			ASSERT_EQ(Albedo->Bytes.Num(), static_cast<int32>(ReaderPng.size()));
			EXPECT_EQ(Albedo->Bytes[0], 0x89);
			EXPECT_EQ(Albedo->Bytes[1], 'P');
		}
		else
		{
			// Without bytes the texture entry is still there with its path and colour space; only
			// the content is left out.
			EXPECT_TRUE(Albedo->Bytes.IsEmpty());
		}
		EXPECT_EQ(TextureOf(Slot, TEXT("normal")), nullptr);
		// A finished read has to leave all three counters at zero: no scope still open, none
		// closed without being opened, and no stage opened outside a scope.
		EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
		EXPECT_EQ(UE::Testing::UsdUnbalancedDeactivations(), 0);
		EXPECT_EQ(UE::Testing::UsdOpensOutsideAllocator(), 0);
	}
}

// Runs the same read on two plain threads and compares the records field by field, so state shared
// between reads would show up as a difference or as an unbalanced count.
TEST_F(FUsdReaderTest, TwoReadsOnTwoThreadsAtOnceGiveEqualRecordsAndBalancedScopes)
{
	// Written once before either thread starts, so both read the same finished file.
	const FString Path = WriteCrate(Project.Path());
	// Both start as errors and the counters below as -1, values the checks reject, so a thread
	// that stored nothing cannot pass unnoticed.
	TValueOrError<FTeskuUsdAssetInfo, FTeskuError> Results[2] = {MakeError(FTeskuError()), MakeError(FTeskuError())};
	int32 Depths[2] = {-1, -1};
	int32 Unbalanced[2] = {-1, -1};
	std::thread Threads[2];
	for (int32 Index = 0; Index < 2; ++Index)
	{
		// Index is captured by value because the loop changes it while the thread may still be
		// starting. The arrays are captured by reference without a lock, since each thread writes
		// only its own element.
		Threads[Index] = std::thread([&, Index]
		{
			Results[Index] = FTeskuImportPipeline::ReadInfo(Path);
			// Taken inside the thread, right after its own read, and kept for the checks that run
			// once both threads are done.
			Depths[Index] = UE::Testing::UsdAllocatorDepth();
			Unbalanced[Index] = UE::Testing::UsdUnbalancedDeactivations();
		});
	}
	for (std::thread& Thread : Threads)
	{
		// The results may be looked at only after both joins. A std::thread destroyed while still
		// joinable ends the program.
		Thread.join();
	}
	// The records are taken out below, which is valid only when both reads succeeded.
	ASSERT_TRUE(Results[0].HasValue() && Results[1].HasValue());
	const FTeskuUsdAssetInfo& A = Results[0].GetValue();
	const FTeskuUsdAssetInfo& B = Results[1].GetValue();
	EXPECT_EQ(A.DisplayName, B.DisplayName);
	EXPECT_EQ(A.TriangleCount, B.TriangleCount);
	EXPECT_EQ(A.BoundsM, B.BoundsM);
	ASSERT_EQ(A.MaterialSlots.Num(), B.MaterialSlots.Num());
	EXPECT_EQ(A.MaterialSlots[0].Textures[0].Bytes, B.MaterialSlots[0].Textures[0].Bytes);
	EXPECT_EQ(A.Colliders.Num(), B.Colliders.Num());
	EXPECT_EQ(A.RootOpNames, B.RootOpNames);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_EQ(Depths[Index], 0);
		EXPECT_EQ(Unbalanced[Index], 0);
	}
}

// Reads each file twice, once in place and once on a worker, and expects the same record or the
// same error. Two of the four files cannot be opened, so failures that arise on the worker are
// compared as well.
TEST_F(FUsdReaderTest, AStageOpenedOnAWorkerWhileTheLoopRunsReadsAsInPlaceWithTheSameErrors)
{
	UsdTestWriter::WriteFile((Project / TEXT("random.usda")).ToUtf8(), std::string(400, '\x13'));
	// The value with two decimal points sits on the fourth line of the layer, which is the line
	// the message at the end of the test must name.
	const FString BadNumber = WriteUsdFixture(Project.Path(), TEXT("number"),
		"#usda 1.0\ndef Xform \"World\"\n{\n    double3 xformOp:translate = (1, 2.5.1, 3)\n}\n", EUsdFixtureForm::Text);
	const FString Crate = WriteCrate(Project.Path());
	const FString Text = WriteCrate(Project.Path(), EUsdFixtureForm::Text);
	for (const FString& Path : {Crate, Text, Project / TEXT("random.usda"), BadNumber})
	{
		SCOPED_TRACE(Utf8(FPaths::GetCleanFilename(Path)));
		// With the largest possible threshold no file is big enough to go to a worker, so this
		// read gives the in-place result to compare with.
		UE::Testing::SetUsdWorkerOpenBytes(std::numeric_limits<int64>::max());
		const auto InPlace = FTeskuUsdReader::ReadUsdPackage(Path, true);
		// A threshold of one byte sends each of these files to a worker.
		UE::Testing::SetUsdWorkerOpenBytes(1);
		bool bRan = false;
		// The task is only queued here. It can set bRan before the check below only if the read
		// keeps the game thread's loop turning while it waits for the worker.
		AsyncTask(ENamedThreads::GameThread, [&bRan]() { bRan = true; });
		// Taken after the in-place read, so the expected rise of one belongs to the worker read
		// alone. Counts from earlier files do not disturb it.
		const int32 Before = UE::Testing::UsdStagesReadOnWorkers();
		const auto OnWorker = FTeskuUsdReader::ReadUsdPackage(Path, true);
		// Done before the checks, because a failing ASSERT returns from the test and would
		// otherwise leave the threshold at one byte.
		UE::Testing::SetUsdWorkerOpenBytes(0);
		EXPECT_TRUE(bRan) << "a pass of the loop ran while the stage was read";
		EXPECT_EQ(UE::Testing::UsdStagesReadOnWorkers(), Before + 1);
		EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
		ASSERT_EQ(InPlace.HasValue(), OnWorker.HasValue());
		// For a file that cannot be opened there is no record to compare, only the message and the
		// code, so the loop moves on to the next file.
		if (InPlace.HasError())
		{
			EXPECT_EQ(OnWorker.GetError().Message, InPlace.GetError().Message);
			EXPECT_EQ(OnWorker.GetError().EnvelopeCode(), InPlace.GetError().EnvelopeCode());
			continue;
		}
		const FTeskuUsdAssetInfo& A = InPlace.GetValue();
		const FTeskuUsdAssetInfo& B = OnWorker.GetValue();
		EXPECT_EQ(A.DisplayName, B.DisplayName);
		EXPECT_EQ(A.TriangleCount, B.TriangleCount);
		EXPECT_EQ(A.BoundsM, B.BoundsM);
		EXPECT_EQ(A.RootOpNames, B.RootOpNames);
		EXPECT_EQ(A.AppliedSchemas, B.AppliedSchemas);
		EXPECT_EQ(A.Colliders.Num(), B.Colliders.Num());
		ASSERT_EQ(A.MaterialSlots.Num(), B.MaterialSlots.Num());
		EXPECT_EQ(A.MaterialSlots[0].MaterialPath, B.MaterialSlots[0].MaterialPath);
		// Equal counts are asserted first, because the loop indexes both arrays with the bound of
		// one.
		ASSERT_EQ(A.MaterialSlots[0].Textures.Num(), B.MaterialSlots[0].Textures.Num());
		for (int32 Index = 0; Index < A.MaterialSlots[0].Textures.Num(); ++Index)
		{
			EXPECT_EQ(A.MaterialSlots[0].Textures[Index].Path, B.MaterialSlots[0].Textures[Index].Path);
			EXPECT_EQ(A.MaterialSlots[0].Textures[Index].Bytes, B.MaterialSlots[0].Textures[Index].Bytes);
		}
	}
	const auto Refused = FTeskuUsdReader::ReadUsdPackage(BadNumber, true);
	ASSERT_TRUE(Refused.HasError());
	// Checks the whole text, where the loop only showed that both ways agree. The message gives
	// the bare file name, the line and the offending token.
	EXPECT_EQ(Refused.GetError().Message, FString(TEXT("Could not open number.usda as a USD stage: line 4: '2.5.1' is not a number")));
}

// Each row holds a small layer and a check on the record and the log it leads to. The rows cover
// units, readiness level, enrichment, labels, body settings, root ops and the choice of the root
// prim.
TEST_F(FUsdReaderTest, PackagesReadAsTheirFieldsSay)
{
	const std::string Box = StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1);
	// Keeps everything after the first line break of the plain box and puts a new opening line
	// with the collision schema before it. It relies on the helper writing the opening line by
	// itself.
	const std::string BoxCollider = "def Mesh \"Box\" (\n    prepend apiSchemas = [\"PhysicsCollisionAPI\"]\n)\n" + Box.substr(Box.find('\n') + 1);
	// Check receives the log as well, because several rows are read successfully and only the log
	// tells that something was ignored or replaced.
	struct FCase
	{
		const char* Name;
		std::string Usda;
		std::function<void(const FTeskuUsdAssetInfo&, const FLogCapture&)> Check;
	};
	const FCase Cases[] = {
		{"a Y-up package in centimetres", Simple("", StageImportBoxMesh("Mug", -4, 0, -4, 4, 10, 4), "upAxis = \"Y\"\n    metersPerUnit = 0.01"),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				EXPECT_EQ(Info.UpAxis, FString(TEXT("Y")));
				EXPECT_DOUBLE_EQ(Info.MetersPerUnit, 0.01);
				EXPECT_TRUE(Info.RootOpNames.IsEmpty());
				EXPECT_EQ(Info.RootScale, 1.0);
				// Bounds are in metres but keep the stage's own axes: 4 * 0.01 = 0.04 across, and
				// the height of 10 * 0.01 = 0.1 stays on Y.
				EXPECT_TRUE(Info.BoundsM.Equals(FBox(FVector(-0.04, 0, -0.04), FVector(0.04, 0.1, 0.04)), 1e-6)) << Info.BoundsM.ToString().ToUtf8();
			}},
		{"no collider", Simple("prepend apiSchemas = [\"PhysicsRigidBodyAPI\"]", Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&) { EXPECT_EQ(Info.SimReadyLevel, ETeskuSimReadyLevel::VisualOnly); }},
		{"a collider and no body", Simple("", BoxCollider),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// A collision schema without a rigid body schema gives the middle level; the row
				// before has the body but no collider and is visual only.
				EXPECT_EQ(Info.SimReadyLevel, ETeskuSimReadyLevel::CollidersOnly);
				ASSERT_EQ(Info.Colliders.Num(), 1);
				EXPECT_EQ(Info.Colliders[0].Approximation, ETeskuColliderApproximation::None) << "a mesh without the mesh collision schema";
			}},
		{"a disabled rigid body", Simple("prepend apiSchemas = [\"PhysicsRigidBodyAPI\"]", "    bool physics:rigidBodyEnabled = 0\n" + BoxCollider),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// The body is reported as off, yet the level below does not drop, so the two
				// fields answer different questions and cannot stand in for each other.
				EXPECT_FALSE(Info.bRigidBody);
				EXPECT_EQ(Info.SimReadyLevel, ETeskuSimReadyLevel::SimReady) << "the schema counts";
			}},
		{"enrichment as a dictionary", Simple("customData = {\n        dictionary quorvane = {\n            dictionary enrichment = {\n                string display_name = \"Oak Crate\"\n            }\n        }\n    }", Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				EXPECT_TRUE(Info.Enrichment.bValid);
				// The dictionary is turned into compact JSON text, the same text the JSON row
				// further down must give.
				EXPECT_EQ(Info.Enrichment.RawJson, FString(TEXT("{\"display_name\":\"Oak Crate\"}")));
				// The enrichment's name takes precedence over the file name, which is used only
				// when there is none.
				EXPECT_EQ(Info.DisplayName, FString(TEXT("Oak Crate")));
			}},
		{"enrichment as text under the key path", Simple("customData = {\n        dictionary quorvane = {\n            string enrichment = \"{'display_name': 'Oak Crate'}\"\n        }\n    }", Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&) { EXPECT_TRUE(Info.Enrichment.bValid); }},
		{"enrichment inside JSON text", Simple("customData = {\n        string quorvane = \"{\\\"enrichment\\\": {\\\"display_name\\\": \\\"Oak Crate\\\"}}\"\n    }", Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// Here the quorvane entry is itself a string of JSON with the enrichment nested in
				// it, a third accepted form beside the dictionary and the text under the key path.
				EXPECT_TRUE(Info.Enrichment.bValid);
				EXPECT_EQ(Info.Enrichment.RawJson, FString(TEXT("{\"display_name\":\"Oak Crate\"}")));
			}},
		{"enrichment that does not parse", Simple("customData = {\n        dictionary quorvane = {\n            string enrichment = \"{not: a record\"\n        }\n    }", Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log)
			{
				// Bad enrichment does not fail the read. The package still gives a record, with
				// the enrichment marked invalid and a log line.
				EXPECT_FALSE(Info.Enrichment.bValid);
				EXPECT_TRUE(Log.Contains(TEXT(": enrichment could not be read: ")));
			}},
		{"labels from a child", Simple("", "    token[] semantics:labels:material = [\"steel\"]\n    def Xform \"Body\"\n    {\n        token[] semantics:labels:class = [\" mug \", \"\"]\n        token[] semantics:labels:material = [\"ceramic\"]\n    }\n    def Xform \"Lid\"\n    {\n        token[] semantics:labels:class = [\"lid\"]\n    }\n" + Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// The root has no class labels, so they come from Body, the first child that has
				// some; Lid's are not added. The label is trimmed from " mug " to "mug" and the
				// empty one is dropped.
				EXPECT_EQ(Info.ClassLabels, TArray<FString>({TEXT("mug")}));
				EXPECT_EQ(Info.MaterialLabels, TArray<FString>({TEXT("steel")})) << "the root's own material labels stay";
			}},
		{"Q-codes, damping 0 and CCD off", Simple("", "    token[] semantics:labels:class_qcode = [\"Q815738\", \"Q3216816\"]\n    float physxRigidBody:linearDamping = 0\n    bool physxRigidBody:enableCCD = 0\n" + Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				EXPECT_EQ(Info.ClassQCodes, TArray<FString>({TEXT("Q815738"), TEXT("Q3216816")}));
				// An authored 0 stays 0, while the angular damping, which is not authored, reads
				// as -1. The two must stay distinct, or a deliberate zero would look like a
				// missing value.
				EXPECT_EQ(Info.LinearDamping, 0.0f);
				EXPECT_EQ(Info.AngularDamping, -1.0f);
				EXPECT_FALSE(Info.bEnableCcd);
			}},
		{"a scale op of (1, 1.001, 1)", Simple("", "    float3 xformOp:scale = (1, 1.001, 1)\n    uniform token[] xformOpOrder = [\"xformOp:scale\"]\n" + Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log)
			{
				EXPECT_EQ(Info.RootScale, 1.0);
				// A difference of 0.001 between axes is reported and X is used. The next row
				// differs by 0.00005 and must stay silent, so the tolerance lies between the two.
				EXPECT_TRUE(Log.Contains(TEXT("root scale op xformOp:scale is not uniform (X=1.000 Y=1.001 Z=1.000); using X.")));
			}},
		{"a scale op of (1, 1.00005, 1)", Simple("", "    float3 xformOp:scale = (1, 1.00005, 1)\n    uniform token[] xformOpOrder = [\"xformOp:scale\"]\n" + Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log) { EXPECT_FALSE(Log.Contains(TEXT("not uniform"))); }},
		{"the last family op wins", Simple("", "    float3 xformOp:scale:quorvaneScale = (2, 2, 2)\n    float3 xformOp:scale:quorvaneFix = (3, 3, 3)\n    double xformOp:rotateX = 45\n    double xformOp:rotateX:quorvaneUpAxis = -90\n"
			"    uniform token[] xformOpOrder = [\"xformOp:scale:quorvaneScale\", \"xformOp:scale:quorvaneFix\", \"xformOp:rotateX\", \"xformOp:rotateX:quorvaneUpAxis\"]\n" + Box),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// Scale ops do not multiply: of 2 and 3 the later one is taken, not 6. The
				// rotation works the same way, giving -90 and not 45 - 90 = -45.
				EXPECT_EQ(Info.RootScale, 3.0);
				EXPECT_EQ(Info.RootRotateX, -90.0);
				// The ops that lost are still listed by name.
				EXPECT_EQ(Info.RootOpNames.Num(), 4);
			}},
		{"no default prim", "#usda 1.0\ndef Xform \"First\"\n{\n" + Box + "}\ndef Xform \"Second\"\n{\n}\n",
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log)
			{
				// Without a default prim the first root prim stands in and the read succeeds, with
				// a log line to say so.
				EXPECT_EQ(Info.DefaultPrimPath, FString(TEXT("/First")));
				EXPECT_TRUE(Log.Contains(TEXT("has no default prim; using /First.")));
			}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The running number gives each row a file of its own, case0, case1 and so on.
		const FString Path = WriteUsdFixture(Project.Path(), FString::Printf(TEXT("case%d"), Index++), Case.Usda, EUsdFixtureForm::Text);
		// An empty path would otherwise go to the reader and come back as a missing file, hiding
		// that the fixture was at fault.
		ASSERT_FALSE(Path.IsEmpty()) << "the fixture parses";
		// Created anew for each row and before the read, so a check sees only the messages of its
		// own package.
		FLogCapture Log;
		auto Result = FTeskuUsdReader::ReadUsdPackage(Path, false);
		ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
		// An ASSERT inside a check returns from that lambda only, so the remaining rows still run;
		// the asserts in this loop end the whole test.
		Case.Check(Result.GetValue(), Log);
	}
}

// Each row gives a path that must fail, with the kind, the code and the start of the message it
// must fail with.
TEST_F(FUsdReaderTest, ErrorsSayWhatWentWrong)
{
	// The same junk is written under both extensions, because a package and a bare layer are
	// refused with different messages.
	UsdTestWriter::WriteFile((Project / TEXT("random.usdz")).ToUtf8(), std::string(400, '\x13'));
	UsdTestWriter::WriteFile((Project / TEXT("random.usda")).ToUtf8(), std::string(400, '\x13'));
	// None of the three root prims can be used: an over defines nothing, a class is a template,
	// and the def is inactive. The stage opens, so this fails at reading and not at opening.
	const FString Empty = WriteUsdFixture(Project.Path(), TEXT("empty"),
		"#usda 1.0\nover \"Ghost\"\n{\n}\nclass \"Template\"\n{\n}\ndef Xform \"Off\" (\n    active = false\n)\n{\n}\n", EUsdFixtureForm::Text);
	// One prim a line, past the cap; then prims inside prims, past the nesting bound.
	std::string ManyText = "#usda 1.0\n";
	for (int32 Index = 0; Index < 262144 + 10; ++Index) { ManyText += "def \"P" + std::to_string(Index) + "\" {}\n"; }
	const FString Many = WriteUsdFixture(Project.Path(), TEXT("many"), ManyText, EUsdFixtureForm::Text);
	std::string DeepText = "#usda 1.0\n";
	for (int32 Index = 0; Index < 200; ++Index) { DeepText += "def \"D" + std::to_string(Index) + "\" { "; }
	const FString Deep = WriteUsdFixture(Project.Path(), TEXT("deep"), DeepText + std::string(200, '}') + "\n", EUsdFixtureForm::Text);
	struct FCase
	{
		const char* Name;
		FString Path;
		ETeskuErrorKind Kind;
		const TCHAR* Code;
		// Only the beginning of the expected message, so a row can stop before a detail it does
		// not want to fix, as the .usdz one does.
		FString Message;
	};
	// A path that leads to no file is the caller's mistake and gets invalid_params. A file that is
	// there but unusable is a service error, with one code for failing to open and another for
	// opening without a usable prim.
	const FCase Cases[] = {
		{"missing", TEXT("nowhere/missing.usdz"), ETeskuErrorKind::InvalidParams, TEXT("invalid_params"), TEXT("USD file not found: nowhere/missing.usdz")},
		{"empty path", FString(), ETeskuErrorKind::InvalidParams, TEXT("invalid_params"), TEXT("USD file not found: ")},
		{"random bytes as .usdz", Project / TEXT("random.usdz"), ETeskuErrorKind::Service, TEXT("usd_open_failed"), TEXT("Could not open random.usdz as a USD stage: ")},
		{"random bytes as .usda", Project / TEXT("random.usda"), ETeskuErrorKind::Service, TEXT("usd_open_failed"),
			TEXT("Could not open random.usda as a USD stage: not a USD layer (neither '#usda' text nor a 'PXR-USDC' binary layer)")},
		{"only over, class and inactive prims", Empty, ETeskuErrorKind::Service, TEXT("usd_read_failed"), TEXT("empty.usda: The package has no prims.")},
		{"more prims than a layer may have", Many, ETeskuErrorKind::Service, TEXT("usd_open_failed"),
			FString::Printf(TEXT("Could not open many.usda as a USD stage: line %d: the layer has more than 262144 prims, the most a layer may have"), 262144 + 2)},
		{"nested too deep", Deep, ETeskuErrorKind::Service, TEXT("usd_open_failed"), TEXT("Could not open deep.usda as a USD stage: line 2: nesting is deeper than 100 levels")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		auto Result = FTeskuUsdReader::ReadUsdPackage(Case.Path, true);
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().Kind, Case.Kind);
		EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(Case.Code));
		// Case is asked for explicitly because StartsWith ignores it by default. The full message
		// is printed on failure, since a prefix check alone would not show what came instead.
		EXPECT_TRUE(Result.GetError().Message.StartsWith(Case.Message, ESearchCase::CaseSensitive)) << Utf8(Result.GetError().Message);
		// Messages may name the file but not the folder it is in. The missing file's row shows its
		// path only as the caller typed it.
		EXPECT_FALSE(Result.GetError().Message.Contains(Project.Path())) << "no path of this computer";
	}
	// Failed reads must close their allocator scopes too; this is checked once, after all the
	// rows.
	EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
}

namespace
{
	/** A package whose one mesh is bound to /World/Looks/Mat, with the given surface inputs and extra shaders in the material. */
	std::string MaterialPackage(const std::string& SurfaceId, const std::string& SurfaceInputs, const std::string& Shaders, const std::string& Meshes = std::string())
	{
		// The pieces are pasted in as they are, so callers supply indentation and line breaks.
		// Extra shaders land inside Mat, which is why connections to them start with
		// /World/Looks/Mat. Other has no surface and is there for subsets to bind to. Meshes
		// passed in replace the default body and must bring their own bindings.
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    upAxis = \"Z\"\n    metersPerUnit = 1\n)\ndef Xform \"World\"\n{\n    def Scope \"Looks\"\n    {\n"
			"        def Material \"Mat\"\n        {\n            token outputs:surface.connect = </World/Looks/Mat/Surface.outputs:surface>\n"
			"            def Shader \"Surface\"\n            {\n                uniform token info:id = \"" + SurfaceId + "\"\n" + SurfaceInputs +
			"                token outputs:surface\n            }\n" + Shaders + "        }\n        def Material \"Other\"\n        {\n        }\n    }\n" +
			(Meshes.empty() ? StageImportBoxMesh("Body", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Looks/Mat>\n") : Meshes) + "}\n";
	}

	// The name has to be the one the connection uses; the rows below connect to Tex.
	std::string TextureShader(const std::string& Name, const std::string& Inputs)
	{
		return "            def Shader \"" + Name + "\"\n            {\n                uniform token info:id = \"UsdUVTexture\"\n" + Inputs +
			"                float3 outputs:rgb\n            }\n";
	}

	/** Count pass-through shaders ending in a texture; the surface's diffuseColor has its own value too. */
	std::string Chain(int32 Shaders)
	{
		// The texture counts as one of the shaders, so Chain(4) writes Pass1, Pass2 and Pass3,
		// each connected to the next, and then Tex. The last pass shader, where Index + 1 equals
		// Shaders, points at the texture.
		std::string Text;
		for (int32 Index = 1; Index < Shaders; ++Index)
		{
			Text += "            def Shader \"Pass" + std::to_string(Index) + "\"\n            {\n                uniform token info:id = \"UsdTransform2d\"\n"
				"                float3 inputs:in.connect = </World/Looks/Mat/" + (Index + 1 < Shaders ? "Pass" + std::to_string(Index + 1) : std::string("Tex")) +
				".outputs:rgb>\n                float3 outputs:result\n            }\n";
		}
		return Text + TextureShader("Tex", "                asset inputs:file = @albedo.png@\n");
	}
}

// Each row is written as a package with one image in it, read with bytes, and checked on its
// material slots: how bindings are grouped, how far connections are followed, and which texture
// files are loaded.
TEST_F(FUsdReaderTest, SlotsTakeTheirMaterialsValuesAndTextures)
{
	// This image lies in the project folder and not in any package, so a row that got bytes for it
	// would show the reader reaching outside.
	UsdTestWriter::WriteFile((Project / TEXT("beside.png")).ToUtf8(), ReaderPng);
	const std::string Albedo = "                color3f inputs:diffuseColor.connect = </World/Looks/Mat/Tex.outputs:rgb>\n";
	// The input has both a value and a connection, so the chain rows can tell which of the two was
	// used.
	const std::string Chained = "                color3f inputs:diffuseColor = (0.2, 0.4, 0.6)\n                color3f inputs:diffuseColor.connect = </World/Looks/Mat/Pass1.outputs:result>\n";
	struct FCase
	{
		const char* Name;
		std::string Usda;
		std::function<void(const FTeskuUsdAssetInfo&, const FLogCapture&)> Check;
	};
	const FCase Cases[] = {
		{"two meshes on one material", MaterialPackage("UsdPreviewSurface", "", "",
			StageImportBoxMesh("A", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Looks/Mat>\n") + StageImportBoxMesh("B", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Looks/Mat>\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// Slots are grouped by material: two meshes with the same binding share one slot,
				// which lists both paths.
				ASSERT_EQ(Info.MaterialSlots.Num(), 1);
				EXPECT_EQ(Info.MaterialSlots[0].BoundPrimPaths, TArray<FString>({TEXT("/World/A"), TEXT("/World/B")}));
			}},
		{"a subset bound for one purpose only", MaterialPackage("UsdPreviewSurface", "", "",
			StageImportBoxMesh("A", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Looks/Mat>\n    def GeomSubset \"Top\"\n    {\n        int[] indices = [1]\n        rel material:binding:preview = </World/Looks/Other>\n    }\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&) { EXPECT_EQ(Info.MaterialSlots.Num(), 1); }},
		{"a subset bound for all purposes", MaterialPackage("UsdPreviewSurface", "", "",
			StageImportBoxMesh("A", 0, 0, 0, 1, 1, 1, "    rel material:binding = </World/Looks/Mat>\n    def GeomSubset \"Top\"\n    {\n        int[] indices = [1]\n        rel material:binding = </World/Looks/Other>\n    }\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				ASSERT_EQ(Info.MaterialSlots.Num(), 2);
				EXPECT_EQ(Info.MaterialSlots[0].SlotName, FString(TEXT("Mat")));
				// The subset gets a slot of its own and is listed by its own path, not the mesh's.
				// In the row before, where the binding is for preview only, no second slot
				// appears.
				EXPECT_EQ(Info.MaterialSlots[1].BoundPrimPaths, TArray<FString>({TEXT("/World/A/Top")}));
			}},
		{"a chain of four shaders", MaterialPackage("UsdPreviewSurface", Chained, Chain(4)),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				ASSERT_EQ(Info.MaterialSlots.Num(), 1);
				EXPECT_NE(TextureOf(Info.MaterialSlots[0], TEXT("albedo")), nullptr);
				// Once a texture is found the input's own (0.2, 0.4, 0.6) is not used and the
				// colour is plain white.
				EXPECT_EQ(Info.MaterialSlots[0].BaseColor, FLinearColor(1, 1, 1, 1));
			}},
		{"a chain of five shaders", MaterialPackage("UsdPreviewSurface", Chained, Chain(5)),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				// One pass shader more puts the texture in fifth place, past the four shaders that
				// are followed. The slot then has no albedo texture, as if the connection led
				// nowhere.
				EXPECT_EQ(TextureOf(Info.MaterialSlots[0], TEXT("albedo")), nullptr);
				EXPECT_TRUE(Info.MaterialSlots[0].BaseColor.Equals(FLinearColor(0.2f, 0.4f, 0.6f, 1.0f), 1e-6f)) << "the input's own value";
			}},
		{"scale without bias", MaterialPackage("UsdPreviewSurface", Albedo, TextureShader("Tex", "                asset inputs:file = @albedo.png@\n                float4 inputs:scale = (0.5, 0.5, 0.5, 1)\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				const FTeskuUsdTexture* Texture = TextureOf(Info.MaterialSlots[0], TEXT("albedo"));
				ASSERT_NE(Texture, nullptr);
				// Authoring just one of the two is enough to set the flag; the missing bias reads
				// as 0.
				EXPECT_TRUE(Texture->bHasScaleBias);
				EXPECT_EQ(Texture->Scale, 0.5f);
				EXPECT_EQ(Texture->Bias, 0.0f);
			}},
		{"a file that does not resolve", MaterialPackage("UsdPreviewSurface", Albedo, TextureShader("Tex", "                asset inputs:file = @textures/missing.png@\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log)
			{
				const FTeskuUsdTexture* Texture = TextureOf(Info.MaterialSlots[0], TEXT("albedo"));
				ASSERT_NE(Texture, nullptr);
				// A texture that cannot be read does not fail the package. The entry keeps the
				// path as authored, has no bytes, and a log line names the texture, the channel
				// and the material.
				EXPECT_EQ(Texture->Path, FString(TEXT("textures/missing.png")));
				EXPECT_TRUE(Texture->Bytes.IsEmpty());
				EXPECT_TRUE(Log.Contains(TEXT("Could not read texture 'textures/missing.png' for pass albedo of /World/Looks/Mat.")));
			}},
		{"an absolute texture path", MaterialPackage("UsdPreviewSurface", Albedo, TextureShader("Tex", "                asset inputs:file = @/etc/hostname@\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				const FTeskuUsdTexture* Texture = TextureOf(Info.MaterialSlots[0], TEXT("albedo"));
				ASSERT_NE(Texture, nullptr);
				// An absolute path is recorded but not loaded from disk.
				EXPECT_EQ(Texture->Path, FString(TEXT("/etc/hostname")));
				EXPECT_TRUE(Texture->Bytes.IsEmpty());
			}},
		{"a texture path climbing out", MaterialPackage("UsdPreviewSurface", Albedo, TextureShader("Tex", "                asset inputs:file = @../beside.png@\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				const FTeskuUsdTexture* Texture = TextureOf(Info.MaterialSlots[0], TEXT("albedo"));
				ASSERT_NE(Texture, nullptr);
				// The same holds for a path that climbs upwards: kept as written, no bytes.
				EXPECT_EQ(Texture->Path, FString(TEXT("../beside.png")));
				EXPECT_TRUE(Texture->Bytes.IsEmpty());
			}},
		{"a file beside the package", MaterialPackage("UsdPreviewSurface", Albedo, TextureShader("Tex", "                asset inputs:file = @beside.png@\n")),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture&)
			{
				const FTeskuUsdTexture* Texture = TextureOf(Info.MaterialSlots[0], TEXT("albedo"));
				ASSERT_NE(Texture, nullptr);
				EXPECT_TRUE(Texture->Bytes.IsEmpty()) << "a package's textures come from the package only";
			}},
		{"a shader other than the preview surface", MaterialPackage("ND_standard_surface", "                int inputs:roughness = 1\n                float inputs:metallic = 0.25\n                float inputs:opacity = 0.5\n                float inputs:ior = 1.33\n                normal3f inputs:normal = (0, 0, 1)\n", ""),
			[](const FTeskuUsdAssetInfo& Info, const FLogCapture& Log)
			{
				const FTeskuUsdMaterialSlot& Slot = Info.MaterialSlots[0];
				// The shader declares roughness as an int, and it must still arrive as the float
				// 1.
				EXPECT_EQ(Slot.Roughness, 1.0f) << "an int is a number";
				EXPECT_EQ(Slot.Metallic, 0.25f);
				EXPECT_EQ(Slot.Opacity, 0.5f);
				EXPECT_FLOAT_EQ(Slot.Ior, 1.33f);
				// The normal input has a plain value and no connection, so no texture entry is
				// made for it.
				EXPECT_TRUE(Slot.Textures.IsEmpty());
				// An unfamiliar surface shader is not an error. The inputs it has in common with
				// the preview surface are read, as the four values above show, and the log tells
				// which shader it was.
				EXPECT_TRUE(Log.Contains(TEXT("Material /World/Looks/Mat uses surface shader 'ND_standard_surface', not UsdPreviewSurface; reading what it shares.")));
			}},
	};
	// Raised for the whole table so that the captures also receive messages logged at Verbose
	// level; the last line of the test puts the default back.
	LogTesku.SetVerbosity(ELogVerbosity::Verbose);
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The package holds albedo.png and no other image, so that is the only texture path in the
		// table that can give bytes.
		const FString Path = WriteUsdFixture(Project.Path(), FString::Printf(TEXT("material%d"), Index++), Case.Usda, EUsdFixtureForm::Package,
			{{"albedo.png", ReaderPng}});
		ASSERT_FALSE(Path.IsEmpty()) << "the fixture parses";
		FLogCapture Log;
		// Bytes are asked for here, otherwise the rows that expect none would pass without proving
		// anything.
		auto Result = FTeskuUsdReader::ReadUsdPackage(Path, true);
		ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
		// Many of the checks use the first slot without testing for it, so an empty list has to
		// stop the test here.
		ASSERT_FALSE(Result.GetValue().MaterialSlots.IsEmpty());
		Case.Check(Result.GetValue(), Log);
	}
	// The category is shared by the whole program, so tests that run later would otherwise log at
	// this level too.
	LogTesku.ResetToDefault();
}
