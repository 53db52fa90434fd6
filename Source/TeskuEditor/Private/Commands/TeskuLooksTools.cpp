// The looks tools: list, show, rename and delete the looks of an imported mesh. They find the mesh
// or the placed actors and hand them to the look operations, answering the mesh's looks.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Looks/TeskuLookOps.h"
#include "TeskuAssetUserData.h"

namespace Tesku::Private::LooksTools
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	/** The mesh at the path ("SM_Chair" in a folder is the object SM_Chair.SM_Chair there); null when none loads. */
	UStaticMesh* MeshAt(const FString& Path)
	{
		// An omitted asset_path arrives here as an empty string, so the handlers treat it like a
		// path where nothing loads.
		if (Path.IsEmpty()) { return nullptr; }
		// Loads quietly because each caller answers with its own error. An asset of another class
		// also gives null.
		return LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(Path), nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	/** The Static Mesh component of the first actor named, labelled or at the path given; the lookup's message otherwise. */
	TValueOrError<UStaticMeshComponent*, FString> ComponentOf(const FString& Reference)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(FString(TEXT("No editor world."))); }
		// Labels need not be unique: with two actors labelled "Chair", the one the iterator
		// reaches first is used. A full path picks out a single actor.
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			AActor* Actor = *It;
			const bool bNamed = Actor->GetName().Equals(Reference, ESearchCase::IgnoreCase) || Actor->GetActorLabel().Equals(Reference, ESearchCase::IgnoreCase)
				|| Actor->GetPathName().Equals(Reference, ESearchCase::IgnoreCase);
			if (!bNamed) { continue; }
			// Takes the first Static Mesh component of the actor. A matching actor without one
			// ends the search with an error, even if a later actor has the same label.
			UStaticMeshComponent* Component = Actor->FindComponentByClass<UStaticMeshComponent>();
			if (!Component) { return MakeError(FString::Printf(TEXT("%s has no Static Mesh component."), *Reference)); }
			return MakeValue(Component);
		}
		return MakeError(FString::Printf(TEXT("No actor named %s in the open level."), *Reference));
	}

	// Tries actor first and falls back to asset_path when the actor gives no component. A failed
	// actor lookup is therefore reported only if asset_path yields no Tesku mesh either.
	FTeskuCommandResult ListLooks(const TSharedPtr<FJsonObject>& Params)
	{
		FString LookupMessage;
		UStaticMeshComponent* Component = nullptr;
		if (FTeskuParams::Has(Params, TEXT("actor")))
		{
			TValueOrError<UStaticMeshComponent*, FString> Found = ComponentOf(FTeskuParams::Str(Params, TEXT("actor"), FString()));
			if (Found.HasValue()) { Component = Found.GetValue(); }
			else { LookupMessage = Found.GetError(); }
		}
		// When the component is found its own mesh is used, and asset_path is not read even if it
		// was given.
		UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : MeshAt(FTeskuParams::Str(Params, TEXT("asset_path"), FString()));
		// The user data is what marks a mesh as a Tesku one. Component is null for a plain
		// asset_path, so no actor's look is described then.
		if (Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>()) { return MakeValue(FTeskuLookOps::Describe(Mesh, Component)); }
		// LookupMessage is empty when the actor was found but its mesh is not a Tesku one; the
		// general message covers that case.
		return MakeError(FTeskuError::InvalidParams(LookupMessage.IsEmpty() ? FString(TEXT("Give asset_path or actor: a Tesku Static Mesh.")) : LookupMessage));
	}

	// Works in two ways: without actors it changes the asset's default look, with actors it
	// changes only those components. When both are given, actors wins and asset_path is ignored.
	FTeskuCommandResult SetLook(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Look = FTeskuParams::Str(Params, TEXT("look"), FString());
		// Tests for the parameter itself, not its length: an empty list does not fall through to
		// the asset's default look, but changes nothing and answers an empty "actors" array.
		if (!FTeskuParams::Has(Params, TEXT("actors")))
		{
			UStaticMesh* Mesh = MeshAt(FTeskuParams::Str(Params, TEXT("asset_path"), FString()));
			if (!Mesh) { return MakeError(FTeskuError::InvalidParams(TEXT("Give actors, or asset_path for the asset's default look."))); }
			const TValueOrError<void, FTeskuError> Set = FTeskuLookOps::SetAssetLook(Mesh, Look);
			if (Set.HasError()) { return MakeError(Set.GetError()); }
			// Described after the change, so the answer already shows the new default.
			return MakeValue(FTeskuLookOps::Describe(Mesh, nullptr));
		}
		// Actors before a failure keep the look they were given.
		TArray<TSharedPtr<FJsonValue>> Shown;
		// Each actor is looked up and changed before the next one is looked at. If the third of
		// three names is wrong, the first two are already changed and the answer is the error
		// alone, without their descriptions.
		for (const FString& Reference : FTeskuParams::Strings(Params, TEXT("actors")))
		{
			TValueOrError<UStaticMeshComponent*, FString> Found = ComponentOf(Reference);
			if (Found.HasError()) { return MakeError(FTeskuError::InvalidParams(Found.GetError())); }
			UStaticMeshComponent* Component = Found.GetValue();
			const TValueOrError<void, FTeskuError> Set = FTeskuLookOps::SetComponentLook(Component, Look);
			if (Set.HasError()) { return MakeError(Set.GetError()); }
			TSharedPtr<FJsonObject> Described = FTeskuLookOps::Describe(Component->GetStaticMesh(), Component);
			// Echoes the reference as the caller wrote it, so that each entry can be matched to
			// the request whether it was a name, a label or a path.
			Described->SetStringField(TEXT("actor"), Reference);
			Shown.Add(MakeShared<FJsonValueObject>(Described));
		}
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetArrayField(TEXT("actors"), Shown);
		return MakeValue(Answer);
	}

	// Checks only that the mesh loads; whether the look exists and the new name is acceptable is
	// left to the look operation, whose error is passed on unchanged.
	FTeskuCommandResult RenameLook(const TSharedPtr<FJsonObject>& Params)
	{
		UStaticMesh* Mesh = MeshAt(FTeskuParams::Str(Params, TEXT("asset_path"), FString()));
		if (!Mesh) { return MakeError(FTeskuError::InvalidParams(TEXT("No Static Mesh at asset_path."))); }
		const TValueOrError<void, FTeskuError> Renamed =
			FTeskuLookOps::RenameLook(Mesh, FTeskuParams::Str(Params, TEXT("look"), FString()), FTeskuParams::Str(Params, TEXT("name"), FString()));
		if (Renamed.HasError()) { return MakeError(Renamed.GetError()); }
		// Read again after the rename, so the caller gets the list as it now stands.
		return MakeValue(FTeskuLookOps::Describe(Mesh, nullptr));
	}

	// Follows the same path as RenameLook: load the mesh, run the operation, pass on its error or
	// describe the looks that remain.
	FTeskuCommandResult DeleteLook(const TSharedPtr<FJsonObject>& Params)
	{
		UStaticMesh* Mesh = MeshAt(FTeskuParams::Str(Params, TEXT("asset_path"), FString()));
		if (!Mesh) { return MakeError(FTeskuError::InvalidParams(TEXT("No Static Mesh at asset_path."))); }
		const TValueOrError<void, FTeskuError> Deleted = FTeskuLookOps::DeleteLook(Mesh, FTeskuParams::Str(Params, TEXT("look"), FString()));
		if (Deleted.HasError()) { return MakeError(Deleted.GetError()); }
		return MakeValue(FTeskuLookOps::Describe(Mesh, nullptr));
	}
}

// Registers the four commands together. Their schemas name the required parameters, while rules
// between parameters, such as asset_path or actors, are checked in the handlers.
void FTeskuEditorCommands::RegisterLooks()
{
	using namespace Tesku::Private::LooksTools;
	// list_looks stands for the whole group: once it is present, a repeated call returns before
	// registering any of the four a second time. It has to stay among the commands registered here
	// for that to hold.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("list_looks")))) { return; }
	// Nothing is required in the schema because either parameter will do; ListLooks answers an
	// error when neither leads to a Tesku mesh.
	FTeskuCommandBuilder(TEXT("list_looks"))
		.Group(TEXT("looks"))
		.Desc(TEXT("The looks of a Tesku mesh (asset_path, or the mesh of actor): \"Original\" and every retexture added as a look, each with its Tesku asset id, materials (what it is made of), mass and folder; which one the asset shows by default (asset_default) and, for an actor, which one it shows (actor_look). Reads only."))
		.Params(FTeskuSchema::Object({Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("Static Mesh content path"))),
										 Prop(TEXT("actor"), FTeskuSchema::String(TEXT("actor label or path in the open level")))},
			{}))
		.Handler(&ListLooks)
		.Register();
	// Only look is required, since the target may come from either of the other two parameters.
	FTeskuCommandBuilder(TEXT("set_look"))
		.Group(TEXT("looks"))
		.Desc(TEXT("Show a look (\"Original\" or a look name from list_looks). With actors: on those actors only (material and physical material overrides; the look's physics comes with it, so a metal look weighs and sounds like metal). With asset_path alone: what the asset shows by default, for every actor without its own override. One undo step."))
		.Params(FTeskuSchema::Object({Prop(TEXT("look"), FTeskuSchema::String(FString(), 1)),
										 Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("Static Mesh content path (the asset's default look)"))),
										 Prop(TEXT("actors"), FTeskuSchema::StringArray(TEXT("actor labels or paths (these actors only)")))},
			{TEXT("look")}))
		.Undoable(true)
		.Handler(&SetLook)
		.Register();
	// All three parameters are required, as a look is identified by its mesh and its name
	// together.
	FTeskuCommandBuilder(TEXT("rename_look"))
		.Group(TEXT("looks"))
		.Desc(TEXT("Rename a look of a Tesku mesh (its assets keep their paths)."))
		.Params(FTeskuSchema::Object({Prop(TEXT("asset_path"), FTeskuSchema::String(FString(), 1)), Prop(TEXT("look"), FTeskuSchema::String(FString(), 1)),
										 Prop(TEXT("name"), FTeskuSchema::String(FString(), 1, 128))},
			{TEXT("asset_path"), TEXT("look"), TEXT("name")}))
		.Undoable(true)
		.Handler(&RenameLook)
		.Register();
	// Left without Undoable, unlike set_look and rename_look: the look's assets are deleted, and
	// an undo step could not bring them back.
	FTeskuCommandBuilder(TEXT("delete_look"))
		.Group(TEXT("looks"))
		.Desc(TEXT("Delete a look of a Tesku mesh and its assets (the mesh's Looks/<name> folder). Actors in the open level showing it, and the asset if it is its default, go back to the original first. Cannot be undone (the assets are deleted)."))
		.Params(FTeskuSchema::Object({Prop(TEXT("asset_path"), FTeskuSchema::String(FString(), 1)), Prop(TEXT("look"), FTeskuSchema::String(FString(), 1))},
			{TEXT("asset_path"), TEXT("look")}))
		.Handler(&DeleteLook)
		.Register();
}
