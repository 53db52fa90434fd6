// The handlers of the material tools and the pieces they share.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

class AActor;
class FJsonObject;
class FJsonValue;
class UStaticMesh;

namespace TeskuMaterialTools
{
	/** One entry per material index of each mesh component: component, index, slot, material_path, override. */
	TArray<TSharedPtr<FJsonValue>> ActorSlotsToJson(const AActor* Actor);
	/** One entry per slot of the mesh's material list: index, slot, material_path. */
	TArray<TSharedPtr<FJsonValue>> MeshSlotsToJson(const UStaticMesh* Mesh);
	/** The indices "slot" names among SlotNames: all (absent or "all"), one by number, or the first of that name. */
	TValueOrError<TArray<int32>, FTeskuError> ResolveSlotIndices(const TSharedPtr<FJsonObject>& Params, const TArray<FName>& SlotNames);

	FTeskuCommandResult ListMaterialSlots(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult AssignMaterial(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SetMaterialParams(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult CreateMaterialInstance(const TSharedPtr<FJsonObject>& Params);
}
