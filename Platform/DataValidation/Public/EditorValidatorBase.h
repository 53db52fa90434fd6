// UEditorValidatorBase: the base of data validators. The validator subsystem makes one of every
// validator class; for each asset it asks CanValidate (the use case) and CanValidateAsset, then
// ValidateLoadedAsset, which reports through AssetFails, AssetWarning and AssetPasses.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DataValidation.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class DATAVALIDATION_API UEditorValidatorBase : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorValidatorBase, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/DataValidation"), DATAVALIDATION_API)

public:
	UEditorValidatorBase() = default;
	explicit UEditorValidatorBase(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	bool CanValidate(const EDataValidationUsecase InUsecase) const { return CanValidate_Implementation(InUsecase); }
	bool CanValidateAsset(const FAssetData& InAssetData, UObject* InObject, FDataValidationContext& InContext) const
	{
		return CanValidateAsset_Implementation(InAssetData, InObject, InContext);
	}
	/** Runs the validation with the context as the place its reports go. */
	EDataValidationResult ValidateLoadedAsset(const FAssetData& InAssetData, UObject* InAsset, FDataValidationContext& InContext);

	/** Whether this validator runs for the use case (all of them by default). */
	virtual bool CanValidate_Implementation(const EDataValidationUsecase InUsecase) const { return true; }
	/** Whether this validator looks at the asset (none by default). */
	virtual bool CanValidateAsset_Implementation(const FAssetData& InAssetData, UObject* InObject, FDataValidationContext& InContext) const { return false; }
	virtual EDataValidationResult ValidateLoadedAsset_Implementation(const FAssetData& InAssetData, UObject* InAsset, FDataValidationContext& InContext)
	{
		return EDataValidationResult::NotValidated;
	}

	/** The asset fails with the message (an error of the validation). */
	void AssetFails(const UObject* InAsset, const FText& InMessage);
	void AssetWarning(const UObject* InAsset, const FText& InMessage);
	void AssetMessage(const UObject* InAsset, EMessageSeverity::Type InSeverity, const FText& InMessage);
	/** The asset passes, unless it failed already. */
	void AssetPasses(const UObject* InAsset);

	bool IsEnabled() const { return bIsEnabled && !bIsConfigDisabled; }
	void ResetValidationState();
	EDataValidationResult GetValidationResult() const { return ValidationResult; }

	bool bIsEnabled = true;
	bool bIsConfigDisabled = false;

protected:
	/** The context of the validation running now (null between validations). */
	FDataValidationContext* CurrentContext = nullptr;
	EDataValidationResult ValidationResult = EDataValidationResult::NotValidated;
};
