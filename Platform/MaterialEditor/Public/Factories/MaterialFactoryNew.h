// UMaterialFactoryNew: makes new, empty materials (opaque, default lit), optionally sampling a texture into base colour.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

class UTexture;

UCLASS()
class MATERIALEDITOR_API UMaterialFactoryNew : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialFactoryNew, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), MATERIALEDITOR_API)

public:
	UMaterialFactoryNew();
	explicit UMaterialFactoryNew(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
	FString GetDefaultNewAssetName() const override { return TEXT("NewMaterial"); }

	/** When set, a texture sample of it feeds the new material's base colour. */
	UTexture* InitialTexture = nullptr;
};
