// UTeskuAssetValidator: the editor's data validation of imported meshes: errors fail the asset,
// warnings are reported (left out when validating on save).
#pragma once

#include "CoreMinimal.h"
#include "EditorValidatorBase.h"

#include "TeskuAssetValidator.generated.h"

UCLASS()
class TESKUEDITOR_API UTeskuAssetValidator : public UEditorValidatorBase
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuAssetValidator, UEditorValidatorBase, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuEditor"), TESKUEDITOR_API)

public:
	UTeskuAssetValidator() = default;
	explicit UTeskuAssetValidator(const FObjectInitializer& ObjectInitializer) : UEditorValidatorBase(ObjectInitializer) {}

	bool CanValidate_Implementation(const EDataValidationUsecase InUsecase) const override;
	bool CanValidateAsset_Implementation(const FAssetData& InAssetData, UObject* InObject, FDataValidationContext& InContext) const override;
	EDataValidationResult ValidateLoadedAsset_Implementation(const FAssetData& InAssetData, UObject* InAsset, FDataValidationContext& InContext) override;
};
