// model_edit: one Geometry Script operation on a model per call, recorded as one mesh replacement;
// booleans merge the tool's slots into the model's and delete the tool. The long operations
// (boolean, remesh, simplify, subdivide) work on a copy of the mesh on a job worker.
#include "Modelling/TeskuModellingToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Components/DynamicMeshComponent.h"
#include "Dom/JsonObject.h"
#include "DynamicMeshActor.h"
#include "Engine/StaticMesh.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryScript/MeshBooleanFunctions.h"
#include "GeometryScript/MeshDeformFunctions.h"
#include "GeometryScript/MeshModelingFunctions.h"
#include "GeometryScript/MeshRemeshFunctions.h"
#include "GeometryScript/MeshSelectionFunctions.h"
#include "GeometryScript/MeshSimplifyFunctions.h"
#include "GeometryScript/MeshSubdivideFunctions.h"
#include "GeometryScript/MeshTransformFunctions.h"
#include "Math/RotationMatrix.h"
#include "Modelling/TeskuModelling.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "Templates/Casts.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Util/ProgressCancel.h"

using UE::Geometry::FDynamicMesh3;

namespace Tesku::Private::ModelEdit
{
	using FEdit = TFunction<void(UDynamicMesh&)>;

	/** What an operation asks of the model: the edit to record (or the work on a copy of its mesh), and for a boolean the tool and merged slots. */
	struct FPlannedEdit
	{
		// A plan sets either Edit or Work, not both. ModelEdit tests Work to decide which way the
		// plan runs.
		FEdit Edit;
		// Receives a plain mesh, a progress object to poll for cancelling and a list for error
		// texts. It must not touch actors or other engine objects, since it runs off the game
		// thread.
		TeskuModelling::FGeometryWork Work;
		/** Weak: the tool may go while a worker runs. */
		TWeakObjectPtr<AActor> Tool;
		/** The tool's label as planned, for the same reason. */
		FString ToolLabel;
		TArray<FTeskuModelSlot> Slots;
		// Set by booleans only. For the other operations Slots is empty and must not be applied to
		// the model.
		bool bSetsSlots = false;
	};

	using FPlan = TValueOrError<FPlannedEdit, FTeskuError>;

	FPlan Refuse(const FString& Message) { return MakeError(TeskuCommands::MakeInvalidParams(Message)); }

	// For operations that need the engine's mesh object; ModelEdit runs them through
	// EditModelWithUndo.
	FPlan Planned(FEdit Edit)
	{
		FPlannedEdit Plan;
		Plan.Edit = MoveTemp(Edit);
		return MakeValue(MoveTemp(Plan));
	}

	FPlan PlannedOnWorker(TeskuModelling::FGeometryWork Work)
	{
		FPlannedEdit Plan;
		Plan.Work = MoveTemp(Work);
		return MakeValue(MoveTemp(Plan));
	}

	// Measured in the mesh's own space, without the actor's scale. PlanRemesh needs it that way,
	// because the target edge length applies to the same unscaled mesh.
	double SurfaceArea(const UDynamicMesh& Mesh)
	{
		double Area = 0.0;
		Mesh.ProcessMesh([&Area](const FDynamicMesh3& Source) { for (const int32 Tid : Source.TriangleIndices()) { Area += Source.GetTriArea(Tid); } });
		return Area;
	}

	FString Thousands(int64 Value)
	{
		FString Digits = FString::Printf(TEXT("%lld"), Value);
		// Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567
		// and then 1,234,567. Stopping at index 0 avoids a leading comma, as with 100,000. Values
		// must not be negative, because a minus sign would be counted as a digit.
		for (int32 Index = Digits.Len() - 3; Index > 0; Index -= 3) { Digits.InsertAt(Index, TEXT(',')); }
		return Digits;
	}

	/** The tool's geometry as a transient mesh, or null when the actor shows none. */
	UDynamicMesh* CopyToolMesh(AActor* Tool)
	{
		// Only a raw pointer holds this object, so it is for use during planning and must not be
		// kept across a garbage collection.
		UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
		if (const ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(Tool))
		{
			const UDynamicMeshComponent* Component = Model->GetDynamicMeshComponent();
			if (const UDynamicMesh* Source = Component ? Component->GetDynamicMesh() : nullptr)
			{
				// Copying matters because PlanBoolean rewrites the material ids, and the tool
				// itself must keep its own.
				Source->ProcessMesh([Copy](const FDynamicMesh3& Mesh) { Copy->SetMesh(Mesh); });
				return Copy;
			}
		}
		if (UStaticMesh* Mesh = TeskuCommands::GetActorStaticMesh(Tool))
		{
			FGeometryScriptCopyMeshFromAssetOptions Options;
			Options.bApplyBuildSettings = true;
			Options.bRequestTangents = true;
			Options.bIgnoreRemoveDegenerates = true;
			// Bakes the asset's build scale into the vertices, so the cut has the size the tool
			// shows in the level.
			Options.bUseBuildScale = true;
			FGeometryScriptMeshReadLOD Lod;
			// Starts as a failure, so the copy is returned only if the call reports success.
			EGeometryScriptOutcomePins Outcome = EGeometryScriptOutcomePins::Failure;
			UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Mesh, Copy, Options, Lod, Outcome, true);
			if (Outcome == EGeometryScriptOutcomePins::Success) { return Copy; }
		}
		return nullptr;
	}

	// Gathers all a boolean needs from the level on the calling thread: the tool's mesh, both
	// transforms and the merged slot list. The level is left as it is; ModelEdit applies the slots
	// and deletes the tool once the cut has changed the mesh.
	FPlan PlanBoolean(const TSharedPtr<FJsonObject>& Params, ADynamicMeshActor* Model, UGeometryScriptDebug* Debug)
	{
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(FTeskuParams::Str(Params, TEXT("tool"), FString()));
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		AActor* Tool = Resolved.GetValue();
		// A model used as its own tool would be deleted after the cut.
		if (Tool == Model) { return Refuse(TEXT("tool must be another actor.")); }
		UDynamicMesh* ToolMesh = CopyToolMesh(Tool);
		if (!ToolMesh) { return Refuse(FString::Printf(TEXT("%s has no mesh to cut with."), *Tool->GetActorLabel())); }

		const FString Operation = FTeskuParams::Str(Params, TEXT("operation"), TEXT("subtract"));
		// Any word other than union or intersect means subtract.
		const EGeometryScriptBooleanOperation Op = Operation.Equals(TEXT("union"), ESearchCase::IgnoreCase) ? EGeometryScriptBooleanOperation::Union
			: Operation.Equals(TEXT("intersect"), ESearchCase::IgnoreCase)                                   ? EGeometryScriptBooleanOperation::Intersection
																											 : EGeometryScriptBooleanOperation::Subtract;
		// World transforms are taken by value now, since the worker must not read actors. Moving
		// either actor during the cut does not change the result.
		const FTransform ToolTransform = Tool->GetRootComponent() ? Tool->GetRootComponent()->GetComponentTransform() : FTransform::Identity;
		const FTransform ModelTransform = Model->GetRootComponent() ? Model->GetRootComponent()->GetComponentTransform() : FTransform::Identity;

		// Each part keeps its own slot: the tool's slots join the model's list by name.
		FTeskuModelSlot Default;
		Default.Name = TEXT("default");
		TArray<FTeskuModelSlot> Slots = TeskuModelling::ReadModelSlots(Model);
		// Remembered for the worker: once "default" is added, the list no longer shows that the
		// model's own ids still have to be set to 0.
		const bool bTargetHadNoSlots = Slots.IsEmpty();
		if (bTargetHadNoSlots) { Slots.Add(Default); }
		// Slots are read from models only. A static mesh tool therefore comes in under the single
		// slot "default".
		TArray<FTeskuModelSlot> ToolSlots = Cast<ADynamicMeshActor>(Tool) ? TeskuModelling::ReadModelSlots(Tool) : TArray<FTeskuModelSlot>();
		if (ToolSlots.IsEmpty()) { ToolSlots.Add(Default); }
		// Maps each tool slot to its place in the merged list. With model slots [default, red] and
		// tool slots [Red, glass], Red finds index 1, glass is appended as 2 and the table is {1,
		// 2}. On a name match the model's slot stays, colour included.
		TArray<int32> ToolTable;
		for (const FTeskuModelSlot& ToolSlot : ToolSlots)
		{
			int32 Index = Slots.IndexOfByPredicate([&ToolSlot](const FTeskuModelSlot& Slot) { return Slot.Name.Equals(ToolSlot.Name, ESearchCase::IgnoreCase); });
			if (Index == INDEX_NONE) { Index = Slots.Add(ToolSlot); }
			ToolTable.Add(Index);
		}
		// Has to come before the copy for the worker is made below, or the cut would carry the
		// tool's old ids.
		TeskuModelling::RemapMaterialIds(ToolMesh, ToolTable);

		FGeometryScriptMeshBooleanOptions Options;
		Options.bFillHoles = true;
		// Merges the needless flat triangles that cutting leaves behind, within the small
		// tolerance below.
		Options.bSimplifyOutput = true;
		Options.SimplifyPlanarTolerance = 0.01f;
		// A subtraction may remove the whole model. ModelEdit leaves booleans out of its empty
		// mesh check to match.
		Options.bAllowEmptyResult = true;
		// The result comes back in the model's local space, so the actor's transform stays right
		// without any change.
		Options.OutputTransformSpace = EGeometryScriptBooleanOutputSpace::TargetTransformSpace;
		// The worker cuts with a copy of the tool's mesh: the transient mesh is an engine object.
		TSharedRef<const FDynamicMesh3, ESPMode::ThreadSafe> ToolCopy = MakeShared<const FDynamicMesh3, ESPMode::ThreadSafe>(ToolMesh->GetMeshRef());
		FPlannedEdit Plan;
		// Captures by value, because the work outlives this function; the shared pointer keeps the
		// tool's copy alive. Errors go to the list passed in, as the debug object is an engine
		// object.
		Plan.Work = [=](FDynamicMesh3& Mesh, FProgressCancel& Progress, TArray<FString>& OutErrors)
		{
			if (bTargetHadNoSlots) { TeskuModelling::RemapMaterialIdsOf(Mesh, {0}); }
			FString Error;
			const bool bDone = UE::Geometry::MeshBoolean(Mesh, ModelTransform, *ToolCopy, ToolTransform, Op, Options, Error, &Progress);
			if (!Error.IsEmpty()) { OutErrors.Add(Error); }
			return bDone;
		};
		Plan.Tool = Tool;
		Plan.ToolLabel = Tool->GetActorLabel();
		Plan.Slots = MoveTemp(Slots);
		Plan.bSetsSlots = true;
		return MakeValue(MoveTemp(Plan));
	}

	// Picks the faces now, on the current mesh, so that a direction matching nothing is refused
	// before an edit is recorded.
	FPlan PlanExtrude(const TSharedPtr<FJsonObject>& Params, UDynamicMesh* Mesh, double Distance, UGeometryScriptDebug* Debug)
	{
		FVector Direction(0, 0, 1);
		TeskuCommands::FReadResult Read = TeskuCommands::ReadVector(Params, TEXT("direction"), Direction);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		// Tested before normalising, which needs a usable length. The limit is on the squared
		// length, so vectors up to 0.0001 long count as zero.
		if (!(Direction.SizeSquared() > 1e-8)) { return Refuse(TEXT("direction must not be zero.")); }
		Direction.Normalize();
		FGeometryScriptMeshSelection Selection;
		// Takes triangles whose normal lies within 5 degrees of the direction, in the model's
		// local space: a rotated actor's world direction would pick other faces. On a box from
		// model_create, +Z picks the two triangles of the top.
		UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(Mesh, Selection, Direction, 5.0,
			EGeometryScriptMeshSelectionType::Triangles, false, 3);
		if (Selection.IsEmpty()) { return Refuse(TEXT("No faces face that direction; pass the normal of the faces to extrude as direction.")); }
		FGeometryScriptMeshLinearExtrudeOptions Options;
		Options.Distance = (float)Distance;
		Options.DirectionMode = EGeometryScriptLinearExtrudeDirection::FixedDirection;
		Options.Direction = Direction;
		// The selection holds triangle ids, so the mesh must not change between planning and this
		// edit.
		return Planned([=](UDynamicMesh& Target) { UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshLinearExtrudeFaces(&Target, Options, Selection, Debug); });
	}

	FPlan PlanRemesh(const TSharedPtr<FJsonObject>& Params, UDynamicMesh* Mesh, UGeometryScriptDebug* Debug)
	{
		FGeometryScriptUniformRemeshOptions Target;
		if (FTeskuParams::Has(Params, TEXT("edge_length")))
		{
			const double Edge = FTeskuParams::Num(Params, TEXT("edge_length"), 0.01) * 100.0;
			Target.TargetType = EGeometryScriptUniformRemeshTargetType::TargetEdgeLength;
			Target.TargetEdgeLength = (float)Edge;
			// Refused up front: a short edge on a large surface would take minutes and gigabytes.
			const double Estimate = SurfaceArea(*Mesh) / (Edge * Edge * FMath::Sqrt(3.0) / 4.0);
			// An equilateral triangle of edge e covers e * e * sqrt(3) / 4. A cube with 1 m sides
			// has 60,000 square cm, so an edge of 1 cm (0.433 square cm each) gives about 138,564
			// triangles, and 10 cm about 1,386.
			if (Estimate > (double)TeskuModelling::MaxResultTriangles)
			{
				return Refuse(FString::Printf(TEXT("remesh with edge_length %g m would make about %s triangles, more than %s; use a longer edge_length or triangle_count."),
					Edge / 100.0, *Thousands((int64)Estimate), *Thousands(TeskuModelling::MaxResultTriangles)));
			}
		}
		else
		{
			Target.TargetType = EGeometryScriptUniformRemeshTargetType::TriangleCount;
			Target.TargetTriangleCount = FTeskuParams::Int(Params, TEXT("triangle_count"), 5000);
		}
		FGeometryScriptRemeshOptions Options;
		// Keeping the attributes preserves material ids, which the model's slots depend on.
		Options.bDiscardAttributes = false;
		// Pulls vertices back onto the original surface, since the smoothing below would otherwise
		// shrink the shape.
		Options.bReprojectToInputMesh = true;
		Options.SmoothingType = EGeometryScriptRemeshSmoothingType::MeanValue;
		Options.SmoothingRate = 0.25f;
		// Open borders, group borders and material borders may all move, so the edges between
		// materials can shift a little.
		Options.MeshBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
		Options.GroupBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
		Options.MaterialBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
		Options.bAllowFlips = Options.bAllowSplits = Options.bAllowCollapses = true;
		Options.bPreventNormalFlips = Options.bPreventTinyTriangles = true;
		Options.bUseFullRemeshPasses = false;
		Options.RemeshIterations = 20;
		Options.bAutoCompact = true;
		return PlannedOnWorker([=](FDynamicMesh3& Edit, FProgressCancel& Progress, TArray<FString>&) { return UE::Geometry::UniformRemeshMesh(Edit, Options, Target, &Progress); });
	}

	// Turns the op name into a plan. The mesh passed in is the model's live one and is only read
	// here, for counts, area and face selection; changes happen when ModelEdit runs the plan.
	FPlan PlanOperation(const FString& Op, const TSharedPtr<FJsonObject>& Params, ADynamicMeshActor* Model, UDynamicMesh* Mesh, UGeometryScriptDebug* Debug)
	{
		// Shared by extrude, offset and bevel: metres in, centimetres out, 1 cm when not given.
		const double Distance = FTeskuParams::Num(Params, TEXT("distance"), 0.01) * 100.0;
		auto Is = [&Op](const TCHAR* Name) { return Op.Equals(Name, ESearchCase::IgnoreCase); };
		if (Is(TEXT("boolean"))) { return PlanBoolean(Params, Model, Debug); }
		if (Is(TEXT("extrude"))) { return PlanExtrude(Params, Mesh, Distance, Debug); }
		if (Is(TEXT("remesh"))) { return PlanRemesh(Params, Mesh, Debug); }
		if (Is(TEXT("offset")))
		{
			FGeometryScriptMeshOffsetOptions Options;
			Options.OffsetDistance = (float)Distance;
			// Open borders move along with the rest of the surface.
			Options.bFixedBoundary = false;
			Options.SolveSteps = 5;
			Options.SmoothAlpha = 0.1f;
			Options.bReprojectDuringSmoothing = false;
			Options.BoundaryAlpha = 0.2f;
			return Planned([=](UDynamicMesh& Edit) { UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshOffset(&Edit, Options, Debug); });
		}
		if (Is(TEXT("bevel")))
		{
			FGeometryScriptMeshBevelOptions Options;
			Options.BevelDistance = (float)Distance;
			// The new faces go to slot 0 rather than taking the material of their neighbours.
			Options.bInferMaterialID = false;
			Options.SetMaterialID = 0;
			// 0 gives a flat chamfer; higher values add rows that round the edge.
			Options.Subdivisions = FTeskuParams::Int(Params, TEXT("segments"), 0);
			Options.RoundWeight = 1.0f;
			Options.bApplyFilterBox = false;
			// Works along polygroup borders, so edges inside a single group stay sharp.
			return Planned([=](UDynamicMesh& Edit) { UGeometryScriptLibrary_MeshModelingFunctions::ApplyMeshPolygroupBevel(&Edit, Options, Debug); });
		}
		if (Is(TEXT("mirror")))
		{
			const FString Axis = FTeskuParams::Str(Params, TEXT("axis"), TEXT("x")).ToLower();
			// Values other than y and z fall back to x.
			const FVector Normal = Axis == TEXT("y") ? FVector::YAxisVector : Axis == TEXT("z") ? FVector::ZAxisVector : FVector::XAxisVector;
			// The mirror plane is the frame's XY plane, so the frame's Z has to point along the
			// chosen axis. It passes through the model's local origin, wherever the actor stands.
			const FTransform Frame(FRotationMatrix::MakeFromZ(Normal).Rotator(), FVector::ZeroVector, FVector::OneVector);
			FGeometryScriptMeshMirrorOptions Options;
			// Cuts away what lies on one side before the other is reflected, so detail there is
			// replaced and not overlapped.
			Options.bApplyPlaneCut = true;
			Options.bFlipCutSide = false;
			Options.bWeldAlongPlane = true;
			return Planned([=](UDynamicMesh& Edit) { UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshMirror(&Edit, Frame, Options, Debug); });
		}
		if (Is(TEXT("smooth")))
		{
			FGeometryScriptIterativeMeshSmoothingOptions Options;
			Options.NumIterations = FTeskuParams::Int(Params, TEXT("iterations"), 10);
			Options.Alpha = (float)FTeskuParams::Num(Params, TEXT("alpha"), 0.2);
			// An empty selection is passed below on purpose; this setting makes it mean the whole
			// mesh.
			Options.EmptyBehavior = EGeometryScriptEmptySelectionBehavior::FullMeshSelection;
			return Planned([=](UDynamicMesh& Edit)
			{
				UGeometryScriptLibrary_MeshDeformFunctions::ApplyIterativeSmoothingToMesh(&Edit, FGeometryScriptMeshSelection(), Options, Debug);
			});
		}
		if (Is(TEXT("simplify")))
		{
			// Half the current count by default, but at least 4, the fewest triangles that close a
			// solid: 12 gives 6, and 6 gives 4 instead of 3.
			const int32 Target = FTeskuParams::Int(Params, TEXT("triangle_count"), FMath::Max(Mesh->GetTriangleCount() / 2, 4));
			FGeometryScriptSimplifyMeshOptions Options;
			Options.Method = EGeometryScriptRemoveMeshSimplificationType::AttributeAware;
			Options.bAllowSeamCollapse = Options.bAllowSeamSmoothing = Options.bAllowSeamSplits = true;
			Options.bPreserveVertexPositions = false;
			Options.bRetainQuadricMemory = false;
			Options.bAutoCompact = true;
			return PlannedOnWorker([=](FDynamicMesh3& Edit, FProgressCancel& Progress, TArray<FString>&)
			{
				return UE::Geometry::SimplifyMeshToTriangleCount(Edit, Target, Options, &Progress);
			});
		}
		if (Is(TEXT("subdivide")))
		{
			const int32 Level = FTeskuParams::Int(Params, TEXT("level"), 1);
			// Each triangle splits into (Level + 1) squared: 4 at level 1, 16 at level 3, so a
			// 12-triangle box becomes 192. The count is widened to 64 bits first so that a dense
			// mesh cannot wrap the product and slip under the limit.
			const int64 Result = (int64)Mesh->GetTriangleCount() * (Level + 1) * (Level + 1);
			if (Result > TeskuModelling::MaxResultTriangles)
			{
				return Refuse(FString::Printf(TEXT("subdivide level %d would make %s triangles, more than %s; use a lower level."), Level, *Thousands(Result),
					*Thousands(TeskuModelling::MaxResultTriangles)));
			}
			return PlannedOnWorker([=](FDynamicMesh3& Edit, FProgressCancel& Progress, TArray<FString>&) { return UE::Geometry::UniformTessellateMesh(Edit, Level, &Progress); });
		}
		if (Is(TEXT("transform")))
		{
			TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Params);
			if (Given.HasError()) { return MakeError(Given.StealError()); }
			const FTransform Transform = Given.GetValue().ToTransform();
			// Moves the vertices and not the actor, so the pivot stays put. The true turns
			// triangles back to face outwards when the scale is negative.
			return Planned([=](UDynamicMesh& Edit) { UGeometryScriptLibrary_MeshTransformFunctions::TransformMesh(&Edit, Transform, true, Debug); });
		}
		return Refuse(FString::Printf(TEXT("Unknown op %s."), *Op));
	}
}

// Plans first, then runs the plan, and only then touches slots and tool. A request refused while
// planning leaves the level unchanged.
FTeskuCommandResult TeskuModellingTools::ModelEdit(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ModelEdit;
	if (TOptional<FTeskuError> Unavailable = TeskuModelling::CheckModellingAvailable()) { return MakeError(MoveTemp(*Unavailable)); }
	TValueOrError<ADynamicMeshActor*, FTeskuError> Resolved = TeskuModelling::ResolveModel(FTeskuParams::Str(Params, TEXT("actor"), FString()));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	ADynamicMeshActor* Model = Resolved.GetValue();
	UDynamicMeshComponent* Component = Model->GetDynamicMeshComponent();
	const FString Op = FTeskuParams::Str(Params, TEXT("op"), FString());
	const bool bBoolean = Op.Equals(TEXT("boolean"), ESearchCase::IgnoreCase);

	// The operation's failures come back through the debug object, so a failed edit is never reported as done.
	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	// Nothing else refers to it while the loop runs during the worker's edit.
	const TStrongObjectPtr<UGeometryScriptDebug> KeptDebug(Debug);
	FPlan Plan = PlanOperation(Op, Params, Model, Component->GetDynamicMesh(), Debug);
	if (Plan.HasError()) { return MakeError(MoveTemp(Plan.GetError())); }
	// The plan must live until the edit has finished, because both ways of running it use its
	// functions by reference.
	const FPlannedEdit& Edit = Plan.GetValue();
	const ETeskuModelEdit Outcome = Edit.Work ? TeskuModelling::EditModelOnWorker(Component, Edit.Work, Debug)
		: TeskuModelling::EditModelWithUndo(Component, [&Edit](UDynamicMesh& Mesh) { Edit.Edit(Mesh); }, Debug);
	// Cancelled and failed edits return before the slots are applied and the tool is deleted, so
	// the tool stays for another try.
	if (Outcome == ETeskuModelEdit::Cancelled) { return MakeError(FTeskuError::Cancelled()); }
	if (Outcome == ETeskuModelEdit::Failed)
	{
		const FString Reason = Debug->FirstErrorText();
		return MakeError(TeskuCommands::MakeError(
			FString::Printf(TEXT("%s failed: %s"), *Op, Reason.IsEmpty() ? TEXT("the operation reported an error") : *Reason), TEXT("operation_failed")));
	}

	if (Outcome == ETeskuModelEdit::Changed)
	{
		// The new triangles use indices of the merged list, so the slots have to follow the mesh;
		// otherwise ids from the tool could point past the model's old list.
		if (Edit.bSetsSlots)
		{
			Model->Modify();
			TeskuModelling::ApplyModelSlots(Model, Edit.Slots);
		}
		// The loop ran while the worker did: the tool may have gone meanwhile.
		AActor* Tool = Edit.Tool.Get();
		// For operations other than boolean the weak pointer was never set, so this is skipped. An
		// unchanged boolean does not get here and keeps its tool.
		if (IsValid(Tool) && !FTeskuParams::Bool(Params, TEXT("keep_tool"), false))
		{
			if (UEditorActorSubsystem* Actors = TeskuCommands::GetEditorActorSubsystem()) { Actors->DestroyActors({Tool}); }
		}
	}
	// For a boolean an empty mesh is a valid result, such as subtracting a tool that encloses the
	// whole model.
	if (!bBoolean && Component->GetDynamicMesh()->GetTriangleCount() == 0)
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s left the mesh empty."), *Op), TEXT("empty_result")));
	}
	// Read after the slots are applied, so the reply describes the final model.
	TSharedPtr<FJsonObject> Result = TeskuModelling::ModelToJson(*Model);
	Result->SetStringField(TEXT("op"), Op);
	if (Outcome == ETeskuModelEdit::Unchanged)
	{
		// Uses the label saved while planning, as the tool actor may no longer exist.
		Result->SetStringField(TEXT("warning"), bBoolean
			? FString::Printf(TEXT("The boolean changed nothing (does %s touch the model?); the mesh and the tool are as they were."), *Edit.ToolLabel)
			: FString::Printf(TEXT("%s changed nothing; the mesh is as it was."), *Op));
	}
	return MakeValue(Result);
}
