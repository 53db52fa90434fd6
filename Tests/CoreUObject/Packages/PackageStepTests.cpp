// A large package saved in steps with passes of the engine loop between them: the file is the one a
// save in one step writes, an edit made meanwhile leaves the package dirty, and an object destroyed
// or moved (or another save begun) meanwhile has the package taken again as it is then. A large
// package loaded in steps: lookups outside the load see none of it until all of it is there, a load
// of it asked for meanwhile finishes it, and one given up leaves nothing of it behind.
#include "Async/Async.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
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

TEST_F(FPackageStepTest, ASaveOfThePackageMadeDuringTheStepsLeavesTheLatestStateOnDisk)
{
	UTestRecord* Record = NewLargeRecord(TEXT("/Game/Steps/Twice"));
	Record->Str = TEXT("first");
	UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
	bool bSecondSaved = false;
	int32 Passes = 0;
	// At the third pass the record itself has been taken, its things not yet.
	FDelegateHandle Second = FCoreDelegates::OnBeginFrame.AddLambda([&]() {
		if (++Passes != 3) { return; }
		Record->Str = TEXT("second");
		Record->Things.Last()->Value = -1;
		(void)Record->MarkPackageDirty();
		bSecondSaved = Save(Record);
	});
	const bool bSaved = Save(Record);
	FCoreDelegates::OnBeginFrame.Remove(Second);
	ASSERT_TRUE(bSaved);
	EXPECT_TRUE(bSecondSaved);
	EXPECT_FALSE(Record->GetPackage()->IsDirty()) << "what is on disk is the state as it is now";
	UE::Testing::SetPackageStepSeconds(0.0);
	UE::Testing::UnloadPackages();
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Steps/Twice.Twice"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Str, TEXT("second"));
	ASSERT_EQ(Back->Things.Num(), ThingCount);
	EXPECT_EQ(Back->Things.Last()->Value, -1);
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

namespace
{
	/** What lookups outside the load saw of the package at the passes during it. */
	struct FSeenDuringLoad
	{
		int32 Passes = 0;
		int32 PassesThatSawIt = 0;
	};

	/**
	 * True when any lookup a caller of the engine has finds one of the package's objects, or the
	 * package itself when it was not made before (KnownPackage null).
	 */
	bool IsAnyOfItVisible(const TCHAR* PackageName, const TCHAR* ObjectPath, UPackage* KnownPackage)
	{
		if (StaticFindObject(nullptr, nullptr, ObjectPath)) { return true; }
		TArray<UObject*> Things;
		GetObjectsOfClass(UTestThing::StaticClass(), Things, true);
		const FString Prefix = FString(PackageName) + TEXT(".");
		if (Things.ContainsByPredicate([&Prefix](const UObject* Thing) { return Thing->GetPathName().StartsWith(Prefix); })) { return true; }
		if (KnownPackage)
		{
			TArray<UObject*> Inside;
			GetObjectsWithOuter(KnownPackage, Inside, true);
			return Inside.Num() > 0;
		}
		TArray<UObject*> Packages;
		GetObjectsOfClass(UPackage::StaticClass(), Packages, false);
		return FindPackage(nullptr, PackageName) || Packages.ContainsByPredicate([PackageName](const UObject* Package) { return Package->GetName() == PackageName; });
	}
}

class FPackageStepLoadTest : public FPackageStepTest
{
protected:
	void SetUp() override
	{
		FPackageStepTest::SetUp();
		UTestRecord* Record = NewLargeRecord(TEXT("/Game/Steps/Level"));
		Record->Str = TEXT("saved");
		ASSERT_TRUE(Save(Record));
		ASSERT_TRUE(Save(Other));
		UE::Testing::UnloadPackages();
		// The file is read on a worker and its objects made a step each.
		UE::Testing::SetPackageBackgroundBytes(1);
		UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
	}

	void TearDown() override
	{
		UE::Testing::SetPackageBackgroundBytes(0);
		UE::Testing::ClearEngineExitRequest();
		FPackageStepTest::TearDown();
	}

	static void ExpectWhole(const UPackage* Package)
	{
		ASSERT_NE(Package, nullptr);
		const UTestRecord* Back = FindObject<UTestRecord>(const_cast<UPackage*>(Package), TEXT("Level"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("saved"));
		ASSERT_EQ(Back->Things.Num(), ThingCount);
		for (int32 Index = 0; Index < ThingCount; ++Index)
		{
			ASSERT_NE(Back->Things[Index], nullptr);
			EXPECT_EQ(Back->Things[Index]->Value, Index * 3);
			EXPECT_EQ(Back->Things[Index]->GetOuter(), Back);
		}
		ASSERT_NE(Back->Other, nullptr);
		EXPECT_EQ(Back->Other->GetPathName(), TEXT("/Game/Steps/Other.Other"));
		EXPECT_TRUE(Package->IsFullyLoaded());
		EXPECT_FALSE(Package->IsDirty());
	}
};

TEST_F(FPackageStepLoadTest, LookupsDuringALoadInStepsSeeNothingOfThePackageAndAfterItAllOfIt)
{
	for (const bool bPackageMadeBefore : {false, true})
	{
		SCOPED_TRACE(bPackageMadeBefore ? "into a package made before" : "into a package the load makes");
		UPackage* Before = bPackageMadeBefore ? CreatePackage(TEXT("/Game/Steps/Level")) : nullptr;
		FSeenDuringLoad Seen;
		FDelegateHandle Look = FCoreDelegates::OnBeginFrame.AddLambda([&Seen, Before]() {
			++Seen.Passes;
			if (IsAnyOfItVisible(TEXT("/Game/Steps/Level"), TEXT("/Game/Steps/Level.Level"), Before)) { ++Seen.PassesThatSawIt; }
		});
		UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Steps/Level"));
		FCoreDelegates::OnBeginFrame.Remove(Look);
		EXPECT_GT(Seen.Passes, ThingCount) << "the objects were made in steps";
		EXPECT_EQ(Seen.PassesThatSawIt, 0);
		ExpectWhole(Package);
		if (Before) { EXPECT_EQ(Package, Before); }
		EXPECT_TRUE(IsAnyOfItVisible(TEXT("/Game/Steps/Level"), TEXT("/Game/Steps/Level.Level"), nullptr));
		EXPECT_TRUE(IsAnyOfItVisible(TEXT("/Game/Steps/Level"), TEXT("/Game/Steps/Level.Level"), Package));
		TArray<UObject*> Inside;
		GetObjectsWithOuter(Package, Inside, true);
		EXPECT_EQ(Inside.Num(), ThingCount + 1);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageStepLoadTest, ALoadOfThePackageAskedForBetweenStepsGetsItWhole)
{
	UPackage* Meanwhile = nullptr;
	bool bAsked = false;
	FDelegateHandle Ask = FCoreDelegates::OnBeginFrame.AddLambda([&]() {
		// Once the records are being read: the record's reference has loaded the other package then.
		if (bAsked || !FindPackage(nullptr, TEXT("/Game/Steps/Other"))) { return; }
		bAsked = true;
		Meanwhile = LoadPackage(nullptr, TEXT("/Game/Steps/Level"));
	});
	UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Steps/Level"));
	FCoreDelegates::OnBeginFrame.Remove(Ask);
	ASSERT_TRUE(bAsked);
	ExpectWhole(Meanwhile);
	EXPECT_EQ(Package, Meanwhile);
	TArray<UObject*> Inside;
	GetObjectsWithOuter(Package, Inside, true);
	EXPECT_EQ(Inside.Num(), ThingCount + 1) << "made once";
}

TEST_F(FPackageStepLoadTest, ASaveOfThePackageAskedForBetweenStepsSavesItWhole)
{
	// Made before, so a caller holds it while its load goes on.
	UPackage* Before = CreatePackage(TEXT("/Game/Steps/Level"));
	bool bAsked = false;
	bool bSaved = false;
	FDelegateHandle Ask = FCoreDelegates::OnBeginFrame.AddLambda([&]() {
		if (bAsked || !FindPackage(nullptr, TEXT("/Game/Steps/Other"))) { return; }
		bAsked = true;
		FSavePackageArgs Args;
		bSaved = UPackage::SavePackage(Before, nullptr, nullptr, Args);
	});
	UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Steps/Level"));
	FCoreDelegates::OnBeginFrame.Remove(Ask);
	ASSERT_TRUE(bAsked);
	EXPECT_TRUE(bSaved);
	ExpectWhole(Package);
	UE::Testing::UnloadPackages();
	UE::Testing::SetPackageStepSeconds(WholeStepSeconds);
	// The file saved meanwhile holds all of it.
	ExpectWhole(LoadPackage(nullptr, TEXT("/Game/Steps/Level")));
}

TEST_F(FPackageStepLoadTest, ALoadGivenUpInTheMiddleLeavesNothingOfThePackageAndALaterLoadMakesItWhole)
{
	struct FCase
	{
		const char* Name;
		bool bPackageMadeBefore;
		/** What happens at the pass after this many since the file was read, or once the records are read (0). */
		int32 AtPass;
		TFunction<void(UPackage* Before)> Interrupt;
	};
	const FCase Cases[] = {
		{"exit asked for", false, 10, [](UPackage*) { RequestEngineExit(TEXT("test")); }},
		{"exit asked for, into a package made before", true, 10, [](UPackage*) { RequestEngineExit(TEXT("test")); }},
		{"exit asked for as the records are read", false, 0, [](UPackage*) { RequestEngineExit(TEXT("test")); }},
		{"its package removed", true, 10, [](UPackage* Before) {
			Before->MarkAsGarbage();
			CollectGarbage(RF_NoFlags);
		}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UPackage* Before = Case.bPackageMadeBefore ? CreatePackage(TEXT("/Game/Steps/Level")) : nullptr;
		int32 Passes = 0;
		const int32 FilesBefore = UE::Testing::GetPackageBackgroundFileCount();
		FDelegateHandle Stop = FCoreDelegates::OnBeginFrame.AddLambda([&]() {
			if (UE::Testing::GetPackageBackgroundFileCount() == FilesBefore) { return; }
			const bool bReading = FindPackage(nullptr, TEXT("/Game/Steps/Other")) != nullptr;
			if (Case.AtPass > 0 ? ++Passes != Case.AtPass : (bReading ? Passes++ != 0 : true)) { return; }
			Case.Interrupt(Before);
		});
		UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Steps/Level"));
		FCoreDelegates::OnBeginFrame.Remove(Stop);
		UE::Testing::ClearEngineExitRequest();
		EXPECT_EQ(Package, nullptr);
		EXPECT_GE(Passes, Case.AtPass);
		// A package made before stays, empty, unless it was what went away.
		const bool bBeforeKept = Case.bPackageMadeBefore && FindPackage(nullptr, TEXT("/Game/Steps/Level")) != nullptr;
		EXPECT_FALSE(IsAnyOfItVisible(TEXT("/Game/Steps/Level"), TEXT("/Game/Steps/Level.Level"), bBeforeKept ? Before : nullptr));
		UE::Testing::SetPackageStepSeconds(WholeStepSeconds);
		ExpectWhole(LoadPackage(nullptr, TEXT("/Game/Steps/Level")));
		UE::Testing::SetPackageStepSeconds(TinyStepSeconds);
		UE::Testing::UnloadPackages();
	}
}
