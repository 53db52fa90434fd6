// Several packages saved in one call: the large files are written side by side, every package loads
// back as it was, the packages are finished in the list's order, one refused leaves the others to
// save, an edit or a removal during the writes is handled as for one save, a save of a package of
// the call begun meanwhile lands after its write, and a kill leaves each file old or new.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>
#include "Async/Async.h"
#include "Misc/EngineLoop.h"
#include "Support/ChildProcess.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"
#include "UObject/PackageSaveInfo.h"
#include "UObject/WeakObjectPtr.h"

/** Runs a function of the test's before its package's state is taken. */
UCLASS()
class UTestSaveProbe : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestSaveProbe, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	explicit UTestSaveProbe(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	// Called while the state of the package holding the probe is being taken, which gives a test a
	// point between the states of two packages in one call. An empty function is skipped, so
	// setting OnPreSave to nullptr turns the probe off.
	void PreSave(FObjectPreSaveContext Context) override
	{
		UObject::PreSave(Context);
		if (OnPreSave) { OnPreSave(); }
	}
	TFunction<void()> OnPreSave;
};

IMPLEMENT_CLASS(UTestSaveProbe, )

namespace
{
	// The same count and seed give the same bytes, so a test can work out the expected blob again
	// instead of keeping it. With Seed 1 the first bytes are 0, 19 and 37. Neighbouring seeds
	// differ too: at index 0, Seed 1 gives 0 and Seed 2 gives 1.
	TArray<uint8> SeededBytes(int32 Count, uint8 Seed)
	{
		TArray<uint8> Bytes;
		Bytes.SetNum(Count);
		for (int32 Index = 0; Index < Count; ++Index) { Bytes[Index] = uint8((Index * 37 + Seed) >> 1); }
		return Bytes;
	}

	/** The saved events in the order they came: the package's name, or "" for none, and whether it saved. */
	class FSavedEventLog
	{
	public:
		FSavedEventLog()
		{
			// The handler holds this, so the log must stay where it is until its destructor
			// removes the handler. Names are copied as text at the time of the event, because a
			// package may be unloaded before the test looks at them.
			Handle = UPackage::PackageSavedWithContextEvent.AddLambda([this](const FString& Filename, UPackage* Package, FObjectPostSaveContext Context) {
				Events.push_back({Package ? Utf8(Package->GetName()) : std::string(), Utf8(Filename), Context.SaveSucceeded()});
			});
		}
		~FSavedEventLog() { UPackage::PackageSavedWithContextEvent.Remove(Handle); }
		struct FEvent
		{
			std::string Package;
			std::string Filename;
			bool bSuccess = false;
		};
		std::vector<FEvent> Events;

	private:
		FDelegateHandle Handle;
	};

	// Held as a member of the fixture, which is built anew for each test, so the settings go back
	// even when a failed ASSERT leaves the test early. Refused folders are not among them: the
	// test that sets one lifts it itself.
	struct FRestoreSaveSeams
	{
		~FRestoreSaveSeams()
		{
			UE::Testing::SetPackageBackgroundBytes(0);
			UE::Testing::SetPackageStepSeconds(0.0);
			UE::Testing::SetPackageByteLimit(0);
			UE::Testing::SetAtomicWriteHook(nullptr);
		}
	};
}

class FPackageConcurrentSaveTest : public FPackageTest
{
protected:
	// Makes one entry per asset in the order given, so an asset listed twice becomes two entries
	// for one package. The results and the saved events are then checked against that order.
	static ESavePackageResult SaveTogether(const TArray<UObject*>& Assets, TArray<FSavePackageResultStruct>& OutResults)
	{
		TArray<FPackageSaveInfo> Infos;
		for (UObject* Asset : Assets)
		{
			// The reference is filled at once because the next add may move the array and leave it
			// dangling.
			FPackageSaveInfo& Info = Infos.AddDefaulted_GetRef();
			Info.Package = Asset->GetPackage();
			Info.Asset = Asset;
		}
		FSavePackageArgs Args;
		return UE::CoreUObject::SavePackagesConcurrently(Infos, Args, OutResults);
	}

	// The package is marked dirty on purpose: a later check that it is clean then shows that the
	// save cleared the mark.
	static UTestRecord* NewRecordWith(const TCHAR* PackageName, const TCHAR* Str, int32 BlobBytes, uint8 Seed)
	{
		UTestRecord* Record = NewRecord(PackageName);
		Record->Str = Str;
		Record->Blob.SetBytes(SeededBytes(BlobBytes, Seed));
		(void)Record->MarkPackageDirty();
		return Record;
	}

	// Call it after UnloadPackages, or the load may find the object still in memory. A failed
	// ASSERT leaves only this helper, so the caller goes on to its next package, and the trace
	// names the one that failed.
	static void ExpectLoadsBack(const TCHAR* ObjectPath, const TCHAR* Str, int32 BlobBytes, uint8 Seed)
	{
		SCOPED_TRACE(Utf8(ObjectPath));
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, ObjectPath);
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, Str);
		const TArray<uint8> Expected = SeededBytes(BlobBytes, Seed);
		ASSERT_EQ(Back->Blob.GetBulkDataSize(), BlobBytes);
		EXPECT_EQ(0, std::memcmp(Back->Blob.GetView().GetData(), Expected.GetData(), BlobBytes));
	}

	FRestoreSaveSeams Restore;
};

TEST_F(FPackageConcurrentSaveTest, LargeFilesAreWrittenSideBySideAndEveryPackageLoadsBackAndIsFinishedInTheListsOrder)
{
	// Files of 64 KiB and more go to workers; the small ones are written in place as they come.
	UE::Testing::SetPackageBackgroundBytes(64 * 1024);
	struct FEntry
	{
		const TCHAR* PackageName;
		const TCHAR* ObjectPath;
		int32 BlobBytes;
	};
	const FEntry Entries[] = {
		{TEXT("/Game/Together/SmallFirst"), TEXT("/Game/Together/SmallFirst.SmallFirst"), 100},
		{TEXT("/Game/Together/Big"), TEXT("/Game/Together/Big.Big"), 200 * 1024},
		{TEXT("/Game/Together/SmallBetween"), TEXT("/Game/Together/SmallBetween.SmallBetween"), 300},
		{TEXT("/Game/Together/Bigger"), TEXT("/Game/Together/Bigger.Bigger"), 600 * 1024},
		{TEXT("/Game/Together/Biggest"), TEXT("/Game/Together/Biggest.Biggest"), 900 * 1024},
	};
	// Must match the table: the blobs of 200, 600 and 900 KiB are over the 64 KiB threshold, those
	// of 100 and 300 bytes are under it. Both the wait in the hook and the expected number of
	// files on workers rest on it.
	constexpr int32 BigOnes = 3;
	TArray<UObject*> Assets;
	uint8 Seed = 1;
	// Each record stores its own object path as its text and takes the next seed, 1 to 5, so a
	// file written under the wrong name would not match. The loop that loads them back starts
	// again at 1 for the same pairing.
	for (const FEntry& Entry : Entries) { Assets.Add(NewRecordWith(Entry.PackageName, Entry.ObjectPath, Entry.BlobBytes, Seed++)); }

	// Each write on a worker waits at its last stage for the others: written one after another, the
	// first would wait in vain.
	std::atomic<int32> Arrived{0};
	std::atomic<bool> bTogether{true};
	UE::Testing::SetAtomicWriteHook([&](UE::Testing::EAtomicWriteStage Stage) {
		// The hook is called for the small files as well, on the game thread. Counting those would
		// let the large ones go before all three were there, and making the game thread wait would
		// hold up the save.
		if (Stage != UE::Testing::EAtomicWriteStage::TemporaryWritten || IsInGameThread()) { return; }
		++Arrived;
		// The limit turns a failure into a result instead of a hang. Were the files written one by
		// one, the first would see Arrived at 1 for ten seconds, clear bTogether and go on.
		const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (Arrived.load() < BigOnes && std::chrono::steady_clock::now() < Until) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
		if (Arrived.load() < BigOnes) { bTogether = false; }
	});
	FSavedEventLog Saved;
	const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
	TArray<FSavePackageResultStruct> Results;
	EXPECT_EQ(SaveTogether(Assets, Results), ESavePackageResult::Success);
	// The hook refers to Arrived and bTogether, so it is removed before they go out of scope.
	UE::Testing::SetAtomicWriteHook(nullptr);

	EXPECT_TRUE(bTogether.load()) << "the large files were written at the same time";
	EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + BigOnes);
	// Stops the test when the counts differ, since the loop below uses one index for the table,
	// the assets, the results and the events.
	ASSERT_EQ(Results.Num(), int32(UE_ARRAY_COUNT(Entries)));
	ASSERT_EQ(Saved.Events.size(), size_t(UE_ARRAY_COUNT(Entries)));
	for (int32 Index = 0; Index < Results.Num(); ++Index)
	{
		SCOPED_TRACE(Utf8(Entries[Index].PackageName));
		UPackage* Package = Assets[Index]->GetPackage();
		EXPECT_TRUE(Results[Index].IsSuccessful());
		// The file holds the record's document besides the blob, so its size must be more than the
		// blob's alone.
		EXPECT_GT(Results[Index].TotalFileSize, Entries[Index].BlobBytes);
		EXPECT_EQ(Saved.Events[Index].Package, Utf8(Entries[Index].PackageName)) << "finished in the list's order";
		EXPECT_TRUE(Saved.Events[Index].bSuccess);
		EXPECT_EQ(Saved.Events[Index].Filename, Utf8(Package->GetLoadedFilename()));
		EXPECT_FALSE(Package->IsDirty());
		EXPECT_FALSE(Package->HasAnyPackageFlags(PKG_NewlyCreated));
	}
	UE::Testing::UnloadPackages();
	Seed = 1;
	for (const FEntry& Entry : Entries) { ExpectLoadsBack(Entry.ObjectPath, Entry.ObjectPath, Entry.BlobBytes, Seed++); }
}

TEST_F(FPackageConcurrentSaveTest, APackageRefusedIsReportedAndKeepsItsFileWhileTheOthersAreWritten)
{
	enum class ERefusal { OverTheLimit, ReadOnlyMount, FolderRefused, FileCannotBeReplaced };
	struct FCase
	{
		const char* Name;
		ERefusal Refusal;
		const TCHAR* PackageName;
		// Null where there can be no earlier file, as on the read-only mount. The first save and
		// the comparison with the old file are then skipped.
		const char* File;
		const TCHAR* Reported;
	};
	const FCase Cases[] = {
		{"over the size limit", ERefusal::OverTheLimit, TEXT("/Game/Refused/R"), "Content/Refused/R.uasset", TEXT("a package may hold; it was not written")},
		{"on a read-only mount", ERefusal::ReadOnlyMount, TEXT("/Engine/Refused/R"), nullptr, TEXT("/Engine is read-only")},
		{"in a folder that cannot be written", ERefusal::FolderRefused, TEXT("/Game/Refused/R"), "Content/Refused/R.uasset", TEXT("its folder cannot be written")},
		{"whose file cannot be replaced on the worker", ERefusal::FileCannotBeReplaced, TEXT("/Game/Refused/R"), "Content/Refused/R.uasset",
			TEXT("cannot be written")},
	};
	UE::Testing::SetPackageBackgroundBytes(1);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* First = NewRecordWith(TEXT("/Game/Refused/First"), TEXT("old"), 20 * 1024, 1);
		UTestRecord* Refused = NewRecordWith(Case.PackageName, TEXT("old"), 20 * 1024, 2);
		UTestRecord* Last = NewRecordWith(TEXT("/Game/Refused/Last"), TEXT("old"), 20 * 1024, 3);
		std::string OldFile;
		if (Case.Refusal == ERefusal::FileCannotBeReplaced)
		{
			// A folder where the file would go: the rename onto it fails however privileged the test is.
			std::filesystem::create_directories(ProjectPath(Case.File) / "inside");
		}
		else if (Case.File)
		{
			ASSERT_TRUE(Save(Refused));
			OldFile = ReadText(ProjectPath(Case.File));
		}
		for (UTestRecord* Record : {First, Refused, Last})
		{
			Record->Str = TEXT("new");
			(void)Record->MarkPackageDirty();
		}
		if (Case.Refusal == ERefusal::OverTheLimit)
		{
			// Done after the old file was saved without a limit. A blob of 300 KiB is over the 200
			// KiB allowed, while the other two packages, with 20 KiB each, stay well under it.
			Refused->Blob.SetBytes(SeededBytes(300 * 1024, 4));
			UE::Testing::SetPackageByteLimit(200 * 1024);
		}
		if (Case.Refusal == ERefusal::FolderRefused) { UE::Testing::SetSavesRefusedUnder(Case.PackageName, true); }

		TArray<FSavePackageResultStruct> Results;
		FSavedEventLog Saved;
		ESavePackageResult Outcome = ESavePackageResult::Success;
		{
			// The capture lives only for this one call, so the text looked for cannot come from
			// the saves that prepared the files.
			FLogCapture Log;
			Outcome = SaveTogether({First, Refused, Last}, Results);
			EXPECT_TRUE(Log.Contains(Case.Reported)) << "the refusal is reported";
		}
		// Both are lifted whatever the case, and before any check that could leave the test, so
		// that no later case or test meets them.
		UE::Testing::SetPackageByteLimit(0);
		UE::Testing::SetSavesRefusedUnder(Case.PackageName, false);

		EXPECT_EQ(Outcome, ESavePackageResult::Error) << "not every package was saved";
		ASSERT_EQ(Results.Num(), 3);
		EXPECT_TRUE(Results[0].IsSuccessful());
		EXPECT_FALSE(Results[1].IsSuccessful());
		EXPECT_TRUE(Results[2].IsSuccessful());
		// A refused package still gets its event, in its own place in the list, with failure and
		// an empty filename. Leaving it out would shift the last package to index 1.
		ASSERT_EQ(Saved.Events.size(), 3u);
		EXPECT_EQ(Saved.Events[0].Package, "/Game/Refused/First");
		EXPECT_EQ(Saved.Events[1].Package, Utf8(Case.PackageName));
		EXPECT_FALSE(Saved.Events[1].bSuccess);
		EXPECT_EQ(Saved.Events[1].Filename, "");
		EXPECT_EQ(Saved.Events[2].Package, "/Game/Refused/Last");
		EXPECT_FALSE(First->GetPackage()->IsDirty());
		EXPECT_TRUE(Refused->GetPackage()->IsDirty()) << "its change is still to be saved";
		EXPECT_FALSE(Last->GetPackage()->IsDirty());
		if (Case.Refusal == ERefusal::FileCannotBeReplaced) { EXPECT_TRUE(std::filesystem::is_directory(ProjectPath(Case.File) / "inside")); }
		else if (Case.File) { EXPECT_EQ(ReadText(ProjectPath(Case.File)), OldFile) << "its file is untouched"; }

		UE::Testing::UnloadPackages();
		ExpectLoadsBack(TEXT("/Game/Refused/First.First"), TEXT("new"), 20 * 1024, 1);
		ExpectLoadsBack(TEXT("/Game/Refused/Last.Last"), TEXT("new"), 20 * 1024, 3);
		// Only these two cases have an old file to load. The read-only mount never had one, and in
		// the last case a folder stands at that path.
		if (Case.Refusal == ERefusal::OverTheLimit || Case.Refusal == ERefusal::FolderRefused)
		{
			ExpectLoadsBack(TEXT("/Game/Refused/R.R"), TEXT("old"), 20 * 1024, 2);
		}
		UE::Testing::UnloadPackages();
		std::error_code Ignored;
		// Three of the cases use the same path, so the old files and the folder standing in for
		// one are cleared between them. The overload with an error code does not throw if
		// something cannot be removed.
		std::filesystem::remove_all(ProjectPath("Content/Refused"), Ignored);
	}
}

TEST_F(FPackageConcurrentSaveTest, AnEditDuringTheWritesLeavesThatPackageDirtyAndAPackageRemovedMeanwhileIsNotFinished)
{
	UE::Testing::SetPackageBackgroundBytes(1);
	// No pass while the states are taken: the first runs once the writes have begun.
	UE::Testing::SetPackageStepSeconds(60.0);
	UTestRecord* Kept = NewRecordWith(TEXT("/Game/During/Kept"), TEXT("at the call"), 50 * 1024, 1);
	UTestRecord* Edited = NewRecordWith(TEXT("/Game/During/Edited"), TEXT("at the call"), 50 * 1024, 2);
	UTestRecord* Removed = NewRecordWith(TEXT("/Game/During/Removed"), TEXT("at the call"), 50 * 1024, 3);
	// Taken before the save because the package is destroyed during it. Afterwards the plain
	// pointer Removed must not be touched, and this one can still be asked whether the package is
	// gone.
	const FWeakObjectPtr RemovedPackage(Removed->GetPackage());
	bool bRan = false;
	AsyncTask(ENamedThreads::GameThread, [&]() {
		bRan = true;
		Edited->Str = TEXT("during the writes");
		(void)Edited->MarkPackageDirty();
		// Unloads the package while its file is still being written. The write has to work from
		// what was taken earlier, which is why the file is expected to load back in full below.
		UE::Testing::UnloadPackages({Removed->GetPackage()});
	});
	FSavedEventLog Saved;
	TArray<FSavePackageResultStruct> Results;
	EXPECT_EQ(SaveTogether({Kept, Edited, Removed}, Results), ESavePackageResult::Success);
	ASSERT_TRUE(bRan) << "the loop ran while the files were written";
	EXPECT_FALSE(RemovedPackage.IsValid());
	// Three results but two events: the result speaks of the file, which was written, and the
	// event of the package, which no longer exists.
	ASSERT_EQ(Results.Num(), 3);
	for (const FSavePackageResultStruct& Result : Results) { EXPECT_TRUE(Result.IsSuccessful()); }
	ASSERT_EQ(Saved.Events.size(), 2u) << "a package gone has nothing left to finish";
	EXPECT_EQ(Saved.Events[0].Package, "/Game/During/Kept");
	EXPECT_EQ(Saved.Events[1].Package, "/Game/During/Edited");
	EXPECT_FALSE(Kept->GetPackage()->IsDirty());
	EXPECT_TRUE(Edited->GetPackage()->IsDirty()) << "the edit is not in the file";
	UE::Testing::UnloadPackages();
	ExpectLoadsBack(TEXT("/Game/During/Kept.Kept"), TEXT("at the call"), 50 * 1024, 1);
	ExpectLoadsBack(TEXT("/Game/During/Edited.Edited"), TEXT("at the call"), 50 * 1024, 2);
	ExpectLoadsBack(TEXT("/Game/During/Removed.Removed"), TEXT("at the call"), 50 * 1024, 3);
}

TEST_F(FPackageConcurrentSaveTest, ASaveOfAPackageOfTheCallBegunMeanwhileLandsAfterItsWrite)
{
	struct FCase
	{
		const char* Name;
		/** The later save is asked for from a pass while the next package's state is taken, else once the writes run. */
		bool bBeforeTheWritesBegin;
	};
	const FCase Cases[] = {
		{"before its write has begun", true},
		{"while its write runs", false},
	};
	UE::Testing::SetPackageBackgroundBytes(1);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* Again = NewRecordWith(TEXT("/Game/Again/A"), TEXT("first"), 40 * 1024, 1);
		UTestRecord* Next = NewRecordWith(TEXT("/Game/Again/N"), TEXT("next"), 40 * 1024, 2);
		// Placed in the second package, whose state is taken after that of the first in the list.
		// Its PreSave therefore runs when the first package has been captured but its write has
		// not begun.
		UTestSaveProbe* Probe = NewObject<UTestSaveProbe>(Next->GetPackage(), FName(TEXT("Probe")));
		bool bSecondSaved = false;
		bool bRan = false;
		// Runs in a pass of the loop, inside the call that saves both packages, so this is a save
		// nested in another one that already holds the older state "first".
		auto SaveAgain = [&]() {
			bRan = true;
			Again->Str = TEXT("second");
			(void)Again->MarkPackageDirty();
			bSecondSaved = Save(Again);
		};
		if (Case.bBeforeTheWritesBegin)
		{
			// Every step is due at once: the first pass runs while the next package's state is taken.
			UE::Testing::SetPackageStepSeconds(1e-9);
			// The task is queued from here and not before the call, where a pass could run it
			// before the first package's state was taken. Queuing it, not calling it directly,
			// makes the second save start from a pass of the loop.
			Probe->OnPreSave = [&]() { AsyncTask(ENamedThreads::GameThread, SaveAgain); };
		}
		else
		{
			// A step this long leaves no pass while the states are taken, so the task queued
			// beforehand gets its first chance once the writes are running.
			UE::Testing::SetPackageStepSeconds(60.0);
			AsyncTask(ENamedThreads::GameThread, SaveAgain);
		}
		TArray<FSavePackageResultStruct> Results;
		EXPECT_EQ(SaveTogether({Again, Next}, Results), ESavePackageResult::Success);
		// The function refers to locals of this iteration, so it is dropped before they go.
		Probe->OnPreSave = nullptr;
		UE::Testing::SetPackageStepSeconds(0.0);
		// Runs the task if no pass did so during the call, while the locals it refers to still
		// exist. The edit it makes would otherwise land in the next case.
		FEngineLoop::TickOnce();
		ASSERT_TRUE(bRan);
		EXPECT_TRUE(bSecondSaved);
		EXPECT_FALSE(Again->GetPackage()->IsDirty()) << "the later save wrote the state as it is now";
		UE::Testing::UnloadPackages();
		ExpectLoadsBack(TEXT("/Game/Again/A.A"), TEXT("second"), 40 * 1024, 1);
		ExpectLoadsBack(TEXT("/Game/Again/N.N"), TEXT("next"), 40 * 1024, 2);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageConcurrentSaveTest, APackageListedTwiceIsWrittenTwiceInTheListsOrder)
{
	UE::Testing::SetPackageBackgroundBytes(1);
	UTestRecord* Twice = NewRecordWith(TEXT("/Game/Twice/T"), TEXT("listed twice"), 30 * 1024, 1);
	UTestRecord* Other = NewRecordWith(TEXT("/Game/Twice/O"), TEXT("other"), 30 * 1024, 2);
	FSavedEventLog Saved;
	const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
	TArray<FSavePackageResultStruct> Results;
	EXPECT_EQ(SaveTogether({Twice, Other, Twice}, Results), ESavePackageResult::Success);
	// Three files for two packages: the second listing is not merged with the first. Both writes
	// of T hold the same content, so the count and the events are what tell them apart, not the
	// loaded record.
	EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + 3);
	ASSERT_EQ(Saved.Events.size(), 3u);
	EXPECT_EQ(Saved.Events[0].Package, "/Game/Twice/T");
	EXPECT_EQ(Saved.Events[1].Package, "/Game/Twice/O");
	EXPECT_EQ(Saved.Events[2].Package, "/Game/Twice/T");
	EXPECT_FALSE(Twice->GetPackage()->IsDirty());
	UE::Testing::UnloadPackages();
	ExpectLoadsBack(TEXT("/Game/Twice/T.T"), TEXT("listed twice"), 30 * 1024, 1);
	ExpectLoadsBack(TEXT("/Game/Twice/O.O"), TEXT("other"), 30 * 1024, 2);
}

TEST_F(FPackageConcurrentSaveTest, AKillDuringTheWritesLeavesEachFileOldOrNew)
{
	// Handed to the child as text through its environment, where "replaced" picks that stage and
	// any other value picks the one where the temporary file is written.
	const char* const Stages[] = {"temporary-written", "replaced"};
	for (const char* Stage : Stages)
	{
		SCOPED_TRACE(Stage);
		for (const TCHAR* Name : {TEXT("/Game/Torn/A"), TEXT("/Game/Torn/B"), TEXT("/Game/Torn/C")})
		{
			// The old blob is 256 KiB and the child's new one 512 KiB, so the size alone tells
			// which version a section belongs to.
			UTestRecord* Record = NewRecordWith(Name, TEXT("old"), 256 * 1024, 1);
			ASSERT_TRUE(Save(Record));
		}
		// The child works on the files in a process of its own. Records kept here would hide what
		// it left on disk from the loads below.
		UE::Testing::UnloadPackages();

		// The child saves "new" into all three at once and is killed at the stage of the first write to reach it.
		const int Result = RunThisTestBinary("FPackageConcurrentSaveTest.KilledDuringTheWrites",
			{"TESKU_TORN_PROJECT=" + ProjectPath("").string(), std::string("TESKU_TORN_STAGE=") + Stage});
		EXPECT_EQ(Result, -1) << "the child was killed";

		int32 New = 0;
		for (const TCHAR* Path : {TEXT("/Game/Torn/A.A"), TEXT("/Game/Torn/B.B"), TEXT("/Game/Torn/C.C")})
		{
			SCOPED_TRACE(Utf8(Path));
			const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, Path);
			ASSERT_NE(Back, nullptr) << "the file on disk is whole";
			const bool bNew = Back->Str == TEXT("new");
			EXPECT_TRUE(bNew || Back->Str == TEXT("old"));
			// The text and the blob must be of one version: "new" with 256 KiB, or "old" with 512
			// KiB, would mean a file put together from two saves.
			EXPECT_EQ(Back->Blob.GetBulkDataSize(), bNew ? 512 * 1024 : 256 * 1024) << "its sections are those of its document";
			New += bNew ? 1 : 0;
		}
		// At this stage the write that triggered the kill has already swapped its file in, so New
		// is from 1 to 3, depending on how far the others came. At the earlier stage even 0 is
		// allowed.
		if (std::string(Stage) == "replaced") { EXPECT_GE(New, 1) << "the write killed had put its file in place"; }
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageConcurrentSaveTest, KilledDuringTheWrites)
{
	const char* Project = std::getenv("TESKU_TORN_PROJECT");
	const char* Stage = std::getenv("TESKU_TORN_STAGE");
	// In an ordinary run of the tests neither variable is set and the body is skipped. It does its
	// work only in the child process started by the parent test.
	if (!Project || !Stage) { GTEST_SKIP() << "run by AKillDuringTheWritesLeavesEachFileOldOrNew"; }
	// Points the child at the parent's project before the first load, so that it opens and
	// overwrites the very files the parent will check.
	UE::Testing::SetProjectDir(FString(Project));
	UE::Testing::SetPackageBackgroundBytes(1);
	TArray<UObject*> Assets;
	for (const TCHAR* Path : {TEXT("/Game/Torn/A.A"), TEXT("/Game/Torn/B.B"), TEXT("/Game/Torn/C.C")})
	{
		UTestRecord* Record = LoadObject<UTestRecord>(nullptr, Path);
		ASSERT_NE(Record, nullptr);
		Record->Str = TEXT("new");
		Record->Blob.SetBytes(SeededBytes(512 * 1024, 2));
		(void)Record->MarkPackageDirty();
		Assets.Add(Record);
	}
	const UE::Testing::EAtomicWriteStage KillAt =
		std::string(Stage) == "replaced" ? UE::Testing::EAtomicWriteStage::Replaced : UE::Testing::EAtomicWriteStage::TemporaryWritten;
	UE::Testing::SetAtomicWriteHook([KillAt](UE::Testing::EAtomicWriteStage At) {
		// SIGKILL cannot be caught and ends the whole process with all its threads, so no
		// destructor or cleanup runs. The other writes stop wherever they happen to be, which is
		// the state the parent examines.
		if (At == KillAt) { ::kill(::getpid(), SIGKILL); }
	});
	TArray<FSavePackageResultStruct> Results;
	SaveTogether(Assets, Results);
	// Reached only if the process was not killed. The child then ends in the ordinary way, and the
	// parent's check for -1 fails as well.
	ADD_FAILURE() << "the save went on past the stage it was to be killed at";
}
