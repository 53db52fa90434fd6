// UMaterialInterface: what a mesh slot or a component can take as its look: a material or an
// instance of one. Parameters are looked up through the instance chain down to the material.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"
#include "MaterialTypes.h"
#include "UObject/Object.h"

class UMaterial;
class UPhysicalMaterial;
class UTexture;

UCLASS(abstract)
class ENGINE_API UMaterialInterface : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialInterface, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInterface() = default;
	explicit UMaterialInterface(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The material at the root of the instance chain; null for a broken chain. */
	virtual UMaterial* GetMaterial() { return nullptr; }
	virtual const UMaterial* GetMaterial() const { return const_cast<UMaterialInterface*>(this)->GetMaterial(); }
	/** The material at the root of the chain (the engine's name for it in scripts). */
	UMaterial* GetBaseMaterial() { return GetMaterial(); }
	const UMaterial* GetBaseMaterial() const { return GetMaterial(); }
	/** The physical material surfaces of this look have: the engine's default one unless set along the chain. */
	virtual UPhysicalMaterial* GetPhysicalMaterial() const;

	/** The parameters of the base material, one entry per name, in the order of its graph. */
	virtual void GetAllScalarParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const;
	virtual void GetAllVectorParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const;
	virtual void GetAllTextureParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const;
	virtual void GetAllStaticSwitchParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const;

	/**
	 * The parameter's value: the nearest override along the instance chain, else the material's
	 * default. With bOveriddenOnly only overrides count. False when there is no such parameter.
	 */
	virtual bool GetScalarParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, float& OutValue, bool bOveriddenOnly = false) const { return false; }
	virtual bool GetVectorParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, FLinearColor& OutValue, bool bOveriddenOnly = false) const { return false; }
	virtual bool GetTextureParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, UTexture*& OutValue, bool bOveriddenOnly = false) const { return false; }
	virtual bool GetStaticSwitchParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, bool& OutValue, FGuid& OutExpressionGuid,
		bool bOveriddenOnly = false) const { return false; }
	/** Every texture the material and its overrides use, each once. */
	virtual void GetUsedTextures(TArray<UTexture*>& OutTextures) const {}

	virtual EBlendMode GetBlendMode() const;
	virtual bool IsTwoSided() const;
};
