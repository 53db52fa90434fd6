// FGLTFProxyMaterialUtilities: proxy materials, instances of the exporter's own parent materials
// whose parameters ("Base Color Factor", "Base Color Texture", "Metallic Factor", "Roughness Factor",
// "Emissive Factor") are written as they are, as a glTF material.
#pragma once

#include "CoreMinimal.h"
#include "Json/GLTFJsonEnums.h"
#include "MaterialTypes.h"
#include "UObject/ObjectMacros.h"

class UMaterialInstanceConstant;
class UMaterialInterface;
class UObject;
class UTexture;

struct GLTFEXPORTER_API FGLTFProxyMaterialUtilities
{
	/** A new proxy of the shading model; null when the exporter's content is not there. */
	static UMaterialInstanceConstant* CreateProxyMaterial(EGLTFJsonShadingModel ShadingModel, UObject* Outer = nullptr, FName Name = NAME_None,
		EObjectFlags Flags = RF_NoFlags);
	/** The parent material of proxies of the shading model; null when it is not there. */
	static UMaterialInterface* GetBaseMaterial(EGLTFJsonShadingModel ShadingModel);
	static bool IsProxyMaterial(const UMaterialInterface* Material);

	/** Sets a parameter; with bNonDefaultOnly a value equal to the parent's is cleared instead. */
	static void SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo, float Value,
		bool bNonDefaultOnly = false);
	static void SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo, const FLinearColor& Value,
		bool bNonDefaultOnly = false);
	static void SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo, UTexture* Value,
		bool bNonDefaultOnly = false);
};
