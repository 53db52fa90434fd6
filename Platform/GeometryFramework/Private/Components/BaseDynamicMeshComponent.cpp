/*
 * Keeps a component's materials in an array indexed by slot, which writes grow on demand and reads
 * check for range.
 */
#include "Components/BaseDynamicMeshComponent.h"

#include "Materials/MaterialInterface.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UBaseDynamicMeshComponent,
	Class.Property(TEXT("BaseMaterials"), &ThisClass::BaseMaterials, CPF_Edit);
)

void UBaseDynamicMeshComponent::ConfigureMaterialSet(const TArray<UMaterialInterface*>& NewMaterialSet, bool bDeleteExtraSlots)
{
	// Without bDeleteExtraSlots the array only grows: 2 new materials over 5 slots replace slots 0
	// and 1 and leave 2 to 4 alone.
	if (bDeleteExtraSlots || BaseMaterials.Num() < NewMaterialSet.Num()) { BaseMaterials.SetNum(NewMaterialSet.Num()); }
	for (int32 Index = 0; Index < NewMaterialSet.Num(); ++Index) { BaseMaterials[Index] = NewMaterialSet[Index]; }
}

UMaterialInterface* UBaseDynamicMeshComponent::GetMaterial(int32 ElementIndex) const
{
	return BaseMaterials.IsValidIndex(ElementIndex) ? BaseMaterials[ElementIndex] : nullptr;
}

void UBaseDynamicMeshComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
	if (ElementIndex < 0) { return; }
	// Writing slot 3 of an empty set makes four slots, the first three null.
	if (BaseMaterials.Num() <= ElementIndex) { BaseMaterials.SetNum(ElementIndex + 1); }
	BaseMaterials[ElementIndex] = Material;
}

TArray<FName> UBaseDynamicMeshComponent::GetMaterialSlotNames() const
{
	TArray<FName> Names;
	// Names come from the position alone.
	for (int32 Index = 0; Index < BaseMaterials.Num(); ++Index) { Names.Add(FName(*FString::Printf(TEXT("Material_%d"), Index))); }
	return Names;
}
