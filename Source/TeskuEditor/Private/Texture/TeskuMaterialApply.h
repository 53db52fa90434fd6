// A material made from a set of downloaded maps and put on its targets: the targets found from a
// command's parameters, the material's folder and a free name, the one instance built from the
// maps and tagged with the service asset it came from, and its application in one undo step.
// Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuBuiltLook.h"
#include "Texture/TeskuLookMaps.h"
#include "Texture/TeskuMaterialTargets.h"

class FJsonObject;

namespace TeskuTexture
{
	/** The metadata tag a made material carries: the service asset whose maps made it. */
	TESKUEDITOR_API FName MaterialAssetIdTag();
	/** An asset path's mesh, then the named actors, else the selected mesh actors; nothing with apply off. */
	TESKUEDITOR_API TValueOrError<FTeskuMaterialTargets, FTeskuError> ResolveMaterialTargets(const TOptional<TArray<FString>>& ObjectNames, const FString& AssetPath,
		const FString& Slot, bool bApply);
	/** "<content root>/Materials/<cleaned name>". */
	TESKUEDITOR_API FString MaterialFolder(const FString& Name);
	/** The name, or "<name> N" from 2 on, whose folder is free or already holds this asset's material. */
	TESKUEDITOR_API FString ChooseMaterialName(const FString& BaseName, const FString& AssetId);
	/** One instance from the maps' "default" slot (else the first), under "default" in SlotMaterials. A scale (cm) below 0 wires no height. */
	TESKUEDITOR_API TValueOrError<FTeskuBuiltLook, FTeskuError> BuildMaterialFromMaps(const FMapBytes& Maps, const FString& Folder, const FString& Name,
		float DisplacementScaleCm);
	/** Builds, tags and applies in one undo step "Tesku: Material %s"; {"material", "material_path", "objects", "displaced"}. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> MakeMaterialAndApply(const FMapBytes& Maps, const FString& Name,
		const FTeskuMaterialTargets& Targets, float DisplacementScaleCm, const FString& AssetId);
}
