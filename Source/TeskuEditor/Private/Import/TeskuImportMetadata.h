// FTeskuImportMetadata: the import's "Writing metadata" step: each final mesh gets its record,
// material fingerprint, slot records and physical materials, geometry key, search and entity tags
// and the source file it re-imports from, and is added to the result. Game thread.
#pragma once

#include "CoreMinimal.h"

class UObject;
class UPhysicalMaterial;
class UStaticMesh;
struct FTeskuImportContext;
struct FTeskuImportedMesh;
struct FTeskuSlotMaterial;
struct FTeskuUsdAssetInfo;

class TESKUEDITOR_API FTeskuImportMetadata
{
public:
	/** Writes the metadata of every entry of the context's meshes, in order. */
	static void WriteMetadata(FTeskuImportContext& Context);
	/** Writes the metadata of one final mesh. */
	static void WriteMeshMetadata(FTeskuImportContext& Context, const FTeskuImportedMesh& Entry);

	/** The per-slot physical materials of a mesh (slot records in and out, made materials added to the save list). */
	using FSlotPhysicalMaterialsBuilder = TFunction<void(UStaticMesh* Mesh, TArray<FTeskuSlotMaterial>& SlotMaterials, const FTeskuUsdAssetInfo& Info,
		UPhysicalMaterial* AssetPhysicalMaterial, const FString& Folder, const FString& Name, float HollowDensityFactor, TArray<UObject*>& SaveList,
		TArray<FString>& Warnings)>;
	/** Where the step hands the slots to the physics builder; unset, slots keep the asset's physical material. */
	static FSlotPhysicalMaterialsBuilder& SlotPhysicalMaterialsBuilder();

	/** The simple collision of a mesh from the package and the project's collision mode. */
	using FCollisionBuilder = TFunction<void(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, uint8 CollisionMode, TArray<FString>& Warnings)>;
	/** Where the import hands a mesh to the collision builder; unset, the mesh keeps the body the stage import gave it. */
	static FCollisionBuilder& CollisionBuilder();
};
