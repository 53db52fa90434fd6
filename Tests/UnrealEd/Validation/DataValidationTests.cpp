// Data validation: validator classes found and run per use case, results combined, messages in
// the context and the "AssetCheck" log, and validation when a package is saved.
#include "EditorTestSupport.h"

#include "EditorLoadingAndSavingUtils.h"
#include "EditorValidatorBase.h"
#include "EditorValidatorSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Testing/MessageLogTesting.h"
#include "UObject/Package.h"

/** Takes meshes named "SM_Val...": "Bad" fails, "Warn" warns except on save, the rest pass. */
class UTestMeshValidator : public UEditorValidatorBase
{
	// This macro and the IMPLEMENT_CLASS after the class give the validator its UClass, by which
	// it can be found and tested with IsA. No test creates an instance; the subsystem does that
	// itself.
	DECLARE_CLASS(UTestMeshValidator, UEditorValidatorBase, CLASS_None, CASTCLASS_None, TEXT("/Script/TestsUnrealEd"), )

public:
	UTestMeshValidator() = default;
	explicit UTestMeshValidator(const FObjectInitializer& ObjectInitializer) : UEditorValidatorBase(ObjectInitializer) {}

	bool CanValidateAsset_Implementation(const FAssetData&, UObject* InObject, FDataValidationContext&) const override
	{
		// The null check must come first, since the other two conditions use the object. The
		// prefix is what separates the cases: "SM_Other" is a mesh too, but it is refused and so
		// ends as NotValidated.
		return InObject && InObject->IsA(UStaticMesh::StaticClass()) && InObject->GetName().StartsWith(TEXT("SM_Val"));
	}
	EDataValidationResult ValidateLoadedAsset_Implementation(const FAssetData&, UObject* InAsset, FDataValidationContext& InContext) override
	{
		const FString Name = InAsset->GetName();
		if (Name.Contains(TEXT("Bad"))) { AssetFails(InAsset, FText::FromString(TEXT("Test (no_collision): broken"))); }
		// Independent of the check above, so one asset can both fail and warn: "SM_ValBadWarn" in
		// manual use gives one error and one warning.
		if (Name.Contains(TEXT("Warn")) && InContext.GetValidationUsecase() != EDataValidationUsecase::Save)
		{
			AssetWarning(InAsset, FText::FromString(TEXT("Test (not_minted): careful")));
		}
		// A warning does not stand in the way of passing, but a failure does. "SM_ValWarn" passes
		// with its warning, while "SM_ValBadWarn" is already Invalid and keeps that result.
		if (GetValidationResult() != EDataValidationResult::Invalid) { AssetPasses(InAsset); }
		return GetValidationResult();
	}
};

IMPLEMENT_CLASS(UTestMeshValidator)

class FDataValidationTest : public FEditorTest
{
protected:
	void SetUp() override
	{
		FEditorTest::SetUp();
		// Cleared after the base set-up, so messages written during it are not counted by the
		// tests.
		FMessageLogTesting::Reset();
	}
	void TearDown() override
	{
		FMessageLogTesting::Reset();
		FEditorTest::TearDown();
	}
	static UEditorValidatorSubsystem* Validation() { return GEditor->GetEditorSubsystem<UEditorValidatorSubsystem>(); }
	static UStaticMesh* Mesh(const TCHAR* Name)
	{
		// Each mesh has a package of its own, so a test can save one without the others. Names
		// must differ within a test, because NewObject with a name already in use in the package
		// would replace the object there.
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Validation/%s"), Name));
		return NewObject<UStaticMesh>(Package, FName(Name), RF_Public | RF_Standalone);
	}
};

TEST_F(FDataValidationTest, ValidatorClassesAreFoundAndRunPerAsset)
{
	ASSERT_NE(Validation(), nullptr);
	const bool bFound = Validation()->GetValidators().ContainsByPredicate([](const UEditorValidatorBase* Validator)
	{
		return Validator->IsA(UTestMeshValidator::StaticClass());
	});
	EXPECT_TRUE(bFound) << "every validator class gets an instance";

	struct FCase
	{
		const TCHAR* Name;
		EDataValidationUsecase Usecase;
		EDataValidationResult Expected;
		int32 Errors;
		int32 Warnings;
	};
	// "SM_ValWarn" and "SM_ValWarn2" differ in their use case: the validator warns in manual use
	// and stays silent on save. The 2 only makes it a separate object.
	const FCase Cases[] = {
		{TEXT("SM_ValGood"), EDataValidationUsecase::Manual, EDataValidationResult::Valid, 0, 0},
		{TEXT("SM_ValWarn"), EDataValidationUsecase::Manual, EDataValidationResult::Valid, 0, 1},
		{TEXT("SM_ValWarn2"), EDataValidationUsecase::Save, EDataValidationResult::Valid, 0, 0},
		{TEXT("SM_ValBadWarn"), EDataValidationUsecase::Manual, EDataValidationResult::Invalid, 1, 1},
		{TEXT("SM_Other"), EDataValidationUsecase::Manual, EDataValidationResult::NotValidated, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		TArray<FText> Errors, Warnings;
		EXPECT_EQ(Validation()->IsObjectValid(Mesh(Case.Name), Errors, Warnings, Case.Usecase), Case.Expected);
		EXPECT_EQ(Errors.Num(), Case.Errors);
		EXPECT_EQ(Warnings.Num(), Case.Warnings);
	}

	TArray<FText> Errors, Warnings;
	Validation()->IsObjectValid(Mesh(TEXT("SM_ValBad")), Errors, Warnings, EDataValidationUsecase::Manual);
	ASSERT_EQ(Errors.Num(), 1);
	EXPECT_EQ(Errors[0].ToString(), TEXT("Test (no_collision): broken"));

	// A switched-off validator is not asked.
	for (UEditorValidatorBase* Validator : Validation()->GetValidators()) { Validator->bIsEnabled = false; }
	// The name contains "Bad", so the validator would report Invalid if it were asked.
	// NotValidated shows that it was not.
	EXPECT_EQ(Validation()->IsObjectValid(Mesh(TEXT("SM_ValBad2")), Errors, Warnings, EDataValidationUsecase::Manual), EDataValidationResult::NotValidated);
}

TEST_F(FDataValidationTest, AskedForValidationCountsAndWritesTheAssetCheckLog)
{
	FValidateAssetsSettings Settings;
	Settings.ValidationUsecase = EDataValidationUsecase::Manual;
	FValidateAssetsResults Results;
	const TArray<FAssetData> Assets = {FAssetData(Mesh(TEXT("SM_ValGood"))), FAssetData(Mesh(TEXT("SM_ValWarn"))),
		FAssetData(Mesh(TEXT("SM_ValBad"))), FAssetData(Mesh(TEXT("SM_Other")))};
	// The return value counts the invalid asset alone; the mesh with a warning does not add to it.
	EXPECT_EQ(Validation()->ValidateAssetsWithSettings(Assets, Settings, Results), 1);
	EXPECT_EQ(Results.NumRequested, 4);
	EXPECT_EQ(Results.NumChecked, 4);
	// The mesh with a warning counts as valid. The three outcomes add up to the assets checked: 2
	// valid, 1 invalid and 1 that no validator took make 4.
	EXPECT_EQ(Results.NumValid, 2);
	EXPECT_EQ(Results.NumInvalid, 1);
	EXPECT_EQ(Results.NumUnableToValidate, 1);
	EXPECT_EQ(Results.NumWarnings, 1);

	const TArray<FMessageLogEntry> Log = FMessageLogTesting::GetMessages(TEXT("AssetCheck"));
	// The warning and the error come in the order of the assets, followed by one closing info
	// message. The good mesh and the refused one add no message of their own.
	ASSERT_EQ(Log.Num(), 3);
	EXPECT_EQ(Log[0].Severity, EMessageSeverity::Warning);
	EXPECT_TRUE(Log[0].Text.ToString().Contains(TEXT("SM_ValWarn")));
	EXPECT_EQ(Log[1].Severity, EMessageSeverity::Error);
	// Only the end is compared, which leaves room for other text before the validator's own
	// message.
	EXPECT_TRUE(Log[1].Text.ToString().EndsWith(TEXT("Test (no_collision): broken")));
	EXPECT_EQ(Log[2].Severity, EMessageSeverity::Info);
	EXPECT_EQ(FMessageLogTesting::GetOpenCount(TEXT("AssetCheck")), 1);
}

TEST_F(FDataValidationTest, SavingAPackageValidatesItsAssets)
{
	UStaticMesh* Warn = Mesh(TEXT("SM_ValWarnSaved"));
	UStaticMesh* Bad = Mesh(TEXT("SM_ValBadSaved"));
	// False for the second argument saves the package even if it is not marked dirty.
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Warn->GetPackage()}, false));
	EXPECT_TRUE(FMessageLogTesting::GetMessages(TEXT("AssetCheck")).IsEmpty()) << "warnings are left out on save";

	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Bad->GetPackage()}, false)) << "validation does not stop a save";
	const TArray<FMessageLogEntry> Log = FMessageLogTesting::GetMessages(TEXT("AssetCheck"));
	// The error stands alone: a save adds no closing info message, unlike the validation that was
	// asked for in the test above.
	ASSERT_EQ(Log.Num(), 1);
	EXPECT_EQ(Log[0].Severity, EMessageSeverity::Error);
	EXPECT_EQ(FMessageLogTesting::GetOpenCount(TEXT("AssetCheck")), 1);

	Validation()->bValidateOnSave = false;
	// The error from the previous save must be cleared first. The same failing package is then
	// saved again, and an empty log shows that validation was skipped.
	FMessageLogTesting::Reset();
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Bad->GetPackage()}, false));
	EXPECT_TRUE(FMessageLogTesting::GetMessages(TEXT("AssetCheck")).IsEmpty());
}

TEST(FDataValidationResultTest, InvalidWinsThenValid)
{
	using R = EDataValidationResult;
	EXPECT_EQ(CombineDataValidationResults(R::Valid, R::Invalid), R::Invalid);
	// NotValidated gives way to either other result and remains only when both sides have it.
	// Invalid is tried as the second argument above and as the first one below, so the order must
	// not matter.
	EXPECT_EQ(CombineDataValidationResults(R::NotValidated, R::Valid), R::Valid);
	EXPECT_EQ(CombineDataValidationResults(R::NotValidated, R::NotValidated), R::NotValidated);
	EXPECT_EQ(CombineDataValidationResults(R::Invalid, R::NotValidated), R::Invalid);
}
