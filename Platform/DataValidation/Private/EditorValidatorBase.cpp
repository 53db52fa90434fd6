/*
 * Runs one validator on one asset and routes its messages to the context of that run.
 * ValidateLoadedAsset sets CurrentContext around the implementation; AssetMessage drops messages
 * outside such a run.
 */
#include "EditorValidatorBase.h"

IMPLEMENT_CLASS(UEditorValidatorBase)

EDataValidationResult UEditorValidatorBase::ValidateLoadedAsset(const FAssetData& InAssetData, UObject* InAsset, FDataValidationContext& InContext)
{
	// The earlier context is put back afterwards, so a nested call on the same validator does not
	// cut off the outer run's messages.
	FDataValidationContext* Previous = CurrentContext;
	CurrentContext = &InContext;
	const EDataValidationResult Result = ValidateLoadedAsset_Implementation(InAssetData, InAsset, InContext);
	CurrentContext = Previous;
	return Result;
}

void UEditorValidatorBase::AssetMessage(const UObject*, EMessageSeverity::Type InSeverity, const FText& InMessage)
{
	if (CurrentContext) { CurrentContext->AddMessage(InSeverity, InMessage); }
}

void UEditorValidatorBase::AssetFails(const UObject* InAsset, const FText& InMessage)
{
	AssetMessage(InAsset, EMessageSeverity::Error, InMessage);
	ValidationResult = EDataValidationResult::Invalid;
}

void UEditorValidatorBase::AssetWarning(const UObject* InAsset, const FText& InMessage)
{
	AssetMessage(InAsset, EMessageSeverity::Warning, InMessage);
}

void UEditorValidatorBase::AssetPasses(const UObject*)
{
	// Invalid is sticky: a pass after a failure changes nothing until ResetValidationState.
	if (ValidationResult != EDataValidationResult::Invalid) { ValidationResult = EDataValidationResult::Valid; }
}

void UEditorValidatorBase::ResetValidationState()
{
	ValidationResult = EDataValidationResult::NotValidated;
}
