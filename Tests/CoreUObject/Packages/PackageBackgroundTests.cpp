// Package files read and written on a worker while the engine loop runs: the file is the state at
// the call, an edit made meanwhile leaves the package dirty, a later save of the same file lands
// after the earlier one, an open undo step keeps the work in place, a load gives what a load in
// place gives, and a section read on a worker is decoded there for the object that takes it.
#include <atomic>
#include <cstring>
#include <unistd.h>
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "CrashInjectionFile.h"
#include "HAL/PlatformFileManager.h"
#include "Serialization/Archive.h"
#include "Serialization/BulkDataDecoding.h"
#include "Misc/EngineLoop.h"
#include "Misc/ITransaction.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/PackageTesting.h"
#include "UObject/UObjectHash.h"

namespace
{
	// The sum is worked out in int32 and shifted before it is cut to a byte, so with Seed 3 the
	// first bytes are 0, 8 and 15. The largest count used here, (9 << 20) + 5, times 29 still fits
	// in int32.
	TArray<uint8> Pattern(int32 Count, uint8 Seed)
	{
		TArray<uint8> Bytes;
		Bytes.SetNum(Count);
		for (int32 Index = 0; Index < Count; ++Index) { Bytes[Index] = uint8((Index * 29 + Seed) >> 2); }
		return Bytes;
	}

	// Only its address matters: GUndo pointing at one makes an undo step look open to the package
	// code. SaveObject keeps nothing, so no object is recorded and there is nothing to roll back.
	class FNoTransaction final : public ITransaction
	{
	public:
		void SaveObject(UObject*) override {}
	};
}

class FPackageBackgroundTest : public FPackageTest
{
protected:
	void SetUp() override
	{
		FPackageTest::SetUp();
		// Every file, however small, goes to a worker.
		UE::Testing::SetPackageBackgroundBytes(1);
	}

	void TearDown() override
	{
		// The threshold lives outside the fixture, so it is put back before the base tears down
		// and does not reach the next test. Tests in this fixture also set 0 themselves when they
		// want a save made in place.
		UE::Testing::SetPackageBackgroundBytes(0);
		FPackageTest::TearDown();
	}
};

TEST_F(FPackageBackgroundTest, AFileWrittenOnAWorkerIsTheStateAtTheCallAndAnEditMeanwhileKeepsThePackageDirty)
{
	// Held gives the blob its bytes outright. Pending gives it a producer that reads the shared
	// array Live when it is called. Snapshot adds a second function that copies Live when it is
	// called and returns a producer over that copy.
	enum class EBlob { Held, Pending, Snapshot };
	struct FCase
	{
		const char* Name;
		EBlob Blob;
		int32 Bytes;
	};
	// A pending blob that takes a snapshot is written from it, however large: nothing is copied first.
	const FCase Cases[] = {
		{"held bytes", EBlob::Held, 200 * 1024},
		{"pending bytes", EBlob::Pending, 200 * 1024},
		{"pending bytes taken as a snapshot", EBlob::Snapshot, 200 * 1024},
		{"pending bytes over the copy limit taken as a snapshot", EBlob::Snapshot, (9 << 20) + 5},
	};
	// The two loops share one body, so each of the four blobs is saved twice, first untouched and
	// then with an edit made during the write.
	for (const FCase& Case : Cases)
	for (const bool bEdit : {false, true})
	{
		SCOPED_TRACE(std::string(Case.Name) + (bEdit ? ", edited during the write" : ""));
		UTestRecord* Record = NewRecord(TEXT("/Game/Worker/W"));
		UPackage* Package = Record->GetPackage();
		// Kept apart from Live and from the blob, because it is what the loaded bytes are compared
		// with after either of those may have changed.
		const TArray<uint8> AtCall = Pattern(Case.Bytes, 3);
		// What the pending producer reads; an edit during the write changes it in place.
		const TSharedRef<TArray<uint8>> Live = MakeShared<TArray<uint8>>(AtCall);
		if (Case.Blob == EBlob::Pending) { Record->Blob.SetPending(WriteBytesFrom(Live)); }
		else if (Case.Blob == EBlob::Snapshot)
		{
			// The inner copy is made when the snapshot is asked for, not here. Live is captured by
			// value, which keeps the shared array alive, and an overwrite of it after the snapshot
			// cannot reach the bytes being written.
			Record->Blob.SetPending(WriteBytesFrom(Live), [Live]() { return WriteBytesFrom(MakeShared<const TArray<uint8>>(*Live)); });
		}
		else { Record->Blob.SetBytes(TArray<uint8>(AtCall)); }
		Record->Str = TEXT("at the call");
		(void)Record->MarkPackageDirty();

		bool bRan = false;
		// Queued before the save, since the test itself holds the game thread: the task can run
		// only when the save gives the loop a pass. That makes bRan the sign that the save did not
		// simply block until the file was done.
		AsyncTask(ENamedThreads::GameThread, [&]() {
			bRan = true;
			if (!bEdit) { return; }
			Record->Str = TEXT("during the write");
			// With a snapshot the shared array is overwritten at its full size, so a writer still
			// reading Live would put 0xEE in the file. In the other two cases the blob is given
			// 1000 new bytes instead and Live is left alone.
			if (Case.Blob == EBlob::Snapshot) { std::memset(Live->GetData(), 0xEE, Live->Num()); }
			else { Record->Blob.SetBytes(Pattern(1000, 9)); }
			(void)Record->MarkPackageDirty();
		});
		// The counter is a running total, so only its growth across the save says that one file
		// went to a worker.
		const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
		ASSERT_TRUE(Save(Record));
		EXPECT_TRUE(bRan) << "the loop ran while the file was written";
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + 1);
		EXPECT_EQ(Package->IsDirty(), bEdit) << "an edit after the state written leaves the package dirty";
		const std::string Written = ReadText(ProjectPath("Content/Worker/W.uasset"));

		// The comparison holds only for an unedited record. After an edit, a second save would
		// rightly write "during the write" and differ from the first file.
		if (!bEdit)
		{
			// The same state written in place makes the same bytes.
			UE::Testing::SetPackageBackgroundBytes(0);
			ASSERT_TRUE(Save(Record));
			UE::Testing::SetPackageBackgroundBytes(1);
			EXPECT_EQ(ReadText(ProjectPath("Content/Worker/W.uasset")), Written);
		}
		// With the record still in memory the load could return that object and prove nothing
		// about the file. Record and Package must not be used past this point.
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Worker/W.W"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("at the call"));
		// This has to stop the test on a mismatch, because the comparison below reads AtCall.Num()
		// bytes from the loaded blob and would run past the end of a shorter one.
		ASSERT_EQ(Back->Blob.GetBulkDataSize(), AtCall.Num());
		EXPECT_EQ(0, std::memcmp(Back->Blob.GetView().GetData(), AtCall.GetData(), AtCall.Num()));
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageBackgroundTest, ASaveOfTheSameFileMadeDuringAWriteLandsAfterIt)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Worker/Twice"));
	Record->Str = TEXT("first");
	bool bSecondSaved = false;
	AsyncTask(ENamedThreads::GameThread, [&]() {
		Record->Str = TEXT("second");
		(void)Record->MarkPackageDirty();
		// This save is nested: it runs in a pass made by the outer save below, and so returns
		// before that one does. The file must still end up with "second", and the outer save,
		// though it finishes last with the older state, must not undo that.
		bSecondSaved = Save(Record);
	});
	ASSERT_TRUE(Save(Record));
	EXPECT_TRUE(bSecondSaved);
	EXPECT_FALSE(Record->GetPackage()->IsDirty()) << "the later save wrote the state as it is now";
	UE::Testing::UnloadPackages();
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Worker/Twice.Twice"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Str, TEXT("second"));
}

TEST_F(FPackageBackgroundTest, InsideAnOpenUndoStepFilesAreWrittenAndReadInPlace)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Worker/Undo"));
	Record->Str = TEXT("in place");
	FNoTransaction Transaction;
	bool bRan = false;
	// A probe: it stays queued for as long as no pass of the loop runs, so bRan shows whether the
	// save or the load inside the step made one.
	AsyncTask(ENamedThreads::GameThread, [&]() { bRan = true; });
	const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
	GUndo = &Transaction;
	const bool bSaved = Save(Record);
	UE::Testing::UnloadPackages();
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Worker/Undo.Undo"));
	// Cleared before the first check that can leave the test, because an early return would
	// otherwise leave GUndo pointing at a transaction on a stack frame that is gone.
	GUndo = nullptr;
	EXPECT_TRUE(bSaved);
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Str, TEXT("in place"));
	EXPECT_FALSE(bRan) << "no pass of the loop ran inside the step";
	// Files read on a worker count here too, so an unchanged total covers both the save and the
	// load.
	EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before);
	// One pass made by hand shows that the task was waiting all along, which gives the check that
	// it had not run its meaning.
	FEngineLoop::TickOnce();
	EXPECT_TRUE(bRan);
}

TEST_F(FPackageBackgroundTest, AFileReadOnAWorkerLoadsAsInPlaceAndALoadOfItMeanwhileGetsTheSamePackage)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Worker/Read"));
	Record->Str = TEXT("read back");
	Record->Strings = {TEXT("a"), TEXT("b")};
	Record->Blob.SetBytes(Pattern(64 * 1024, 5));
	// The file is saved in place so that the growth of the count measured below comes from loading
	// alone. The threshold goes back to 1 before the load.
	UE::Testing::SetPackageBackgroundBytes(0);
	ASSERT_TRUE(Save(Record));
	UE::Testing::SetPackageBackgroundBytes(1);
	UE::Testing::UnloadPackages();

	// The worker's read waits for a pass of the loop, so the load meanwhile surely comes between.
	FCrashInjectionFile Layer(FPlatformFileManager::Get().GetPlatformFile());
	const uint64 FramesBefore = GFrameCounter.load();
	// The frame number is captured by value and the condition is met once the counter has moved
	// past it: taken at 41, the read is let go at 42. The counter is read through load() because
	// the condition is asked off the game thread.
	Layer.HoldReadsOffGameThread(TEXT("Worker"), [FramesBefore]() { return GFrameCounter.load() > FramesBefore; });
	FScopedPlatformFile Reads(Layer);
	UPackage* LoadedMeanwhile = nullptr;
	AsyncTask(ENamedThreads::GameThread, [&]() { LoadedMeanwhile = LoadPackage(nullptr, TEXT("/Game/Worker/Read")); });
	const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
	UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Worker/Read"));
	ASSERT_NE(Package, nullptr);
	// A lower bound, since the test leaves open whether the load made meanwhile adds a file of its
	// own to the count.
	EXPECT_GE(UE::Testing::GetPackageBackgroundFileCount(), Before + 1);
	EXPECT_EQ(LoadedMeanwhile, Package);
	EXPECT_FALSE(Package->IsDirty());
	const UTestRecord* Back = FindObject<UTestRecord>(Package, TEXT("Read"));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Str, TEXT("read back"));
	EXPECT_EQ(Back->Strings, TArray<FString>({TEXT("a"), TEXT("b")}));
	EXPECT_EQ(Back->Blob.GetBulkDataSize(), 64 * 1024);
	TArray<UObject*> Inside;
	GetObjectsWithOuter(Package, Inside, false);
	// The false keeps the search to objects directly in the package. Two loads of one file that
	// each built its contents would leave two records here, even if both returned the same
	// package.
	EXPECT_EQ(Inside.FilterByPredicate([](const UObject* Object) { return Object->IsA<UTestRecord>(); }).Num(), 1) << "made once";
}

namespace
{
	/** Decodes blobs that begin with its mark, noting the thread it ran on. */
	class FMarkedDecoded final : public FBulkDataDecoded
	{
	public:
		int32 Bytes = 0;
		// Starts at the value the test rejects, so a decoder that failed to note its thread would
		// not pass for one that ran on a worker.
		bool bOnGameThread = true;
	};

	constexpr uint8 DecoderMark[] = {'M', 'A', 'R', 'K', 'E', 'D', '!', 0};

	// The registration is for the whole process, so it hangs on a static local, which is
	// initialised once however often the test is run. The decoder stays registered afterwards and
	// answers null for blobs without the mark.
	void RegisterMarkedDecoderOnce()
	{
		static const bool bRegistered = []() {
			UE::CoreUObject::RegisterBulkDataDecoder([](const TArray<uint8>& Bytes) -> TSharedPtr<FBulkDataDecoded> {
				// The length is tested first so that the comparison never reads past a blob
				// shorter than the 8 bytes of the mark. Null says that the bytes are not of this
				// decoder's kind.
				if (Bytes.Num() < int32(sizeof(DecoderMark)) || std::memcmp(Bytes.GetData(), DecoderMark, sizeof(DecoderMark)) != 0) { return nullptr; }
				TSharedRef<FMarkedDecoded> Decoded = MakeShared<FMarkedDecoded>();
				Decoded->Bytes = Bytes.Num();
				Decoded->bOnGameThread = IsInGameThread();
				return Decoded;
			});
			return true;
		}();
		(void)bRegistered;
	}
}

TEST_F(FPackageBackgroundTest, ABulkSectionReadOnAWorkerIsDecodedThereForItsObjectToTakeOnce)
{
	RegisterMarkedDecoderOnce();
	TArray<uint8> Marked = Pattern(32 * 1024, 7);
	std::memcpy(Marked.GetData(), DecoderMark, sizeof(DecoderMark));
	struct FCase
	{
		const char* Name;
		bool bBackground;
		bool bMarked;
		bool bDecoded;
	};
	const FCase Cases[] = {
		{"read on a worker", true, true, true},
		{"read in place: decoded when first used, as before", false, true, false},
		{"bytes of no decoder's kind", true, false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* Record = NewRecord(TEXT("/Game/Worker/Decoded"));
		Record->Blob.SetBytes(Case.bMarked ? TArray<uint8>(Marked) : Pattern(32 * 1024, 7));
		// The save is made in place in all three cases, so the case's own threshold, set after the
		// unload, decides only how the file is read.
		UE::Testing::SetPackageBackgroundBytes(0);
		ASSERT_TRUE(Save(Record));
		UE::Testing::UnloadPackages();
		UE::Testing::SetPackageBackgroundBytes(Case.bBackground ? 1 : 0);
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Worker/Decoded.Decoded"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Blob.GetBulkDataSize(), 32 * 1024) << "the bytes are there as well";
		const TSharedPtr<FBulkDataDecoded> Decoded = Back->Blob.TakeDecoded();
		ASSERT_EQ(Decoded.IsValid(), Case.bDecoded);
		if (Decoded)
		{
			const FMarkedDecoded* Marks = static_cast<const FMarkedDecoded*>(Decoded.Get());
			EXPECT_EQ(Marks->Bytes, 32 * 1024);
			EXPECT_FALSE(Marks->bOnGameThread) << "decoded on the worker";
			// The first take moved the decoded object out of the blob, so a second one finds
			// nothing, while the raw bytes checked above do not depend on it.
			EXPECT_FALSE(Back->Blob.TakeDecoded().IsValid()) << "given out once";
		}
		UE::Testing::UnloadPackages();
	}
	// New bytes drop what the old ones decoded into.
	UTestRecord* Record = NewRecord(TEXT("/Game/Worker/Decoded"));
	// The last case of the table left the threshold at 1, so this file is read on a worker and
	// there is a decoded object to drop when the blob is given new bytes. Reordering the cases
	// could take that away.
	Record->Blob.SetBytes(TArray<uint8>(Marked));
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();
	UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Worker/Decoded.Decoded"));
	ASSERT_NE(Back, nullptr);
	Back->Blob.SetBytes(Pattern(10, 1));
	EXPECT_FALSE(Back->Blob.TakeDecoded().IsValid());
}

TEST_F(FPackageTest, APendingSizeIsCountedOnAWorkerOnceTheStateIsTakenAndTheFileIsWhatACountInPlaceMakes)
{
	struct FCase
	{
		const char* Name;
		int32 Bytes;
	};
	const FCase Cases[] = {
		{"a few bytes", 5},
		{"200 KiB", 200 * 1024},
		{"nothing: the record names no section", 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* Record = NewRecord(TEXT("/Game/Counted/C"));
		const TSharedRef<TArray<uint8>> Live = MakeShared<TArray<uint8>>(Pattern(Case.Bytes, 4));
		std::atomic<bool> bGated{false};
		std::atomic<bool> bReleased{false};
		// Called before each of the two saves so that both start from the same pending blob. The
		// atomics are captured by reference and must outlive the save, while Live is shared by
		// value.
		auto SetBlob = [&]() {
			Record->Blob.SetPending(WriteBytesFrom(Live), [&bGated, &bReleased, Live]() -> FByteBulkData::FProducer {
				const TSharedRef<const TArray<uint8>> Taken = MakeShared<const TArray<uint8>>(*Live);
				// The gate is open while bGated is false, so the in-place save does not wait here.
				// When closed, it gives up after 5000 sleeps of 1 ms and still writes the bytes,
				// so a save that makes no pass fails the check on bRan instead of hanging.
				return [&bGated, &bReleased, Taken](FArchive& Ar) {
					// Held until a pass of the loop lets it go, or long enough to show that none came.
					for (int32 Tries = 0; bGated && !bReleased && Tries < 5000; ++Tries) { usleep(1000); }
					Ar.Serialize(const_cast<uint8*>(Taken->GetData()), Taken->Num());
					return true;
				};
			});
		};
		Record->Str = TEXT("at the call");
		// Inside an open undo step the loop never runs: the size is counted in place.
		SetBlob();
		FNoTransaction Transaction;
		GUndo = &Transaction;
		const bool bSavedInPlace = Save(Record);
		GUndo = nullptr;
		EXPECT_TRUE(bSavedInPlace);
		const std::string InPlace = ReadText(ProjectPath("Content/Counted/C.uasset"));

		SetBlob();
		// Closed only after the save in place, which makes no pass and would otherwise sit out the
		// full wait. bReleased is new for each case, so an earlier case cannot have opened the
		// gate.
		bGated = true;
		(void)Record->MarkPackageDirty();
		bool bRan = false;
		AsyncTask(ENamedThreads::GameThread, [&]() {
			bRan = true;
			bReleased = true;
			if (Case.Bytes == 0) { return; }
			// Made after the records and snapshots were taken: in neither the document nor the section.
			Record->Str = TEXT("while counting");
			std::memset(Live->GetData(), 0xEE, Live->Num());
			(void)Record->MarkPackageDirty();
		});
		EXPECT_TRUE(Save(Record));
		EXPECT_TRUE(bRan) << "the loop ran while the size was counted";
		EXPECT_EQ(ReadText(ProjectPath("Content/Counted/C.uasset")), InPlace) << "byte for byte";
		EXPECT_EQ(Record->GetPackage()->IsDirty(), Case.Bytes > 0) << "an edit while counting leaves the package dirty";
		// If the save made no pass, the task is still queued. Running it now keeps it from firing
		// in a later case, when the locals it refers to are gone.
		FEngineLoop::TickOnce();
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Counted/C.C"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Str, TEXT("at the call"));
		EXPECT_EQ(Back->Blob.GetBulkDataSize(), Case.Bytes);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageTest, AnArrayOfAFewTensOfMiBIsCopiedForAWorkerToWriteAndALargerOneIsWrittenInPlace)
{
	struct FCase
	{
		const char* Name;
		int32 Ints;
		bool bOnWorker;
	};
	// The counts are of int32, four bytes each: 4 << 20 of them make 16 MiB and 10 << 20 make 40
	// MiB.
	const FCase Cases[] = {
		{"16 MiB", 4 << 20, true},
		{"40 MiB", 10 << 20, false},
	};
	// No pass between the steps of the capture, which would copy the array whatever its size.
	UE::Testing::SetPackageStepSeconds(60.0);
	// A destructor does this because a failed ASSERT returns from the test early, and the long
	// step would otherwise stay set for the tests after it.
	struct FRestore
	{
		~FRestore() { UE::Testing::SetPackageStepSeconds(0.0); }
	} Restore;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UTestRecord* Record = NewRecord(TEXT("/Game/Large/L"));
		Record->Ints.SetNumUninitialized(Case.Ints);
		for (int32 Index = 0; Index < Case.Ints; ++Index) { Record->Ints[Index] = Index * 7 + 1; }
		const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
		EXPECT_TRUE(Save(Record));
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + (Case.bOnWorker ? 1 : 0));
		// Copied before the unload, after which the record can no longer be read.
		const TArray<int32> Saved = Record->Ints;
		UE::Testing::UnloadPackages();
		const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Large/L.L"));
		ASSERT_NE(Back, nullptr);
		EXPECT_TRUE(Back->Ints == Saved);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageTest, ACountThatEndsWithinTheStepRunsNoPassAndTheSaveIsAsInOneStep)
{
	// A step long enough that the count of a few KiB always ends within it.
	UE::Testing::SetPackageStepSeconds(30.0);
	struct FRestore
	{
		~FRestore() { UE::Testing::SetPackageStepSeconds(0.0); }
	} Restore;
	UTestRecord* Record = NewRecord(TEXT("/Game/Counted/Quick"));
	const TSharedRef<const TArray<uint8>> Bytes = MakeShared<const TArray<uint8>>(Pattern(4096, 6));
	// The snapshot hands back the same shared bytes without a copy, which is enough here because
	// the array is const and nothing edits it during the save.
	Record->Blob.SetPending(WriteBytesFrom(Bytes), [Bytes]() { return WriteBytesFrom(Bytes); });
	bool bRan = false;
	AsyncTask(ENamedThreads::GameThread, [&]() { bRan = true; });
	EXPECT_TRUE(Save(Record));
	EXPECT_FALSE(bRan) << "no pass of the loop ran inside the save";
	EXPECT_FALSE(Record->GetPackage()->IsDirty());
	// The task runs now, so it was queued during the save and bRan was false for want of a pass.
	FEngineLoop::TickOnce();
	EXPECT_TRUE(bRan);
	UE::Testing::UnloadPackages();
	const UTestRecord* Back = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Counted/Quick.Quick"));
	ASSERT_NE(Back, nullptr);
	ASSERT_EQ(Back->Blob.GetBulkDataSize(), 4096);
	EXPECT_EQ(0, std::memcmp(Back->Blob.GetView().GetData(), Bytes->GetData(), 4096));
}
