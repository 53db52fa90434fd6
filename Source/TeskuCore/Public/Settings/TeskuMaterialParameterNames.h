// FTeskuMaterialParameterNames: which parameter of the parent material takes each map and value.
// A name cleared to None tells the material builder the parent has no such parameter.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "TeskuMaterialParameterNames.generated.h"

USTRUCT(BlueprintType)
struct TESKUCORE_API FTeskuMaterialParameterNames
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuMaterialParameterNames)

	/** Texture, sRGB: the base colour map. */
	UPROPERTY(EditAnywhere, Category = "Textures", meta = (DisplayName = "Base colour"))
	FName BaseColor = TEXT("BaseColor");
	/** Texture, linear masks: occlusion (R), roughness (G), metallic (B), specular (A). */
	UPROPERTY(EditAnywhere, Category = "Textures", meta = (DisplayName = "Packed ORM"))
	FName Orm = TEXT("ORM");
	/** Texture, linear: metallic on its own, when ORM packing is off. */
	UPROPERTY(EditAnywhere, Category = "Textures")
	FName Metallic = TEXT("Metallic");
	/** Texture, linear: roughness on its own, when ORM packing is off. */
	UPROPERTY(EditAnywhere, Category = "Textures")
	FName Roughness = TEXT("Roughness");
	/** Texture: the normal map, in the engine's convention. */
	UPROPERTY(EditAnywhere, Category = "Textures")
	FName Normal = TEXT("Normal");
	/** Texture, linear: height, for the displaced parent only. */
	UPROPERTY(EditAnywhere, Category = "Textures")
	FName Height = TEXT("Height");
	/** Vector: multiplies the base colour; the slot's colour when it has no map. */
	UPROPERTY(EditAnywhere, Category = "Values", meta = (DisplayName = "Base colour tint"))
	FName BaseColorTint = TEXT("BaseColorTint");
	/** Scalar: the engine's Specular, from the asset's index of refraction. */
	UPROPERTY(EditAnywhere, Category = "Values")
	FName Specular = TEXT("Specular");
	/** Scalar: multiplies the metallic map; the slot's metallic value when it has no map. */
	UPROPERTY(EditAnywhere, Category = "Values", meta = (DisplayName = "Metallic scale"))
	FName MetallicScale = TEXT("MetallicScale");
	/** Scalar: multiplies the roughness map; the slot's roughness value when it has no map. */
	UPROPERTY(EditAnywhere, Category = "Values", meta = (DisplayName = "Roughness scale"))
	FName RoughnessScale = TEXT("RoughnessScale");
	/** Static switch: on when the packed ORM map is given, off for separate maps. */
	UPROPERTY(EditAnywhere, Category = "Switches", meta = (DisplayName = "Use ORM"))
	FName UseOrm = TEXT("UseORM");
	/** Static switch: on to read Specular from the ORM's alpha. */
	UPROPERTY(EditAnywhere, Category = "Switches", meta = (DisplayName = "Use specular map"))
	FName UseSpecularMap = TEXT("UseSpecularMap");
};
