// The recipe content's decals, materials and meshes.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuRecipeBuild;
class UMaterial;
class UMaterialInstanceConstant;

namespace TeskuRecipeContent
{
	/** "M_Tesku_Debris" and the debris meshes "Splinter", "Shard" and "Chunk", kept in the build. */
	void MakeDebrisContent(FTeskuRecipeBuild& Build);
	/** The range materials, their instances and the eight class instances "MI_Tesku_<key>", kept in the build. */
	void MakeRangeMaterials(FTeskuRecipeBuild& Build);
	/** The nine recipe meshes with their metadata records. */
	void MakeRecipeMeshes(FTeskuRecipeBuild& Build);
	/** The default row's decal textures and "M_Tesku_Decal" made from them, kept in the build. */
	UMaterial* MakeDefaultDecalMaterial(FTeskuRecipeBuild& Build, const FJsonObject& DefaultRow);
	/** The row's decal instance "MI_Tesku_Decal_<RowName>"; null when the row has no decal texture. */
	UMaterialInstanceConstant* MakeRowDecal(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& RowName);
}
