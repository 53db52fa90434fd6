// model_create: an editable primitive spawned as a Dynamic Mesh Actor, built, tinted and labelled
// in one undo step.
#include "Modelling/TeskuModellingToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Components/DynamicMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "DynamicMeshActor.h"
#include "Engine/World.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "Modelling/TeskuModelling.h"
#include "Templates/Casts.h"
#include "UDynamicMesh.h"

namespace Tesku::Private::ModelCreate
{
	FTeskuCommandResult Invalid(const TCHAR* Message) { return MakeError(TeskuCommands::MakeInvalidParams(Message)); }

	FGeometryScriptRevolveOptions FullRevolve()
	{
		// A full turn closes on itself, so the partial end cap setting has no bearing here. Both
		// callers, torus and revolve, must still set the hard normal fields, which are left at
		// their defaults.
		FGeometryScriptRevolveOptions Options;
		Options.RevolveDegrees = 360.0f;
		Options.DegreeOffset = 0.0f;
		Options.bReverseDirection = false;
		Options.bProfileAtMidpoint = false;
		Options.bFillPartialRevolveEndcaps = true;
		return Options;
	}

	/** The shape inputs revolve and sweep need; the first problem is the answer. */
	TOptional<FTeskuError> ReadShapeInputs(const TSharedPtr<FJsonObject>& Params, TeskuModellingTools::FPrimitiveRequest& Request)
	{
		// Types other than revolve and sweep pass straight through, since size and segments are
		// all they use.
		if (Request.Type.Equals(TEXT("revolve"), ESearchCase::IgnoreCase))
		{
			if (!TeskuModelling::ReadPointPairs(Params, TEXT("profile"), Request.Profile) || Request.Profile.Num() < 2)
			{
				return TeskuCommands::MakeInvalidParams(TEXT("revolve needs profile [[radius, height], ...] with at least two points."));
			}
			for (const FVector2D& Point : Request.Profile)
			{
				// The limit is 0.01 rather than 0, so negative and hair-thin radii are refused
				// too. BuildPrimitive caps both ends with flat discs, and a point on the axis
				// would leave no disc to fill.
				if (Point.X < 0.01) { return TeskuCommands::MakeInvalidParams(TEXT("revolve profile radii must be above 0 (the ends are capped flat).")); }
			}
			// Giving hard_angle_deg at all is what turns hard normals on. Without it the angle
			// still reads 30, but BuildPrimitive passes bHardNormals as false and the angle has no
			// effect.
			Request.bHardNormals = FTeskuParams::Has(Params, TEXT("hard_angle_deg"));
			Request.HardAngleDeg = (float)FTeskuParams::Num(Params, TEXT("hard_angle_deg"), 30.0);
		}
		else if (Request.Type.Equals(TEXT("sweep"), ESearchCase::IgnoreCase))
		{
			const TArray<TSharedPtr<FJsonValue>>* Path = nullptr;
			if (!Params->TryGetArrayField(TEXT("path"), Path) || Path->Num() < 2)
			{
				return TeskuCommands::MakeInvalidParams(TEXT("sweep needs path [[x, y, z], ...] with at least two points."));
			}
			for (const TSharedPtr<FJsonValue>& Entry : *Path)
			{
				const TArray<TSharedPtr<FJsonValue>>& Point = Entry->AsArray();
				FVector Location = FVector::ZeroVector;
				// Metres become centimetres. A short point keeps 0 for the axes it lacks, so [1,
				// 2] becomes (100, 200, 0), and numbers after the third are ignored.
				for (int32 Axis = 0; Axis < 3 && Axis < Point.Num(); ++Axis) { Location[Axis] = Point[Axis]->AsNumber() * 100.0; }
				Request.Path.Add(Location);
			}
			if (!TeskuModelling::ReadPointPairs(Params, TEXT("profile"), Request.Profile))
			{
				// Without a readable profile the section is a circle. A missing radius reads as 0
				// and so fails the check below.
				const double Radius = FTeskuParams::Num(Params, TEXT("radius"), 0.0) * 100.0;
				if (!(Radius > 0.0)) { return TeskuCommands::MakeInvalidParams(TEXT("sweep needs profile [[u, v], ...] or radius.")); }
				const int32 Count = FMath::Max(Request.Segments, 3);
				for (int32 Index = 0; Index < Count; ++Index)
				{
					// Points run once round the circle without repeating the first one. Radius 0.1
					// with 4 segments gives (10, 0), (0, 10), (-10, 0) and (0, -10), apart from
					// rounding.
					const double Angle = 2.0 * UE_DOUBLE_PI * Index / Count;
					Request.Profile.Add(FVector2D(Radius * FMath::Cos(Angle), Radius * FMath::Sin(Angle)));
				}
			}
			if (Request.Profile.Num() < 3) { return TeskuCommands::MakeInvalidParams(TEXT("A sweep profile needs at least three points.")); }
			Request.bLoop = FTeskuParams::Bool(Params, TEXT("loop"), false);
			Request.ScaleEnd = (float)FTeskuParams::Num(Params, TEXT("scale_end"), 1.0);
		}
		return {};
	}
}

// Fills the mesh from a request whose lengths are already in centimetres. The mesh is cleared
// first, then the type name, compared without case, picks one shape. Nothing is validated here:
// ModelCreate and ReadShapeInputs must have accepted the request before.
void TeskuModellingTools::BuildPrimitive(UDynamicMesh& Mesh, const FPrimitiveRequest& Request)
{
	using namespace Tesku::Private::ModelCreate;
	using FShapes = UGeometryScriptLibrary_MeshPrimitiveFunctions;
	// Shapes given this mode stand on their origin instead of being centred on it, so an actor
	// placed at floor height rests on the floor.
	constexpr EGeometryScriptPrimitiveOriginMode Base = EGeometryScriptPrimitiveOriginMode::Base;
	FGeometryScriptPrimitiveOptions Options;
	// One polygroup per face gives the bevel operation of model_edit its edges, because it bevels
	// along polygroup borders.
	Options.PolygroupMode = EGeometryScriptPrimitivePolygroupMode::PerFace;
	Options.bFlipOrientation = false;
	Options.UVMode = EGeometryScriptPrimitiveUVMode::Uniform;
	const FTransform Identity = FTransform::Identity;
	const float X = (float)Request.Size.X, Y = (float)Request.Size.Y, Z = (float)Request.Size.Z;
	// Secondary step counts come from N by integer division, with a floor for small values. With
	// 24 segments the sphere gets 12 latitude steps, the torus tube 12 and each capsule cap 6.
	const int32 N = Request.Segments;
	auto Is = [&Request](const TCHAR* Type) { return Request.Type.Equals(Type, ESearchCase::IgnoreCase); };

	Mesh.Reset();
	// In the round shapes X is a diameter and Y is unused: dimensions [1, 3, 2] give a cylinder of
	// radius 50 and height 200. A capsule's straight part is Z - X, so a height below the diameter
	// gives a plain ball.
	if (Is(TEXT("box"))) { FShapes::AppendBox(&Mesh, Options, Identity, X, Y, Z, 0, 0, 0, Base); }
	else if (Is(TEXT("cylinder"))) { FShapes::AppendCylinder(&Mesh, Options, Identity, X / 2, Z, N, 0, true, Base); }
	else if (Is(TEXT("cone"))) { FShapes::AppendCone(&Mesh, Options, Identity, X / 2, 0.0f, Z, N, 1, true, Base); }
	else if (Is(TEXT("sphere"))) { FShapes::AppendSphereLatLong(&Mesh, Options, Identity, X / 2, FMath::Max(N / 2, 4), N, Base); }
	else if (Is(TEXT("torus")))
	{
		FGeometryScriptRevolveOptions Revolve = FullRevolve();
		Revolve.bHardNormals = false;
		Revolve.HardNormalAngle = 30.0f;
		// The tube radius is taken off the ring radius so that the outer diameter stays X. For X =
		// 100 the tube is 15 and the ring 35, which reach 50 together.
		const float Minor = 0.15f * X;
		FShapes::AppendTorus(&Mesh, Options, Identity, Revolve, X / 2 - Minor, Minor, N, FMath::Max(N / 2, 6), Base);
	}
	else if (Is(TEXT("plane"))) { FShapes::AppendRectangleXY(&Mesh, Options, Identity, X, Y, 0, 0); }
	else if (Is(TEXT("capsule"))) { FShapes::AppendCapsule(&Mesh, Options, Identity, X / 2, FMath::Max(Z - X, 0.0f), FMath::Max(N / 4, 3), N, 0, Base); }
	else if (Is(TEXT("revolve")))
	{
		FGeometryScriptRevolveOptions Revolve = FullRevolve();
		Revolve.bHardNormals = Request.bHardNormals;
		Revolve.HardNormalAngle = Request.HardAngleDeg;
		FShapes::AppendRevolvePath(&Mesh, Options, Identity, Request.Profile, Revolve, FMath::Max(N, 3), true);
	}
	else if (Is(TEXT("sweep")))
	{
		// The section keeps its full size at the first path point and reaches ScaleEnd at the
		// last; the ends are capped.
		FShapes::AppendSimpleSweptPolygon(&Mesh, Options, Identity, Request.Profile, Request.Path, Request.bLoop, true, 1.0f, Request.ScaleEnd, 0.0f, 1.0f);
	}
}

// All parameters are checked before the spawn, so a refused request leaves no actor behind in the
// level.
FTeskuCommandResult TeskuModellingTools::ModelCreate(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ModelCreate;
	if (TOptional<FTeskuError> Unavailable = TeskuModelling::CheckModellingAvailable()) { return MakeError(MoveTemp(*Unavailable)); }
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }

	FPrimitiveRequest Request;
	Request.Type = FTeskuParams::Str(Params, TEXT("type"), FString());
	Request.Size = FVector(FTeskuParams::Num(Params, TEXT("size"), 1.0) * 100.0);
	FVector Dimensions;
	TeskuCommands::FReadResult ReadDimensions = TeskuCommands::ReadVector(Params, TEXT("dimensions"), Dimensions);
	if (ReadDimensions.HasError()) { return MakeError(ReadDimensions.StealError()); }
	// The value tells whether dimensions were given. If not, the uniform size from above stands,
	// 100 cm per side by default.
	if (ReadDimensions.GetValue())
	{
		Request.Size = Dimensions * 100.0;
		// The smallest component must be positive. A plane is exempt because its Z is never used,
		// so [2, 3, 0] has to pass.
		if (!Request.Type.Equals(TEXT("plane"), ESearchCase::IgnoreCase) && !(Request.Size.GetMin() > 0.0)) { return Invalid(TEXT("dimensions must be positive.")); }
	}
	FLinearColor Color = FLinearColor::White;
	if (Params->HasField(TEXT("color")) && !TeskuCommands::ParseColor(Params->TryGetField(TEXT("color")), Color))
	{
		return Invalid(TEXT("color must be [r, g, b] (0..1) or \"#rrggbb\"."));
	}
	// Must be read before ReadShapeInputs, which takes the point count of a sweep's circle from
	// it.
	Request.Segments = FTeskuParams::Int(Params, TEXT("segments"), 24);
	if (TOptional<FTeskuError> Problem = ReadShapeInputs(Params, Request)) { return MakeError(MoveTemp(*Problem)); }

	TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Params);
	if (Given.HasError()) { return MakeError(Given.StealError()); }
	// The placement goes to the actor alone. The mesh is built at identity, so the pivot stays at
	// the shape's own origin.
	const FTransform Transform = Given.GetValue().ToTransform();
	FActorSpawnParameters Spawn;
	// Without this, a spot already taken by other geometry could make the spawn fail or shift.
	Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(World->SpawnActor(ADynamicMeshActor::StaticClass(), &Transform, Spawn));
	UDynamicMeshComponent* Component = Model ? Model->GetDynamicMeshComponent() : nullptr;
	if (!Component) { return MakeError(TeskuCommands::MakeError(TEXT("The model could not be spawned."), TEXT("failed"))); }

	Model->Modify();
	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	Model->SetActorLabel(Name.IsEmpty() ? FString::Printf(TEXT("Tesku_%s"), *Request.Type) : Name, true);
	const FString Folder = FTeskuParams::Str(Params, TEXT("folder"), TEXT("Tesku/Models"));
	if (!Folder.IsEmpty()) { Model->SetFolderPath(FName(*Folder)); }

	// The ids are set inside the recorded edit, so redo brings them back with the shape.
	TeskuModelling::EditModelWithUndo(Component, [&Request](UDynamicMesh& Mesh)
	{
		BuildPrimitive(Mesh, Request);
		// Puts the triangles on material 0, the index of the single slot applied below.
		TeskuModelling::RemapMaterialIds(&Mesh, {0});
	});
	// The triangles themselves serve as simple collision. This comes after the build because the
	// second argument updates collision at once, and it should see the finished shape.
	Component->SetComplexAsSimpleCollisionEnabled(true, true);
	FTeskuModelSlot Slot;
	// "default" is also the name PlanBoolean gives to parts without slots, so such parts merge
	// with this slot.
	Slot.Name = FTeskuParams::Str(Params, TEXT("material"), TEXT("default"));
	Slot.Color = Color;
	TeskuModelling::ApplyModelSlots(Model, {Slot});
	return MakeValue(TeskuModelling::ModelToJson(*Model));
}
