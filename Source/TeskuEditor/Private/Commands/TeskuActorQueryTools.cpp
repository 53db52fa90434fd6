// list_actors and get_actor: the actors of the open level, filtered, and one actor in full.
#include "Commands/TeskuActorToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Components/PrimitiveComponent.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Materials/MaterialInterface.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"

namespace Tesku::Private::ActorQueryTools
{
	// Folder must come without a trailing slash, since one is added here for the subfolder test;
	// ListActors trims it.
	bool IsInFolder(const AActor* Actor, const FString& Folder)
	{
		const FString Path = Actor->GetFolderPath().ToString();
		// The added slash keeps similar names apart: "Props" matches "Props" and "Props/Kitchen"
		// but not "PropsOld".
		return Path.Equals(Folder, ESearchCase::IgnoreCase) || Path.StartsWith(Folder + TEXT("/"), ESearchCase::IgnoreCase);
	}

	// The mark is the user data stored on the mesh asset, not on the actor, so each actor showing
	// such a mesh counts, however it was placed.
	bool ShowsTeskuAsset(const AActor* Actor)
	{
		UStaticMesh* Mesh = TeskuCommands::GetActorStaticMesh(Actor);
		return Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>();
	}

	// One entry per material index of each Static Mesh component, so an actor with two components
	// of three materials each gives six entries. The component name tells equal indices apart.
	TArray<TSharedPtr<FJsonValue>> MaterialEntries(const AActor* Actor)
	{
		TArray<TSharedPtr<FJsonValue>> Entries;
		TArray<UStaticMeshComponent*> Components;
		Actor->GetComponents(Components);
		for (const UStaticMeshComponent* Component : Components)
		{
			const TArray<FName> SlotNames = Component->GetMaterialSlotNames();
			for (int32 Index = 0; Index < Component->GetNumMaterials(); ++Index)
			{
				const UMaterialInterface* Material = Component->GetMaterial(Index);
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("component"), Component->GetName());
				Entry->SetNumberField(TEXT("index"), Index);
				// The slot names and the material count come from separate calls, so the index is
				// checked before use; an index without a name gets an empty string.
				Entry->SetStringField(TEXT("slot"), SlotNames.IsValidIndex(Index) ? SlotNames[Index].ToString() : FString());
				Entry->SetStringField(TEXT("material_path"), Material ? Material->GetPathName() : FString());
				Entries.Add(MakeShared<FJsonValueObject>(Entry));
			}
		}
		return Entries;
	}

	// Lists all components, but only scene components get "parent" and "visible", because others
	// have no place in the attachment tree.
	TArray<TSharedPtr<FJsonValue>> ComponentEntries(const AActor* Actor)
	{
		TArray<TSharedPtr<FJsonValue>> Entries;
		for (const UActorComponent* Component : Actor->GetComponents())
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("name"), Component->GetName());
			Entry->SetStringField(TEXT("class"), Component->GetClass()->GetName());
			if (const USceneComponent* Scene = Cast<USceneComponent>(Component))
			{
				// For the root of an attached actor this is a component of the parent actor, so
				// the name need not appear in this list.
				const USceneComponent* Parent = Scene->GetAttachParent();
				Entry->SetStringField(TEXT("parent"), Parent ? Parent->GetName() : FString());
				Entry->SetBoolField(TEXT("visible"), Scene->IsVisible());
			}
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Entries;
	}
}

// Walks all actors of the editor world once, drops those that fail a given filter, and collects
// the rest up to the limit. An empty or absent filter lets everything through.
FTeskuCommandResult TeskuActorTools::ListActors(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorQueryTools;
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }

	const TArray<FString> Classes = FTeskuParams::Strings(Params, TEXT("classes"));
	const FString NameContains = FTeskuParams::Str(Params, TEXT("name_contains"), FString());
	FString Folder = FTeskuParams::Str(Params, TEXT("folder"), FString());
	// IsInFolder needs the path without its last slash. A lone "/" becomes empty and so filters
	// nothing.
	Folder.RemoveFromEnd(TEXT("/"));
	const bool bTeskuOnly = FTeskuParams::Bool(Params, TEXT("tesku_only"), false);
	const bool bSelectedOnly = FTeskuParams::Bool(Params, TEXT("selected_only"), false);
	const bool bBounds = FTeskuParams::Bool(Params, TEXT("bbox"), false);
	// The default is applied here; the schema only mentions 500 in its description, so both have
	// to change together.
	const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), 500);
	// Without an editor there is no selection, and selected_only then matches no actor.
	const USelection* Selection = GEditor ? GEditor->GetSelectedActors() : nullptr;

	TArray<AActor*> Listed;
	int32 Total = 0;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		AActor* Actor = *It;
		if (!TeskuCommands::IsListedActor(Actor) || !ActorClassMatches(Actor, Classes)) { continue; }
		if (!NameContains.IsEmpty() && !Actor->GetActorLabel().Contains(NameContains, ESearchCase::IgnoreCase)) { continue; }
		if (!Folder.IsEmpty() && !IsInFolder(Actor, Folder)) { continue; }
		if (bSelectedOnly && !(Selection && Selection->IsSelected(Actor))) { continue; }
		if (bTeskuOnly && !ShowsTeskuAsset(Actor)) { continue; }
		// Counted before the limit is tested, so the walk goes on when the list is full. With 700
		// matches and a limit of 500, the answer has count 500, total 700 and truncated true.
		++Total;
		if (Listed.Num() < Limit) { Listed.Add(Actor); }
	}

	TSharedPtr<FJsonObject> Result = ActorListToJson(Listed, TEXT("actors"));
	if (bBounds)
	{
		const TArray<TSharedPtr<FJsonValue>>& Objects = Result->GetArrayField(TEXT("actors"));
		// Relies on ActorListToJson writing one object per actor in the order given, so one index
		// serves both lists. The objects are shared, so adding a field here changes the result
		// itself.
		for (int32 Index = 0; Index < Listed.Num(); ++Index)
		{
			Objects[Index]->AsObject()->SetObjectField(TEXT("bbox"), TeskuCommands::BoundsToJson(TeskuCommands::ComputeActorBounds(Listed[Index])));
		}
	}
	Result->SetNumberField(TEXT("total"), Total);
	Result->SetBoolField(TEXT("truncated"), Listed.Num() < Total);
	return MakeValue(Result);
}

// Starts from the same actor object the other tools return and adds the local transform and the
// direct children. Bounds, materials and components appear only when asked for.
FTeskuCommandResult TeskuActorTools::GetActor(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ActorQueryTools;
	TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(FTeskuParams::Str(Params, TEXT("actor"), FString()));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	const AActor* Actor = Resolved.GetValue();

	TSharedPtr<FJsonObject> Result = TeskuCommands::ActorToJson(*Actor);
	Result->SetStringField(TEXT("units"), TEXT("m"));
	// An actor without a root component has no relative transform, so "local" and "parent_socket"
	// are left out.
	if (const USceneComponent* Root = Actor->GetRootComponent())
	{
		TSharedPtr<FJsonObject> Local = MakeShared<FJsonObject>();
		// Centimetres to metres: a relative X of 250 is answered as 2.5. Rotation and scale need
		// no conversion.
		Local->SetField(TEXT("location"), TeskuCommands::VectorToJson(Root->GetRelativeLocation() * 0.01));
		Local->SetField(TEXT("rotation_deg"), TeskuCommands::RotatorToJson(Root->GetRelativeRotation()));
		Local->SetField(TEXT("scale"), TeskuCommands::VectorToJson(Root->GetRelativeScale3D()));
		Result->SetObjectField(TEXT("local"), Local);
		// Reads "None" when the actor is not attached at a socket, the text of an empty FName.
		Result->SetStringField(TEXT("parent_socket"), Root->GetAttachSocketName().ToString());
	}
	TArray<AActor*> Children;
	// The last flag is false here, so only direct children are listed, unlike the check in
	// DeleteActors, which goes all the way down.
	Actor->GetAttachedActors(Children, true, false);
	TArray<FString> ChildLabels;
	for (const AActor* Child : Children) { ChildLabels.Add(Child->GetActorLabel()); }
	Result->SetField(TEXT("children"), TeskuCommands::StringsToJson(ChildLabels));
	if (FTeskuParams::Bool(Params, TEXT("bbox"), false))
	{
		Result->SetObjectField(TEXT("bbox"), TeskuCommands::BoundsToJson(TeskuCommands::ComputeActorBounds(Actor)));
	}
	if (FTeskuParams::Bool(Params, TEXT("materials"), false)) { Result->SetArrayField(TEXT("materials"), MaterialEntries(Actor)); }
	if (FTeskuParams::Bool(Params, TEXT("components"), false)) { Result->SetArrayField(TEXT("components"), ComponentEntries(Actor)); }
	return MakeValue(Result);
}
