/*
 * Keeps the list of asset validators and runs them on single objects, on lists of assets and after
 * package saves. Initialize creates one validator for each class that can be instantiated and
 * subscribes to the save event. The asset entry points load the asset and lead to
 * IsObjectValidWithContext, which asks every enabled and willing validator and combines their
 * results. Messages travel in a context made for each asset, from which they go to the message log
 * or to the caller's arrays.
 */
#include "EditorValidatorSubsystem.h"

#include "EditorValidatorBase.h"
#include "Logging/MessageLog.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"

IMPLEMENT_CLASS(UEditorValidatorSubsystem)

namespace Tesku::Private::EditorValidatorSubsystem
{
	FText AssetLine(const FAssetData& AssetData, const FText& Message)
	{
		return FText::FromString(FString::Printf(TEXT("%s: %s"), *AssetData.GetObjectPathString(), *Message.ToString()));
	}
}

void UEditorValidatorSubsystem::Initialize()
{
	for (TObjectIterator<UClass> It; It; ++It)
	{
		// IsChildOf is also true for the base class itself, so CanCreateInstances is what filters
		// out classes that cannot be made into objects.
		if (!It->IsChildOf(UEditorValidatorBase::StaticClass()) || !It->CanCreateInstances()) { continue; }
		AddValidator(NewObject<UEditorValidatorBase>(GetTransientPackage(), *It, NAME_None, RF_Transient));
	}
	SavedHandle = UPackage::PackageSavedWithContextEvent.AddUObject(this, &UEditorValidatorSubsystem::OnPackageSaved);
}

void UEditorValidatorSubsystem::Deinitialize()
{
	// Unsubscribes before the validators are released, so a later save no longer reaches this
	// object.
	UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
	for (UEditorValidatorBase* Validator : Validators) { Validator->RemoveFromRoot(); }
	Validators.Reset();
}

void UEditorValidatorSubsystem::AddValidator(UEditorValidatorBase* InValidator)
{
	// Refusing null and duplicates keeps one root entry per listed validator, which
	// RemoveValidator and Deinitialize rely on when they undo it.
	if (!InValidator || Validators.Contains(InValidator)) { return; }
	// Rooting keeps the validator from being garbage collected while it is in the list.
	InValidator->AddToRoot();
	Validators.Add(InValidator);
}

void UEditorValidatorSubsystem::RemoveValidator(UEditorValidatorBase* InValidator)
{
	// Null is never in the list, so it removes nothing and is not dereferenced.
	if (Validators.Remove(InValidator) > 0) { InValidator->RemoveFromRoot(); }
}

TArray<UEditorValidatorBase*> UEditorValidatorSubsystem::GetValidators() const
{
	return Validators;
}

void UEditorValidatorSubsystem::ForEachEnabledValidator(TFunctionRef<bool(UEditorValidatorBase*)> Callback) const
{
	// Iterates over a copy, so a callback may add or remove validators without upsetting the loop.
	// A validator added meanwhile is first seen on the next run.
	for (UEditorValidatorBase* Validator : TArray<UEditorValidatorBase*>(Validators))
	{
		if (IsValid(Validator) && Validator->IsEnabled() && !Callback(Validator)) { return; }
	}
}

EDataValidationResult UEditorValidatorSubsystem::IsObjectValidWithContext(UObject* InObject, FDataValidationContext& InContext) const
{
	if (!InObject || !IsValid(InObject)) { return EDataValidationResult::NotValidated; }
	const FAssetData AssetData(InObject);
	// Stays NotValidated when no validator takes the object, which is different from Valid.
	EDataValidationResult Result = EDataValidationResult::NotValidated;
	ForEachEnabledValidator([&](UEditorValidatorBase* Validator)
	{
		if (!Validator->CanValidate(InContext.GetValidationUsecase()) || !Validator->CanValidateAsset(AssetData, InObject, InContext)) { return true; }
		// Validators are reused between assets, and a recorded Invalid would otherwise carry over
		// from the last one, as AssetPasses does not lift it.
		Validator->ResetValidationState();
		const EDataValidationResult ValidatorResult = Validator->ValidateLoadedAsset(AssetData, InObject, InContext);
		Result = CombineDataValidationResults(Result, ValidatorResult);
		// Returning true goes on to the next validator, so one failure does not hide the messages
		// of the others.
		return true;
	});
	return Result;
}

EDataValidationResult UEditorValidatorSubsystem::IsAssetValidWithContext(const FAssetData& AssetData, FDataValidationContext& InContext) const
{
	UObject* Object = AssetData.GetAsset();
	if (!Object)
	{
		// A failed load counts as Invalid with an error message, not as NotValidated, so it shows
		// up among the failures.
		InContext.AddError(FText::FromString(FString::Printf(TEXT("%s could not be loaded for validation."), *AssetData.GetObjectPathString())));
		return EDataValidationResult::Invalid;
	}
	return IsObjectValidWithContext(Object, InContext);
}

EDataValidationResult UEditorValidatorSubsystem::IsObjectValid(UObject* InObject, TArray<FText>& ValidationErrors, TArray<FText>& ValidationWarnings,
	const EDataValidationUsecase InValidationUsecase) const
{
	FDataValidationContext Context(false, InValidationUsecase, {});
	const EDataValidationResult Result = IsObjectValidWithContext(InObject, Context);
	Context.SplitIssues(ValidationWarnings, ValidationErrors);
	return Result;
}

EDataValidationResult UEditorValidatorSubsystem::IsAssetValid(const FAssetData& AssetData, TArray<FText>& ValidationErrors, TArray<FText>& ValidationWarnings,
	const EDataValidationUsecase InValidationUsecase) const
{
	// The loaded state is read here because IsAssetValidWithContext fetches the asset, after which
	// it may be loaded.
	FDataValidationContext Context(!AssetData.IsAssetLoaded(), InValidationUsecase, {});
	const EDataValidationResult Result = IsAssetValidWithContext(AssetData, Context);
	Context.SplitIssues(ValidationWarnings, ValidationErrors);
	return Result;
}

// Returns the number of invalid assets, not of error messages. For 5 requested assets, 2 of them
// not loaded while loading is off, NumSkipped is 2 and NumChecked 3; the checked ones split into
// valid, invalid and unable to validate.
int32 UEditorValidatorSubsystem::ValidateAssetsWithSettings(const TArray<FAssetData>& AssetDataList, const FValidateAssetsSettings& InSettings,
	FValidateAssetsResults& OutResults) const
{
	using namespace Tesku::Private::EditorValidatorSubsystem;
	// Starts from fresh results, so counts from an earlier run in the same struct do not add up.
	OutResults = FValidateAssetsResults();
	FMessageLog Log(InSettings.MessageLogName);
	Log.NewPage(InSettings.MessageLogPageTitle.IsEmpty() ? FText::FromString(TEXT("Data Validation")) : InSettings.MessageLogPageTitle);
	for (const FAssetData& AssetData : AssetDataList)
	{
		++OutResults.NumRequested;
		if (!AssetData.IsAssetLoaded() && !InSettings.bLoadAssetsForValidation)
		{
			++OutResults.NumSkipped;
			continue;
		}
		FDataValidationContext Context(!AssetData.IsAssetLoaded(), InSettings.ValidationUsecase, {});
		const EDataValidationResult Result = IsAssetValidWithContext(AssetData, Context);
		++OutResults.NumChecked;
		for (const FDataValidationContext::FIssue& Issue : Context.GetIssues()) { Log.Message(Issue.Severity, AssetLine(AssetData, Issue.Message)); }
		OutResults.NumWarnings += (int32)Context.GetNumWarnings();
		switch (Result)
		{
		case EDataValidationResult::Invalid: ++OutResults.NumInvalid; break;
		case EDataValidationResult::Valid: ++OutResults.NumValid; break;
		default: ++OutResults.NumUnableToValidate; break;
		}
	}
	const bool bFailed = OutResults.NumInvalid > 0;
	Log.Info(FText::FromString(FString::Printf(TEXT("Data validation finished: %d checked, %d valid, %d invalid, %d not validated, %d warning(s)."),
		OutResults.NumChecked, OutResults.NumValid, OutResults.NumInvalid, OutResults.NumUnableToValidate, OutResults.NumWarnings)));
	// Warnings alone also open the log, but with Info severity; only an invalid asset raises it to
	// Error.
	if (bFailed || OutResults.NumWarnings > 0 || InSettings.bShowIfNoFailures)
	{
		Log.Open(bFailed ? EMessageSeverity::Error : EMessageSeverity::Info, InSettings.bShowIfNoFailures);
	}
	return OutResults.NumInvalid;
}

void UEditorValidatorSubsystem::ValidateOnSave(const TArray<FAssetData>& AssetDataList, bool bProceduralSave) const
{
	using namespace Tesku::Private::EditorValidatorSubsystem;
	if (!bValidateOnSave || bProceduralSave || AssetDataList.IsEmpty()) { return; }
	FMessageLog Log(FName(TEXT("AssetCheck")));
	int32 Errors = 0;
	for (const FAssetData& AssetData : AssetDataList)
	{
		FDataValidationContext Context(false, EDataValidationUsecase::Save, {});
		// The combined result is ignored: what opens the log below is the number of error
		// messages, so a validator that returns Invalid without a message does not open it.
		IsAssetValidWithContext(AssetData, Context);
		for (const FDataValidationContext::FIssue& Issue : Context.GetIssues()) { Log.Message(Issue.Severity, AssetLine(AssetData, Issue.Message)); }
		Errors += (int32)Context.GetNumErrors();
	}
	// A save is not stopped by validation; its errors are shown.
	if (Errors > 0) { Log.Open(EMessageSeverity::Error); }
}

void UEditorValidatorSubsystem::OnPackageSaved(const FString&, UPackage* Package, FObjectPostSaveContext Context)
{
	if (!Package || !Context.SaveSucceeded() || Validators.IsEmpty()) { return; }
	TArray<UObject*> Objects;
	// With false, only objects directly inside the package are gathered, not their subobjects.
	GetObjectsWithOuter(Package, Objects, false);
	TArray<FAssetData> Assets;
	for (UObject* Object : Objects)
	{
		// RF_Public marks objects that may be referenced from outside their package; private
		// helper objects are left out.
		if (IsValid(Object) && Object->HasAnyFlags(RF_Public)) { Assets.Add(FAssetData(Object)); }
	}
	ValidateOnSave(Assets, false);
}
