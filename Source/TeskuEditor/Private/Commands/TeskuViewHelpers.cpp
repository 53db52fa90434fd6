/*
 * Decides what a view command acts on, moves it and describes the result. ResolveViewTarget picks
 * a camera actor or the open perspective viewports, ApplyViewTransform moves that target, and
 * ViewTargetResult reports the pose it is given. Poses are handled in centimetres and turned into
 * metres only in the result. The one piece of state kept between calls is a weak pointer to the
 * active camera, which serves as the fallback when no viewport can be used. ComputeSubjectBounds
 * separately finds the box of the actors a view or a rig should be built around.
 */
#include "Commands/TeskuViewHelpers.h"

#include "Camera/CameraComponent.h"
#include "CineCameraComponent.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Components/PrimitiveComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "LevelEditorViewport.h"
#include "TeskuAssetUserData.h"
#include "Selection.h"
#include "UObject/WeakObjectPtrTemplates.h"

namespace Tesku::Private::ViewHelpers
{
	// A weak pointer neither keeps the actor alive nor dangles once it is destroyed or its level
	// is unloaded. It is returned by reference so that SetActiveCamera can assign through it.
	TWeakObjectPtr<AActor>& ActiveCamera()
	{
		static TWeakObjectPtr<AActor> Camera;
		return Camera;
	}
}

FName TeskuView::LightingTag()
{
	return FName(TEXT("TeskuLighting"));
}

bool TeskuView::SessionCanRender()
{
	return !FTeskuCoreCommands::IsBackgroundEditor();
}

TArray<FLevelEditorViewportClient*> TeskuView::GetLevelViewportClients()
{
	TArray<FLevelEditorViewportClient*> Clients;
	if (!GEditor || !SessionCanRender()) { return Clients; }
	for (FLevelEditorViewportClient* Client : GEditor->GetLevelViewportClients())
	{
		// A client without a viewport has nothing to draw into, and orthographic views cannot take
		// a free rotation.
		if (Client && Client->IsPerspective() && Client->GetViewport()) { Clients.Add(Client); }
	}
	return Clients;
}

AActor* TeskuView::GetActiveCamera()
{
	AActor* Camera = Tesku::Private::ViewHelpers::ActiveCamera().Get();
	return IsValid(Camera) ? Camera : nullptr;
}

void TeskuView::SetActiveCamera(AActor* Camera)
{
	Tesku::Private::ViewHelpers::ActiveCamera() = Camera;
}

TValueOrError<FTeskuViewTarget, FTeskuError> TeskuView::ResolveViewTarget(const TSharedPtr<FJsonObject>& Params)
{
	FTeskuViewTarget Target;
	const FString CameraName = FTeskuParams::Str(Params, TEXT("camera"), FString());
	if (!CameraName.IsEmpty())
	{
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(CameraName);
		// A name that cannot be resolved is an error. Falling back to the viewports would move
		// something the caller did not ask for.
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		Target.Camera = Resolved.GetValue();
		return MakeValue(MoveTemp(Target));
	}
	Target.Viewports = GetLevelViewportClients();
	if (!Target.Viewports.IsEmpty()) { return MakeValue(MoveTemp(Target)); }
	// Reached only without a usable viewport, so a session that cannot render can still work on a
	// camera actor.
	if (AActor* Active = GetActiveCamera())
	{
		Target.Camera = Active;
		return MakeValue(MoveTemp(Target));
	}
	return MakeError(TeskuCommands::MakeError(TEXT("No level viewport is open (headless session?) and no camera was given; create_camera first."),
		TEXT("no_viewport")));
}

void TeskuView::ApplyViewTransform(const FTeskuViewTarget& Target, const FVector& Location, const FRotator& Rotation)
{
	if (Target.Camera)
	{
		// Modify must come before the move, since it stores the state that undo returns to. The
		// root component is recorded too because it holds the actor's transform.
		Target.Camera->Modify();
		if (USceneComponent* Root = Target.Camera->GetRootComponent()) { Root->Modify(); }
		Target.Camera->SetActorLocationAndRotation(Location, Rotation, false, nullptr, ETeleportType::None);
		return;
	}
	for (FLevelEditorViewportClient* Client : Target.Viewports)
	{
		// An orthographic client keeps its own transform; only the one it shows is moved.
		FViewportCameraTransform& View = Client->IsPerspective() ? Client->ViewTransformPerspective : Client->ViewTransformOrthographic;
		View.SetLocation(Location);
		View.SetRotation(Rotation);
		Client->Invalidate(true, true);
	}
}

void TeskuView::GetCameraFovAndAspect(const AActor* Actor, double& OutFovDegrees, double& OutAspect)
{
	constexpr double DefaultAspect = 16.0 / 9.0;
	OutFovDegrees = 90.0;
	OutAspect = DefaultAspect;
	if (!Actor) { return; }
	// The cine component is looked for first because it derives from UCameraComponent, so the
	// general lookup would match it as well and its filmback would not be used.
	if (const UCineCameraComponent* Cine = Actor->FindComponentByClass<UCineCameraComponent>())
	{
		OutFovDegrees = Cine->GetHorizontalFieldOfView();
		OutAspect = Cine->Filmback.SensorAspectRatio;
	}
	else if (const UCameraComponent* Camera = Actor->FindComponentByClass<UCameraComponent>())
	{
		OutFovDegrees = Camera->FieldOfView;
		OutAspect = Camera->AspectRatio;
	}
	// Written as a negated test so that NaN is replaced too, along with zero and negative values.
	if (!(OutAspect > 0.0)) { OutAspect = DefaultAspect; }
}

TSharedPtr<FJsonObject> TeskuView::ViewTargetResult(const FTeskuViewTarget& Target, const FVector& Location, const FRotator& Rotation)
{
	TSharedPtr<FJsonObject> Result = TeskuCommands::NewResultInMetres();
	Result->SetStringField(TEXT("target"), Target.Camera ? Target.Camera->GetActorLabel() : FString(TEXT("viewport")));
	// Centimetres to metres: 250 becomes 2.5.
	Result->SetField(TEXT("eye"), TeskuCommands::VectorToJson(Location / 100.0));
	Result->SetField(TEXT("rotation_deg"), TeskuCommands::RotatorToJson(Rotation));
	return Result;
}

FBox TeskuView::ComputeSubjectBounds(const TArray<AActor*>& Actors)
{
	// ForceInit marks the box as invalid, so the first box added replaces it and the origin is not
	// drawn in.
	FBox Box(ForceInit);
	if (!Actors.IsEmpty())
	{
		for (const AActor* Actor : Actors)
		{
			if (Actor && !Actor->ActorHasTag(LightingTag())) { Box += TeskuCommands::ComputeActorBounds(Actor); }
		}
		// Returns even when each given actor was null or part of a rig. The box is then invalid,
		// and the selection is not used in its place.
		return Box;
	}
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return Box; }
	const USelection* Selection = GEditor ? GEditor->GetSelectedActors() : nullptr;
	TArray<const AActor*> Selected;
	TArray<const AActor*> Tesku;
	TArray<const AActor*> Geometry;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		const AActor* Actor = *It;
		if (!TeskuCommands::IsListedActor(Actor) || Actor->ActorHasTag(LightingTag()) || !Actor->FindComponentByClass<UPrimitiveComponent>()) { continue; }
		// Tested before the Static Mesh check, so a selected actor with another kind of primitive
		// still counts.
		if (Selection && Selection->IsSelected(Actor)) { Selected.Add(Actor); }
		if (!Actor->FindComponentByClass<UStaticMeshComponent>()) { continue; }
		Geometry.Add(Actor);
		UStaticMesh* Mesh = TeskuCommands::GetActorStaticMesh(Actor);
		if (Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>()) { Tesku.Add(Actor); }
	}
	// The first list that is not empty is used alone; the lists are not merged. With one actor
	// selected among ten meshes, the box covers only that one.
	const TArray<const AActor*>& Subject = !Selected.IsEmpty() ? Selected : (!Tesku.IsEmpty() ? Tesku : Geometry);
	for (const AActor* Actor : Subject) { Box += TeskuCommands::ComputeActorBounds(Actor); }
	return Box;
}
