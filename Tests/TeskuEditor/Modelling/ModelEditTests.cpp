// model_edit: each operation on a model in its own space, refusals that change nothing, failures
// and no-ops told apart, booleans with slot merging, and one undo step per call.
#include "ModellingTest.h"

#include "Engine/PointLight.h"
#include "Materials/MaterialInstanceDynamic.h"

// The box stands 3 m from the world origin, so an operation that worked in world space by mistake
// would give bounds that differ from the expected ones. Requests are in metres; the expected boxes
// are in local centimetres.
TEST_F(FModellingTest, EachOperationChangesTheModelInItsOwnSpace)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box", "location": [3, 0, 0]})");
	ASSERT_NE(Box, nullptr);

	// subdivide, then undo back to the 12 triangles of the box.
	EXPECT_EQ(MeshJson(Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "subdivide"})"))->GetNumberField(TEXT("triangles")), 48);
	// Subdividing once splits each triangle into four, so 12 became 48, and a single undo has to
	// take that back.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Box), 12);

	struct FCase { const char* Params; FBox Expected; };
	// The rows without a distance pin the default of 1 cm, and extrude without a direction goes
	// up. In the last row the order is scale, turn, move: Y doubles to -100..100, the quarter turn
	// puts that extent on X, and the lift of 1 m raises Z to 100..200.
	const FCase Cases[] = {
		{R"({"actor": "Box", "op": "offset"})", FBox(FVector(-51, -51, -1), FVector(51, 51, 101))},
		{R"({"actor": "Box", "op": "offset", "distance": -0.05})", FBox(FVector(-45, -45, 5), FVector(45, 45, 95))},
		{R"({"actor": "Box", "op": "extrude"})", FBox(FVector(-50, -50, 0), FVector(50, 50, 101))},
		{R"({"actor": "Box", "op": "extrude", "direction": [1, 0, 0], "distance": 0.2})", FBox(FVector(-50, -50, 0), FVector(70, 50, 100))},
		{R"({"actor": "Box", "op": "transform", "scale": 2})", FBox(FVector(-100, -100, 0), FVector(100, 100, 200))},
		{R"({"actor": "Box", "op": "transform", "location": [0, 0, 1], "rotation_deg": [0, 0, 90], "scale": [1, 2, 1]})",
			FBox(FVector(-100, -50, 100), FVector(100, 50, 200))},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_edit"), Case.Params);
		EXPECT_TRUE(Bounds(Box).Equals(Case.Expected, 1e-3)) << Case.Params << " gave " << Utf8(Bounds(Box).ToString());
		EXPECT_TRUE(MeshJson(Result)->GetBoolField(TEXT("closed"))) << Case.Params;
		EXPECT_EQ(Result->GetStringField(TEXT("op")), Json(Case.Params)->GetStringField(TEXT("op")));
		// A transform edit changes the vertices and not the actor, so the actor's scale stays 1
		// and its location stays at 300 cm.
		EXPECT_TRUE(Box->GetActorScale3D().Equals(FVector::OneVector)) << "the actor keeps its own transform";
		EXPECT_TRUE(Box->GetActorLocation().Equals(FVector(300, 0, 0)));
		// Each case starts from the plain box, so a failed undo stops the test here and does not
		// spoil the rows after it.
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TRUE(Bounds(Box).Equals(FBox(FVector(-50, -50, 0), FVector(50, 50, 100)), 1e-9)) << Case.Params << ": one undo restores the box";
	}

	// Smoothing without options moves the corners in; bevel cuts the edges off within the same box.
	Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "subdivide", "level": 2})");
	const FBox Before = Bounds(Box);
	Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "smooth"})");
	EXPECT_LT(Bounds(Box).GetSize().X, Before.GetSize().X);
	// Two calls were made, subdivide and smooth, so two undos are needed to get back to the plain
	// box for the bevel.
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_TRUE(GEditor->UndoTransaction());
	const int32 Bevelled = MeshJson(Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "bevel", "distance": 0.05})"))->GetNumberField(TEXT("triangles"));
	EXPECT_GT(Bevelled, 12);
	EXPECT_TRUE(Bounds(Box).Equals(FBox(FVector(-50, -50, 0), FVector(50, 50, 100)), 1e-3));
	// Faces made by the bevel must take the id of the existing slot; another id would point at a
	// material that is not there.
	for (const int32 Id : MaterialIds(Box)) { EXPECT_EQ(Id, 0); }
}

// Covers the three operations whose result depends on a default or on which of two options wins.
// Counts are checked as ranges where the algorithm does not promise an exact number.
TEST_F(FModellingTest, MirrorSimplifyAndRemeshTakeTheirDefaults)
{
	ADynamicMeshActor* Wedge = Create(R"({"type": "box", "name": "Wedge"})");
	ASSERT_NE(Wedge, nullptr);
	// Moving by 0.3 m puts the box at -20..80 cm in Y. The mirror then keeps 0..80 and reflects
	// it, which gives -80..80; an uncut copy would have left another shape.
	Ok(TEXT("model_edit"), R"({"actor": "Wedge", "op": "transform", "location": [0, 0.3, 0]})");
	Ok(TEXT("model_edit"), R"({"actor": "Wedge", "op": "mirror", "axis": "y"})");
	// The half on the positive side of the local XZ plane is kept and mirrored across it.
	EXPECT_TRUE(Bounds(Wedge).Equals(FBox(FVector(-50, -80, 0), FVector(50, 80, 100)), 1e-3)) << Utf8(Bounds(Wedge).ToString());
	// The two halves have to be joined along the cut; two halves that just touch would leave open
	// edges there.
	EXPECT_TRUE(MeshOf(Wedge).IsClosed());

	ADynamicMeshActor* Ball = Create(R"({"type": "sphere", "name": "Ball", "segments": 40})");
	ASSERT_NE(Ball, nullptr);
	const int32 Full = Triangles(Ball);
	Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "simplify"})");
	// Without options, simplify aims at half of the triangles. The lower limit of a quarter
	// catches a default that cuts away far too much.
	EXPECT_LE(Triangles(Ball), Full / 2);
	EXPECT_GT(Triangles(Ball), Full / 4);

	ADynamicMeshActor* Cube = Create(R"({"type": "box", "name": "Cube"})");
	Ok(TEXT("model_edit"), R"({"actor": "Cube", "op": "simplify"})");
	// Four triangles are the fewest that can close a solid, so the simplified cube must not fall
	// below that.
	EXPECT_GE(Triangles(Cube), 4);
	EXPECT_LE(Triangles(Cube), 12);

	// An edge length wins over a triangle count: 10 cm edges on a metre cube give far more than 100 triangles.
	Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "remesh", "edge_length": 0.1, "triangle_count": 100})");
	EXPECT_GT(Triangles(Ball), 400);
	// Works on the result of the remesh above. A triangle count is a target and not a promise, so
	// anything within 20 percent of 600 passes.
	Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "remesh", "triangle_count": 600})");
	EXPECT_NEAR(Triangles(Ball), 600, 120);
}

// Each refusal is followed by a check of the triangle count, so a command that starts to edit
// before it has finished checking would be caught.
TEST_F(FModellingTest, RefusedOperationsChangeNothing)
{
	// The ball has to be dense enough that level 6 exceeds the limit of 5,000,000 triangles. Level
	// n cuts each edge into n + 1 parts and so multiplies the count by (n + 1) squared: 4 at level
	// 1, 49 at level 6.
	ADynamicMeshActor* Ball = Create(R"({"type": "sphere", "name": "Ball", "segments": 256})");
	ASSERT_NE(Ball, nullptr);
	Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "subdivide"})");
	Place(TEXT("Lamp"));
	AActor* Light = World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator);
	Light->SetActorLabel(TEXT("Light"));
	const int32 Made = Triangles(Ball);
	// States the precondition: if the sphere ever came out coarser, level 6 would be allowed and
	// the first case would fail for the wrong reason. It needs at least 102,041 triangles.
	ASSERT_GT((int64)Made * 49, 5000000);
	FString Count = FString::Printf(TEXT("%lld"), (int64)Made * 49);
	// Puts in the thousands separators from the right, so that earlier insertions do not shift
	// later positions: 1234567 becomes 1234,567 and then 1,234,567. Stopping above 0 avoids a
	// leading comma.
	for (int32 Index = Count.Len() - 3; Index > 0; Index -= 3) { Count.InsertAt(Index, TEXT(',')); }
	const std::string TooMany = Utf8(FString::Printf(TEXT("subdivide level 6 would make %s triangles, more than 5,000,000; use a lower level."), *Count));
	struct FCase { const char* Params; const char* Code; const char* Message; };
	// The first message points into TooMany, which therefore has to live as long as the table. A
	// null message means that just the code is compared; the remesh text holds an estimated count
	// and is checked in part after the loop.
	const FCase Cases[] = {
		{R"({"actor": "Ball", "op": "subdivide", "level": 6})", "invalid_params", TooMany.c_str()},
		{R"({"actor": "Ball", "op": "remesh", "edge_length": 0.0001})", "invalid_params", nullptr},
		{R"({"actor": "Ball", "op": "extrude", "direction": [0, 0, 0]})", "invalid_params", "direction must not be zero."},
		{R"({"actor": "Lamp", "op": "subdivide"})", "invalid_params",
			"Lamp is not a Dynamic Mesh Actor (made by model_create). Static meshes are edited through model_uv/model_info by asset_path."},
		{R"({"actor": "Nobody", "op": "subdivide"})", "not_found", "No actor named 'Nobody' in the open level."},
		{R"({"actor": "Ball", "op": "boolean"})", "invalid_params", "An actor reference is empty."},
		{R"({"actor": "Ball", "op": "boolean", "tool": "Ball"})", "invalid_params", "tool must be another actor."},
		{R"({"actor": "Ball", "op": "boolean", "tool": "Light"})", "invalid_params", "Light has no mesh to cut with."},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("model_edit"), Case.Params);
		EXPECT_EQ(Code(Envelope), Case.Code) << Case.Params;
		if (Case.Message) { EXPECT_EQ(Message(Envelope), Case.Message) << Case.Params; }
		EXPECT_EQ(Triangles(Ball), Made) << Case.Params;
	}
	const FTeskuEnvelope Remesh = Run(TEXT("model_edit"), R"({"actor": "Ball", "op": "remesh", "edge_length": 0.0001})");
	EXPECT_NE(Message(Remesh).find("more than 5,000,000; use a longer edge_length or triangle_count."), std::string::npos) << Message(Remesh);
	// The light was named as a tool, and a tool is deleted after a successful boolean. A refused
	// one has to leave it standing.
	EXPECT_TRUE(IsValid(Light));

	// A cube has no face turned diagonally.
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	// The normals of a cube lie along the axes, 45 degrees from this direction at the nearest,
	// which is too far to count as facing it. The error shows up when the faces are selected, and
	// the box stays as it was.
	const FTeskuEnvelope Diagonal = Run(TEXT("model_edit"), R"({"actor": "Box", "op": "extrude", "direction": [1, 1, 0]})");
	EXPECT_EQ(Message(Diagonal), "No faces face that direction; pass the normal of the faces to extrude as direction.");
	EXPECT_EQ(Triangles(Box), 12);
}

// An exception to the rule that an error changes nothing: the call answers with an error code, yet
// the edit has been applied, and the caller has to undo it to get the mesh back.
TEST_F(FModellingTest, AnEmptiedMeshAnswersEmptyResultAndStaysUndoable)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	ASSERT_NE(Box, nullptr);
	// The move puts the box at -250..-150 cm in Y, wholly on the side that the mirror discards, so
	// nothing is left to reflect.
	Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "transform", "location": [0, -2, 0]})");
	const FTeskuEnvelope Envelope = Run(TEXT("model_edit"), R"({"actor": "Box", "op": "mirror", "axis": "y"})");
	EXPECT_EQ(Code(Envelope), "empty_result");
	EXPECT_EQ(Message(Envelope), "mirror left the mesh empty.");
	EXPECT_EQ(Triangles(Box), 0) << "the edit stays applied";
	// One undo takes back the mirror alone; the earlier move is a step of its own.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Box), 12);
}

// A boolean changes several things at once: mesh, slot tags, materials and the tool actor. They
// have to form a single undo step, or undo would leave ids that point at the wrong slots.
TEST_F(FModellingTest, ABooleanKeepsEachPartsSlotAndDeletesTheTool)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Table", "material": "wood", "color": "#8b5a2b"})");
	// The leg is 2 m tall and starts half a metre below the box, so it goes right through. The
	// small shift in X and Y keeps it off the exact centre, the lined-up case that a later test
	// covers.
	ADynamicMeshActor* Leg = Create(R"({"type": "cylinder", "name": "Leg", "dimensions": [0.3, 0.3, 2], "location": [0.013, 0.007, -0.5], "material": "metal"})");
	ASSERT_TRUE(Box && Leg);
	// Taken before the edit, so that after the undo the tags and the material can be compared with
	// the very same values and not just counted.
	const TArray<FName> TagsBefore = Box->Tags;
	UMaterialInterface* MaterialBefore = Box->GetDynamicMeshComponent()->GetMaterial(0);

	const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_edit"), R"({"actor": "Table", "op": "boolean", "tool": "Leg"})");
	EXPECT_FALSE(Result->HasField(TEXT("warning")));
	EXPECT_EQ(Model(TEXT("Leg")), nullptr) << "the tool is deleted";
	EXPECT_GT(Triangles(Box), 12);
	EXPECT_TRUE(MeshOf(Box).IsClosed());
	EXPECT_GT(Volume(MeshOf(Box)), 0.0);
	// No operation is named in the request, so a volume below the full 1,000,000 cm3 also shows
	// that subtract is the default.
	EXPECT_LT(Volume(MeshOf(Box)), 1e6);
	// The model's own slots keep their places and the tool's slot is appended. That leaves
	// existing ids valid, and the ids of the tool's faces move from 0 to 1.
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("wood"), TEXT("metal")}));
	EXPECT_EQ(Box->GetDynamicMeshComponent()->GetNumMaterials(), 2);
	TSet<int32> Ids(MaterialIds(Box));
	EXPECT_EQ(Ids, TSet<int32>({0, 1})) << "the hole's walls come from the tool";

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Box), 12);
	EXPECT_EQ(Box->Tags, TagsBefore);
	EXPECT_EQ(Box->GetDynamicMeshComponent()->GetNumMaterials(), 1);
	EXPECT_EQ(Box->GetDynamicMeshComponent()->GetMaterial(0), MaterialBefore);
	// The tool returns with its mesh and not just as an empty actor, so it can be used in another
	// boolean.
	ASSERT_NE(Model(TEXT("Leg")), nullptr);
	EXPECT_GT(Triangles(Model(TEXT("Leg"))), 0);
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(TSet<int32>(MaterialIds(Box)), TSet<int32>({0, 1})) << "redo brings the ids back exactly";
}

// Slots are matched by name without regard to case, and the model's spelling stays: "WOOD" joins
// "wood", so the union gets no second slot and its faces stay at id 0.
TEST_F(FModellingTest, BooleanSlotsMergeByNameAndStaticMeshToolsUseTheDefaultSlot)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box", "material": "wood"})");
	ASSERT_NE(Create(R"({"type": "box", "name": "Other", "dimensions": [0.4, 0.4, 0.4], "location": [0.5, 0.1, 0.2], "material": "WOOD"})"), nullptr);
	Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Other", "operation": "union"})");
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("wood")}));
	EXPECT_EQ(TSet<int32>(MaterialIds(Box)), TSet<int32>({0}));

	// The engine cube as a tool, kept: its faces take the slot named default, added to the list.
	AStaticMeshActor* Cube = Place(TEXT("Cutter"), FVector(61.3, 17.1, 33.7));
	Cube->SetActorScale3D(FVector(0.31));
	// A static mesh actor has no slot tags to read a name from, which is why its faces go to
	// "default". As the model has no slot of that name yet, one is appended at index 1.
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Cutter", "keep_tool": true})");
	EXPECT_FALSE(Result->HasField(TEXT("warning")));
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("wood"), TEXT("default")}));
	EXPECT_EQ(TSet<int32>(MaterialIds(Box)), TSet<int32>({0, 1}));
	// With keep_tool the tool survives even though the cut succeeded.
	EXPECT_TRUE(IsValid(Cube));
}

// Coinciding faces and edges are the hard input for a mesh boolean, where a tiny difference
// decides which side a triangle falls on. Closedness and volume are checked together, because a
// closed result can still have the wrong part kept.
TEST_F(FModellingTest, BooleansOfToolsThatLineUpExactlyWithTheModelComeOutClosed)
{
	// The box is a metre, from (-50, -50, 0) to (50, 50, 100) cm; each tool sits exactly on its
	// centre, faces or edges, where the default 24 segments put edges through the faces' planes.
	const double Prism24 = 0.5 * 24 * 20.0 * 20.0 * FMath::Sin(2.0 * UE_DOUBLE_PI / 24) * 100.0;
	// The expected volume of the cylinder is that of a prism with 24 sides, about 124,233 cm3, and
	// not that of a true cylinder, about 125,664. Its 2 m reach 50 cm past the box at both ends,
	// so a cut takes 100 cm of it away and a union adds the other 100 cm.
	struct FCase
	{
		const char* Name;
		const char* Tool;
		const char* Operation;
		/** The volume left, in cm3; a negative value is the sphere's half added (-1) or taken away (-2). */
		double Volume;
	};
	// A sphere's location is its lowest point, so at 0.5 m its centre lies at 1 m, in the plane of
	// the top face, with half of it inside the box. The box shifted by 0.5 m overlaps half of the
	// model and leaves 500,000 cm3.
	const FCase Cases[] = {
		{"a default cylinder through the centre, cut", R"({"type": "cylinder", "name": "Tool", "dimensions": [0.4, 0.4, 2], "location": [0, 0, -0.5]})", "subtract", 1e6 - Prism24},
		{"a default cylinder through the centre, joined", R"({"type": "cylinder", "name": "Tool", "dimensions": [0.4, 0.4, 2], "location": [0, 0, -0.5]})", "union", 1e6 + Prism24},
		{"a sphere centred on the top face, cut", R"({"type": "sphere", "name": "Tool", "location": [0, 0, 0.5]})", "subtract", -2},
		{"a sphere centred on the top face, joined", R"({"type": "sphere", "name": "Tool", "location": [0, 0, 0.5]})", "union", -1},
		{"a box beside it sharing a face, joined", R"({"type": "box", "name": "Tool", "location": [1, 0, 0]})", "union", 2e6},
		{"a box over half of it, faces in its planes, cut", R"({"type": "box", "name": "Tool", "location": [0.5, 0, 0]})", "subtract", 0.5e6},
		{"a box on its top face, edges on its edges, joined", R"({"type": "box", "name": "Tool", "location": [0, 0, 1]})", "union", 2e6},
	};
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	ASSERT_NE(Box, nullptr);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ADynamicMeshActor* Tool = Create(Case.Tool);
		ASSERT_NE(Tool, nullptr);
		// Measured before the boolean, which deletes the tool. A faceted sphere holds less than a
		// true one, so its volume is read from the mesh and not worked out by formula.
		const double ToolVolume = Volume(MeshOf(Tool));
		const FTeskuEnvelope Answer = Run(TEXT("model_edit"),
			(std::string(R"json({"actor": "Box", "op": "boolean", "tool": "Tool", "operation": ")json") + Case.Operation + "\"}").c_str());
		ASSERT_TRUE(Answer.Ok()) << Utf8(Answer.ToString(false));
		EXPECT_TRUE(MeshOf(Box).IsClosed());
		const double Expected = Case.Volume == -1 ? 1e6 + 0.5 * ToolVolume : Case.Volume == -2 ? 1e6 - 0.5 * ToolVolume : Case.Volume;
		// The tolerance is 1 cm3 in a million, tight enough to notice a thin sliver that was lost
		// or kept by mistake.
		EXPECT_NEAR(Volume(MeshOf(Box)), Expected, 1.0);
		EXPECT_EQ(Model(TEXT("Tool")), nullptr) << "the tool is used up";
		ASSERT_TRUE(GEditor->UndoTransaction());
		ASSERT_EQ(Triangles(Box), 12);
		// The tool comes back with the undo; it goes before the next case makes its own.
		ADynamicMeshActor* Back = Model(TEXT("Tool"));
		ASSERT_NE(Back, nullptr);
		// Labels need not be unique, so a tool left behind would share its name with the next one,
		// and the boolean could not tell which was meant.
		World()->EditorDestroyActor(Back, false);
	}
}

// Four outcomes that look alike to a caller need different answers: a miss warns and keeps the
// tool, a cut succeeds, a result that cannot be closed is an error, and an emptied model is a
// success.
TEST_F(FModellingTest, BooleansThatEmptyMissOrFailAreToldApart)
{
	ADynamicMeshActor* Box = Create(R"({"type": "box", "name": "Box"})");
	ASSERT_NE(Box, nullptr);

	// A tool far away changes nothing: success with a warning, the tool kept.
	ASSERT_NE(Create(R"({"type": "sphere", "name": "Far", "location": [10, 0, 0]})"), nullptr);
	// The sphere stands 10 m away and does not reach the box. The tool is kept although keep_tool
	// was not given, since it has not been used for anything.
	const TSharedPtr<FJsonObject> Missed = Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Far"})");
	EXPECT_TRUE(Missed->HasField(TEXT("warning")));
	EXPECT_NE(Model(TEXT("Far")), nullptr);
	EXPECT_EQ(Triangles(Box), 12);
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("default")}));

	// A tool with a face in the model's bottom face cuts a notch there; one undo takes it back.
	ASSERT_NE(Create(R"({"type": "box", "name": "Flush", "dimensions": [0.5, 0.5, 0.5], "material": "other"})"), nullptr);
	Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Flush"})");
	// The tool stands on the same ground plane as the box, so the cut opens a hollow of 50 x 50 x
	// 50 cm in the underside. New walls raise the triangle count above 12.
	EXPECT_GT(Triangles(Box), 12);
	EXPECT_TRUE(Box->GetDynamicMeshComponent()->GetDynamicMesh()->GetMeshRef().IsClosed());
	EXPECT_EQ(Model(TEXT("Flush")), nullptr);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Box), 12);

	// A cylinder inscribed in the box would leave it meeting itself along four lines, which no
	// closed surface does: the call fails, the model and its slots stay, the tool is kept.
	ASSERT_NE(Create(R"({"type": "cylinder", "name": "Inscribed", "material": "other"})"), nullptr);
	const FTeskuEnvelope Failed = Run(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Inscribed"})");
	EXPECT_EQ(Code(Failed), "operation_failed");
	// A search with rfind from position 0 can match at the very start alone, so this tests the
	// prefix and leaves the reason after it free.
	EXPECT_EQ(Message(Failed).rfind("boolean failed: ", 0), 0u) << Message(Failed);
	EXPECT_EQ(Triangles(Box), 12);
	// The tool's slot "other" must not stay behind after the failure; slots may be merged for good
	// once the boolean has succeeded.
	EXPECT_EQ(SlotNames(Box), TArray<FString>({TEXT("default")}));
	EXPECT_NE(Model(TEXT("Inscribed")), nullptr);

	// A tool that encloses the model subtracts everything: an empty model is a success.
	ASSERT_NE(Create(R"({"type": "sphere", "name": "Shell", "size": 3, "location": [0, 0, -1]})"), nullptr);
	// The shell has a radius of 150 cm and its centre at Z = 50, the centre of the box, whose
	// corners are about 87 cm away, so the whole box is swallowed. Unlike the mirror that empties
	// a mesh, this answers with success, and the tool is used up.
	const TSharedPtr<FJsonObject> Emptied = Ok(TEXT("model_edit"), R"({"actor": "Box", "op": "boolean", "tool": "Shell"})");
	EXPECT_EQ(MeshJson(Emptied)->GetNumberField(TEXT("triangles")), 0);
	EXPECT_EQ(Model(TEXT("Shell")), nullptr);
	// The single undo brings back both the box and the tool that emptied it.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Triangles(Box), 12);
	EXPECT_NE(Model(TEXT("Shell")), nullptr);
}
