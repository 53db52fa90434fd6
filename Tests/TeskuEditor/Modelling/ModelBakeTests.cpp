// model_to_asset and its colour guide: asset paths derived and refused, collision kinds, slots kept
// or baked into one guide texture, tint instances made or reused, notes, replacement and undo.
#include "ModellingTest.h"

#include "AssetToolsModule.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Misc/PackageName.h"
#include "Modelling/TeskuColourGuide.h"
#include "CoreGlobals.h"
#include "GeometryScript/CollisionFunctions.h"
#include "TeskuJobDrain.h"
#include "PhysicsEngine/BodySetup.h"

using UE::Geometry::FDynamicMesh3;

namespace
{
	// Sets only name and colour; the slot's other members keep the defaults of FTeskuModelSlot.
	FTeskuModelSlot Slot(const TCHAR* Name, const FLinearColor& Color)
	{
		FTeskuModelSlot Made;
		Made.Name = Name;
		Made.Color = Color;
		return Made;
	}

	/** The model's slots replaced, and the triangles facing up given id 1 (ids above the list kept as given). */
	void TwoParts(ADynamicMeshActor* Model, const TArray<FTeskuModelSlot>& Slots, int32 TopId = 1)
	{
		// Comes before the edit, which uses the material id attribute without a null check and so
		// needs it to be present by then.
		TeskuModelling::ApplyModelSlots(Model, Slots);
		Model->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([TopId](FDynamicMesh3& Mesh)
		{
			for (const int32 Tid : Mesh.TriangleIndices())
			{
				// A unit normal with Z above 0.5 points within 60 degrees of straight up, which
				// picks the top of a box or cylinder and leaves the sides and bottom with their
				// ids.
				if (Mesh.GetTriNormal(Tid).Z > 0.5) { Mesh.Attributes()->GetMaterialID()->SetValue(Tid, TopId); }
			}
		});
	}

	// Keeps the order of the mesh's materials, so comparing the list also checks which index a
	// slot ended up at.
	TArray<FString> SlotNamesOf(const UStaticMesh* Mesh)
	{
		TArray<FString> Names;
		for (const FStaticMaterial& Material : Mesh->GetStaticMaterials()) { Names.Add(Material.MaterialSlotName.ToString()); }
		return Names;
	}

	// Reads the field without testing for it, so a result is expected to carry "notes" even when
	// there is nothing to note.
	TArray<FString> Notes(const TSharedPtr<FJsonObject>& Result)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(TEXT("notes"))) { Texts.Add(Value->AsString()); }
		return Texts;
	}

	// Puts a material instance under a chosen name before the command runs, to occupy that name. A
	// failed creation comes back as null, which the callers assert against.
	UMaterialInstanceConstant* NewInstance(const TCHAR* Folder, const TCHAR* Name)
	{
		UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>(GetTransientPackage());
		Factory->InitialParent = LoadObject<UMaterialInterface>(nullptr, TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial"));
		return Cast<UMaterialInstanceConstant>(FAssetToolsModule::GetModule().CreateAsset(Name, Folder, UMaterialInstanceConstant::StaticClass(), Factory));
	}

	/** A triangle mesh with UV layer 0 (and material ids when Ids is not empty). */
	FDynamicMesh3 UvTriangles(const TArray<FVector2f>& UVs, const TArray<int32>& Ids)
	{
		FDynamicMesh3 Mesh;
		Mesh.EnableAttributes();
		if (!Ids.IsEmpty()) { Mesh.Attributes()->EnableMaterialID(); }
		// Takes three UVs per triangle; one or two left over at the end are ignored.
		for (int32 Index = 0; Index + 2 < UVs.Num(); Index += 3)
		{
			// The positions only have to form separate triangles that are not degenerate. The
			// tests using this mesh look at its UVs.
			const int32 A = Mesh.AppendVertex(FVector(Index, 0, 0)), B = Mesh.AppendVertex(FVector(Index + 1, 0, 0)), C = Mesh.AppendVertex(FVector(Index, 1, 0));
			const int32 Tid = Mesh.AppendTriangle(UE::Geometry::FIndex3i(A, B, C));
			UE::Geometry::FDynamicMeshUVOverlay* Layer = Mesh.Attributes()->GetUVLayer(0);
			// Appends three new UV elements per triangle, so no UV is shared between triangles and
			// each can lie anywhere in the layout.
			Layer->SetTriangle(Tid, UE::Geometry::FIndex3i(Layer->AppendElement(UVs[Index]), Layer->AppendElement(UVs[Index + 1]), Layer->AppendElement(UVs[Index + 2])),
				UE::Geometry::FIndex3i(A, B, C));
			// Index advances by three, so Index / 3 is the triangle's number; Ids needs one entry
			// per triangle.
			if (!Ids.IsEmpty()) { Mesh.Attributes()->GetMaterialID()->SetValue(Tid, Ids[Index / 3]); }
		}
		return Mesh;
	}

	// The guide is a square of blue, green, red, alpha bytes. With Size 32, pixel (9, 25) starts
	// at 4 * (25 * 32 + 9) = 3236.
	FColor PixelAt(const TArray<uint8>& Bytes, int32 Size, int32 X, int32 Y)
	{
		const int32 At = 4 * (Y * Size + X);
		return FColor(Bytes[At + 2], Bytes[At + 1], Bytes[At], Bytes[At + 3]);
	}
}

// Paints a small hand-made layout and probes single pixels for orientation, winding, missing
// slots, growth and broken UVs.
TEST_F(FModellingTest, TheGuidePaintsSlotColoursIntoTheUvLayoutAndGrowsThem)
{
	const int32 Size = 32;
	const FColor Grey(128, 128, 128, 255);
	const TArray<FTeskuModelSlot> Slots = {Slot(TEXT("red"), FLinearColor(1, 0, 0)), Slot(TEXT("blue"), FLinearColor(0, 0, 1))};

	// Without UVs everything is grey.
	FDynamicMesh3 Bare;
	// One vertex, no triangles and no attributes: the baker must still return a full image instead
	// of reading a missing UV layer.
	Bare.AppendVertex(FVector::ZeroVector);
	const TArray<uint8> Empty = TeskuModelling::BakeSlotColourGuide(Bare, Slots, Size);
	ASSERT_EQ(Empty.Num(), Size * Size * 4);
	// Steps of 7 and 5 sample the picture across its width and height without comparing all 1024
	// pixels.
	for (int32 Y = 0; Y < Size; Y += 7) { for (int32 X = 0; X < Size; X += 5) { EXPECT_EQ(PixelAt(Empty, Size, X, Y), Grey); } }

	// A red triangle near V = 0 (row 0), a clockwise blue one higher up, one of an id without a slot, one with a broken UV.
	const float Nan = std::numeric_limits<float>::quiet_NaN();
	// Times 32, the red triangle has corners (8, 0), (16, 0), (8, 8), the blue one (24, 16), (24,
	// 24), (32, 16), and the one with id 7 (8, 24), (16, 24), (8, 32). The ids at the end follow
	// the same order.
	const FDynamicMesh3 Mesh = UvTriangles({FVector2f(0.25f, 0.0f), FVector2f(0.5f, 0.0f), FVector2f(0.25f, 0.25f),
		FVector2f(0.75f, 0.5f), FVector2f(0.75f, 0.75f), FVector2f(1.0f, 0.5f),
		FVector2f(0.25f, 0.75f), FVector2f(0.5f, 0.75f), FVector2f(0.25f, 1.0f),
		FVector2f(Nan, 0.0f), FVector2f(1.0f, 1.0f), FVector2f(0.0f, 1.0f)}, {0, 1, 7, 0});
	const TArray<uint8> Guide = TeskuModelling::BakeSlotColourGuide(Mesh, Slots, Size);
	EXPECT_EQ(PixelAt(Guide, Size, 9, 0), FColor(255, 0, 0, 255)) << "row 0 is V = 0";
	// Were V flipped, the red triangle would lie along the bottom row and its growth of six pixels
	// would reach this one.
	EXPECT_EQ(PixelAt(Guide, Size, 20, 31), Grey);
	EXPECT_EQ(PixelAt(Guide, Size, 25, 17), FColor(0, 0, 255, 255)) << "either winding fills";
	EXPECT_EQ(PixelAt(Guide, Size, 9, 25), FColor(255, 255, 255, 255)) << "an id without a slot is white";
	// Six pixels of growth to the left of the red triangle's edge at x = 8, none beyond.
	EXPECT_EQ(PixelAt(Guide, Size, 2, 1), FColor(255, 0, 0, 255));
	EXPECT_EQ(PixelAt(Guide, Size, 1, 1), Grey);
	EXPECT_EQ(PixelAt(Guide, Size, 20, 10), Grey) << "the broken triangle paints nothing";
	// Alpha is every fourth byte from index 3, and it must be opaque in the background as well as
	// in painted areas.
	for (int32 Index = 3; Index < Guide.Num(); Index += 4) { ASSERT_EQ(Guide[Index], 255); }

	// Without material ids every triangle takes the first slot's colour.
	const TArray<uint8> NoIds = TeskuModelling::BakeSlotColourGuide(UvTriangles({FVector2f(0, 0), FVector2f(1, 0), FVector2f(0, 1)}, {}), Slots, Size);
	EXPECT_EQ(PixelAt(NoIds, Size, 3, 3), FColor(255, 0, 0, 255));
}

// Follows a path from label to asset, first with the default content root and then with a set one,
// and afterwards checks the paths that are refused.
TEST_F(FModellingTest, TheAssetPathIsDerivedFromTheLabelOrRefused)
{
	ASSERT_NE(Create(R"({"type": "box", "name": "Big Table"})"), nullptr);
	// The label's space becomes an underscore and SM_ is put in front; the reply gives the full
	// object path, package and asset.
	EXPECT_EQ(Ok(TEXT("model_to_asset"), R"({"actor": "Big Table"})")->GetStringField(TEXT("asset_path")), TEXT("/Game/Tesku/Models/SM_Big_Table.SM_Big_Table"));
	const FTeskuEnvelope Again = Run(TEXT("model_to_asset"), R"({"actor": "Big Table"})");
	EXPECT_EQ(Code(Again), "exists") << "also while the first asset is unsaved";
	EXPECT_EQ(Message(Again), "/Game/Tesku/Models/SM_Big_Table already exists; pick another asset_path or delete it first.");
	// DoesPackageExist looks on disk and finds nothing, so the refusal above must have come from
	// the package in memory.
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/Models/SM_Big_Table"))) << "nothing is saved";
	EXPECT_TRUE(FindPackage(nullptr, TEXT("/Game/Tesku/Models/SM_Big_Table"))->IsDirty());

	// The trailing slash must not show up doubled in the derived path. The same label is free
	// again here because the folder is a different one.
	SetContentRoot(TEXT("/Game/Kit/"));
	EXPECT_EQ(Ok(TEXT("model_to_asset"), R"({"actor": "Big Table"})")->GetStringField(TEXT("asset_path")), TEXT("/Game/Kit/Models/SM_Big_Table.SM_Big_Table"));
	// A full object path with the asset name after the dot is accepted as well as a plain package
	// path.
	EXPECT_EQ(Ok(TEXT("model_to_asset"), R"({"actor": "Big Table", "asset_path": "/Game/Props/SM_Chair.SM_Chair"})")->GetStringField(TEXT("asset_path")),
		TEXT("/Game/Props/SM_Chair.SM_Chair"));

	// The label ends in a parenthesis followed by a quote, which would close a plain raw string,
	// so this one uses the delimiter j.
	ASSERT_NE(Create(R"j({"type": "box", "name": "Chair (2)"})j"), nullptr);
	// Each pair is a request and the path its message must quote. The first path is derived from
	// the label, whose parentheses are not replaced and so refuse it. For /Game/../SM_X the quoted
	// part is what stands before the first dot. The doubled backslashes mean a single one, both in
	// the JSON and in the C++ string.
	const char* Refused[][2] = {
		{R"j({"actor": "Chair (2)"})j", "/Game/Kit/Models/SM_Chair_(2)"},
		{R"({"actor": "Big Table", "asset_path": "Game/Props/SM_X"})", "Game/Props/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "/Game/../SM_X"})", "/Game/"},
		{R"({"actor": "Big Table", "asset_path": "/Game\\Props/SM_X"})", "/Game\\Props/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "/Game:Props/SM_X"})", "/Game:Props/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "//Game/SM_X"})", "//Game/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "/Game/Props/SM X"})", "/Game/Props/SM X"},
		{R"({"actor": "Big Table", "asset_path": "/Engine/Models/SM_X"})", "/Engine/Models/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "/Temp/Models/SM_X"})", "/Temp/Models/SM_X"},
		{R"({"actor": "Big Table", "asset_path": "/SM_X"})", "/SM_X"},
	};
	for (const auto& Case : Refused)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("model_to_asset"), Case[0]);
		EXPECT_EQ(Code(Envelope), "invalid_params") << Case[0];
		EXPECT_EQ(Message(Envelope), std::string(Case[1]) + " is not a content path like /Game/Models/SM_Table.") << Case[0];
	}
	// The refusal must come before a package is created, or an empty one would remain in memory
	// under these roots.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Temp/Models/SM_X")), nullptr);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Engine/Models/SM_X")), nullptr);
}

// Exports one crate with each kind of collision and compares the reply with the shapes the mesh
// really has.
TEST_F(FModellingTest, CollisionIsAHullABoxOrNone)
{
	ASSERT_NE(Create(R"({"type": "box", "name": "Crate"})"), nullptr);
	// A negative Boxes means that the exact shapes are left open and at least one is enough; Hulls
	// is not read in that case.
	struct FCase { const char* Params; const char* Path; int32 Boxes; int32 Hulls; };
	const FCase Cases[] = {
		{R"({"actor": "Crate", "asset_path": "/Game/C/SM_Convex"})", "/Game/C/SM_Convex.SM_Convex", -1, -1},
		{R"({"actor": "Crate", "asset_path": "/Game/C/SM_Box", "collision": "BOX"})", "/Game/C/SM_Box.SM_Box", 1, 0},
		{R"({"actor": "Crate", "asset_path": "/Game/C/SM_None", "collision": "none", "nanite": true})", "/Game/C/SM_None.SM_None", 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_to_asset"), Case.Params);
		const UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, UTF8_TO_TCHAR(Case.Path));
		ASSERT_NE(Mesh, nullptr) << Case.Params;
		// A mesh without a body setup counts as having no shapes, so the "none" case passes
		// whether or not one exists.
		const int32 Shapes = Mesh->GetBodySetup() ? Mesh->GetBodySetup()->AggGeom.GetElementCount() : 0;
		EXPECT_EQ(Result->GetNumberField(TEXT("collision_shapes")), Shapes);
		if (Case.Boxes < 0) { EXPECT_GT(Shapes, 0); }
		else
		{
			EXPECT_EQ(Mesh->GetBodySetup() ? Mesh->GetBodySetup()->AggGeom.BoxElems.Num() : 0, Case.Boxes) << Case.Params;
			EXPECT_EQ(Mesh->GetBodySetup() ? Mesh->GetBodySetup()->AggGeom.ConvexElems.Num() : 0, Case.Hulls) << Case.Params;
		}
		// Without the parameter the reply must name the default, convex. FString equality ignores
		// case, so the echo of BOX may come back in either case.
		EXPECT_EQ(Result->GetStringField(TEXT("collision")), Json(Case.Params)->HasField(TEXT("collision")) ? Json(Case.Params)->GetStringField(TEXT("collision")) : TEXT("convex"));
		// Compared with the mesh and not with the request, so the reply has to state what was
		// actually built.
		EXPECT_EQ(Result->GetBoolField(TEXT("nanite")), Mesh->IsNaniteEnabled());
	}
	const TSharedPtr<FJsonObject> Info = Ok(TEXT("model_info"), R"({"asset_path": "/Game/C/SM_Convex"})");
	EXPECT_GT(Info->GetObjectField(TEXT("collision"))->GetNumberField(TEXT("total")), 0);
}

// Uses the hook before the geometry work to see which thread it runs on and to cancel it, with and
// without baking a guide.
TEST_F(FModellingTest, TheGuideAndCollisionAreWorkedOutOnAWorkerAndACancelMakesNoAsset)
{
	// Forty segments give the hull more faces than the target of 25 set below, so the
	// simplification has something to do.
	ADynamicMeshActor* Pot = Create(R"({"type": "cylinder", "name": "Pot", "segments": 40})");
	ASSERT_NE(Pot, nullptr);
	TwoParts(Pot, {Slot(TEXT("aluminium"), FLinearColor(0.8f, 0.8f, 0.8f)), Slot(TEXT("bakelite"), FLinearColor(0.05f, 0.02f, 0.01f))});
	// Compared after each run, since neither a finished nor a cancelled export may alter the model
	// it reads.
	const TArray<FName> TagsBefore = Pot->Tags;
	struct FCase
	{
		const char* Params;
		const TCHAR* Path;
		bool bCancel;
	};
	// The third case keeps the slots and therefore needs no guide, but its collision is still
	// worked out in a job that can be cancelled.
	const FCase Cases[] = {
		{R"({"actor": "Pot", "asset_path": "/Game/Pots/SM_Worked"})", TEXT("/Game/Pots/SM_Worked"), false},
		{R"({"actor": "Pot", "asset_path": "/Game/Pots/SM_Cancelled"})", TEXT("/Game/Pots/SM_Cancelled"), true},
		{R"({"actor": "Pot", "asset_path": "/Game/Pots/SM_CancelledKept", "keep_slots": true})", TEXT("/Game/Pots/SM_CancelledKept"), true},
	};
	for (const FCase& Case : Cases)
	{
		int32 Runs = 0;
		bool bOnGameThread = false;
		// Captures locals of this loop pass by reference, so it has to be removed before the pass
		// ends.
		TeskuModelling::SetBeforeGeometryWorkForTesting([&Runs, &bOnGameThread, &Case]
		{
			++Runs;
			// Combined with |=, so a single call on the game thread is remembered even if another
			// one follows.
			bOnGameThread |= IsInGameThread();
			if (Case.bCancel) { CancelTeskuJobsOfKind(TeskuModelling::GeometryJobKind()); }
		});
		const FTeskuEnvelope Envelope = Run(TEXT("model_to_asset"), Case.Params);
		TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
		// Guide and collision share one piece of work: the hook fires once per request, whether or
		// not a guide is baked.
		EXPECT_EQ(Runs, 1) << Case.Params;
		EXPECT_FALSE(bOnGameThread) << Case.Params;
		// Builds package.asset from the package path. The flags silence the load warning, because
		// in the cancelled cases a missing asset is the expected result.
		const UStaticMesh* Made = LoadObject<UStaticMesh>(nullptr, *(FString(Case.Path) + TEXT(".") + FPackageName::GetShortName(Case.Path)), nullptr, LOAD_NoWarn | LOAD_Quiet);
		EXPECT_EQ(Pot->Tags, TagsBefore) << Case.Params << ": the model keeps its slots";
		if (Case.bCancel)
		{
			EXPECT_EQ(Code(Envelope), "cancelled") << Case.Params;
			EXPECT_EQ(Message(Envelope), "Cancelled.") << Case.Params;
			EXPECT_EQ(Made, nullptr) << Case.Params << ": nothing is made";
			EXPECT_FALSE(FPackageName::DoesPackageExist(Case.Path)) << Case.Params;
			// The remaining checks read the mesh, which a cancelled request does not make.
			continue;
		}
		ASSERT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
		ASSERT_NE(Made, nullptr);
		// The shapes the library gives the model's points, here on the game thread.
		TArray<FVector> Points;
		for (const int32 Vid : MeshOf(Pot).VertexIndices()) { Points.Add(MeshOf(Pot).GetVertex(Vid)); }
		FGeometryScriptCollisionFromMeshOptions Options;
		// These options have to stay equal to the ones the command uses, because the resulting
		// hulls are compared exactly.
		Options.Method = EGeometryScriptCollisionGenerationMethod::ConvexHulls;
		Options.bAutoDetectBoxes = true;
		Options.MinThickness = 1.0f;
		Options.bSimplifyHulls = true;
		Options.ConvexHullTargetFaceCount = 25;
		const FKAggregateGeom Expected = UE::Geometry::MakeCollisionFromPoints(Points, Options);
		const FKAggregateGeom& Shapes = Made->GetBodySetup()->AggGeom;
		// Asserted, not expected, since the lines below index the first hull of both lists.
		ASSERT_EQ(Shapes.ConvexElems.Num(), Expected.ConvexElems.Num());
		ASSERT_EQ(Shapes.ConvexElems.Num(), 1);
		// Compares vertices in their order and without tolerance: the same points and options must
		// give the same hull on either thread.
		EXPECT_EQ(Shapes.ConvexElems[0].VertexData, Expected.ConvexElems[0].VertexData);
		EXPECT_EQ(Shapes.ConvexElems[0].IndexData, Expected.ConvexElems[0].IndexData);
		EXPECT_EQ(Shapes.BoxElems.Num(), Expected.BoxElems.Num());
		EXPECT_EQ(SlotNamesOf(Made), TArray<FString>({TEXT("default")})) << "the guide was baked";
	}
}

// Exports the same two-slot model twice, first merged into one guide texture and then with
// keep_slots.
TEST_F(FModellingTest, SeveralSlotsBakeIntoOneGuideOrStayApart)
{
	ADynamicMeshActor* Pot = Create(R"({"type": "cylinder", "name": "Pot"})");
	ASSERT_NE(Pot, nullptr);
	TwoParts(Pot, {Slot(TEXT("aluminium"), FLinearColor(0.8f, 0.8f, 0.8f)), Slot(TEXT("bakelite"), FLinearColor(0.05f, 0.02f, 0.01f))});

	const TSharedPtr<FJsonObject> Guided = Ok(TEXT("model_to_asset"), R"({"actor": "Pot", "asset_path": "/Game/Pots/SM_Pot"})");
	const UStaticMesh* One = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Pots/SM_Pot.SM_Pot"));
	ASSERT_NE(One, nullptr);
	EXPECT_EQ(SlotNamesOf(One), TArray<FString>({TEXT("default")}));
	UMaterialInterface* GuideMaterial = One->GetStaticMaterials()[0].MaterialInterface;
	ASSERT_NE(GuideMaterial, nullptr);
	// The names of the material instance and the guide are both built from the asset's name,
	// SM_Pot.
	EXPECT_EQ(GuideMaterial->GetName(), TEXT("MI_SM_Pot"));
	const UTexture* Guide = UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(GuideMaterial, TEXT("BaseColor"));
	ASSERT_NE(Guide, nullptr);
	EXPECT_EQ(Guide->GetName(), TEXT("T_SM_Pot_Guide"));
	EXPECT_EQ(Notes(Guided), TArray<FString>());
	// The export works on the model without using up its slots, which the second export below
	// relies on.
	EXPECT_EQ(SlotNames(Pot), TArray<FString>({TEXT("aluminium"), TEXT("bakelite")})) << "the model keeps its slots";

	Ok(TEXT("model_to_asset"), R"({"actor": "Pot", "asset_path": "/Game/Pots/SM_Kept", "keep_slots": true})");
	const UStaticMesh* Kept = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Pots/SM_Kept.SM_Kept"));
	ASSERT_NE(Kept, nullptr);
	EXPECT_EQ(SlotNamesOf(Kept), TArray<FString>({TEXT("aluminium"), TEXT("bakelite")}));
	const UMaterialInterface* Bakelite = Kept->GetStaticMaterials()[1].MaterialInterface;
	ASSERT_NE(Bakelite, nullptr);
	EXPECT_EQ(Bakelite->GetName(), TEXT("MI_SM_Kept_bakelite"));
	// The expected tint is read from the model's live material for slot 1, so the test does not
	// repeat how a slot colour becomes a parameter. The const_cast is there because the library
	// function takes a non-const pointer.
	EXPECT_TRUE(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(const_cast<UMaterialInterface*>(Bakelite), TEXT("Color"))
		.Equals(Cast<UMaterialInstanceDynamic>(Pot->GetDynamicMeshComponent()->GetMaterial(1))->K2_GetVectorParameterValue(TEXT("Color")), 1e-6f));
}

// Slot names keep their text on the mesh, but asset names allow fewer characters, so different
// slots can arrive at the same asset name.
TEST_F(FModellingTest, SlotNamesReachAssetNamesOnlySanitisedAndUnique)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	ASSERT_NE(Box, nullptr);
	// "Wood grain" becomes Wood_grain in an asset name and so collides with the second slot; one
	// of the two must get the suffix _2.
	TwoParts(Box, {Slot(TEXT("Wood grain"), FLinearColor::Red), Slot(TEXT("Wood_grain"), FLinearColor::Blue)});
	Box->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([](FDynamicMesh3& Mesh)
	{
		// The downward triangles get id 2 although the model has slots 0 and 1 only. The asset
		// still needs a material entry there, named slot_2.
		for (const int32 Tid : Mesh.TriangleIndices()) { if (Mesh.GetTriNormal(Tid).Z < -0.5) { Mesh.Attributes()->GetMaterialID()->SetValue(Tid, 2); } }
	});
	Ok(TEXT("model_to_asset"), R"({"actor": "Box", "asset_path": "/Game/Named/SM_Box", "keep_slots": true})");
	const UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Named/SM_Box.SM_Box"));
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(SlotNamesOf(Mesh), TArray<FString>({TEXT("Wood grain"), TEXT("Wood_grain"), TEXT("slot_2")})) << "slot names keep their text";
	EXPECT_NE(LoadObject<UMaterialInterface>(nullptr, TEXT("/Game/Named/MI_SM_Box_Wood_grain.MI_SM_Box_Wood_grain")), nullptr);
	EXPECT_NE(LoadObject<UMaterialInterface>(nullptr, TEXT("/Game/Named/MI_SM_Box_Wood_grain_2.MI_SM_Box_Wood_grain_2")), nullptr);
	EXPECT_EQ(Mesh->GetStaticMaterials()[2].MaterialInterface, nullptr) << "an id without a slot has no tint to keep";

	// One slot keeps its name; the asset's further slots are numbered.
	ADynamicMeshActor* Single = Create(R"({"type": "box", "name": "Single", "material": "paint"})");
	ASSERT_NE(Single, nullptr);
	// Puts the model's single slot back and gives the top id 1, one past the end of the list.
	TwoParts(Single, TeskuModelling::ReadModelSlots(Single));
	// Sent without keep_slots, yet the name paint survives: a single slot is not baked into a
	// guide, even when an id lies beyond it.
	Ok(TEXT("model_to_asset"), R"({"actor": "Single", "asset_path": "/Game/Named/SM_Single"})");
	const UStaticMesh* One = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Named/SM_Single.SM_Single"));
	ASSERT_NE(One, nullptr);
	EXPECT_EQ(SlotNamesOf(One), TArray<FString>({TEXT("paint"), TEXT("slot_1")}));
	EXPECT_EQ(One->GetStaticMaterials()[0].MaterialInterface->GetName(), TEXT("MI_SM_Single_paint"));
}

// Covers two problems that must not fail the request: a tint instance that already exists, and a
// guide texture whose name is taken. Both are reported in the notes.
TEST_F(FModellingTest, FailuresAfterTheAssetExistsAndReusedTintsAreNoted)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box", "material": "paint", "color": "#ff0000"})");
	ASSERT_NE(Box, nullptr);
	// An instance of the slot's name made earlier keeps its own colour.
	UMaterialInstanceConstant* Earlier = NewInstance(TEXT("/Game/Reuse"), TEXT("MI_SM_Box_paint"));
	ASSERT_NE(Earlier, nullptr);
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Earlier, TEXT("Color"), FLinearColor::Green, GlobalParameter);
	const TSharedPtr<FJsonObject> Reused = Ok(TEXT("model_to_asset"), R"({"actor": "Box", "asset_path": "/Game/Reuse/SM_Box"})");
	const UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Reuse/SM_Box.SM_Box"));
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(Mesh->GetStaticMaterials()[0].MaterialInterface, Earlier);
	// Still green although the model's slot is red: an instance that is reused is not recoloured.
	EXPECT_EQ(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(Earlier, TEXT("Color")), FLinearColor::Green);
	// Asserted because the next line reads the first note.
	ASSERT_EQ(Notes(Reused).Num(), 1);
	EXPECT_TRUE(Notes(Reused)[0].StartsWith(TEXT("MI_SM_Box_paint already exists"))) << Utf8(Notes(Reused)[0]);

	// A guide whose texture name is taken by another kind of asset: the asset is made, the failure noted.
	TwoParts(Box, {Slot(TEXT("a"), FLinearColor::Red), Slot(TEXT("b"), FLinearColor::Blue)});
	// A material instance now holds the name the guide texture needs, so the texture can be
	// neither created nor updated there.
	ASSERT_NE(NewInstance(TEXT("/Game/Guide"), TEXT("T_SM_Box_Guide")), nullptr);
	const TSharedPtr<FJsonObject> Guided = Ok(TEXT("model_to_asset"), R"({"actor": "Box", "asset_path": "/Game/Guide/SM_Box"})");
	EXPECT_NE(LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Guide/SM_Box.SM_Box")), nullptr);
	// Searches the notes instead of comparing the list, since further notes may stand beside this
	// one.
	EXPECT_TRUE(Notes(Guided).ContainsByPredicate([](const FString& Note) { return Note.Contains(TEXT("T_SM_Box_Guide could not be made")); }))
		<< Utf8(FString::Join(Notes(Guided), TEXT(" | ")));
}

// Checks that the new actor takes over label, folder and location, and that one undo reverses the
// whole replacement.
TEST_F(FModellingTest, ReplacingTheModelPutsAStaticMeshActorInItsPlaceAndUndoes)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Crate", "location": [2, 0, 0], "folder": "Props"})");
	ASSERT_NE(Box, nullptr);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_to_asset"), R"({"actor": "Crate", "replace_actor": true})");
	// Asserted first, because the actor object is read right after it.
	ASSERT_TRUE(Result->HasField(TEXT("actor")));
	const TSharedPtr<FJsonObject> Actor = Result->GetObjectField(TEXT("actor"));
	EXPECT_EQ(Actor->GetStringField(TEXT("name")), TEXT("Crate"));
	EXPECT_EQ(Actor->GetStringField(TEXT("folder")), TEXT("Props"));
	EXPECT_EQ(Actor->GetStringField(TEXT("asset_path")), TEXT("/Game/Tesku/Models/SM_Crate.SM_Crate"));
	EXPECT_TRUE(VectorOf(Actor, TEXT("location")).Equals(FVector(2, 0, 0), 1e-9));
	// The label now belongs to a static mesh actor, so looking for a model under it must find
	// nothing.
	EXPECT_EQ(Model(TEXT("Crate")), nullptr);

	// A single step has to bring the model back and take the static mesh actor away; two separate
	// transactions would leave one of the two checks below failing.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_NE(Model(TEXT("Crate")), nullptr);
	int32 MeshActors = 0;
	// Counts only actors that IsValid accepts, so one already marked for destruction does not
	// count as left over.
	for (TActorIterator<AStaticMeshActor> It(World()); It; ++It) { MeshActors += IsValid(*It) ? 1 : 0; }
	EXPECT_EQ(MeshActors, 0);
}
