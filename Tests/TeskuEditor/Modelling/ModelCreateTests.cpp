// The modelling group's registration and shared pieces, and model_create: shapes, sizes, colours,
// refusals, summaries, undo and redo.
#include "ModellingTest.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Misc/ScopeExit.h"
#include "Testing/ModuleTesting.h"

using UE::Geometry::FDynamicMesh3;


// Every command the group registers is checked against a table, so a command added, removed or
// given other flags has to be changed here as well. The descriptions are compared by their opening
// words, which leaves the rest of the text free to change.
TEST_F(FModellingTest, TheGroupRegistersItsCommandsWithTheirFlagsAroundTheUvTools)
{
	// The registry is shared by the whole process, so it is emptied first; otherwise the counts
	// below would include commands registered earlier.
	FTeskuCommandRegistry::Get().Reset();
	// The callback stands in for the UV tools' registrar and writes down how many commands exist
	// when it is called. A single entry of "2" proves two things: it ran once, and it ran after
	// exactly two registrations.
	TArray<FString> Order;
	TeskuModelling::RegisterModellingTools([&Order]() { Order.Add(FString::FromInt(FTeskuCommandRegistry::Get().Num())); });
	// The UV tools' registrar runs after model_create and model_edit.
	EXPECT_EQ(Order, TArray<FString>({TEXT("2")}));
	struct FCase { const TCHAR* Name; bool bUndoable; const TCHAR* DescriptionStart; };
	const FCase Cases[] = {
		{TEXT("model_create"), true, TEXT("Model a primitive as a Dynamic Mesh Actor (editable with model_edit, bakeable with model_to_asset)")},
		{TEXT("model_edit"), true, TEXT("Edit a model (Dynamic Mesh Actor) with Geometry Script, in its local space and metres.")},
		{TEXT("model_to_asset"), true, TEXT("Bake a model (Dynamic Mesh Actor) into a Static Mesh asset at asset_path")},
		{TEXT("model_info"), false, TEXT("Mesh stats of a model (actor) or a Static Mesh asset (asset_path)")},
		{TEXT("set_sockets"), true, TEXT("Add or update sockets on a Static Mesh (kit connection points)")},
		{TEXT("list_sockets"), false, TEXT("The sockets of a Static Mesh: name, location (m), rotation_deg and scale relative to the mesh.")},
		{TEXT("make_level_instance"), false, TEXT("Turn actors into a reusable kit: a new level asset <Tesku content root>/Kits/<name> holding them")},
	};
	// The callback registers nothing itself, so the total has to equal the seven rows of the
	// table.
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), (int32)UE_ARRAY_COUNT(Cases));
	for (const FCase& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		// The lookup has to stop the test on failure, because the lines below dereference the
		// pointer.
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Command->Group, TEXT("unreal.modelling"));
		EXPECT_EQ(Command->bUndoable, Case.bUndoable) << Utf8(Case.Name);
		EXPECT_TRUE(Command->bMainThread && !Command->bReturnsJob && !Command->bLocalOnly) << Utf8(Case.Name);
		EXPECT_TRUE(Command->Description.StartsWith(Case.DescriptionStart, ESearchCase::CaseSensitive)) << Utf8(Command->Description);
	}
	EXPECT_TRUE(FTeskuCommandRegistry::Get().Find(FName(TEXT("make_level_instance")))->Description.EndsWith(TEXT("Writes assets, so it is not undoable.")));
}

// Each request breaks one rule of its command's parameters: an unknown key, an unknown type or op,
// a number out of range, an empty string or list, a path with one point, or a socket without a
// name.
TEST_F(FModellingTest, KeysOutsideTheSchemasAndValuesOutOfBoundsAreRefused)
{
	// No actor called A exists, yet the model_edit rows expect invalid_params and not the
	// not_found that a missing actor gives. This pins the order: parameters are checked before the
	// actor is looked up.
	const char* Calls[][2] = {
		{"model_create", R"({"type": "box", "colour": "#ff0000"})"},
		{"model_create", R"({"type": "pyramid"})"},
		{"model_create", R"({"type": "box", "segments": 2})"},
		{"model_create", R"({"type": "box", "material": ""})"},
		{"model_create", R"({"type": "sweep", "path": [[0, 0, 0]], "radius": 0.1})"},
		{"model_edit", R"({"actor": "A", "op": "twist"})"},
		{"model_edit", R"({"actor": "A", "op": "subdivide", "level": 7})"},
		{"set_sockets", R"({"asset_path": "/Game/SM", "sockets": [{"location": [0, 0, 0]}]})"},
		{"make_level_instance", R"({"actors": [], "name": "Kit"})"},
	};
	for (const auto& Call : Calls)
	{
		EXPECT_EQ(Code(Run(*FString(UTF8_TO_TCHAR(Call[0])), Call[1])), "invalid_params") << Call[0] << " " << Call[1];
	}
	// The refusals must come before any spawning, so the level still holds no model at the end.
	EXPECT_EQ(ModelCount(), 0);
}

// The module is switched off halfway through the test. What the later calls need, a model, a baked
// asset and a plain actor, has to be made before that, while the modelling commands still work.
TEST_F(FModellingTest, WithoutGeometryScriptTheModellingCommandsRefuseAndTheOthersWork)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Crate"})");
	ASSERT_NE(Box, nullptr);
	// With no asset_path the bake goes to /Game/Tesku/Models/SM_Crate, the asset that the socket
	// calls at the end use.
	Ok(TEXT("model_to_asset"), R"({"actor": "Crate"})");
	Place(TEXT("Chair"));
	UE::Testing::SetModuleUnavailable(TEXT("GeometryScriptingCore"), true);
	// The switch outlives the test, so it is put back on scope exit. That also covers a failed
	// ASSERT, which returns early and would otherwise leave the module unavailable for the tests
	// that follow.
	ON_SCOPE_EXIT { UE::Testing::SetModuleUnavailable(TEXT("GeometryScriptingCore"), false); };
	const char* Refused[][2] = {
		{"model_create", R"({"type": "box"})"},
		{"model_edit", R"({"actor": "Crate", "op": "subdivide"})"},
		{"model_to_asset", R"({"actor": "Crate", "asset_path": "/Game/Other/SM_Crate"})"},
		{"model_info", R"({"actor": "Crate"})"},
	};
	for (const auto& Call : Refused)
	{
		const FTeskuEnvelope Envelope = Run(*FString(UTF8_TO_TCHAR(Call[0])), Call[1]);
		EXPECT_EQ(Code(Envelope), "modelling_unavailable") << Call[0];
		EXPECT_EQ(Message(Envelope), "Modelling needs the Geometry Script plugin (GeometryScripting); enable it in Edit > Plugins.");
		EXPECT_EQ(Envelope.StatusCode, 422);
	}
	// A refusal must have no side effects: there is still just the crate, it keeps its 12
	// triangles, and no package was created for the path that was asked for.
	EXPECT_EQ(ModelCount(), 1);
	EXPECT_EQ(Triangles(Box), 12);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Other/SM_Crate")), nullptr);

	// Sockets and level instances do not depend on Geometry Script. A socket given by name alone
	// is accepted here, whereas one without a name is refused by the schema.
	Ok(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Crate", "sockets": [{"name": "top"}]})");
	EXPECT_EQ(Ok(TEXT("list_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Crate"})")->GetArrayField(TEXT("sockets")).Num(), 1);
	Ok(TEXT("make_level_instance"), R"({"actors": ["Chair"], "name": "Chairs"})");
}

// Pins what a caller gets when only the type is given: label, folder, size, slot, material and
// collision. Changing a default in model_create shows up here first.
TEST_F(FModellingTest, ABoxByDefaultIsAWhiteMetreCubeStandingOnTheOrigin)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_create"), R"({"type": "box"})");
	ADynamicMeshActor* Box = Model(TEXT("Tesku_box"));
	ASSERT_NE(Box, nullptr);
	EXPECT_EQ(Box->GetFolderPath().ToString(), TEXT("Tesku/Models"));
	EXPECT_EQ(Result->GetStringField(TEXT("units")), TEXT("m"));
	EXPECT_EQ(Result->GetStringField(TEXT("folder")), TEXT("Tesku/Models"));
	const TSharedPtr<FJsonObject> Mesh = MeshJson(Result);
	EXPECT_EQ(Mesh->GetNumberField(TEXT("triangles")), 12);
	EXPECT_TRUE(Mesh->GetBoolField(TEXT("closed")));
	EXPECT_EQ(Mesh->GetNumberField(TEXT("material_ids")), 1);
	// The model sits at the origin without turn or scale, so world bounds would repeat the local
	// ones and are left out.
	EXPECT_FALSE(Mesh->HasField(TEXT("world_bounds")));
	// Results are in metres. The box is centred in X and Y but starts at Z = 0, so the location of
	// a model is the middle of its base and not its centre.
	EXPECT_EQ(VectorOf(Mesh->GetObjectField(TEXT("bounds")), TEXT("min")), FVector(-0.5, -0.5, 0));
	EXPECT_EQ(VectorOf(Mesh->GetObjectField(TEXT("bounds")), TEXT("max")), FVector(0.5, 0.5, 1));
	const TArray<TSharedPtr<FJsonValue>>& Channels = Mesh->GetArrayField(TEXT("uv_channels"));
	ASSERT_EQ(Channels.Num(), 1);
	EXPECT_TRUE(Channels[0]->AsObject()->GetBoolField(TEXT("in_unit_square")));

	// A slot is kept as an actor tag made of the prefix, the slot name and the colour as RRGGBBAA.
	// White at full opacity gives FFFFFFFF.
	EXPECT_TRUE(Box->Tags.Contains(FName(TEXT("TeskuSlot:default:FFFFFFFF"))));
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("default")}));
	// One id per triangle, each pointing at slot 0, the only slot there is.
	EXPECT_EQ(MaterialIds(Box), TArray<int32>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	const UDynamicMeshComponent* Component = Box->GetDynamicMeshComponent();
	ASSERT_EQ(Component->GetNumMaterials(), 1);
	EXPECT_NE(Cast<UMaterialInstanceDynamic>(Component->GetMaterial(0)), nullptr);
	EXPECT_TRUE(Component->bUseComplexAsSimpleCollision);
}

// Checks size, closedness, winding and base height for each shape. Sizes are in metres; a triangle
// count of 0 in a row means the count is not checked.
TEST_F(FModellingTest, EachPrimitiveIsClosedFacesOutAndHasTheSizeAsked)
{
	struct FCase { const char* Params; FVector Size; bool bClosed; int32 Triangles; };
	// The rows also fix which input wins. Dimensions beat size. A cylinder takes its width from X,
	// so [1, 5, 2] gives 1 x 1 x 2. A capsule cannot be lower than its own width, so a height of
	// 0.5 becomes 1. A plane ignores Z. The eight-sided sweep has 8 * 2 side triangles and two
	// caps of 8 - 2, which makes 28.
	const FCase Cases[] = {
		{R"({"type": "box", "dimensions": [1, 0.5, 0.25]})", FVector(1, 0.5, 0.25), true, 12},
		{R"({"type": "box", "size": 2, "dimensions": [1, 2, 3]})", FVector(1, 2, 3), true, 12},
		{R"({"type": "box", "size": 2})", FVector(2, 2, 2), true, 12},
		{R"({"type": "cylinder", "dimensions": [1, 5, 2]})", FVector(1, 1, 2), true, 0},
		{R"({"type": "cone", "dimensions": [1, 1, 1.5]})", FVector(1, 1, 1.5), true, 0},
		{R"({"type": "sphere", "size": 0.5})", FVector(0.5, 0.5, 0.5), true, 0},
		{R"({"type": "torus"})", FVector(1, 1, 0.3), true, 0},
		{R"({"type": "capsule", "dimensions": [1, 1, 3]})", FVector(1, 1, 3), true, 0},
		{R"({"type": "capsule", "dimensions": [1, 1, 0.5]})", FVector(1, 1, 1), true, 0},
		{R"({"type": "revolve", "profile": [[0.5, 0], [0.5, 1]], "segments": 8})", FVector(1, 1, 1), true, 0},
		{R"({"type": "revolve", "profile": [[0.0001, 0], [0.3, 0.5], [0.0001, 1]], "hard_angle_deg": 20})", FVector(0.6, 0.6, 1), true, 0},
		{R"({"type": "sweep", "path": [[0, 0, 0], [0, 0, 1]], "radius": 0.1, "segments": 8})", FVector(0.2, 0.2, 1), true, 8 * 2 + 2 * 6},
		{R"({"type": "plane", "dimensions": [1, 0, 1]})", FVector(1, 0, 0), false, 2},
		{R"({"type": "plane", "dimensions": [2, 3, 1]})", FVector(2, 3, 0), false, 2},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_create"), Case.Params);
		if (!Result->HasField(TEXT("mesh"))) { continue; }
		const TSharedPtr<FJsonObject> Mesh = MeshJson(Result);
		const FVector Size = SizeOf(Mesh);
		EXPECT_TRUE(Size.Equals(Case.Size, 1e-3)) << Case.Params << " size " << Utf8(Size.ToString());
		EXPECT_EQ(Mesh->GetBoolField(TEXT("closed")), Case.bClosed) << Case.Params;
		if (Case.Triangles > 0) { EXPECT_EQ(Mesh->GetNumberField(TEXT("triangles")), Case.Triangles) << Case.Params; }
		const ADynamicMeshActor* Made = ModelAt(Result->GetStringField(TEXT("actor_path")));
		ASSERT_NE(Made, nullptr);
		// Bounds are read from the mesh itself, in centimetres, unlike the size above, which comes
		// from the JSON in metres.
		EXPECT_NEAR(Bounds(Made).Min.Z, 0.0, 1e-3) << Case.Params << ": the base sits at the location";
		// The volume is signed by the winding of the faces, so a shape turned inside out would
		// give a negative number. An open plane encloses nothing and is left out.
		if (Case.bClosed) { EXPECT_GT(Volume(MeshOf(Made)), 0.0) << Case.Params; }
		for (const int32 Id : MaterialIds(Made)) { EXPECT_EQ(Id, 0) << Case.Params; }
		// Each model is removed before the next is made, so the cases do not pile up in the level.
		World()->DestroyActor(const_cast<ADynamicMeshActor*>(Made));
	}
}

// Each row pairs a request with the exact message it must produce, so rewording a message in the
// command means changing it here too.
TEST_F(FModellingTest, BadShapeInputsAreRefusedBeforeAnythingIsSpawned)
{
	const char* Colour = "color must be [r, g, b] (0..1) or \"#rrggbb\".";
	// The last sweep row gives a valid radius as well as a profile of two points and is still
	// refused: a profile that is present gets checked even when a radius could have served. The
	// value 1e307 is a finite double, but a hundred times that is past the largest double, about
	// 1.8e308, so a length would turn infinite in centimetres.
	const char* Cases[][2] = {
		{R"({"type": "box", "dimensions": [1, 0, 1]})", "dimensions must be positive."},
		{R"({"type": "cone", "dimensions": [1, 1, -1]})", "dimensions must be positive."},
		{R"({"type": "box", "color": "red"})", Colour},
		{R"({"type": "box", "color": [1, 0]})", Colour},
		{R"({"type": "revolve"})", "revolve needs profile [[radius, height], ...] with at least two points."},
		{R"({"type": "revolve", "profile": [[0, 0], [0.05, 0], [0.05, 0.1]]})", "revolve profile radii must be above 0 (the ends are capped flat)."},
		{R"({"type": "sweep", "radius": 0.1})", "sweep needs path [[x, y, z], ...] with at least two points."},
		{R"({"type": "sweep", "path": [[0, 0, 0], [1, 0, 0]]})", "sweep needs profile [[u, v], ...] or radius."},
		{R"({"type": "sweep", "path": [[0, 0, 0], [1, 0, 0]], "radius": 0.1, "profile": [[0, 0], [0.1, 0]]})",
			"A sweep profile needs at least three points."},
		// Numbers no level can hold, once in centimetres.
		{R"({"type": "box", "dimensions": [1, 1e307, 1]})", "dimensions holds a number no level can hold; give finite values."},
		{R"({"type": "box", "location": [0, 0, -1e307]})", "location holds a number no level can hold; give finite values."},
		{R"({"type": "box", "rotation_deg": [1e307, 0, 0]})", "rotation_deg holds a number no level can hold; give finite values."},
	};
	for (const auto& Case : Cases)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("model_create"), Case[0]);
		EXPECT_EQ(Code(Envelope), "invalid_params") << Case[0];
		EXPECT_EQ(Message(Envelope), Case[1]) << Case[0];
	}
	EXPECT_EQ(ModelCount(), 0);
}

// Follows a colour from the request to the tag, back through ReadModelSlots and into the material.
// Tags hold sRGB bytes, while FLinearColor and the material parameter are linear, so a conversion
// missing on either side would shift mid tones.
TEST_F(FModellingTest, ColoursAreStoredInTheSlotTagAsSrgbAndReadBackLinear)
{
	ADynamicMeshActor* Red = Create(R"({"type": "box", "name": "Red", "color": "#ff0000", "material": "paint"})");
	ASSERT_NE(Red, nullptr);
	EXPECT_TRUE(Red->Tags.Contains(FName(TEXT("TeskuSlot:paint:FF0000FF"))));
	const TArray<FTeskuModelSlot> Slots = TeskuModelling::ReadModelSlots(Red);
	ASSERT_EQ(Slots.Num(), 1);
	// Pure red is the same in sRGB and in linear, since 0 and 1 map to themselves, so exact
	// comparison works here.
	EXPECT_EQ(Slots[0].Color, FLinearColor(1, 0, 0, 1));
	const UMaterialInstanceDynamic* Tint = Cast<UMaterialInstanceDynamic>(Red->GetDynamicMeshComponent()->GetMaterial(0));
	ASSERT_NE(Tint, nullptr);
	EXPECT_EQ(Tint->K2_GetVectorParameterValue(TEXT("Color")), FLinearColor(1, 0, 0, 1));

	ADynamicMeshActor* Grey = Create(R"({"type": "box", "name": "Grey", "color": [0.5, 0.5, 0.5]})");
	ASSERT_NE(Grey, nullptr);
	// A colour given as numbers is linear. 0.5 becomes about 0.735 in sRGB, and times 255 that
	// rounds to 188, or BC in hex.
	EXPECT_TRUE(Grey->Tags.Contains(FName(TEXT("TeskuSlot:default:BCBCBCFF"))));
	// Reading BC back gives about 0.503 and not 0.5, because the tag holds eight bits per channel.
	// The tolerance allows for that rounding.
	EXPECT_NEAR(TeskuModelling::ReadModelSlots(Grey)[0].Color.R, 0.5f, 0.005f);

	// Slot tags are found without regard to case; other tags and tags without a colour part are left out.
	Grey->Tags = {FName(TEXT("Keep")), FName(TEXT("teskuslot:wood:00FF0080")), FName(TEXT("TeskuSlot:broken")), FName(TEXT("TeskuSlot:a:b:FFFFFFFF"))};
	// The colour is whatever follows the last colon, so a slot name may contain colons itself:
	// "a:b" survives. "broken" has no colour part and yields no slot.
	const TArray<FTeskuModelSlot> Read = TeskuModelling::ReadModelSlots(Grey);
	ASSERT_EQ(Read.Num(), 2);
	EXPECT_EQ(Read[0].Name, TEXT("wood"));
	// Alpha is not gamma encoded: 80 in hex is 128, read back as 128 / 255.
	EXPECT_NEAR(Read[0].Color.A, 128 / 255.0f, 1e-6);
	EXPECT_EQ(Read[1].Name, TEXT("a:b"));
	// Applying slots replaces the slot tags as a group and leaves foreign tags alone. Four tags go
	// in and three come out: Keep and the two slots that were read, with the broken one gone. The
	// component gets one material per slot.
	TeskuModelling::ApplyModelSlots(Grey, Read);
	EXPECT_EQ(Grey->Tags[0], FName(TEXT("Keep")));
	EXPECT_EQ(Grey->Tags.Num(), 3);
	EXPECT_EQ(Grey->GetDynamicMeshComponent()->GetNumMaterials(), 2);
}

// Labels are not unique: a second model of the same name is a new actor, neither renamed nor put
// in place of the first. An empty folder string means no folder at all, which differs from leaving
// the key out.
TEST_F(FModellingTest, LabelsFoldersAndPlacement)
{
	ADynamicMeshActor* First = Create(R"({"type": "box", "name": "Crate"})");
	ADynamicMeshActor* Second = Create(R"({"type": "box", "name": "Crate", "folder": ""})");
	ASSERT_TRUE(First && Second);
	EXPECT_NE(First, Second);
	EXPECT_EQ(Second->GetActorLabel(), TEXT("Crate"));
	EXPECT_TRUE(Second->GetFolderPath().IsNone());

	// World bounds appear only when the model is moved, turned or scaled; a full turn is the identity (q = -1).
	struct FCase { const char* Params; bool bWorldBounds; FVector WorldSize; };
	// A turn of 90 degrees about Z swaps the X and Y extents, so 1 x 2 becomes 2 x 1. The last row
	// moves the box by a ten-millionth of a metre, which is small enough to count as not moved.
	const FCase Cases[] = {
		{R"({"type": "box", "dimensions": [1, 2, 1], "location": [1, 2, 3]})", true, FVector(1, 2, 1)},
		{R"({"type": "box", "dimensions": [1, 2, 1], "rotation_deg": [0, 0, 90]})", true, FVector(2, 1, 1)},
		{R"({"type": "box", "dimensions": [1, 2, 1], "rotation_deg": [0, 0, 360]})", false, FVector::ZeroVector},
		{R"({"type": "box", "dimensions": [1, 2, 1], "location": [0.0000001, 0, 0]})", false, FVector::ZeroVector},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Mesh = MeshJson(Ok(TEXT("model_create"), Case.Params));
		EXPECT_EQ(Mesh->HasField(TEXT("world_bounds")), Case.bWorldBounds) << Case.Params;
		if (Case.bWorldBounds) { EXPECT_TRUE(SizeOf(Mesh, TEXT("world_bounds")).Equals(Case.WorldSize, 1e-4)) << Case.Params; }
	}
	const TSharedPtr<FJsonObject> Moved = Ok(TEXT("model_create"), R"({"type": "box", "location": [1, 2, 3]})");
	EXPECT_TRUE(VectorOf(Moved, TEXT("location")).Equals(FVector(1, 2, 3), 1e-9));
	// The location is the middle of the base, so the centre of a metre cube lies half a metre
	// higher: 3 + 0.5.
	EXPECT_TRUE(VectorOf(MeshJson(Moved)->GetObjectField(TEXT("world_bounds")), TEXT("center")).Equals(FVector(1, 2, 3.5), 1e-9));
}

// Creation is one undo step. Redo has to restore the triangles, the material id of each triangle
// and the slot tags together, or the model would come back with faces that no longer match its
// materials.
TEST_F(FModellingTest, UndoRemovesTheModelAndRedoBringsItBackWithItsMaterialIds)
{
	ASSERT_NE(Create(R"({"type": "cylinder", "name": "Post"})"), nullptr);
	const int32 Made = Triangles(Model(TEXT("Post")));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Model(TEXT("Post")), nullptr);
	ASSERT_TRUE(GEditor->RedoTransaction());
	// The actor is looked up again by its label after the redo, and the test works with what that
	// finds.
	const ADynamicMeshActor* Back = Model(TEXT("Post"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Triangles(Back), Made);
	TArray<int32> Expected;
	Expected.Init(0, Made);
	EXPECT_EQ(MaterialIds(Back), Expected);
	EXPECT_EQ(SlotNames(Back), TArray<FString>({TEXT("default")}));
}

// Calls MeshSummaryToJson directly on hand-built meshes, without any actor, to reach states that
// model_create does not produce.
TEST_F(FModellingTest, TheSummaryReportsUvLayersAndTheirBounds)
{
	auto Summary = [](const FDynamicMesh3& Source)
	{
		UDynamicMesh* Mesh = NewObject<UDynamicMesh>(GetTransientPackage());
		Mesh->SetMesh(Source);
		return TeskuModelling::MeshSummaryToJson(Mesh, FTransform::Identity);
	};
	FDynamicMesh3 Bare;
	Bare.AppendVertex(FVector(0, 0, 0));
	Bare.AppendVertex(FVector(100, 0, 0));
	Bare.AppendVertex(FVector(0, 100, 0));
	Bare.AppendTriangle(UE::Geometry::FIndex3i(0, 1, 2));
	// A mesh without attributes gives an empty channel list but no material_ids key at all, so
	// readers have to test for the key before using it.
	const TSharedPtr<FJsonObject> Plain = Summary(Bare);
	EXPECT_EQ(Plain->GetArrayField(TEXT("uv_channels")).Num(), 0);
	EXPECT_FALSE(Plain->HasField(TEXT("material_ids")));
	EXPECT_FALSE(Plain->GetBoolField(TEXT("closed")));

	struct FCase { float Low; float High; bool bInside; };
	// The unit square has a small margin: 0.0005 outside still counts as inside, 0.002 does not.
	// The second and third rows overstep it at one end each, so both limits are tested.
	for (const FCase& Case : {FCase{-0.0005f, 1.0005f, true}, FCase{-0.002f, 1.0f, false}, FCase{0.0f, 1.002f, false}})
	{
		FDynamicMesh3 Mapped = Bare;
		Mapped.EnableAttributes();
		// The second layer is left without elements on purpose of the checks at the end of the
		// loop.
		Mapped.Attributes()->SetNumUVLayers(2);
		UE::Geometry::FDynamicMeshUVOverlay* Layer = Mapped.Attributes()->GetUVLayer(0);
		const int32 A = Layer->AppendElement(FVector2f(Case.Low, Case.Low));
		const int32 B = Layer->AppendElement(FVector2f(Case.High, Case.Low));
		const int32 C = Layer->AppendElement(FVector2f(Case.Low, Case.High));
		Layer->SetTriangle(0, UE::Geometry::FIndex3i(A, B, C), UE::Geometry::FIndex3i(0, 1, 2));
		const TArray<TSharedPtr<FJsonValue>> Channels = Summary(Mapped)->GetArrayField(TEXT("uv_channels"));
		ASSERT_EQ(Channels.Num(), 2);
		const TSharedPtr<FJsonObject> First = Channels[0]->AsObject();
		EXPECT_EQ(First->GetNumberField(TEXT("elements")), 3);
		EXPECT_EQ(First->GetBoolField(TEXT("in_unit_square")), Case.bInside) << Case.Low << " " << Case.High;
		// UV bounds are rounded to five decimals. Without that, a float such as -0.0005f would
		// show its widening error once stored as a double.
		EXPECT_EQ(First->GetArrayField(TEXT("min"))[0]->AsNumber(), FMath::RoundToDouble(Case.Low * 1e5) / 1e5);
		const TSharedPtr<FJsonObject> Second = Channels[1]->AsObject();
		EXPECT_EQ(Second->GetNumberField(TEXT("channel")), 1);
		EXPECT_EQ(Second->GetNumberField(TEXT("elements")), 0);
		// An empty layer reports its channel and an element count of 0, and nothing else, since
		// there are no elements to take bounds from.
		EXPECT_EQ(Second->Values.Num(), 2);
	}
}

// Guards the summary against counting leftovers: ids and vertices have to be taken from live
// elements and not from everything the mesh once held.
TEST_F(FModellingTest, TheSummaryCountsDistinctMaterialIdsAndBoundsOnlyLiveElements)
{
	// Ids small and large, negative and repeated; a removed triangle (and its lone vertex) counts for nothing.
	FDynamicMesh3 Source;
	for (int32 Index = 0; Index < 8; ++Index) { Source.AppendVertex(FVector(Index * 10.0, Index % 2 == 0 ? 0.0 : 10.0, 0.0)); }
	// This vertex belongs to one triangle alone, the one removed below. At 50 m up it would
	// stretch the bounds visibly if it were still counted.
	const int32 Far = Source.AppendVertex(FVector(0, 0, 5000));
	Source.EnableAttributes();
	Source.Attributes()->EnableMaterialID();
	const int32 Ids[] = {0, 3, 3, 1023, 1024, -1, 5000, 5000};
	// The loop uses the first six ids, 0, 3, 3, 1023, 1024 and -1, on a strip of triangles over
	// vertices 0 to 7. The value 5000 comes in with the triangle appended after the removal.
	for (int32 Index = 0; Index < 6; ++Index)
	{
		const int32 Tid = Source.AppendTriangle(UE::Geometry::FIndex3i(Index, Index + 1, Index + 2));
		Source.Attributes()->GetMaterialID()->SetValue(Tid, Ids[Index]);
	}
	const int32 Gone = Source.AppendTriangle(UE::Geometry::FIndex3i(0, 2, Far));
	Source.Attributes()->GetMaterialID()->SetValue(Gone, 77);
	// Passing true also removes vertices left without a triangle. Vertices 0 and 2 are still used
	// by the strip, so the far one is the one that goes.
	ASSERT_EQ(Source.RemoveTriangle(Gone, true), UE::Geometry::EMeshResult::Ok);
	const int32 Kept = Source.AppendTriangle(UE::Geometry::FIndex3i(0, 7, 4));
	Source.Attributes()->GetMaterialID()->SetValue(Kept, 5000);

	UDynamicMesh* Mesh = NewObject<UDynamicMesh>(GetTransientPackage());
	Mesh->SetMesh(Source);
	const TSharedPtr<FJsonObject> Summary = TeskuModelling::MeshSummaryToJson(Mesh, FTransform::Identity);
	// 0, 3, 1023, 1024, -1 and 5000: the removed triangle's 77 is not among them.
	EXPECT_EQ(Summary->GetNumberField(TEXT("material_ids")), 6);
	// Nine vertices were added and one was removed. The highest X is 7 * 10 cm and the highest Y
	// is 10 cm, which gives 0.7 and 0.1 m below; Z stays 0 because the far vertex is gone.
	EXPECT_EQ(Summary->GetNumberField(TEXT("vertices")), 8);
	EXPECT_TRUE(VectorOf(Summary->GetObjectField(TEXT("bounds")), TEXT("max")).Equals(FVector(0.7, 0.1, 0), 1e-9));
}
