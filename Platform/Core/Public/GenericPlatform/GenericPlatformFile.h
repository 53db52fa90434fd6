// IPlatformFile: the operating system's files as the engine's low level sees them, and IFileHandle,
// an open file. Most code goes through IFileManager (HAL/FileManager.h) instead.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Misc/DateTime.h"
#include "Templates/Function.h"

/** An open file. Reads and writes go straight to the operating system. */
class CORE_API IFileHandle
{
public:
	virtual ~IFileHandle() = default;
	virtual int64 Tell() = 0;
	virtual bool Seek(int64 NewPosition) = 0;
	virtual bool SeekFromEnd(int64 NewPositionRelativeToEnd = 0) = 0;
	/** Reads exactly BytesToRead bytes; false when fewer were there. */
	virtual bool Read(uint8* Destination, int64 BytesToRead) = 0;
	virtual bool Write(const uint8* Source, int64 BytesToWrite) = 0;
	virtual bool Flush(const bool bFullFlush = false) = 0;
	virtual bool Truncate(int64 NewSize) = 0;
	virtual int64 Size() = 0;
};

/** What the file system knows about a file or folder. */
struct FFileStatData
{
	FDateTime CreationTime = FDateTime::MinValue();
	FDateTime AccessTime = FDateTime::MinValue();
	FDateTime ModificationTime = FDateTime::MinValue();
	int64 FileSize = -1;
	bool bIsDirectory = false;
	bool bIsReadOnly = false;
	bool bIsValid = false;
};

class CORE_API IPlatformFile
{
public:
	/** Visits the entries of a folder; returning false stops the walk. */
	class FDirectoryVisitor
	{
	public:
		virtual ~FDirectoryVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) = 0;
	};

	class FDirectoryStatVisitor
	{
	public:
		virtual ~FDirectoryStatVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, const FFileStatData& StatData) = 0;
	};

	using FDirectoryVisitorFunc = TFunctionRef<bool(const TCHAR*, bool)>;

	virtual ~IPlatformFile() = default;

	virtual bool FileExists(const TCHAR* Filename) = 0;
	/** The size in bytes; -1 when there is no such file. */
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	/** True when the file exists and its owner may not write it. */
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	/** Renames, replacing Dest in one step when it exists. */
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) = 0;
	/** Makes the folder's own entries durable (a rename into it survives a power cut); true when done. */
	virtual bool FlushDirectory(const TCHAR* Directory) { return DirectoryExists(Directory); }
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) = 0;
	/** The time of the last change, UTC; FDateTime::MinValue() when there is no such file. */
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual void SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) = 0;
	virtual FDateTime GetAccessTimeStamp(const TCHAR* Filename) = 0;
	virtual FString GetFilenameOnDisk(const TCHAR* Filename) { return Filename; }
	virtual FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) = 0;

	virtual IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite = false) = 0;
	virtual IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend = false, bool bAllowRead = false) = 0;
	/**
	 * A write open (created when absent) that excludes every other exclusive open of the file, from
	 * this process or another, until the handle is closed or the process ends: Windows' write open
	 * without write sharing, as a lock file needs it. Null when another holds it (the last error is
	 * then EWOULDBLOCK) or when the file system cannot lock (any other error): never unlocked.
	 */
	virtual IFileHandle* OpenWriteExclusive(const TCHAR* Filename, bool bAppend = true) { return nullptr; }

	virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	/** Makes one folder; true when it exists afterwards. */
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	/** Removes an empty folder. */
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	virtual bool CreateDirectoryTree(const TCHAR* Directory);
	virtual bool DeleteDirectoryRecursively(const TCHAR* Directory) = 0;
	virtual bool CopyFile(const TCHAR* To, const TCHAR* From) = 0;

	/** Visits each entry of the folder (full paths); false when the folder is missing or the visitor stopped. */
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor);
	/** As IterateDirectory, going into sub-folders (links to folders are listed, not entered). */
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor);
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor);
	virtual bool IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor);

	virtual FString ConvertToAbsolutePathForExternalAppForRead(const TCHAR* Filename);
	virtual FString ConvertToAbsolutePathForExternalAppForWrite(const TCHAR* Filename);
};
