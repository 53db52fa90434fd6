/*
 * Passes file operations to a lower platform file and makes a chosen write, flush, delete, move or
 * folder flush fail or kill the process. Handles opened for writing are wrapped, so their writes
 * and flushes come back to the owner, where Hit counts the operation and decides, and Fire carries
 * out the armed action. Arm, Disarm and the hold settings share one mutex with these operations,
 * so a test may change them while other threads do file work. Folder flushes and reads can also be
 * held back to force an order between threads.
 */
#include "CrashInjectionFile.h"

#include <csignal>
#include <unistd.h>
#include "CoreGlobals.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

namespace
{
	// Owns Inner and deletes it on close, but only refers to Owner, which must outlive every
	// handle it gave out.
	class FInjectedHandle final : public IFileHandle
	{
	public:
		FInjectedHandle(FCrashInjectionFile& InOwner, IFileHandle* InInner, const FString& InPath) : Owner(InOwner), Inner(InInner), Path(InPath) {}
		~FInjectedHandle() override { delete Inner; }

		int64 Tell() override { return Inner->Tell(); }
		bool Seek(int64 NewPosition) override { return Inner->Seek(NewPosition); }
		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override { return Inner->SeekFromEnd(NewPositionRelativeToEnd); }
		bool Read(uint8* Destination, int64 BytesToRead) override { return Inner->Read(Destination, BytesToRead); }
		bool Write(const uint8* Source, int64 BytesToWrite) override { return Owner.HandleWrite(*Inner, Path, Source, BytesToWrite); }
		bool Flush(const bool bFullFlush) override { return Owner.HandleFlush(*Inner, Path, bFullFlush); }
		bool Truncate(int64 NewSize) override { return Inner->Truncate(NewSize); }
		int64 Size() override { return Inner->Size(); }

	private:
		FCrashInjectionFile& Owner;
		IFileHandle* Inner;
		FString Path;
	};
}

FCrashInjectionFile::FCrashInjectionFile(IPlatformFile& InLower) : Lower(InLower) {}

// Arming again replaces the earlier setting and clears bFired, but leaves Counts running. An Nth
// of zero or less arms nothing.
void FCrashInjectionFile::Arm(ECrashPoint Point, int32 Nth, ECrashAction Action, int64 PartBytes, const FString& PathPart, bool bEveryAfter)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bArmed = Nth > 0;
	bRepeat = bEveryAfter;
	bFired = false;
	ArmedPoint = Point;
	Remaining = Nth;
	ArmedAction = Action;
	ArmedPartBytes = PartBytes;
	ArmedPathPart = PathPart;
}

void FCrashInjectionFile::Disarm()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bArmed = false;
}

bool FCrashInjectionFile::HasFired() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return bFired;
}

int32 FCrashInjectionFile::Count(ECrashPoint Point) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Counts[(int32)Point];
}

// Call with Mutex held. Counts rises even when nothing is armed or the path doesn't match, while
// Remaining falls only on a full match. With Nth 3, two matches pass and the third fires; with
// bRepeat, Remaining is put back to 1, so each later match fires too.
bool FCrashInjectionFile::Hit(ECrashPoint Point, const FString& Path)
{
	++Counts[(int32)Point];
	if (!bArmed || Point != ArmedPoint) { return false; }
	if (!ArmedPathPart.IsEmpty() && !Path.Contains(ArmedPathPart)) { return false; }
	if (--Remaining > 0) { return false; }
	bArmed = bRepeat;
	Remaining = 1;
	bFired = true;
	return true;
}

bool FCrashInjectionFile::Fire()
{
	if (ArmedAction == ECrashAction::Kill)
	{
		kill(getpid(), SIGKILL);
		// Keeps this thread from returning to its caller before the signal ends the process.
		pause();
	}
	return false;
}

bool FCrashInjectionFile::HandleWrite(IFileHandle& Inner, const FString& Path, const uint8* Source, int64 Bytes)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	if (!Hit(ECrashPoint::Write, Path))
	{
		Guard.unlock();
		return Inner.Write(Source, Bytes);
	}
	// Of a 10-byte write, ArmedPartBytes 4 writes 4 bytes, 50 writes all 10 and -1 none; the
	// caller is told of failure in each case.
	const int64 Part = FMath::Clamp<int64>(ArmedPartBytes, 0, Bytes);
	if (Part > 0)
	{
		Inner.Write(Source, Part);
		// A part written just before a crash may or may not have reached the disk; make it reach it.
		Inner.Flush(true);
	}
	return Fire();
}

bool FCrashInjectionFile::HandleFlush(IFileHandle& Inner, const FString& Path, bool bFullFlush)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	if (!Hit(ECrashPoint::Flush, Path))
	{
		Guard.unlock();
		return Inner.Flush(bFullFlush);
	}
	return Fire();
}

bool FCrashInjectionFile::DeleteFile(const TCHAR* Filename)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	if (Hit(ECrashPoint::Delete, Filename)) { return Fire(); }
	Guard.unlock();
	return Lower.DeleteFile(Filename);
}

void FCrashInjectionFile::HoldFolderFlushes(bool bHold)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bHoldFolderFlushes = bHold;
	Released.notify_all();
}

void FCrashInjectionFile::HoldReadsOffGameThread(const FString& PathPart, TFunction<bool()> bLetGo)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	HeldReadPathPart = PathPart;
	LetReadsGo = MoveTemp(bLetGo);
}

IFileHandle* FCrashInjectionFile::OpenRead(const TCHAR* Filename, bool bAllowWrite)
{
	TFunction<bool()> LetGo;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		if (LetReadsGo && !IsInGameThread() && FString(Filename).Contains(HeldReadPathPart)) { LetGo = LetReadsGo; }
	}
	// Polls a copy outside the lock, so the callback may itself use this object. After 30 seconds
	// the read goes on regardless, so a test can't hang here.
	for (const double Until = FPlatformTime::Seconds() + 30.0; LetGo && !LetGo() && FPlatformTime::Seconds() < Until;) { FPlatformProcess::Sleep(0.001f); }
	return Lower.OpenRead(Filename, bAllowWrite);
}

bool FCrashInjectionFile::FlushDirectory(const TCHAR* Directory)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	if (Hit(ECrashPoint::FolderFlush, Directory)) { return Fire(); }
	// The wait gives up Mutex, which lets HoldFolderFlushes take it and wake this thread. The
	// flush is already counted by now, so Count shows that one has arrived.
	Released.wait(Guard, [this]() { return !bHoldFolderFlushes; });
	Guard.unlock();
	return Lower.FlushDirectory(Directory);
}

bool FCrashInjectionFile::MoveFile(const TCHAR* To, const TCHAR* From)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	// The path filter is matched against the destination, not the source.
	if (Hit(ECrashPoint::Move, To)) { return Fire(); }
	Guard.unlock();
	return Lower.MoveFile(To, From);
}

IFileHandle* FCrashInjectionFile::OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead)
{
	IFileHandle* Inner = Lower.OpenWrite(Filename, bAppend, bAllowRead);
	return Inner ? new FInjectedHandle(*this, Inner, Filename) : nullptr;
}

IFileHandle* FCrashInjectionFile::OpenWriteExclusive(const TCHAR* Filename, bool bAppend)
{
	IFileHandle* Inner = Lower.OpenWriteExclusive(Filename, bAppend);
	return Inner ? new FInjectedHandle(*this, Inner, Filename) : nullptr;
}

// Scopes must end in reverse order of creation, since each puts back the file it found.
FScopedPlatformFile::FScopedPlatformFile(IPlatformFile& File) : Previous(FPlatformFileManager::Get().GetPlatformFile())
{
	FPlatformFileManager::Get().SetPlatformFile(File);
}

FScopedPlatformFile::~FScopedPlatformFile()
{
	FPlatformFileManager::Get().SetPlatformFile(Previous);
}
