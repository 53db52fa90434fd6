// The recipe content's decals, materials and meshes: the debris, decal and range materials with
// their instances, the decal textures, the debris meshes and the recipe meshes that carry the
// metadata record. Every asset is made by the build's creation rules under the recipe root.
#pragma once

#include "Content/Materials/TeskuRecipeMeshRow.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuRecipeBuild;
class UMaterial;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UStaticMesh;
class UTexture2D;

namespace TeskuRecipeContent
{
	// The build's steps

	/** "M_Tesku_Debris" and the debris meshes "Splinter", "Shard" and "Chunk", kept in the build. */
	void MakeDebrisContent(FTeskuRecipeBuild& Build);
	/** The range materials, their instances and the eight class instances "MI_Tesku_<key>", kept in the build. */
	void MakeRangeMaterials(FTeskuRecipeBuild& Build);
	/** The nine recipe meshes with their metadata records. */
	void MakeRecipeMeshes(FTeskuRecipeBuild& Build);
	/** The default row's decal textures and "M_Tesku_Decal" made from them, kept in the build. */
	UMaterial* MakeDefaultDecalMaterial(FTeskuRecipeBuild& Build, const FJsonObject& DefaultRow);
	/**
	 * The row's decal instance "MI_Tesku_Decal_<RowName>" (RowName as it stands in asset names);
	 * null when the row has no decal texture or there is no decal material.
	 */
	UMaterialInstanceConstant* MakeRowDecal(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& RowName);

	// The builders the steps use

	/** A new, empty material "<Root>/Materials/<AssetName>" from the new-material factory; null when it makes none. */
	UMaterial* MakeRecipeMaterial(const FString& AssetName, FTeskuRecipeBuild& Build);
	/** A range material: opaque, or translucent and lit per pixel with the opacity; compiled and registered. */
	UMaterial* MakeSurfaceMaterial(const FString& AssetName, bool bTranslucent, const FLinearColor& Colour, float Roughness, float Opacity,
		FTeskuRecipeBuild& Build);
	/** A new constant instance of Parent in "<Folder>/<AssetName>"; the caller sets its values and registers it. Null without a parent. */
	UMaterialInstanceConstant* MakeMaterialInstance(const FString& Folder, const FString& AssetName, UMaterialInterface* Parent, FTeskuRecipeBuild& Build);
	/** The decal texture of a source-relative file, imported once per build (a failure is remembered too); null for none. */
	UTexture2D* MakeDecalTexture(FTeskuRecipeBuild& Build, const FString& RelativeFile, bool bNormalMap);
	/** "M_Tesku_Decal": a translucent deferred decal sampling the colour texture and, when given, the normal map. */
	UMaterial* MakeDecalMaterial(UTexture2D* ColourTexture, UTexture2D* NormalTexture, FTeskuRecipeBuild& Build);
	/** "SM_Tesku_<Name>", a copy of the basic shape built at the scale, slot 0 showing the material when given; null, warned, without the shape. */
	UStaticMesh* MakeDebrisMesh(const FString& Name, const FString& Shape, const FVector& BuildScale, UMaterialInterface* Material, FTeskuRecipeBuild& Build);
	/** One recipe mesh of the table with its metadata record; null, warned, without the basic shape. */
	UStaticMesh* MakeRecipeMesh(const FTeskuRecipeMeshRow& Row, FTeskuRecipeBuild& Build);
}
