// FTeskuBuiltLook: the materials built from one set of generated maps, by name. It owns nothing:
// the textures and instances live in their packages.
#pragma once

#include "CoreMinimal.h"

class UMaterialInstanceConstant;

struct FTeskuBuiltLook
{
	/** The look's name as the caller gave it (not cleaned). */
	FString Name;
	/** The service asset whose maps built the look; filled by the caller after success. */
	FString PbrAssetId;
	/** The content folder of the look's assets. */
	FString Folder;
	/** The instance built for each textured slot (slot names compare without case). */
	TMap<FName, UMaterialInstanceConstant*> SlotMaterials;
	/** Object paths of the instances made or updated. */
	TArray<FString> Materials;
	/** Object paths of the textures made or updated and wired. */
	TArray<FString> Textures;
	/** One "%s: wired %s" line per instance. */
	TArray<FString> Log;
	/** Warnings, in the order they arose. */
	TArray<FString> Notes;
	/** A height texture was wired on a displaced parent. */
	bool bDisplaced = false;
};
