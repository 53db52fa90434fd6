// frame, look_at, set_view_mode and set_viewport: aiming the level viewports (or a camera actor)
// and changing how the viewports draw the scene.
#include "Commands/TeskuViewportTools.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuViewHelpers.h"
#include "Dom/JsonObject.h"
#include "GameFramework/Actor.h"
#include "LevelEditor.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "SLevelViewport.h"
#include "UnrealClient.h"

namespace Tesku::Private::ViewportTools
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	const TCHAR* const NoViewportMessage = TEXT("No level viewport is open (headless session?).");

	// Shared registration path for the commands below. The handler is moved into the builder, and
	// nothing takes effect until Register() ends the chain. Frame and LookAt are registered with
	// bUndoable true, the two display commands with false.
	void Add(const TCHAR* Name, const TCHAR* Desc, const TArray<FTeskuSchemaProperty>& Props, const TArray<FString>& Required, FTeskuCommandHandler Handler,
		bool bUndoable)
	{
		FTeskuCommandBuilder(Name)
			.Group(TEXT("unreal.viewport"))
			.Desc(Desc)
			.Params(FTeskuSchema::Object(Props, Required))
			.Handler(MoveTemp(Handler))
			.Undoable(bUndoable)
			.Register();
	}

	// Works out one camera pose from the subject's bounding box. Actors, view target and box are
	// all resolved before ApplyViewTransform, so an error return leaves the view where it was.
	FTeskuCommandResult Frame(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TArray<AActor*>, FTeskuError> Actors = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
		if (Actors.HasError()) { return MakeError(MoveTemp(Actors.GetError())); }
		TValueOrError<FTeskuViewTarget, FTeskuError> Resolved = TeskuView::ResolveViewTarget(Params);
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		const FTeskuViewTarget& Target = Resolved.GetValue();

		// The box is in Unreal units (centimetres), as is everything computed from it until the
		// result is written.
		const FBox Box = TeskuView::ComputeSubjectBounds(Actors.GetValue());
		if (!Box.IsValid) { return MakeError(TeskuCommands::MakeError(TEXT("Nothing to frame: the level has no geometry."), TEXT("nothing_to_frame"))); }

		// Starting values for the lens. The aspect also stays at 16:9 when the viewport reports a
		// height of zero, which avoids a division by zero.
		double Fov = 90.0;
		double Aspect = 16.0 / 9.0;
		if (Target.Camera) { TeskuView::GetCameraFovAndAspect(Target.Camera, Fov, Aspect); }
		else
		{
			// Without a camera the target must hold at least one viewport, since the first is
			// indexed unchecked. Its field of view and shape alone set the distance, even if the
			// target holds several viewports.
			const FLevelEditorViewportClient* First = Target.Viewports[0];
			Fov = First->ViewFOV;
			const FIntPoint Size = First->GetViewport()->GetSizeXY();
			if (Size.Y > 0) { Aspect = double(Size.X) / double(Size.Y); }
		}

		const double Margin = FTeskuParams::Num(Params, TEXT("margin"), 0.1);
		const double Yaw = FMath::DegreesToRadians(FTeskuParams::Num(Params, TEXT("yaw_deg"), 30.0));
		const double Elevation = FMath::DegreesToRadians(FTeskuParams::Num(Params, TEXT("elevation_deg"), 20.0));

		// The sphere around the box must fit the narrower of the two half angles.
		const double Horizontal = FMath::DegreesToRadians(Fov) / 2.0;
		// Fov is the horizontal angle, so the vertical half angle follows from the aspect: 90
		// degrees at 16:9 gives atan(1 / 1.778), about 29.4 degrees, and that is the narrower one.
		// In a portrait view of aspect 0.5 it would be 63.4, and the horizontal 45 wins.
		const double Vertical = FMath::Atan(FMath::Tan(Horizontal) / FMath::Max(Aspect, 0.1));
		const double Half = FMath::Min(Vertical, Horizontal);
		// Half the box diagonal: a 200 cm cube has extent (100, 100, 100) and radius 173.2. The
		// floor of 1 keeps the eye off the centre when the bounds are a single point.
		const double Radius = FMath::Max(1.0, Box.GetExtent().Size());
		// Sine rather than tangent, because the edge of the view has to touch the sphere, not a
		// flat disc through its centre. With the cube above and margin 0.1 this is 173.2 / (0.490
		// * 0.9), about 393 cm. The divisor's floor of 0.1 limits the margin's effect to ten times
		// the distance.
		const double Distance = Radius / (FMath::Sin(Half) * FMath::Max(1.0 - Margin, 0.1));

		const FVector Center = Box.GetCenter();
		// The direction has unit length, so the eye lies exactly Distance from the centre. The
		// defaults of 30 and 20 degrees give about (0.81, 0.47, 0.34).
		const FVector Eye = Center + Distance * FVector(FMath::Cos(Yaw) * FMath::Cos(Elevation), FMath::Sin(Yaw) * FMath::Cos(Elevation), FMath::Sin(Elevation));
		const FRotator Rotation = (Center - Eye).ToOrientationRotator();
		TeskuView::ApplyViewTransform(Target, Eye, Rotation);

		TSharedPtr<FJsonObject> Result = TeskuView::ViewTargetResult(Target, Eye, Rotation);
		// Results are reported in metres, hence the division by 100 here and for the distance.
		Result->SetField(TEXT("look_at"), TeskuCommands::VectorToJson(Center / 100.0));
		Result->SetNumberField(TEXT("distance"), Distance / 100.0);
		Result->SetObjectField(TEXT("bbox"), TeskuCommands::BoundsToJson(Box));
		return MakeValue(Result);
	}

	// Eye and target are read before the view target is resolved, so bad coordinates are reported
	// ahead of a missing viewport or camera. Both stay in metres until the location is computed.
	FTeskuCommandResult LookAt(const TSharedPtr<FJsonObject>& Params)
	{
		FVector Eye = FVector::ZeroVector;
		FVector LookTarget = FVector::ZeroVector;
		TeskuCommands::FReadResult Read = TeskuCommands::ReadVector(Params, TEXT("eye"), Eye);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		Read = TeskuCommands::ReadVector(Params, TEXT("target"), LookTarget);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		// The tolerance is 0.1 mm on each axis. Coinciding points would leave no direction to turn
		// into a rotation.
		if (Eye.Equals(LookTarget, 0.0001)) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("eye and target are the same point."))); }
		TValueOrError<FTeskuViewTarget, FTeskuError> Resolved = TeskuView::ResolveViewTarget(Params);
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }

		// Only the direction matters here, so the metres need no conversion; the location does,
		// and an eye height of 1.5 becomes 150.
		const FRotator Rotation = (LookTarget - Eye).ToOrientationRotator();
		const FVector Location = Eye * 100.0;
		TeskuView::ApplyViewTransform(Resolved.GetValue(), Location, Rotation);
		TSharedPtr<FJsonObject> Result = TeskuView::ViewTargetResult(Resolved.GetValue(), Location, Rotation);
		Result->SetField(TEXT("look_at"), TeskuCommands::VectorToJson(LookTarget));
		return MakeValue(Result);
	}

	/** The buffer a PBR mode shows, or none for a lighting mode. */
	FName BufferOf(const FString& Mode)
	{
		// Built once, on the first call. Each key must also be in the mode enum of set_view_mode
		// to be offered to callers.
		static const TMap<FString, FName> Buffers = {
			{TEXT("base_color"), FName(TEXT("BaseColor"))},
			{TEXT("roughness"), FName(TEXT("Roughness"))},
			{TEXT("metallic"), FName(TEXT("Metallic"))},
			{TEXT("specular"), FName(TEXT("Specular"))},
			{TEXT("normal"), FName(TEXT("WorldNormal"))},
			{TEXT("ambient_occlusion"), FName(TEXT("MaterialAO"))},
		};
		// FString keys compare without case.
		const FName* Buffer = Buffers.Find(Mode);
		return Buffer ? *Buffer : NAME_None;
	}

	// Everything not listed falls through to lit, including the buffer modes. SetViewMode
	// therefore has to test BufferOf's answer first and ignore this one when a buffer was found.
	EViewModeIndex ViewModeOf(const FString& Mode)
	{
		if (Mode == TEXT("unlit")) { return VMI_Unlit; }
		if (Mode == TEXT("wireframe")) { return VMI_Wireframe; }
		if (Mode == TEXT("detail_lighting")) { return VMI_Lit_DetailLighting; }
		if (Mode == TEXT("lighting_only")) { return VMI_LightingOnly; }
		if (Mode == TEXT("collision")) { return VMI_CollisionVisibility; }
		return VMI_Lit;
	}

	FTeskuCommandResult SetViewMode(const TSharedPtr<FJsonObject>& Params)
	{
		const TArray<FLevelEditorViewportClient*> Clients = TeskuView::GetLevelViewportClients();
		if (Clients.IsEmpty()) { return MakeError(TeskuCommands::MakeError(NoViewportMessage, TEXT("no_viewport"))); }
		const FString Mode = FTeskuParams::Str(Params, TEXT("mode"), FString());
		const EViewModeIndex ViewMode = ViewModeOf(Mode);
		const FName Buffer = BufferOf(Mode);
		for (FLevelEditorViewportClient* Client : Clients)
		{
			if (!Buffer.IsNone())
			{
				// Game view hides the buffer overlay, so it goes off first.
				Client->SetGameView(false);
				// The buffer name only selects what this view mode displays, so both calls are
				// needed. Game view is not restored when a later call picks a lighting mode.
				Client->SetViewMode(VMI_VisualizeBuffer);
				Client->ChangeBufferVisualizationMode(Buffer);
			}
			else { Client->SetViewMode(ViewMode); }
			// A viewport that is not in realtime would keep showing its old image until something
			// else redraws it.
			Client->Invalidate(true, true);
		}
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("mode"), Mode);
		Result->SetNumberField(TEXT("viewports"), Clients.Num());
		return MakeValue(Result);
	}

	// Acts on the first active level viewport only, unlike SetViewMode, which goes through all the
	// clients it is given.
	FTeskuCommandResult SetViewport(const TSharedPtr<FJsonObject>& Params)
	{
		const FName LevelEditorName(TEXT("LevelEditor"));
		TSharedPtr<SLevelViewport> Viewport;
		// GetModuleChecked asserts on a module that is not loaded, so the test must come first.
		// Either condition failing leaves Viewport null and ends in the no_viewport error.
		if (TeskuView::SessionCanRender() && FModuleManager::Get().IsModuleLoaded(LevelEditorName))
		{
			Viewport = FModuleManager::GetModuleChecked<FLevelEditorModule>(LevelEditorName).GetFirstActiveLevelViewport();
		}
		if (!Viewport.IsValid()) { return MakeError(TeskuCommands::MakeError(NoViewportMessage, TEXT("no_viewport"))); }

		FLevelEditorViewportClient& Client = Viewport->GetLevelViewportClient();
		// Has() tells an omitted field from an explicit false; only a field that was sent changes
		// anything.
		if (FTeskuParams::Has(Params, TEXT("immersive")))
		{
			const bool bImmersive = FTeskuParams::Bool(Params, TEXT("immersive"), false);
			// Called only on a real change, and with animation off so the switch does not play a
			// transition.
			if (bImmersive != Viewport->IsImmersive()) { Viewport->MakeImmersive(bImmersive, false); }
		}
		if (FTeskuParams::Has(Params, TEXT("game_view"))) { Client.SetGameView(FTeskuParams::Bool(Params, TEXT("game_view"), false)); }
		Client.Invalidate(true, true);

		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		// Both values are read back from the viewport rather than echoed from the parameters, so
		// omitted fields report their current state.
		Result->SetBoolField(TEXT("immersive"), Viewport->IsImmersive());
		Result->SetBoolField(TEXT("game_view"), Client.IsInGameView());
		return MakeValue(Result);
	}
}

void TeskuViewportTools::RegisterAimingTools()
{
	using namespace Tesku::Private::ViewportTools;
	const TCHAR* const CameraDesc = TEXT("camera actor to move instead of the viewport");
	// The ranges match Frame's arithmetic: elevation stops at 89 degrees because straight up or
	// down leaves the view no heading, and a margin of 0.9 just reaches the divisor's floor.
	Add(TEXT("frame"),
		TEXT("Aim the level viewport (or camera) at actors (default the selection, else the Tesku assets, else all geometry) from yaw_deg around them (0 = from +X, looking back along -X) and elevation_deg above, at the nearest distance that keeps their bounds in frame with margin (fraction of the frame, default 0.1)."),
		{
			Prop(TEXT("actors"), FTeskuSchema::Array(FTeskuSchema::String(FString(), 1), TEXT("labels, names or paths"), 0, 500)),
			Prop(TEXT("camera"), FTeskuSchema::String(CameraDesc)),
			Prop(TEXT("yaw_deg"), FTeskuSchema::Number(TEXT("default 30"), -360, 360)),
			Prop(TEXT("elevation_deg"), FTeskuSchema::Number(TEXT("default 20"), -89, 89)),
			Prop(TEXT("margin"), FTeskuSchema::Number(TEXT("default 0.1"), 0, 0.9)),
		},
		{}, &Frame, true);
	Add(TEXT("look_at"), TEXT("Put the level viewport (or a camera) at eye looking at target, both in metres."),
		{
			Prop(TEXT("eye"), TeskuCommands::Vector3Schema(TEXT("metres"))),
			Prop(TEXT("target"), TeskuCommands::Vector3Schema(TEXT("metres"))),
			Prop(TEXT("camera"), FTeskuSchema::String(CameraDesc)),
		},
		{TEXT("eye"), TEXT("target")}, &LookAt, true);
	// The enum has to agree with ViewModeOf and BufferOf: a name added here alone would silently
	// show lit.
	Add(TEXT("set_view_mode"),
		TEXT("Switch the perspective level viewports to lit, unlit, wireframe, detail_lighting, lighting_only or collision (visibility collision), or to one PBR input as the renderer sees it: base_color, roughness, metallic, specular, normal (world space) or ambient_occlusion (buffer visualisation, to check a material's maps are wired)."),
		{Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("lit"), TEXT("unlit"), TEXT("wireframe"), TEXT("detail_lighting"), TEXT("lighting_only"), TEXT("collision"),
			TEXT("base_color"), TEXT("roughness"), TEXT("metallic"), TEXT("specular"), TEXT("normal"), TEXT("ambient_occlusion")}, FString()))},
		{TEXT("mode")}, &SetViewMode, false);
	// Nothing is required, so a call without fields just redraws the viewport and returns its
	// state.
	Add(TEXT("set_viewport"),
		TEXT("Change how the active level viewport is shown: immersive fills the editor window with it (hiding the panels), game_view hides editor icons, gizmos and helpers. Omitted fields stay as they are."),
		{Prop(TEXT("immersive"), FTeskuSchema::Bool(FString())), Prop(TEXT("game_view"), FTeskuSchema::Bool(FString()))},
		{}, &SetViewport, false);
}
