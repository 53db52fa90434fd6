// A large package saved in steps with passes of the engine loop between them: the file is the one a
// save in one step writes, an edit made meanwhile leaves the package dirty, and an object destroyed
// or moved meanwhile has the package taken again as it is then.
#include "Async/Async.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/PackageTesting.h"
#include "UObject/UObjectHash.h"

namespace
{
	constexpr int32 ThingCount = 40;
	/** Short enough that every object is a step of its own. */
	constexpr double TinyStepSeconds = 1e-9;
	/** Long enough that a save is one step. */
	constexpr double WholeStepSeconds = 1e6;
}

class FPackageStepTest : public FPackageTest
{
protected:
	void TearDown() override
	{
		UE::Testing::SetPackageStepSeconds(0.0);
		FPackageTest::TearDown();
	}

	/** A record asset with things inside it that refer to each other and to an object of another package. */
	UTestRecord* NewLargeRecord(const TCHAR* PackageName)
	{
		UTestRecord* Record = NewRecord(PackageName);
		Other = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Steps/Other")), FName(TEXT("Other")), RF_Public | RF_Standalone);
		Record->Other = Other;
		for (int32 Index = 0; Index < ThingCount; ++Index)
		{
			UTestThing* Thing = NewObject<UTestThing>(Record, FName(*FString::Printf(TEXT("Thing%d"), Index)));
			Thing->Value = Index * 3;
			Record->Things.Add(Thing);
		}
		return Record;
	}

	std::string SavedText(const char* Relative)
	{
		FString Text;
		EXPECT_TRUE(UE::Testing::ReadPackageDocument(FString(ProjectPath(Relative).string()), Text));
		return Text.ToUtf8();
	}

	UTestThing* Other = nullptr;
};

TEST_F(FPackageStepTest, ASaveInStepsWritesWhatASaveInOneStepWritesAndAnEditMeanwhileKeepsThePackageDirty)
{
	for (const bool bEdit : {false, true})
	{
		SCOPED_TRACE(bEdit ? "edited during the passes" : "left alone");
		UTestRecord* Record = NewLargeRecord(TEXT("/Game/Steps/Large"));
		(void)Record->MarkPackageDirty();
		UE::Testing::SetPackageStepSeconds(WholeStepSeconds);
		ASSERT_TRUE(Save(Record));
		const std::string InOneStep = SavedText("Content/Steps/Large.uasset");
		ASSERT_NE(InOneStep.find("/Game/Steps/Other"), std::string::npos) << "the other package is a dependency";

		(void)Record->MarkPackageDirty();
		int32 Passes = 0;
		FDelegateHandle Counter = FCoreDelegates::OnBeginFrame.AddLambda([&Passes]() { ++Passes; });
		// The last thing's record is written after the first pass: an edit then is not in the file.
		AsyncTask(ENamedThreads::GameThread, [&]() {
			if (!bEdit) { return; }
			Record->Things.Last()->Value = -1;
			(void)Record->MarkPackageDirty();
		});
		UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
		const bool bSaved = Save(Record);
		FCoreDelegates::OnBeginFrame.Remove(Counter);
		ASSERT_TRUE(bSaved);
		EXPECT_GT(Passes, ThingCount) << "the loop ran between the objects";
		EXPECT_EQ(Record->GetPackage()->IsDirty(), bEdit);
		if (!bEdit) { EXPECT_EQ(SavedText("Content/Steps/Large.uasset"), InOneStep); }
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageStepTest, AnObjectDestroyedOrMovedDuringTheStepsHasThePackageSavedAsItIsThen)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(UTestRecord*)> Change;
		/** The things the reloaded record holds inside it. */
		int32 Things;
		const TCHAR* Missing;
		const TCHAR* Present;
	};
	const FCase Cases[] = {
		{"destroyed", [](UTestRecord* Record) { Record->Things[5]->MarkAsGarbage(); }, ThingCount - 1, TEXT("Thing5"), TEXT("Thing6")},
		{"renamed", [](UTestRecord* Record) { Record->Things[5]->Rename(TEXT("Renamed")); }, ThingCount, TEXT("Thing5"), TEXT("Renamed")},
		{"moved out", [](UTestRecord* Record) { Record->Things[5]->Rename(nullptr, GetTransientPackage()); }, ThingCount - 1, TEXT("Thing5"), TEXT("Thing6")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* Record = NewLargeRecord(TEXT("/Game/Steps/Changed"));
		UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
		AsyncTask(ENamedThreads::GameThread, [&]() {
			Case.Change(Record);
			// Freed at once, as a collection in a pass would: the save holds no pointer to it.
			CollectGarbage(RF_NoFlags);
		});
		ASSERT_TRUE(Save(Record));
		UE::Testing::SetPackageStepSeconds(0.0);
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Steps/Changed.Changed"));
		ASSERT_NE(Back, nullptr);
		TArray<UObject*> Inside;
		GetObjectsWithOuter(Back, Inside, false);
		EXPECT_EQ(Inside.Num(), Case.Things);
		EXPECT_EQ(FindObject<UTestThing>(const_cast<UTestRecord*>(Back), Case.Missing), nullptr);
		EXPECT_NE(FindObject<UTestThing>(const_cast<UTestRecord*>(Back), Case.Present), nullptr);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageStepTest, APackageDestroyedDuringTheStepsIsNotSaved)
{
	UTestRecord* Record = NewLargeRecord(TEXT("/Game/Steps/Gone"));
	UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
	AsyncTask(ENamedThreads::GameThread, [&]() {
		Record->GetPackage()->MarkAsGarbage();
		Record->ClearFlags(RF_Standalone);
		CollectGarbage(RF_NoFlags);
	});
	FSavePackageArgs Args;
	Args.SaveFlags = SAVE_NoError;
	const FSavePackageResultStruct Result = UPackage::Save(Record->GetPackage(), nullptr, nullptr, Args);
	EXPECT_NE(Result.Result, ESavePackageResult::Success);
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Steps/Gone.uasset")));
}
