// The registration of the material tools, list_material_slots and assign_material: the slots of a
// mesh asset or an actor, and a material put into them as an override or on the asset.
#include "Commands/TeskuMaterialToolOps.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Materials/MaterialInterface.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::MaterialTools
{
	const TCHAR* const Group = TEXT("unreal.materials");

	// Pairs a property name with its schema in the form that FTeskuSchema::Object takes, which
	// keeps the lists in RegisterMaterialTools short.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	// The one path by which the four tools are registered, so they all share Group. Register ends
	// the chain and must stay last, after every setting has been made. True is passed for
	// bUndoable by the two tools that edit existing objects, assign_material and
	// set_material_params.
	void Add(const TCHAR* Name, const TCHAR* Desc, const TArray<FTeskuSchemaProperty>& Props, const TArray<FString>& Required,
		FTeskuCommandHandler Handler, bool bUndoable)
	{
		FTeskuCommandBuilder(Name).Group(Group).Desc(Desc).Params(FTeskuSchema::Object(Props, Required)).Handler(MoveTemp(Handler)).Undoable(bUndoable).Register();
	}

	// Also returns components of classes derived from the static mesh component. The order matters
	// to AssignMaterial, which works on the first one. Actor must not be null.
	TArray<UStaticMeshComponent*> MeshComponentsOf(const AActor* Actor)
	{
		TArray<UStaticMeshComponent*> Components;
		Actor->GetComponents(Components);
		return Components;
	}

	/** An actor (label, name or path) or a Static Mesh (content path); never both. */
	struct FMaterialTarget
	{
		AActor* Actor = nullptr;
		UStaticMesh* Mesh = nullptr;
	};

	// Tries the text as a mesh asset first and as an actor second, so a content path that loads as
	// a mesh never reaches the actor lookup. On success exactly one of the two pointers is set,
	// and AssignMaterial uses that to choose its default destination.
	TValueOrError<FMaterialTarget, FTeskuError> ResolveMaterialTarget(const FString& Text)
	{
		FMaterialTarget Target;
		// An actor's full path also starts with a slash but has a colon before the level part, as
		// in "/Game/Maps/Town.Town:PersistentLevel.Rock". The colon test keeps such a path away
		// from the mesh load.
		if (Text.StartsWith(TEXT("/")) && !Text.Contains(TEXT(":")))
		{
			Target.Mesh = LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(Text), nullptr, LOAD_NoWarn | LOAD_Quiet);
			if (Target.Mesh) { return MakeValue(Target); }
		}
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(Text);
		if (Resolved.HasValue())
		{
			Target.Actor = Resolved.GetValue();
			return MakeValue(Target);
		}
		// For text that looks like a content path the message names both things that were tried.
		// Other text, such as a label, gets the actor lookup's own error.
		if (Text.StartsWith(TEXT("/Game"), ESearchCase::IgnoreCase) || Text.StartsWith(TEXT("/Tesku"), ESearchCase::IgnoreCase))
		{
			return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No Static Mesh or actor at %s."), *Text)));
		}
		return MakeError(MoveTemp(Resolved.GetError()));
	}

	// Keeps the order of the mesh's material list, so a position in the result is also the
	// material index that SetMaterial takes. ResolveSlotIndices depends on this.
	TArray<FName> MeshSlotNames(const UStaticMesh* Mesh)
	{
		TArray<FName> Names;
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.MaterialSlotName); }
		return Names;
	}
}

// Ties each tool's name, description and schema to its handler. Rules that span several
// properties, or depend on the target, are left to the handlers.
void RegisterMaterialTools()
{
	using namespace Tesku::Private::MaterialTools;
	// Neither property is marked as required, because the caller gives one or the other.
	// ListMaterialSlots enforces that exactly one is present.
	Add(TEXT("list_material_slots"),
		TEXT("The material slots of a Static Mesh asset (asset_path) or an actor's mesh components (actor): index, slot name, material, and for actors whether the slot is overridden on the actor."),
		{Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("Static Mesh content path"))), Prop(TEXT("actor"), FTeskuSchema::String(TEXT("label, name or path")))},
		{}, &TeskuMaterialTools::ListMaterialSlots, false);
	// Both "slot" and "to" may be left out: ResolveSlotIndices then takes all slots, and
	// AssignMaterial takes the destination from the kind of target.
	Add(TEXT("assign_material"),
		TEXT("Put a material in a slot (index, slot name, or all) of a target: an actor (label/name/path) or a Static Mesh asset (content path). to actor overrides the slot on that actor only; to asset changes the mesh asset, so every actor using it changes. Default: the kind of target given."),
		{
			Prop(TEXT("target"), FTeskuSchema::String(TEXT("actor label/name/path, or Static Mesh content path"), 1)),
			Prop(TEXT("slot"), FTeskuSchema::OneOfTypes({TEXT("integer"), TEXT("string")}, TEXT("index, slot name or \"all\" (default all)"))),
			Prop(TEXT("material_path"), FTeskuSchema::String(TEXT("material or material instance content path"), 1)),
			Prop(TEXT("to"), FTeskuSchema::Enum({TEXT("asset"), TEXT("actor")}, FString())),
		},
		{TEXT("target"), TEXT("material_path")}, &TeskuMaterialTools::AssignMaterial, true);
	// The four value objects accept any keys, because the valid names depend on the instance and
	// are known only once it is loaded. SetMaterialParams checks them.
	Add(TEXT("set_material_params"),
		TEXT("Set parameters on a material instance: scalar {name: number}, vector {name: [r, g, b(, a)] or \"#rrggbb\"}, texture {name: texture content path}, switch {name: bool} (static switches recompile the instance). Every name is checked first; unknown names list the instance's parameters and nothing changes."),
		{
			Prop(TEXT("material_path"), FTeskuSchema::String(TEXT("material instance content path"), 1)),
			Prop(TEXT("scalar"), FTeskuSchema::AnyObject(FString())),
			Prop(TEXT("vector"), FTeskuSchema::AnyObject(FString())),
			Prop(TEXT("texture"), FTeskuSchema::AnyObject(FString())),
			Prop(TEXT("switch"), FTeskuSchema::AnyObject(FString())),
		},
		{TEXT("material_path")}, &TeskuMaterialTools::SetMaterialParams, true);
	Add(TEXT("create_material_instance"),
		TEXT("Create a material instance asset of parent (default the Tesku master material, /Tesku/Materials/M_Tesku_Base) named name in folder (default /Game/Tesku/Materials). Set its values with set_material_params."),
		{
			Prop(TEXT("parent"), FTeskuSchema::String(TEXT("material or material instance content path"))),
			Prop(TEXT("name"), FTeskuSchema::String(TEXT("asset name, e.g. MI_Oak_Dark"), 1, 100)),
			Prop(TEXT("folder"), FTeskuSchema::String(TEXT("content folder"))),
		},
		{TEXT("name")}, &TeskuMaterialTools::CreateMaterialInstance, false);
}

// Walks every static mesh component, and the index starts again at 0 for each one. Components with
// two slots and one slot give three entries with the indices 0, 1 and 0, so an index has a meaning
// only together with its component.
TArray<TSharedPtr<FJsonValue>> TeskuMaterialTools::ActorSlotsToJson(const AActor* Actor)
{
	TArray<TSharedPtr<FJsonValue>> Entries;
	for (const UStaticMeshComponent* Component : Tesku::Private::MaterialTools::MeshComponentsOf(Actor))
	{
		const TArray<FName> SlotNames = Component->GetMaterialSlotNames();
		for (int32 Index = 0; Index < Component->GetNumMaterials(); ++Index)
		{
			// This is the material in effect: the component's override where there is one,
			// otherwise the mesh's own. It can be null, which is written as an empty path.
			const UMaterialInterface* Material = Component->GetMaterial(Index);
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("component"), Component->GetName());
			Entry->SetNumberField(TEXT("index"), Index);
			// The names and the material count come from separate calls, so the index is checked
			// before use. A material without a name gets an empty slot.
			Entry->SetStringField(TEXT("slot"), SlotNames.IsValidIndex(Index) ? SlotNames[Index].ToString() : FString());
			Entry->SetStringField(TEXT("material_path"), Material ? Material->GetPathName() : FString());
			// The override array can be shorter than the slot list, and a null entry in it means
			// no override. With only slot 0 of three overridden the array may hold one entry, so
			// index 2 has to be tested before it is read.
			Entry->SetBoolField(TEXT("override"), Component->OverrideMaterials.IsValidIndex(Index) && Component->OverrideMaterials[Index] != nullptr);
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
	}
	return Entries;
}

// Reads the asset's own list, so there is no override field here. A slot without a material is
// still listed, with an empty path, which keeps the indices complete.
TArray<TSharedPtr<FJsonValue>> TeskuMaterialTools::MeshSlotsToJson(const UStaticMesh* Mesh)
{
	TArray<TSharedPtr<FJsonValue>> Entries;
	const TArray<FStaticMaterial>& Slots = Mesh->GetStaticMaterials();
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetNumberField(TEXT("index"), Index);
		Entry->SetStringField(TEXT("slot"), Slots[Index].MaterialSlotName.ToString());
		Entry->SetStringField(TEXT("material_path"), Slots[Index].MaterialInterface ? Slots[Index].MaterialInterface->GetPathName() : FString());
		Entries.Add(MakeShared<FJsonValueObject>(Entry));
	}
	return Entries;
}

// Turns the optional "slot" into indices that are valid for SlotNames. The order of the tests
// decides what a value means: absent or "all" first, then a number, then a name. A successful
// result holds at least one index, so callers can loop over it without a further check.
TValueOrError<TArray<int32>, FTeskuError> TeskuMaterialTools::ResolveSlotIndices(const TSharedPtr<FJsonObject>& Params, const TArray<FName>& SlotNames)
{
	TArray<int32> Indices;
	const TSharedPtr<FJsonValue> Slot = FTeskuParams::Has(Params, TEXT("slot")) ? Params->TryGetField(TEXT("slot")) : nullptr;
	double Number = 0.0;
	// "all" is tested before the names and in any case, so a slot that is itself called "All"
	// cannot be picked alone by its name, only by its index.
	if (!Slot.IsValid() || FTeskuParams::Str(Params, TEXT("slot"), FString()).Equals(TEXT("all"), ESearchCase::IgnoreCase))
	{
		for (int32 Index = 0; Index < SlotNames.Num(); ++Index) { Indices.Add(Index); }
	}
	else if (Slot->TryGetNumber(Number))
	{
		// Fractions are cut off, so 1.9 means slot 1. The clamp comes before the cast because
		// converting a double outside the int32 range is undefined: 1e12 becomes 2147483647 and is
		// then refused by the range check.
		const int32 Index = (int32)FMath::Clamp(FMath::TruncToDouble(Number), (double)MIN_int32, (double)MAX_int32);
		if (Index < 0 || Index >= SlotNames.Num())
		{
			return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("Slot %d does not exist; there are %d slots."), Index, SlotNames.Num())));
		}
		Indices.Add(Index);
	}
	else
	{
		const FString Name = FTeskuParams::Str(Params, TEXT("slot"), FString());
		// Compares without regard to case and stops at the first match. Of two slots with the same
		// name, the second can be reached only by its index.
		const int32 Found = SlotNames.IndexOfByPredicate([&Name](const FName& SlotName) { return SlotName.ToString().Equals(Name, ESearchCase::IgnoreCase); });
		if (Found == INDEX_NONE)
		{
			TArray<FString> Names;
			for (const FName& SlotName : SlotNames) { Names.Add(SlotName.ToString()); }
			return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("No slot named '%s'; slots: %s"), *Name, *FString::Join(Names, TEXT(", ")))));
		}
		Indices.Add(Found);
	}
	// Only the "all" branch can arrive here empty. With no slots, a number is out of range and a
	// name is not found, and both have returned by then.
	if (Indices.IsEmpty()) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("The target has no material slots."))); }
	return MakeValue(MoveTemp(Indices));
}

// Changes no material; it only picks the source of the list, an actor's components or the mesh
// asset.
FTeskuCommandResult TeskuMaterialTools::ListMaterialSlots(const TSharedPtr<FJsonObject>& Params)
{
	const FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	const FString ActorReference = FTeskuParams::Str(Params, TEXT("actor"), FString());
	// Equal answers mean that both are empty or both are given, and each of those cases is
	// refused.
	if (AssetPath.IsEmpty() == ActorReference.IsEmpty()) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("Give asset_path or actor."))); }
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	if (!ActorReference.IsEmpty())
	{
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(ActorReference);
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		Result->SetStringField(TEXT("actor"), Resolved.GetValue()->GetActorLabel());
		Result->SetArrayField(TEXT("slots"), ActorSlotsToJson(Resolved.GetValue()));
		return MakeValue(Result);
	}
	const UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(AssetPath), nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Mesh) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath))); }
	Result->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
	Result->SetArrayField(TEXT("slots"), MeshSlotsToJson(Mesh));
	return MakeValue(Result);
}

// Settles the material, the target and the destination, and then the slots, before it edits
// anything, so an error from any of these steps leaves the target unchanged. One branch overrides
// slots on a component, the other edits the mesh asset itself. Both answer with the slots as they
// stand afterwards.
FTeskuCommandResult TeskuMaterialTools::AssignMaterial(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::MaterialTools;
	const FString MaterialPath = FTeskuParams::Str(Params, TEXT("material_path"), FString());
	UMaterialInterface* Material = LoadObject<UMaterialInterface>(nullptr, *TeskuCommands::ToObjectPath(MaterialPath), nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Material) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No material at %s."), *MaterialPath))); }

	TValueOrError<FMaterialTarget, FTeskuError> Resolved = ResolveMaterialTarget(FTeskuParams::Str(Params, TEXT("target"), FString()));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	FMaterialTarget Target = Resolved.GetValue();
	// Without "to", an actor gets an override and a mesh is edited as an asset. Given text other
	// than "asset" counts as actor.
	const bool bToAsset = FTeskuParams::Str(Params, TEXT("to"), Target.Actor ? TEXT("actor") : TEXT("asset")).Equals(TEXT("asset"), ESearchCase::IgnoreCase);
	if (bToAsset && Target.Actor)
	{
		// An actor target with "to" set to "asset" is replaced by the mesh it shows. The edit then
		// reaches every user of that mesh that does not override the slot.
		Target.Mesh = TeskuCommands::GetActorStaticMesh(Target.Actor);
		if (!Target.Mesh)
		{
			return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s shows no Static Mesh asset."), *Target.Actor->GetActorLabel())));
		}
	}
	// A mesh asset alone does not say which actor should carry the override.
	if (!bToAsset && !Target.Actor) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("to actor needs an actor target."))); }

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	if (!bToAsset)
	{
		const TArray<UStaticMeshComponent*> Components = MeshComponentsOf(Target.Actor);
		if (Components.IsEmpty())
		{
			return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s has no mesh component."), *Target.Actor->GetActorLabel())));
		}
		// Only the first component is changed, and the slot is looked up among its names. The
		// answer still lists the slots of all the actor's mesh components.
		UStaticMeshComponent* Component = Components[0];
		TValueOrError<TArray<int32>, FTeskuError> Indices = ResolveSlotIndices(Params, Component->GetMaterialSlotNames());
		if (Indices.HasError()) { return MakeError(MoveTemp(Indices.GetError())); }
		// Called after the slots are known, so a failed lookup records nothing, and before
		// SetMaterial, so undo has the old overrides.
		Component->Modify();
		for (const int32 Index : Indices.GetValue()) { Component->SetMaterial(Index, Material); }
		Result->SetStringField(TEXT("actor"), Target.Actor->GetActorLabel());
		Result->SetArrayField(TEXT("slots"), ActorSlotsToJson(Target.Actor));
		Result->SetStringField(TEXT("to"), TEXT("actor"));
	}
	else
	{
		TValueOrError<TArray<int32>, FTeskuError> Indices = ResolveSlotIndices(Params, MeshSlotNames(Target.Mesh));
		if (Indices.HasError()) { return MakeError(MoveTemp(Indices.GetError())); }
		// As with the component, the old state has to be recorded before the first slot is
		// written.
		Target.Mesh->Modify();
		for (const int32 Index : Indices.GetValue()) { Target.Mesh->SetMaterial(Index, Material); }
		// Tells the engine that the asset was edited. It stands after the loop, so that what
		// reacts to it sees the final slots.
		Target.Mesh->PostEditChange();
		(void)Target.Mesh->MarkPackageDirty();
		Result->SetStringField(TEXT("asset_path"), Target.Mesh->GetPathName());
		Result->SetArrayField(TEXT("slots"), MeshSlotsToJson(Target.Mesh));
		Result->SetStringField(TEXT("to"), TEXT("asset"));
	}
	Result->SetStringField(TEXT("material_path"), Material->GetPathName());
	return MakeValue(Result);
}
