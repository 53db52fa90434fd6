// FCrashInjectionFile: a file layer for tests that passes everything on to the layer below and
// fails, or kills the process, at a chosen write, flush, move or delete, so a test can stop a
// writer at any point of its work and look at what the disk holds.
#pragma once

#include <condition_variable>
#include <mutex>
#include "CoreMinimal.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "Templates/Function.h"

/** The operations the layer counts and can stop at. */
enum class ECrashPoint : uint8
{
	/** A write through a handle opened for writing. */
	Write,
	/** A flush of such a handle. */
	Flush,
	/** A file moved onto another. */
	Move,
	/** A file deleted. */
	Delete,
	/** A folder's entries flushed (FlushDirectory). */
	FolderFlush,
};

enum class ECrashAction : uint8
{
	/** The operation fails (a write that is hit writes its first PartBytes bytes first). */
	Fail,
	/** The process is killed with SIGKILL, as a crash or a power cut would end it. */
	Kill,
};

class FCrashInjectionFile final : public IPlatformFile
{
public:
	explicit FCrashInjectionFile(IPlatformFile& InLower);

	/** From now on, the Nth operation of Point (1-based) on a path that contains PathPart (any path
	 *  when empty) does Action; with bEveryAfter so does every later one until Disarm, else later
	 *  operations go through again. */
	void Arm(ECrashPoint Point, int32 Nth, ECrashAction Action, int64 PartBytes = 0, const FString& PathPart = FString(), bool bEveryAfter = false);
	void Disarm();
	/** True once an armed point has been hit. */
	bool HasFired() const;
	/** The operations of Point seen since construction, on any path. */
	int32 Count(ECrashPoint Point) const;
	/** While held, a folder flush waits (on whatever thread it runs) until the hold is let go. */
	void HoldFolderFlushes(bool bHold);
	/** A file whose path contains PathPart, opened for reading off the game thread, waits until
	 *  bLetGo answers true (at most 30 s), so a test can see what the game thread does meanwhile. */
	void HoldReadsOffGameThread(const FString& PathPart, TFunction<bool()> bLetGo);

	/** Called by the handles this layer hands out. */
	bool HandleWrite(IFileHandle& Inner, const FString& Path, const uint8* Source, int64 Bytes);
	bool HandleFlush(IFileHandle& Inner, const FString& Path, bool bFullFlush);

	bool FileExists(const TCHAR* Filename) override { return Lower.FileExists(Filename); }
	int64 FileSize(const TCHAR* Filename) override { return Lower.FileSize(Filename); }
	bool DeleteFile(const TCHAR* Filename) override;
	bool IsReadOnly(const TCHAR* Filename) override { return Lower.IsReadOnly(Filename); }
	bool MoveFile(const TCHAR* To, const TCHAR* From) override;
	bool FlushDirectory(const TCHAR* Directory) override;
	bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override { return Lower.SetReadOnly(Filename, bNewReadOnlyValue); }
	FDateTime GetTimeStamp(const TCHAR* Filename) override { return Lower.GetTimeStamp(Filename); }
	void SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) override { Lower.SetTimeStamp(Filename, DateTime); }
	FDateTime GetAccessTimeStamp(const TCHAR* Filename) override { return Lower.GetAccessTimeStamp(Filename); }
	FString GetFilenameOnDisk(const TCHAR* Filename) override { return Lower.GetFilenameOnDisk(Filename); }
	FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override { return Lower.GetStatData(FilenameOrDirectory); }
	IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override;
	IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead) override;
	IFileHandle* OpenWriteExclusive(const TCHAR* Filename, bool bAppend) override;
	bool DirectoryExists(const TCHAR* Directory) override { return Lower.DirectoryExists(Directory); }
	bool CreateDirectory(const TCHAR* Directory) override { return Lower.CreateDirectory(Directory); }
	bool DeleteDirectory(const TCHAR* Directory) override { return Lower.DeleteDirectory(Directory); }
	bool CreateDirectoryTree(const TCHAR* Directory) override { return Lower.CreateDirectoryTree(Directory); }
	bool DeleteDirectoryRecursively(const TCHAR* Directory) override { return Lower.DeleteDirectoryRecursively(Directory); }
	bool CopyFile(const TCHAR* To, const TCHAR* From) override { return Lower.CopyFile(To, From); }
	using IPlatformFile::IterateDirectory;
	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override { return Lower.IterateDirectory(Directory, Visitor); }

private:
	/** Counts the operation; answers whether the armed point is hit (lock held by the caller). */
	bool Hit(ECrashPoint Point, const FString& Path);
	/** Fails (false) or ends the process. */
	bool Fire();

	IPlatformFile& Lower;
	mutable std::mutex Mutex;
	std::condition_variable Released;
	bool bHoldFolderFlushes = false;
	FString HeldReadPathPart;
	TFunction<bool()> LetReadsGo;
	int32 Counts[5] = {0, 0, 0, 0, 0};
	bool bArmed = false;
	bool bFired = false;
	bool bRepeat = false;
	ECrashPoint ArmedPoint = ECrashPoint::Write;
	int32 Remaining = 0;
	ECrashAction ArmedAction = ECrashAction::Fail;
	int64 ArmedPartBytes = 0;
	FString ArmedPathPart;
};

/** Makes a file layer the topmost for the length of a scope, then puts the one before it back. */
class FScopedPlatformFile
{
public:
	explicit FScopedPlatformFile(IPlatformFile& File);
	~FScopedPlatformFile();
	FScopedPlatformFile(const FScopedPlatformFile&) = delete;
	FScopedPlatformFile& operator=(const FScopedPlatformFile&) = delete;

private:
	IPlatformFile& Previous;
};
