// UEditorValidatorSubsystem: runs the validators over assets: asked for (manual, commandlet,
// script) with the results in the "AssetCheck" message log, and on every package save.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DataValidation.h"
#include "Subsystems/EditorSubsystem.h"

class UEditorValidatorBase;
class UPackage;
class FObjectPostSaveContext;

struct FValidateAssetsSettings
{
	bool bSkipExcludedDirectories = true;
	bool bShowIfNoFailures = true;
	EDataValidationUsecase ValidationUsecase = EDataValidationUsecase::None;
	bool bLoadAssetsForValidation = true;
	FName MessageLogName = FName(TEXT("AssetCheck"));
	FText MessageLogPageTitle;
};

struct FValidateAssetsResults
{
	int32 NumRequested = 0;
	int32 NumChecked = 0;
	int32 NumValid = 0;
	int32 NumInvalid = 0;
	int32 NumSkipped = 0;
	int32 NumWarnings = 0;
	int32 NumUnableToValidate = 0;
};

UCLASS()
class DATAVALIDATION_API UEditorValidatorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorValidatorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/DataValidation"), DATAVALIDATION_API)

public:
	UEditorValidatorSubsystem() = default;
	explicit UEditorValidatorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	/** Makes one validator of every validator class and starts validating on save. */
	void Initialize() override;
	void Deinitialize() override;

	void AddValidator(UEditorValidatorBase* InValidator);
	void RemoveValidator(UEditorValidatorBase* InValidator);
	/** The validators, in the order they were added. */
	TArray<UEditorValidatorBase*> GetValidators() const;
	/** Calls the function for each enabled validator until it answers false. */
	void ForEachEnabledValidator(TFunctionRef<bool(UEditorValidatorBase*)> Callback) const;

	/** Every validator that takes the asset for the context's use case, combined. */
	EDataValidationResult IsObjectValidWithContext(UObject* InObject, FDataValidationContext& InContext) const;
	EDataValidationResult IsAssetValidWithContext(const FAssetData& AssetData, FDataValidationContext& InContext) const;
	EDataValidationResult IsObjectValid(UObject* InObject, TArray<FText>& ValidationErrors, TArray<FText>& ValidationWarnings,
		const EDataValidationUsecase InValidationUsecase) const;
	EDataValidationResult IsAssetValid(const FAssetData& AssetData, TArray<FText>& ValidationErrors, TArray<FText>& ValidationWarnings,
		const EDataValidationUsecase InValidationUsecase) const;

	/** Validates the assets, writes what was found to the settings' message log; answers the number that failed. */
	int32 ValidateAssetsWithSettings(const TArray<FAssetData>& AssetDataList, const FValidateAssetsSettings& InSettings, FValidateAssetsResults& OutResults) const;
	/** The validation of a save: errors and warnings go to the message log, which opens on errors. */
	void ValidateOnSave(const TArray<FAssetData>& AssetDataList, bool bProceduralSave) const;

	/** Whether saving a package validates its assets. */
	bool bValidateOnSave = true;

private:
	void OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context);

	TArray<UEditorValidatorBase*> Validators;
	FDelegateHandle SavedHandle;
};
