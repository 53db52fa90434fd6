// UMaterialInterface: what a mesh slot or a component can take as its look: a material or an
// instance of one.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UMaterial;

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
};
