// FTeskuImportSlotMaterials: every slot of a freshly built mesh gets its package slot's name and a
// material instance of the project's parent with that slot's values and textures, each material
// built once per import. Game thread; the textures' pixels are made ahead on a job worker.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FTeskuSlotPixelsAhead;
class UMaterialInterface;
class UObject;
class UStaticMesh;
class UTexture2D;
class UTeskuProjectSettings;
struct FStaticMaterial;
struct FTeskuImportResult;
struct FTeskuSlotPixels;
struct FTeskuUsdAssetInfo;
struct FTeskuUsdMaterialSlot;

/** One package slot's material and the textures made for it. */
struct FTeskuBuiltSlotMaterial
{
	UMaterialInterface* Material = nullptr;
	/** Base colour, normal, packed, metallic, roughness: those that were made. */
	TArray<UTexture2D*> Textures;
};

/** The materials of one import by package-slot name (without case). */
using FTeskuSlotMaterialCache = TMap<FString, FTeskuBuiltSlotMaterial>;

class TESKUEDITOR_API FTeskuImportSlotMaterials
{
public:
	/**
	 * Names each slot of the meshes after its package slot and gives it that slot's material, built
	 * once per cache; made assets go to the save list and the result's texture paths. The pixels
	 * of the textures are made ahead on a job worker while the game thread runs its loop; the
	 * job's cancellation when it was cancelled, before anything of the materials was made (of
	 * the first ones at least, when their pixels are too many to be held at once). Pixels Ahead
	 * made of the package's slots are taken from it.
	 */
	static TValueOrError<void, FTeskuError> AssignSlotMaterials(const TArray<UStaticMesh*>& Meshes, const FTeskuUsdAssetInfo& Info, bool bEntityMode,
		const FString& Folder, const FString& AssetName, UMaterialInterface* Parent, const UTeskuProjectSettings& Settings, FTeskuSlotMaterialCache& Cache,
		FTeskuImportResult& Result, TArray<UObject*>& SaveList, FTeskuSlotPixelsAhead* Ahead = nullptr);
	/** The index of the package slot of the mesh slot, by name or material path, else FallbackIndex when allowed; -1 when none. */
	static int32 MatchPackageSlot(const FStaticMaterial& Slot, int32 FallbackIndex, const FTeskuUsdAssetInfo& Info, bool bAllowIndexFallback);
	/** The textures and the material instance of one package slot in Folder, from its pixels made
	 *  ahead when given (else they are made here, on this thread); the textures take the given
	 *  pixels' buffers over. */
	static FTeskuBuiltSlotMaterial BuildSlotMaterial(const FTeskuUsdMaterialSlot& Slot, const FString& Folder, const FString& AssetName,
		UMaterialInterface* Parent, const UTeskuProjectSettings& Settings, TArray<FString>& Warnings, FTeskuSlotPixels* Pixels = nullptr);
};
