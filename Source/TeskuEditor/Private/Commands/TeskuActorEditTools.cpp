// delete_actors, select, set_folder and set_visibility: each call one undo step, every reference
// resolved before anything changes.
#include "Commands/TeskuActorToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Components/SceneComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "GameFramework/Actor.h"
#include "Selection.h"
#include "Subsystems/EditorActorSubsystem.h"

namespace Tesku::Private::ActorEditTools
{
	// Copies the labels into plain strings, so the list stays valid after the actors are gone.
	TArray<FString> LabelsOf(const TArray<AActor*>& Actors)
	{
		TArray<FString> Labels;
		for (const AActor* Actor : Actors) { Labels.Add(Actor->GetActorLabel()); }
		return Labels;
	}
}

// Resolves all references, refuses if a child would be left behind, and only then destroys the
// actors in a single call.
FTeskuCommandResult TeskuActorTools::DeleteActors(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorEditTools;
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	const TArray<AActor*>& Actors = Resolved.GetValue();

	if (!FTeskuParams::Bool(Params, TEXT("force"), false))
	{
		// Looks for attached actors that are not in the list themselves. The first one found ends
		// the call before anything is deleted.
		for (const AActor* Actor : Actors)
		{
			TArray<AActor*> Below;
			// The last flag makes the search recursive. If B hangs on A and C on B, deleting A and
			// B is still refused because of C.
			Actor->GetAttachedActors(Below, true, true);
			for (const AActor* Child : Below)
			{
				if (Actors.Contains(Child)) { continue; }
				return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s has attached child %s; delete it too, detach it, or pass force."),
					*Actor->GetActorLabel(), *Child->GetActorLabel()), TEXT("has_children")));
			}
		}
	}

	// Must be read before the deletion: afterwards the actors can no longer be asked for their
	// labels.
	const TArray<FString> Labels = LabelsOf(Actors);
	UEditorActorSubsystem* Subsystem = TeskuCommands::GetEditorActorSubsystem();
	if (!Subsystem || !Subsystem->DestroyActors(Actors))
	{
		return MakeError(TeskuCommands::MakeError(TEXT("The actors could not be deleted."), TEXT("failed")));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetField(TEXT("deleted"), TeskuCommands::StringsToJson(Labels));
	Result->SetNumberField(TEXT("count"), Labels.Num());
	return MakeValue(Result);
}

// Replaces the whole selection, then reads it back and reports only what the editor accepted. An
// empty list leaves nothing selected.
FTeskuCommandResult TeskuActorTools::Select(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorEditTools;
	if (!GEditor) { return MakeError(TeskuCommands::MakeError(TEXT("No editor."), TEXT("no_editor"))); }
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }

	USelection* Selection = GEditor->GetSelectedActors();
	// Records the old selection for undo, so it has to run before the selection is cleared.
	Selection->Modify();
	GEditor->SelectNone(false, true);
	// The flags after the selecting true turn off the notification per actor and the selecting of
	// hidden actors. NoteSelectionChange then tells the editor once, however many actors were
	// given.
	for (AActor* Actor : Resolved.GetValue()) { GEditor->SelectActor(Actor, true, false, false); }
	GEditor->NoteSelectionChange();

	// A hidden actor the editor would not select is not reported as selected.
	TArray<AActor*> Selected;
	for (AActor* Actor : Resolved.GetValue())
	{
		if (Selection->IsSelected(Actor)) { Selected.Add(Actor); }
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetField(TEXT("selected"), TeskuCommands::StringsToJson(LabelsOf(Selected)));
	return MakeValue(Result);
}

// Changes only the Outliner folder of each actor; its transform and its parent stay as they are.
FTeskuCommandResult TeskuActorTools::SetFolder(const TSharedPtr<FJsonObject>& Params)
{
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	FString Folder = FTeskuParams::Str(Params, TEXT("folder"), FString());
	// One slash is taken off each end, as folder paths are stored without them: "/Props/Kitchen/"
	// becomes "Props/Kitchen", and "/" becomes empty, which means the root.
	Folder.RemoveFromStart(TEXT("/"));
	Folder.RemoveFromEnd(TEXT("/"));
	for (AActor* Actor : Resolved.GetValue())
	{
		Actor->Modify();
		// NAME_None is the engine's value for no folder and puts the actor at the root of the
		// Outliner.
		Actor->SetFolderPath(Folder.IsEmpty() ? NAME_None : FName(*Folder));
	}
	TSharedPtr<FJsonObject> Result = ActorListToJson(Resolved.GetValue(), TEXT("actors"));
	// Reports the trimmed folder, not the text as it was passed in.
	Result->SetStringField(TEXT("folder"), Folder);
	return MakeValue(Result);
}

// Sets two separate states to the same value: the actor's hidden flag, which counts in game, and
// the visibility of its scene components, which also counts in the editor viewports.
FTeskuCommandResult TeskuActorTools::SetVisibility(const TSharedPtr<FJsonObject>& Params)
{
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(FTeskuParams::Strings(Params, TEXT("actors")));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	const bool bVisible = FTeskuParams::Bool(Params, TEXT("visible"), true);
	for (AActor* Actor : Resolved.GetValue())
	{
		Actor->Modify();
		Actor->SetActorHiddenInGame(!bVisible);
		TArray<USceneComponent*> Components;
		Actor->GetComponents(Components);
		for (USceneComponent* Component : Components)
		{
			// Visibility is stored on each component, so recording the actor alone would not bring
			// it back on undo.
			Component->Modify();
			// No propagation to attached children: the loop already reaches this actor's own
			// components, and propagating would also change those of other actors attached to it.
			Component->SetVisibility(bVisible, false);
		}
	}
	if (GEditor) { GEditor->RedrawLevelEditingViewports(true); }
	TSharedPtr<FJsonObject> Result = ActorListToJson(Resolved.GetValue(), TEXT("actors"));
	Result->SetBoolField(TEXT("visible"), bVisible);
	return MakeValue(Result);
}
