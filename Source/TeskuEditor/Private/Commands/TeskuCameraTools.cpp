// create_camera: a cine camera placed in the open level, aimed at a point or turned, and made the
// active camera on request.
#include "Commands/TeskuViewportTools.h"

#include "CineCameraActor.h"
#include "CineCameraComponent.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuViewHelpers.h"
#include "Dom/JsonObject.h"
#include "Engine/World.h"

namespace Tesku::Private::CameraTools
{
	// Spawns a cine camera in the editor world from parameters in metres and degrees, and on
	// request makes it the active camera and moves the level viewports to its view. Location and
	// aim are read and checked before the spawn, so a bad vector leaves the level unchanged. The
	// label, folder and focal length are set on the spawned actor, and the answer is then read
	// back from it. The registration at the end publishes the handler with its schema.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	FTeskuCommandResult CreateCamera(const TSharedPtr<FJsonObject>& Params)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }

		// Used when no location is given: three metres back along X at 1.6 m height. With the
		// default zero rotation the camera looks along +X, over the world origin.
		FVector Location(-3.0, 0.0, 1.6);
		TeskuCommands::FReadResult Read = TeskuCommands::ReadVector(Params, TEXT("location"), Location);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		FRotator Rotation = FRotator::ZeroRotator;
		FVector LookAt;
		Read = TeskuCommands::ReadVector(Params, TEXT("look_at"), LookAt);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		// True only when look_at was given; LookAt has no initial value, so it must not be read
		// outside this branch.
		if (Read.GetValue())
		{
			// Two equal points give no direction to aim along. The tolerance is in metres, so 0.1
			// mm on each axis.
			if (LookAt.Equals(Location, 0.0001)) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("location and look_at are the same point."))); }
			// From (-3, 0, 1.6) to (0, 3, 1.6) the direction is (3, 3, 0), which gives yaw 45 and
			// pitch 0. Roll is always zero when aiming this way.
			Rotation = (LookAt - Location).ToOrientationRotator();
		}
		else
		{
			// Read only without look_at, so look_at wins when both are given.
			Read = TeskuCommands::ReadRotator(Params, TEXT("rotation_deg"), Rotation);
			if (Read.HasError()) { return MakeError(Read.StealError()); }
		}

		FActorSpawnParameters Spawn;
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		// Metres to centimetres: the default location becomes (-300, 0, 160).
		const FTransform Transform(Rotation, Location * 100.0, FVector::OneVector);
		ACineCameraActor* Camera = Cast<ACineCameraActor>(World->SpawnActor(ACineCameraActor::StaticClass(), &Transform, Spawn));
		if (!Camera) { return MakeError(TeskuCommands::MakeError(TEXT("The camera could not be spawned."), TEXT("failed"))); }
		Camera->Modify();
		const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
		Camera->SetActorLabel(Name.IsEmpty() ? FString(TEXT("Tesku_Camera")) : Name);
		Camera->SetFolderPath(FName(TEXT("Tesku/Cameras")));
		UCineCameraComponent* Lens = Camera->GetCineCameraComponent();
		if (Lens) { Lens->SetCurrentFocalLength(float(FTeskuParams::Num(Params, TEXT("focal_length"), 35.0))); }

		const bool bActive = FTeskuParams::Bool(Params, TEXT("set_active"), false);
		if (bActive)
		{
			TeskuView::SetActiveCamera(Camera);
			FTeskuViewTarget Viewports;
			Viewports.Viewports = TeskuView::GetLevelViewportClients();
			const USceneComponent* Root = Camera->GetRootComponent();
			const FTransform View = Root ? Root->GetComponentTransform() : FTransform::Identity;
			// With no level viewport open the camera still becomes the active one; there is just
			// no view to move.
			if (!Viewports.Viewports.IsEmpty()) { TeskuView::ApplyViewTransform(Viewports, View.GetLocation(), View.Rotator()); }
		}

		TSharedPtr<FJsonObject> Result = TeskuCommands::ActorToJson(*Camera);
		Result->SetStringField(TEXT("units"), TEXT("m"));
		Result->SetBoolField(TEXT("active"), bActive);
		if (Lens)
		{
			// Taken from the component and not from the parameter, so the caller sees the value
			// the lens holds.
			Result->SetNumberField(TEXT("focal_length"), Lens->GetCurrentFocalLength());
			Result->SetNumberField(TEXT("horizontal_fov_deg"), Lens->GetHorizontalFieldOfView());
		}
		return MakeValue(Result);
	}
}

void TeskuViewportTools::RegisterCameraTools()
{
	using namespace Tesku::Private::CameraTools;
	// No parameter is required: an empty call gives a camera at the default place with a 35 mm
	// lens.
	FTeskuCommandBuilder(TEXT("create_camera"))
		.Group(TEXT("unreal.viewport"))
		.Desc(TEXT("Add a Cine Camera Actor (Outliner folder Tesku/Cameras) at location (m), aimed at look_at (m) or turned by rotation_deg, with focal_length in mm (default 35). set_active makes it render_image's default camera and moves the viewport to it."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("name"), FTeskuSchema::String(TEXT("actor label"))),
				Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("metres"))),
				Prop(TEXT("look_at"), TeskuCommands::Vector3Schema(TEXT("metres"))),
				Prop(TEXT("rotation_deg"), TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"))),
				Prop(TEXT("focal_length"), FTeskuSchema::Number(TEXT("mm, default 35"), 4, 1000)),
				Prop(TEXT("set_active"), FTeskuSchema::Bool(FString())),
			},
			{}))
		.Handler(&CreateCamera)
		.Undoable(true)
		.Register();
}
