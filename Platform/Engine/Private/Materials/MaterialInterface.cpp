/*
 * Gives materials their base answers to queries about parameters, blend mode, sidedness and
 * physical material, and registers the parameter types for reflection. Apart from the physical
 * material, the queries are forwarded to the UMaterial that GetMaterial() returns. When it returns
 * null they fall back to empty lists, opaque and one-sided.
 */
#include "Materials/MaterialInterface.h"

#include "Materials/Material.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_ENUM(EMaterialParameterAssociation, TEXT("/Script/Engine"),
	{LayerParameter, TEXT("LayerParameter")},
	{BlendParameter, TEXT("BlendParameter")},
	{GlobalParameter, TEXT("GlobalParameter")})

IMPLEMENT_STRUCT(FMaterialParameterInfo, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("Association"), &ThisStruct::Association);
	Struct.Property(TEXT("Index"), &ThisStruct::Index);
)

IMPLEMENT_CLASS(UMaterialInterface)

FString FMaterialParameterInfo::ToString() const
{
	// Association is printed as its number, so a parameter Tint with association 2 and index -1
	// reads "Tint (2, -1)".
	return FString::Printf(TEXT("%s (%d, %d)"), *Name.ToString(), (int32)Association, Index);
}

void UMaterialInterface::GetAllScalarParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	// Both lists are emptied before the null check, so a caller that reuses its arrays never sees
	// entries from an earlier material.
	OutParameterInfo.Reset();
	OutParameterIds.Reset();
	if (const UMaterial* Material = GetMaterial()) { Material->GetAllScalarParameterInfo(OutParameterInfo, OutParameterIds); }
}

void UMaterialInterface::GetAllVectorParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	OutParameterInfo.Reset();
	OutParameterIds.Reset();
	if (const UMaterial* Material = GetMaterial()) { Material->GetAllVectorParameterInfo(OutParameterInfo, OutParameterIds); }
}

void UMaterialInterface::GetAllTextureParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	OutParameterInfo.Reset();
	OutParameterIds.Reset();
	if (const UMaterial* Material = GetMaterial()) { Material->GetAllTextureParameterInfo(OutParameterInfo, OutParameterIds); }
}

void UMaterialInterface::GetAllStaticSwitchParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	OutParameterInfo.Reset();
	OutParameterIds.Reset();
	if (const UMaterial* Material = GetMaterial()) { Material->GetAllStaticSwitchParameterInfo(OutParameterInfo, OutParameterIds); }
}

EBlendMode UMaterialInterface::GetBlendMode() const
{
	const UMaterial* Material = GetMaterial();
	// Opaque is the answer without a material, so callers need no null check of their own.
	return Material ? Material->BlendMode : BLEND_Opaque;
}

bool UMaterialInterface::IsTwoSided() const
{
	const UMaterial* Material = GetMaterial();
	return Material && Material->TwoSided;
}

// Does not consult GetMaterial(): the base answer is the engine's default physical material,
// looked up by its object path on each call.
UPhysicalMaterial* UMaterialInterface::GetPhysicalMaterial() const
{
	return LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"));
}
