// The state of one recipe content build and the rules every builder follows to make an asset:
// a fresh package per asset (an earlier build's object is moved aside, never edited), the
// registration of what was made, and imports of the source folder's files.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UMaterial;
class UMaterialInstanceConstant;
class UNiagaraSystem;
class UObject;
class UPackage;
class USoundAttenuation;
class USoundConcurrency;
class USoundCue;
class USoundWave;
class UStaticMesh;
class UTexture2D;

/** What one build made and met; every lookup is keyed without regard to case. */
struct FTeskuRecipeBuild
{
	/** The source folder as passed. */
	FString SourceDir;
	/** Every asset made, each once, in the order made. */
	TArray<UObject*> Assets;
	/** Every problem met, in the order met. */
	TArray<FString> Warnings;

	/** The manifest's "effects" object (dust colours); null when it has none. */
	TSharedPtr<FJsonObject> EffectsManifest;
	/** "Splinter", "Shard", "Chunk"; a mesh that could not be made is kept as null. */
	TMap<FString, UStaticMesh*> DebrisMeshes;
	UMaterial* DebrisMaterial = nullptr;
	/** Niagara systems by effect name (null when it could not be made). */
	TMap<FString, UNiagaraSystem*> Effects;
	/** Cue sets by set key. */
	TMap<FString, USoundCue*> SlideCues;
	TMap<FString, USoundCue*> RollCues;
	TMap<FString, USoundCue*> BreakCues;
	TMap<FString, USoundCue*> DebrisCues;
	USoundAttenuation* ImpactAttenuation = nullptr;
	/** Waves by asset name ("SW_Tesku_..."), so a file named in several lists is imported once (a failed import is remembered as null). */
	TMap<FString, USoundWave*> Waves;
	/** The full path each wave of Waves was imported from. */
	TMap<FString, FString> WaveFiles;
	/** Material instances by material key ("Stone" ... "Rubber"), and the range's own "Water" and "Glass". */
	TMap<FString, UMaterialInstanceConstant*> MaterialInstances;
	/** Decal textures by source-relative file; a failed import is remembered as null. */
	TMap<FString, UTexture2D*> DecalTextures;
	/** "M_Tesku_Decal", the parent of the rows' decal instances. */
	UMaterial* DecalMaterial = nullptr;
};

namespace TeskuRecipeContent
{
	/**
	 * The package "<Folder>/<AssetName>" ready for a new asset: loaded fully when it exists on disk,
	 * and any object of that name moved into the transient package and marked garbage.
	 */
	UPackage* PrepareRecipePackage(const FString& Folder, const FString& AssetName);

	/** Marks the asset's package dirty, tells the asset registry and adds the asset to the build's list once. */
	void RegisterNewAsset(FTeskuRecipeBuild& Build, UObject* Asset);

	/**
	 * The full path of a file the manifest names, joined to the source folder and normalised; false,
	 * with a warning, when it leads outside the source folder (links resolved).
	 */
	bool ResolveSourceFile(FTeskuRecipeBuild& Build, const FString& RelativeFile, FString& OutFullPath);

	/** Imports a wave ("wav") or a texture (anything else) from a full file path; null, with a warning, when it cannot. */
	UObject* ImportSourceFile(FTeskuRecipeBuild& Build, const FString& FullPath, const FString& Folder, const FString& AssetName);

	/**
	 * A manifest name (row, set key, effect, file base name) as it may stand in an asset name: the
	 * characters object names may not hold become "_", so the package stays in its folder; false,
	 * with a warning, when nothing is left of it.
	 */
	bool SafeManifestName(FTeskuRecipeBuild& Build, const FString& Name, FString& OutSafe);

	/** "<Root>/<Sub>". */
	FString RecipeFolder(const TCHAR* Sub);
}
