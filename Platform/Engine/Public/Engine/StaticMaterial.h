// FStaticMaterial: a material slot of a static mesh: its material, its name and the name it had in
// the imported file.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UMaterialInterface;

USTRUCT(BlueprintType)
struct ENGINE_API FStaticMaterial
{
	GENERATED_BODY()
	DECLARE_STRUCT(FStaticMaterial)

	FStaticMaterial() = default;
	FStaticMaterial(UMaterialInterface* InMaterialInterface, FName InMaterialSlotName = NAME_None, FName InImportedMaterialSlotName = NAME_None)
		: MaterialInterface(InMaterialInterface), MaterialSlotName(InMaterialSlotName),
		  ImportedMaterialSlotName(InImportedMaterialSlotName.IsNone() ? InMaterialSlotName : InImportedMaterialSlotName)
	{
	}

	bool operator==(const FStaticMaterial& Other) const
	{
		return MaterialInterface == Other.MaterialInterface && MaterialSlotName == Other.MaterialSlotName && ImportedMaterialSlotName == Other.ImportedMaterialSlotName;
	}

	UMaterialInterface* MaterialInterface = nullptr;
	FName MaterialSlotName;
	FName ImportedMaterialSlotName;
};
