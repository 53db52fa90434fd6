// Generated maps into materials: the service returns one image per map and slot, keyed
// "<slot>/<map>"; each slot's maps become a base colour, a normal, one packed occlusion-roughness-
// metallic-specular texture and a height texture, and one material instance on the plug-in's
// parents, which go on a mesh's slots or a component's overrides. Game thread, inside the
// caller's transaction; saving is the caller's.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuBuiltLook.h"

class UMaterialInstanceConstant;
class UMaterialInterface;
class UStaticMesh;
class UStaticMeshComponent;

namespace TeskuTexture
{
	/** Encoded image bytes by key, "<slot>/<map>" for a map set, the map name within a slot. */
	using FMapBytes = TMap<FString, TArray<uint8>>;
	/** Slot name to its maps by canonical map name; both compare without case. */
	using FGroupedMaps = TMap<FString, FMapBytes>;

	/** Trimmed and lower-cased; the normal map's and height map's aliases become "normal" and "displacement". */
	TESKUEDITOR_API FString NormaliseMapName(const FString& Name);
	/** The map set by slot (the text before the last "/") and canonical map name; keys without a slot or map are left out. */
	TESKUEDITOR_API FGroupedMaps GroupMapsBySlot(const FMapBytes& MapSet);
	/**
	 * The textures "T_<base>_BC/_N/_ORM/_H" and the instance "MI_<base>" of one slot's maps in
	 * Folder; true when an instance was made (in OutInstance). A displacement scale (cm) below 0
	 * wires no height map. Appends to the look's Materials, Textures, Log and Notes.
	 */
	TESKUEDITOR_API bool BuildPbrMaterial(const FMapBytes& Maps, const FString& Folder, const FString& BaseName, UMaterialInterface* Parent,
		FTeskuBuiltLook& Look, UMaterialInstanceConstant*& OutInstance, float DisplacementScale);
	/** Builds one instance per slot that has results (the base parent when none is given); assigns nothing. "no_maps" / "apply_failed". */
	TESKUEDITOR_API TValueOrError<FTeskuBuiltLook, FTeskuError> ApplyMapsToSlots(const FMapBytes& MapSet, const TArray<FString>& SlotNames,
		const FString& Folder, const FString& MeshName, const FString& LookName, UMaterialInterface* Parent);
	/** Puts the look's instances on the mesh's slots, or on the component's overrides (the mesh unchanged); the slots that got one. */
	TESKUEDITOR_API TArray<FString> ApplySlotMaterials(const FTeskuBuiltLook& Look, UStaticMesh* Mesh, UStaticMeshComponent* Component);
}
