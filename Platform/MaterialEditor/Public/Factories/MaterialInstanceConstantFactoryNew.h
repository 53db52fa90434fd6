// UMaterialInstanceConstantFactoryNew: makes new material instances of InitialParent.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

class UMaterialInterface;

UCLASS()
class MATERIALEDITOR_API UMaterialInstanceConstantFactoryNew : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialInstanceConstantFactoryNew, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), MATERIALEDITOR_API)

public:
	UMaterialInstanceConstantFactoryNew();
	explicit UMaterialInstanceConstantFactoryNew(const FObjectInitializer& ObjectInitializer);

	// Uses InClass only if it is a UMaterialInstanceConstant class, and that base class otherwise;
	// Context and Warn are ignored.
	UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
	FString GetDefaultNewAssetName() const override { return TEXT("NewMaterialInstance"); }

	// Set this before FactoryCreateNew, which reads it once per call. Null is allowed, and later
	// changes do not affect instances already made.
	UMaterialInterface* InitialParent = nullptr;
};
