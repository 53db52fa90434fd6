// What data validation answers (EDataValidationResult), why it runs (EDataValidationUsecase), and
// the context a validation reports its errors and warnings into.
#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "Logging/TokenizedMessage.h"

enum class EDataValidationResult : uint8
{
	Invalid,
	Valid,
	NotValidated,
};

/** Invalid wins over valid, valid over not validated. */
inline EDataValidationResult CombineDataValidationResults(EDataValidationResult A, EDataValidationResult B)
{
	if (A == EDataValidationResult::Invalid || B == EDataValidationResult::Invalid) { return EDataValidationResult::Invalid; }
	if (A == EDataValidationResult::Valid || B == EDataValidationResult::Valid) { return EDataValidationResult::Valid; }
	return EDataValidationResult::NotValidated;
}

enum class EDataValidationUsecase : uint8
{
	None,
	/** A user asked (the content browser's Validate Assets, the editor's Validate Data). */
	Manual,
	/** The data-validation commandlet. */
	Commandlet,
	/** A package is being saved. */
	Save,
	PreSubmit,
	Script,
};

class DATAVALIDATION_API FDataValidationContext
{
public:
	struct FIssue
	{
		FIssue(const FText& InMessage, EMessageSeverity::Type InSeverity) : Message(InMessage), Severity(InSeverity) {}
		FText Message;
		EMessageSeverity::Type Severity;
		TSharedPtr<FTokenizedMessage> TokenizedMessage;
	};

	FDataValidationContext() = default;
	FDataValidationContext(bool bInWasAssetLoadedForValidation, EDataValidationUsecase InUsecase, const TArray<FAssetData>& InAssociatedExternalObjects)
		: AssociatedExternalObjects(InAssociatedExternalObjects), ValidationUsecase(InUsecase), bWasAssetLoadedForValidation(bInWasAssetLoadedForValidation)
	{
	}

	void AddMessage(const TSharedRef<FTokenizedMessage>& InMessage);
	void AddMessage(EMessageSeverity::Type InSeverity, const FText& InText);
	void AddError(const FText& InText) { AddMessage(EMessageSeverity::Error, InText); }
	void AddWarning(const FText& InText) { AddMessage(EMessageSeverity::Warning, InText); }

	const TArray<FIssue>& GetIssues() const { return Issues; }
	uint32 GetNumErrors() const;
	uint32 GetNumWarnings() const;
	/** The issues' texts by severity: warnings (performance warnings too), errors (critical ones too), the rest. */
	void SplitIssues(TArray<FText>& OutWarnings, TArray<FText>& OutErrors, TArray<FText>* OutMessages = nullptr) const;

	EDataValidationUsecase GetValidationUsecase() const { return ValidationUsecase; }
	bool GetWasAssetLoadedForValidation() const { return bWasAssetLoadedForValidation; }
	const TArray<FAssetData>& GetAssociatedExternalObjects() const { return AssociatedExternalObjects; }

private:
	TArray<FIssue> Issues;
	TArray<FAssetData> AssociatedExternalObjects;
	EDataValidationUsecase ValidationUsecase = EDataValidationUsecase::None;
	bool bWasAssetLoadedForValidation = false;
};
