// spawn_static_mesh, set_transform, duplicate and attach: placing, moving, copying and parenting
// actors, each call one undo step of the registry's transaction.
#include "Commands/TeskuActorToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "TeskuBlueprintLibrary.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::ActorChangeTools
{
	// The inner MakeError builds the Tesku error from a text and a code; the outer one wraps it as
	// the failed side of the result, so a handler can return it directly.
	FTeskuCommandResult NoWorld()
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world")));
	}

	// Duplicate answers with this when there is no editor actor subsystem to do the copying.
	FTeskuCommandResult NoEditor()
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No editor."), TEXT("no_editor")));
	}

	/** Not found, naming the actor and the socket, unless the actor's Static Mesh has that socket. */
	TOptional<FTeskuError> CheckSocket(const AActor* Actor, const FString& Socket)
	{
		// An actor that shows no Static Mesh fails the same way as a mesh without the socket, so
		// callers need no check of their own for that.
		const UStaticMesh* Mesh = TeskuCommands::GetActorStaticMesh(Actor);
		// An unset optional means the socket exists. Callers test the returned optional in an if
		// and leave only when it holds an error. FName compares without case, so "Hook" finds a
		// socket named "hook".
		if (Mesh && Mesh->FindSocket(FName(*Socket))) { return {}; }
		return TeskuCommands::MakeNotFound(FString::Printf(TEXT("%s has no socket '%s'."), *Actor->GetActorLabel(), *Socket));
	}

	/** The actor object with "units": "m". */
	FTeskuCommandResult AnswerActor(const AActor* Actor)
	{
		// The state is read from the actor at this moment, so a handler must call this after its
		// last change or the answer shows old values.
		TSharedPtr<FJsonObject> Result = TeskuCommands::ActorToJson(*Actor);
		Result->SetStringField(TEXT("units"), TEXT("m"));
		return MakeValue(Result);
	}

	/** A new attachment shows at once in the level viewports. */
	FTeskuCommandResult RedrawAndAnswerActor(const AActor* Actor)
	{
		// Passing true also invalidates the hit proxies, so a click in a viewport is tested
		// against the actor's new state.
		if (GEditor) { GEditor->RedrawLevelEditingViewports(true); }
		return AnswerActor(Actor);
	}

	// Orders mobility from fixed to free: Static 0, Stationary 1, Movable 2. Attach compares these
	// ranks instead of relying on the order of the engine's enum values.
	int32 MobilityRank(EComponentMobility::Type Mobility)
	{
		return Mobility == EComponentMobility::Static ? 0 : Mobility == EComponentMobility::Stationary ? 1 : 2;
	}
}

// Resolves and checks the mesh, the socket and the transform before the actor exists, then spawns
// it at the origin, fills it in and places it. Every error up to the spawn therefore leaves the
// level as it was.
FTeskuCommandResult TeskuActorTools::SpawnStaticMesh(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorChangeTools;
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return NoWorld(); }

	const FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	// The quiet flags keep a wrong path out of the log as a load warning; the caller gets a
	// not-found error instead.
	UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(AssetPath), nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Mesh) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath))); }

	const FString Socket = FTeskuParams::Str(Params, TEXT("socket"), FString());
	AActor* SocketOf = nullptr;
	// The socket is looked up only when socket_of names an actor. With socket_of but no socket,
	// the new actor is attached to that actor's root itself.
	if (FTeskuParams::Has(Params, TEXT("socket_of")))
	{
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(FTeskuParams::Str(Params, TEXT("socket_of"), FString()));
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		SocketOf = Resolved.GetValue();
		if (!Socket.IsEmpty())
		{
			if (TOptional<FTeskuError> Missing = CheckSocket(SocketOf, Socket)) { return MakeError(MoveTemp(*Missing)); }
		}
	}

	// Read before the spawn: a transform no level can hold must change nothing.
	TValueOrError<FTeskuTransformParams, FTeskuError> Transform = TeskuCommands::ReadTransformParams(Params);
	if (Transform.HasError()) { return MakeError(Transform.StealError()); }

	FActorSpawnParameters SpawnParams;
	// Without this override an actor already standing at the origin could block the spawn or push
	// the new actor aside, although the real position is only applied further down.
	SpawnParams.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator, SpawnParams);
	if (!Actor) { return MakeError(TeskuCommands::MakeError(TEXT("The actor could not be spawned."), TEXT("failed"))); }

	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	Actor->Modify();
	Component->Modify();
	Component->SetStaticMesh(Mesh);
	UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component);

	const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	// Without a name the label is the mesh asset's name, so placing SM_Chair gives an actor
	// labelled SM_Chair.
	Actor->SetActorLabel(Name.IsEmpty() ? Mesh->GetName() : Name);
	const FString Folder = FTeskuParams::Str(Params, TEXT("folder"), FString());
	if (!Folder.IsEmpty()) { Actor->SetFolderPath(FName(*Folder)); }

	if (SocketOf)
	{
		// Unreal refuses to attach a Static component to one that can move, and a StaticMeshActor
		// starts out Static. This must come before the attachment.
		Component->SetMobility(EComponentMobility::Movable);
		// Snapping first puts the actor exactly on the socket or root. The relative transform set
		// next is then counted from there, so location [0, 0, 1] ends 100 cm along the socket's
		// own Z axis.
		Actor->AttachToComponent(SocketOf->GetRootComponent(), FAttachmentTransformRules::SnapToTargetNotIncludingScale,
			Socket.IsEmpty() ? NAME_None : FName(*Socket));
		Actor->SetActorRelativeTransform(Transform.GetValue().ToTransform(), false, nullptr, ETeleportType::None);
	}
	else
	{
		// Without a parent the values are world values, hence false for local.
		ApplyTransformParams(Actor, Transform.GetValue(), false);
	}

	if (FTeskuParams::Bool(Params, TEXT("select"), false) && GEditor)
	{
		// The deselection is sent without a notification, because selecting the actor on the next
		// line sends one for both steps.
		GEditor->SelectNone(false, true);
		GEditor->SelectActor(Actor, true, true);
	}
	// Runs after the mesh, label, folder and transform are set, so the editor reacts to the
	// finished actor.
	Actor->PostEditChange();
	return AnswerActor(Actor);
}

// Reads and checks all parameters first, then leaves the change and its undo record to
// ApplyTransformParams.
FTeskuCommandResult TeskuActorTools::SetTransform(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorChangeTools;
	TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(FTeskuParams::Str(Params, TEXT("actor"), FString()));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	AActor* Actor = Resolved.GetValue();

	TValueOrError<FTeskuTransformParams, FTeskuError> Transform = TeskuCommands::ReadTransformParams(Params);
	if (Transform.HasError()) { return MakeError(Transform.StealError()); }
	// A call without any of the three parts is an error rather than a silent success that moved
	// nothing.
	if (Transform.GetValue().IsEmpty()) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("Give location, rotation_deg or scale."))); }
	// Anything other than "local", in any case, means world space. For an actor without a parent,
	// ApplyTransformParams uses world space for "local" too.
	const bool bLocal = FTeskuParams::Str(Params, TEXT("space"), TEXT("world")).Equals(TEXT("local"), ESearchCase::IgnoreCase);
	ApplyTransformParams(Actor, Transform.GetValue(), bLocal);
	return AnswerActor(Actor);
}

// Copies the resolved originals once per pass, each pass further away, and answers with all the
// copies in one list.
FTeskuCommandResult TeskuActorTools::Duplicate(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorChangeTools;
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	UEditorActorSubsystem* Subsystem = TeskuCommands::GetEditorActorSubsystem();
	if (!Subsystem) { return NoEditor(); }

	// One metre along X, the default named in the tool's schema. It is in metres until it is
	// multiplied by 100 for the engine's centimetres.
	FVector Offset(1.0, 0.0, 0.0);
	TeskuCommands::FReadResult ReadOffset = TeskuCommands::ReadVector(Params, TEXT("offset"), Offset);
	if (ReadOffset.HasError()) { return MakeError(ReadOffset.StealError()); }
	const int32 Count = FTeskuParams::Int(Params, TEXT("count"), 1);
	// The last copy goes Count offsets away.
	if ((Offset * 100.0 * FMath::Max(Count, 1)).ContainsNaN()) { return MakeError(TeskuCommands::MakeUnholdable(TEXT("offset"))); }
	UWorld* World = TeskuCommands::GetEditorWorld();
	TArray<AActor*> Copies;
	for (int32 Pass = 1; Pass <= Count; ++Pass)
	{
		// Each pass copies the originals, not the copies of the pass before, so the offset has to
		// grow with Pass. With offset [1, 0, 0] and count 3 the copies stand 100, 200 and 300 cm
		// from their originals.
		Copies.Append(Subsystem->DuplicateActors(Resolved.GetValue(), World, Offset * 100.0 * Pass));
	}
	// Also the answer for a count below 1, for which the loop never runs.
	if (Copies.IsEmpty()) { return MakeError(TeskuCommands::MakeError(TEXT("Nothing was duplicated."), TEXT("failed"))); }
	return MakeValue(ActorListToJson(Copies, TEXT("actors")));
}

// An empty parent detaches the child; otherwise the child's root is attached to the parent's root,
// or to its mesh component when a socket is given. Mobility is raised first where the attachment
// needs it.
FTeskuCommandResult TeskuActorTools::Attach(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorChangeTools;
	TValueOrError<AActor*, FTeskuError> ResolvedChild = TeskuCommands::ResolveActor(FTeskuParams::Str(Params, TEXT("actor"), FString()));
	if (ResolvedChild.HasError()) { return MakeError(MoveTemp(ResolvedChild.GetError())); }
	AActor* Child = ResolvedChild.GetValue();
	const bool bKeepWorld = FTeskuParams::Bool(Params, TEXT("keep_world"), true);
	const FString ParentReference = FTeskuParams::Str(Params, TEXT("parent"), FString());

	USceneComponent* ChildRoot = Child->GetRootComponent();
	// Modify stores the state as it is now for undo, so it has to come before the detaching, the
	// mobility change and the attaching.
	Child->Modify();
	if (ChildRoot) { ChildRoot->Modify(); }
	if (ParentReference.IsEmpty())
	{
		// Keeping the relative transform leaves the numbers and changes the place: a child at
		// relative X 100 under an unrotated, unscaled parent at X 500 goes from world X 600 to
		// 100.
		Child->DetachFromActor(bKeepWorld ? FDetachmentTransformRules::KeepWorldTransform : FDetachmentTransformRules::KeepRelativeTransform);
		return RedrawAndAnswerActor(Child);
	}

	TValueOrError<AActor*, FTeskuError> ResolvedParent = TeskuCommands::ResolveActor(ParentReference);
	if (ResolvedParent.HasError()) { return MakeError(MoveTemp(ResolvedParent.GetError())); }
	AActor* Parent = ResolvedParent.GetValue();
	// IsAttachedTo is true when Child is anywhere above Parent, not only directly. Attaching then
	// would close a loop in the hierarchy.
	if (Parent == Child || Parent->IsAttachedTo(Child))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(TEXT("An actor cannot be attached to itself or to one of its children.")));
	}
	const FString Socket = FTeskuParams::Str(Params, TEXT("socket"), FString());
	if (!Socket.IsEmpty())
	{
		if (TOptional<FTeskuError> Missing = CheckSocket(Parent, Socket)) { return MakeError(MoveTemp(*Missing)); }
	}

	Parent->Modify();
	USceneComponent* ParentRoot = Parent->GetRootComponent();
	// Only ever raises the child. A Static child (0) under a Movable parent (2) becomes Movable,
	// while a Movable child under a Static parent stays Movable. The parent's mobility is never
	// changed.
	if (ChildRoot && ParentRoot && MobilityRank(ChildRoot->GetMobility()) < MobilityRank(ParentRoot->GetMobility()))
	{
		ChildRoot->SetMobility(ParentRoot->GetMobility());
	}
	// The root is the target unless a socket is asked for. The socket belongs to a mesh, and the
	// root may be a plain scene component without it, so the parent's first Static Mesh component
	// takes over then.
	USceneComponent* Target = ParentRoot;
	if (!Socket.IsEmpty())
	{
		if (UStaticMeshComponent* MeshComponent = Parent->FindComponentByClass<UStaticMeshComponent>()) { Target = MeshComponent; }
	}
	// Snapping takes the target's location and rotation but keeps the child's world scale. Both
	// rules are static engine constants, so holding a reference is enough.
	const FAttachmentTransformRules& Rules = bKeepWorld ? FAttachmentTransformRules::KeepWorldTransform : FAttachmentTransformRules::SnapToTargetNotIncludingScale;
	// An actor without a root component, on either side, ends in the same error as a refusal by
	// the engine.
	if (!ChildRoot || !Target || !ChildRoot->AttachToComponent(Target, Rules, Socket.IsEmpty() ? NAME_None : FName(*Socket)))
	{
		return MakeError(TeskuCommands::MakeError(TEXT("Unreal refused the attachment (mobility or a cycle)."), TEXT("attach_failed")));
	}
	return RedrawAndAnswerActor(Child);
}
