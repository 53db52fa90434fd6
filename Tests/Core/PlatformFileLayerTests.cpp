// The file layer's additions that crash-safe stores rely on: the exclusive lock-file open, a
// wrapper set over the Linux layer, and the crash-injection wrapper of the tests; and hashed tuples.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include "Containers/Set.h"
#include "CrashInjectionFile.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "Templates/Tuple.h"
#include "TestChildProcess.h"
#include <unistd.h>

namespace
{
	// Asks the manager again on each call, so the answer is whichever layer is topmost at that
	// moment.
	IPlatformFile& Files() { return FPlatformFileManager::Get().GetPlatformFile(); }

	// Reads through the standard library and not through Files(), so a wrapper that is set neither
	// counts nor fails the reading. A file that cannot be opened gives an empty string, the same
	// as an empty file.
	std::string ReadAll(const FString& Path)
	{
		std::ifstream In(Path.ToUtf8(), std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	// The parent passes the child a path in this variable, and its presence tells a test that it
	// runs as the child. The lock tests and the cut-write tests share it.
	constexpr const char* LockChildVariable = "TESKU_LOCK_CHILD_PATH";
}

TEST(PlatformFileLock, AnExclusiveOpenExcludesEveryOtherUntilItIsClosed)
{
	FTempFolder Temp;
	const FString Lock = Temp / TEXT(".lock");
	TUniquePtr<IFileHandle> First(Files().OpenWriteExclusive(*Lock, true));
	ASSERT_TRUE(First.IsValid());
	EXPECT_TRUE(Files().FileExists(*Lock)) << "created when absent";

	TUniquePtr<IFileHandle> Second(Files().OpenWriteExclusive(*Lock, true));
	EXPECT_FALSE(Second.IsValid()) << "a second open in the same process conflicts";
	// The error is read straight after the failed open, before another file call can replace it.
	// This value lets a caller tell a held lock from other failures.
	EXPECT_EQ(FPlatformMisc::GetLastError(), (uint32)EWOULDBLOCK);

	// Ordinary opens are not affected.
	TUniquePtr<IFileHandle> Plain(Files().OpenWrite(*Lock, true));
	EXPECT_TRUE(Plain.IsValid());
	// Closed while First is still open, so the reopening below depends on First alone.
	Plain.Reset();

	// Closing gives up the lock but leaves the file, so the next exclusive open meets an existing
	// .lock.
	First.Reset();
	TUniquePtr<IFileHandle> Again(Files().OpenWriteExclusive(*Lock, true));
	EXPECT_TRUE(Again.IsValid()) << "free once closed";
	EXPECT_EQ(Files().FileSize(*Lock), 0) << "opening writes nothing";
}

TEST(PlatformFileLock, AnExclusiveOpenInAnotherFolderThatCannotBeMadeFails)
{
	FTempFolder Temp;
	// The open creates a missing file but not the missing folders above it.
	TUniquePtr<IFileHandle> Missing(Files().OpenWriteExclusive(*(Temp / TEXT("no/such/.lock")), true));
	EXPECT_FALSE(Missing.IsValid());
	EXPECT_NE(FPlatformMisc::GetLastError(), (uint32)EWOULDBLOCK) << "a failure that is not a conflict says so";
}

// The DISABLED_ prefix keeps this out of ordinary runs; the parent test below starts it by name.
// Run by hand without the variable, it returns at once instead of blocking for ever.
TEST(PlatformFileLock, DISABLED_ChildHoldsTheLock)
{
	if (!FTestChildProcess::IsChild(LockChildVariable)) { return; }
	TUniquePtr<IFileHandle> Held(Files().OpenWriteExclusive(*FString(std::getenv(LockChildVariable)), true));
	FTestChildProcess::Report(Held.IsValid() ? "held" : "refused");
	// pause() returns after a handled signal, hence the loop. Held is never destroyed, so only the
	// end of the process can release the lock.
	while (true) { pause(); }
}

TEST(PlatformFileLock, AnotherProcessHoldsTheLockUntilItIsKilled)
{
	FTempFolder Temp;
	const FString Lock = Temp / TEXT(".lock");
	FTestChildProcess Child;
	ASSERT_TRUE(Child.Start("PlatformFileLock.DISABLED_ChildHoldsTheLock", {{LockChildVariable, Lock.ToUtf8()}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
	// The line is the signal that the child has tried the lock, so the open below cannot run too
	// early. A missing line becomes "nothing", which tells a silent child from one that was
	// refused.
	ASSERT_EQ(Child.ReadLine(20.0).value_or("nothing"), "held");

	TUniquePtr<IFileHandle> Refused(Files().OpenWriteExclusive(*Lock, true));
	EXPECT_FALSE(Refused.IsValid());
	EXPECT_EQ(FPlatformMisc::GetLastError(), (uint32)EWOULDBLOCK);

	// A crashed holder leaves no stale lock.
	Child.Kill();
	// A kill takes effect asynchronously. Without the wait, the open below could still meet the
	// dying child's lock.
	Child.Wait();
	EXPECT_TRUE(Child.WasKilled());
	TUniquePtr<IFileHandle> Taken(Files().OpenWriteExclusive(*Lock, true));
	EXPECT_TRUE(Taken.IsValid());
}

TEST(PlatformFileManager, AWrapperSetOverTheLinuxLayerSeesEveryFileCallUntilItIsTakenAway)
{
	FTempFolder Temp;
	IPlatformFile& Linux = Files();
	FCrashInjectionFile Wrapper(Linux);
	{
		// The inner block ends the scope while Wrapper is still alive, so its counts can be read
		// afterwards.
		FScopedPlatformFile Scope(Wrapper);
		EXPECT_EQ(&Files(), &Wrapper);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("abc"), *(Temp / TEXT("a.txt"))));
		EXPECT_GE(Wrapper.Count(ECrashPoint::Write), 1) << "the file helper goes through the topmost layer";
		// MoveFile takes the destination first: a.txt becomes b.txt, which the next line deletes.
		ASSERT_TRUE(Files().MoveFile(*(Temp / TEXT("b.txt")), *(Temp / TEXT("a.txt"))));
		ASSERT_TRUE(Files().DeleteFile(*(Temp / TEXT("b.txt"))));
		EXPECT_EQ(Wrapper.Count(ECrashPoint::Move), 1);
		EXPECT_EQ(Wrapper.Count(ECrashPoint::Delete), 1);
	}
	EXPECT_EQ(&Files(), &Linux) << "the scope puts the Linux layer back";
	const int32 Writes = Wrapper.Count(ECrashPoint::Write);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("abc"), *(Temp / TEXT("c.txt"))));
	EXPECT_EQ(Wrapper.Count(ECrashPoint::Write), Writes);
}

TEST(CrashInjectionFile, FailsTheChosenOperationOnceAndLetsTheRestThrough)
{
	FTempFolder Temp;
	FCrashInjectionFile Wrapper(Files());
	// Declared after Wrapper, so it is destroyed first and the layer is taken away before the
	// wrapper goes.
	FScopedPlatformFile Scope(Wrapper);

	struct FCase
	{
		ECrashPoint Point;
		// Counted from 1: the 2nd write is the one of "two".
		int32 Nth;
		// Bytes of the failing write that still reach the file: with 2, "one" is followed by "tw",
		// giving "onetw".
		int64 PartBytes;
		const char* Expected;
	};
	const FCase Cases[] = {
		{ECrashPoint::Write, 2, 0, "one"},
		{ECrashPoint::Write, 2, 2, "onetw"},
		{ECrashPoint::Write, 1, 0, ""},
		{ECrashPoint::Flush, 1, 0, "onetwothree"},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		const FString Path = Temp / *FString::Printf(TEXT("f%d.txt"), Index++);
		// The name filter ties the fault to this case's own file, f0.txt to f3.txt.
		Wrapper.Arm(Case.Point, Case.Nth, ECrashAction::Fail, Case.PartBytes, FPaths::GetCleanFilename(Path));
		TUniquePtr<IFileHandle> Handle(Files().OpenWrite(*Path, true));
		ASSERT_TRUE(Handle.IsValid());
		bool bAllWritten = true;
		for (const char* Piece : {"one", "two", "three"})
		{
			// Stops at the first failure as a careful caller would; going on would append "three"
			// and spoil the expected content.
			if (!Handle->Write((const uint8*)Piece, (int64)std::strlen(Piece))) { bAllWritten = false; break; }
		}
		// Skipped when a write failed. The flush case gets here with the three pieces written, so
		// its file is complete although the flush reports failure.
		const bool bFlushed = bAllWritten && Handle->Flush(true);
		Handle.Reset();
		EXPECT_TRUE(Wrapper.HasFired());
		EXPECT_FALSE(bAllWritten && bFlushed);
		EXPECT_EQ(ReadAll(Path), Case.Expected) << Index;
	}

	// A path filter leaves other files alone; after firing, operations pass again.
	Wrapper.Arm(ECrashPoint::Move, 1, ECrashAction::Fail, 0, TEXT("target"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *(Temp / TEXT("m1"))));
	// The filter looks at the destination: "other" does not match, so the armed failure is still
	// waiting for the move to "target".
	EXPECT_TRUE(Files().MoveFile(*(Temp / TEXT("other")), *(Temp / TEXT("m1"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *(Temp / TEXT("m2"))));
	EXPECT_FALSE(Files().MoveFile(*(Temp / TEXT("target")), *(Temp / TEXT("m2"))));
	// The failed move left m2 where it was, so the same call can succeed now that the fault is
	// spent.
	EXPECT_TRUE(Files().MoveFile(*(Temp / TEXT("target")), *(Temp / TEXT("m2"))));
	Wrapper.Arm(ECrashPoint::Delete, 1, ECrashAction::Fail);
	EXPECT_FALSE(Files().DeleteFile(*(Temp / TEXT("target"))));
	EXPECT_TRUE(Files().FileExists(*(Temp / TEXT("target"))));
}

TEST(CrashInjectionFile, DISABLED_ChildIsKilledInItsWrite)
{
	if (!FTestChildProcess::IsChild(LockChildVariable)) { return; }
	FCrashInjectionFile Wrapper(Files());
	FScopedPlatformFile Scope(Wrapper);
	Wrapper.Arm(ECrashPoint::Write, 1, ECrashAction::Kill, 4);
	// Sent before the write, since the child cannot report anything once it is killed.
	FTestChildProcess::Report("armed");
	TUniquePtr<IFileHandle> Handle(Files().OpenWrite(*FString(std::getenv(LockChildVariable))));
	Handle->Write((const uint8*)"0123456789", 10);
	// Reached only if the kill did not happen; the parent would then read a second line and fail.
	FTestChildProcess::Report("survived");
}

TEST(CrashInjectionFile, KillsTheProcessAfterPartOfABuffer)
{
	FTempFolder Temp;
	const FString Path = Temp / TEXT("cut.txt");
	FTestChildProcess Child;
	ASSERT_TRUE(Child.Start("CrashInjectionFile.DISABLED_ChildIsKilledInItsWrite", {{LockChildVariable, Path.ToUtf8()}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
	EXPECT_EQ(Child.ReadLine(20.0).value_or("nothing"), "armed");
	EXPECT_FALSE(Child.ReadLine(20.0).has_value());
	Child.Wait();
	EXPECT_TRUE(Child.WasKilled());
	// The first four of the ten bytes are there, though the child neither flushed nor closed the
	// file.
	EXPECT_EQ(ReadAll(Path), "0123");
}

TEST(TTuple, HashesSoTuplesKeySetsWithTheirElementsEquality)
{
	TSet<TTuple<FString, FString>> Keys;
	Keys.Add(MakeTuple(FString(TEXT("Batch")), FString(TEXT("Item-0001"))));
	Keys.Add(MakeTuple(FString(TEXT("batch")), FString(TEXT("item-0002"))));
	EXPECT_EQ(Keys.Num(), 2);
	EXPECT_TRUE(Keys.Contains(MakeTuple(FString(TEXT("BATCH")), FString(TEXT("ITEM-0001"))))) << "FString's case-insensitive equality and hash";
	EXPECT_FALSE(Keys.Contains(MakeTuple(FString(TEXT("Item-0001")), FString(TEXT("Batch"))))) << "order matters";
	Keys.Remove(MakeTuple(FString(TEXT("batch")), FString(TEXT("ITEM-0002"))));
	EXPECT_EQ(Keys.Num(), 1);

	EXPECT_EQ(GetTypeHash(MakeTuple(1, 2)), GetTypeHash(MakeTuple(1, 2)));
	// Swapped elements hash differently for this pair, so the combination depends on order;
	// unequal tuples in general may still collide.
	EXPECT_NE(GetTypeHash(MakeTuple(1, 2)), GetTypeHash(MakeTuple(2, 1)));
}

TEST(PlatformFileLayer, AFolderFlushInTheBackgroundReturnsAtOnceAndALayerIsSetOnlyOnceItHasEnded)
{
	FTempFolder Temp;
	IPlatformFile& Below = Files();
	FCrashInjectionFile Layer(Below);
	// Set directly instead of through a scope, because another thread has to take the layer away
	// again.
	FPlatformFileManager::Get().SetPlatformFile(Layer);
	// Must come before the request, or the flush could end before the test looks.
	Layer.HoldFolderFlushes(true);
	// Returns while the flush it asked for cannot end.
	FPlatformFileManager::Get().FlushDirectoryInBackground(*Temp.Path());
	// Polls for about two seconds at most. The count already rises when a held flush begins, not
	// when it ends.
	for (int32 Tries = 0; Tries < 2000 && Layer.Count(ECrashPoint::FolderFlush) == 0; ++Tries) { usleep(1000); }
	ASSERT_EQ(Layer.Count(ECrashPoint::FolderFlush), 1) << "flushed through the topmost layer, on a thread of its own";
	// Asked for again while that flush runs: made once more, after it.
	FPlatformFileManager::Get().FlushDirectoryInBackground(*Temp.Path());
	// Two requests during one running flush merge into a single further flush, so the final count
	// is 2 and not 3.
	FPlatformFileManager::Get().FlushDirectoryInBackground(*Temp.Path());

	std::atomic<bool> bSet{false};
	std::thread Setter([&]() {
		FPlatformFileManager::Get().SetPlatformFile(Below);
		bSet = true;
	});
	// Gives the setter time to reach its wait. A thread that starts late can only make the check
	// weaker, not make it fail wrongly.
	usleep(50 * 1000);
	EXPECT_FALSE(bSet.load()) << "the layer a flush goes through stays until the flush has ended";
	// Lets the running flush end, then the repeated one, and only then does SetPlatformFile return
	// in the setter.
	Layer.HoldFolderFlushes(false);
	Setter.join();
	EXPECT_TRUE(bSet.load());
	EXPECT_EQ(&Files(), &Below);
	EXPECT_EQ(Layer.Count(ECrashPoint::FolderFlush), 2);
}
