// The Linux file layer: POSIX calls on UTF-8 paths.
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Containers/StringConv.h"
#include "Misc/Paths.h"

namespace
{
	// Returns an owned string, so the bytes outlive the converter. A null path becomes an empty
	// one, which the system calls reject.
	std::string ToSystem(const TCHAR* Path) { return FTCHARToUTF8(Path ? Path : TEXT("")).Get(); }

	FDateTime FromTimespec(const timespec& Time)
	{
		// A tick is 100 nanoseconds, so finer digits are cut off: 1550 nanoseconds become 15
		// ticks.
		return FDateTime::FromUnixTimestamp(0) + FTimespan((int64)Time.tv_sec * ETimespan::TicksPerSecond + Time.tv_nsec / ETimespan::NanosecondsPerTick);
	}

	FString Join(const TCHAR* Directory, const char* Name)
	{
		FString Path = Directory;
		Path /= FString(UTF8_TO_TCHAR(Name));
		return Path;
	}

	// Owns one descriptor and closes it on destruction. It keeps no buffer: reads and writes go
	// straight to the kernel at the descriptor's own position.
	class FLinuxFileHandle final : public IFileHandle
	{
	public:
		explicit FLinuxFileHandle(int InDescriptor) : Descriptor(InDescriptor) {}
		~FLinuxFileHandle() override { close(Descriptor); }

		int64 Tell() override { return (int64)lseek(Descriptor, 0, SEEK_CUR); }
		bool Seek(int64 NewPosition) override { return NewPosition >= 0 && lseek(Descriptor, (off_t)NewPosition, SEEK_SET) != (off_t)-1; }
		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override { return lseek(Descriptor, (off_t)NewPositionRelativeToEnd, SEEK_END) != (off_t)-1; }

		// All or nothing for the caller: the kernel may deliver less than asked, so the loop goes
		// on until the count is met. Reaching the end of the file early is a failure, though
		// Destination may then be partly filled.
		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			while (BytesToRead > 0)
			{
				const ssize_t Got = read(Descriptor, Destination, (size_t)BytesToRead);
				// A signal interrupted the call before any byte moved, so it is simply repeated.
				if (Got < 0 && errno == EINTR) { continue; }
				if (Got <= 0) { return false; }
				Destination += Got;
				BytesToRead -= Got;
			}
			return true;
		}

		bool Write(const uint8* Source, int64 BytesToWrite) override
		{
			while (BytesToWrite > 0)
			{
				// A write may take only part of the data; the loop advances past that part and
				// offers the rest.
				const ssize_t Put = write(Descriptor, Source, (size_t)BytesToWrite);
				if (Put < 0 && errno == EINTR) { continue; }
				if (Put <= 0) { return false; }
				Source += Put;
				BytesToWrite -= Put;
			}
			return true;
		}

		// Without a full flush there is nothing to do, as written bytes are already with the
		// kernel; fsync asks for them to reach the disk.
		bool Flush(const bool bFullFlush) override { return !bFullFlush || fsync(Descriptor) == 0; }
		bool Truncate(int64 NewSize) override { return ftruncate(Descriptor, (off_t)NewSize) == 0; }

		int64 Size() override
		{
			struct stat Info;
			return fstat(Descriptor, &Info) == 0 ? (int64)Info.st_size : -1;
		}

	private:
		int Descriptor;
	};

	class FLinuxPlatformFile final : public IPlatformFile
	{
	public:
		using IPlatformFile::IterateDirectory;

		bool FileExists(const TCHAR* Filename) override
		{
			struct stat Info;
			// stat follows links, so a link to a regular file counts as a file; folders and
			// devices do not.
			return stat(ToSystem(Filename).c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
		}

		int64 FileSize(const TCHAR* Filename) override
		{
			struct stat Info;
			return (stat(ToSystem(Filename).c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) ? (int64)Info.st_size : -1;
		}

		bool DeleteFile(const TCHAR* Filename) override
		{
			struct stat Info;
			const std::string Path = ToSystem(Filename);
			// lstat makes this act on a link itself: the link goes and its target stays, and even
			// a link with no target can be deleted.
			if (lstat(Path.c_str(), &Info) != 0 || S_ISDIR(Info.st_mode)) { return false; }
			return unlink(Path.c_str()) == 0;
		}

		FString GetFilenameOnDisk(const TCHAR* Filename) override
		{
			// The file as it lies on disk: absolute, with every link resolved; as given when it is absent.
			char Resolved[PATH_MAX];
			if (!Filename || realpath(ToSystem(Filename).c_str(), Resolved) == nullptr) { return Filename ? FString(Filename) : FString(); }
			return FString(UTF8_TO_TCHAR(Resolved));
		}

		bool IsReadOnly(const TCHAR* Filename) override
		{
			// The owner's write bit, not access(): a process running as root may write anything.
			struct stat Info;
			// A path that cannot be examined reports false, so this does not tell a writable file
			// from an absent one.
			return stat(ToSystem(Filename).c_str(), &Info) == 0 && (Info.st_mode & S_IWUSR) == 0;
		}

		bool MoveFile(const TCHAR* To, const TCHAR* From) override
		{
			const std::string Source = ToSystem(From);
			const std::string Dest = ToSystem(To);
			if (rename(Source.c_str(), Dest.c_str()) == 0) { return true; }
			// Only a move across file systems gets the copy fallback; other errors are final.
			if (errno != EXDEV) { return false; }
			// Across file systems: copy next to the target, then rename into place.
			const std::string Temp = Dest + ".moving";
			std::error_code Error;
			std::filesystem::copy_file(Source, Temp, std::filesystem::copy_options::overwrite_existing, Error);
			// Dest is not touched until the copy is complete, and a failed attempt removes the
			// temporary file. The source is deleted last, so its data exists under some name
			// throughout. Folders do not get through here, since copy_file accepts only regular
			// files.
			if (Error || rename(Temp.c_str(), Dest.c_str()) != 0) { unlink(Temp.c_str()); return false; }
			unlink(Source.c_str());
			return true;
		}

		bool FlushDirectory(const TCHAR* Directory) override
		{
			// A rename changes the folder's entries, so it is the folder that has to be synced.
			// O_DIRECTORY makes the open fail for anything else.
			const int Descriptor = open(ToSystem(Directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (Descriptor < 0) { return false; }
			const bool bFlushed = fsync(Descriptor) == 0;
			close(Descriptor);
			return bFlushed;
		}

		bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override
		{
			struct stat Info;
			const std::string Path = ToSystem(Filename);
			if (stat(Path.c_str(), &Info) != 0) { return false; }
			// Read-only clears all three write bits, but undoing it gives back the owner's alone:
			// mode 0664 becomes 0444 and then 0644.
			const mode_t Mode = bNewReadOnlyValue ? (Info.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)) : (Info.st_mode | S_IWUSR);
			return chmod(Path.c_str(), Mode) == 0;
		}

		FDateTime GetTimeStamp(const TCHAR* Filename) override
		{
			struct stat Info;
			return stat(ToSystem(Filename).c_str(), &Info) == 0 ? FromTimespec(Info.st_mtim) : FDateTime::MinValue();
		}

		void SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) override
		{
			const int64 Ticks = (DateTime - FDateTime::FromUnixTimestamp(0)).GetTicks();
			timespec Times[2];
			Times[0].tv_sec = 0;
			// Leaves the access time as it is; only the modification time in the second entry is
			// set.
			Times[0].tv_nsec = UTIME_OMIT;
			// Ticks split into whole seconds and a remainder in nanoseconds: 15000000 ticks give 1
			// second and 500000000 nanoseconds.
			Times[1].tv_sec = (time_t)(Ticks / ETimespan::TicksPerSecond);
			Times[1].tv_nsec = (long)((Ticks % ETimespan::TicksPerSecond) * ETimespan::NanosecondsPerTick);
			utimensat(AT_FDCWD, ToSystem(Filename).c_str(), Times, 0);
		}

		FDateTime GetAccessTimeStamp(const TCHAR* Filename) override
		{
			struct stat Info;
			return stat(ToSystem(Filename).c_str(), &Info) == 0 ? FromTimespec(Info.st_atim) : FDateTime::MinValue();
		}

		FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override
		{
			FFileStatData Data;
			struct stat Info;
			// Callers tell a missing path by bIsValid, which is set only once the other fields are
			// filled.
			if (stat(ToSystem(FilenameOrDirectory).c_str(), &Info) != 0) { return Data; }
			Data.CreationTime = FromTimespec(Info.st_ctim);
			Data.AccessTime = FromTimespec(Info.st_atim);
			Data.ModificationTime = FromTimespec(Info.st_mtim);
			Data.bIsDirectory = S_ISDIR(Info.st_mode);
			// Folders have no meaningful byte count, so they report -1.
			Data.FileSize = Data.bIsDirectory ? -1 : (int64)Info.st_size;
			Data.bIsReadOnly = (Info.st_mode & S_IWUSR) == 0;
			Data.bIsValid = true;
			return Data;
		}

		IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override
		{
			const int Descriptor = open(ToSystem(Filename).c_str(), O_RDONLY | O_CLOEXEC);
			if (Descriptor < 0) { return nullptr; }
			struct stat Info;
			// Linux lets a folder be opened for reading, so the type is checked here. Asking the
			// descriptor rather than the path makes sure the check concerns the very file that was
			// opened.
			if (fstat(Descriptor, &Info) != 0 || !S_ISREG(Info.st_mode)) { close(Descriptor); return nullptr; }
			return new FLinuxFileHandle(Descriptor);
		}

		IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead) override
		{
			// Without append, existing content is dropped at the open itself. The mode 0666 is
			// narrowed by the process's umask.
			const int Flags = (bAllowRead ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC);
			const int Descriptor = open(ToSystem(Filename).c_str(), Flags, 0666);
			return Descriptor < 0 ? nullptr : new FLinuxFileHandle(Descriptor);
		}

		IFileHandle* OpenWriteExclusive(const TCHAR* Filename, bool bAppend) override
		{
			// O_TRUNC is left out because the lock is not held yet: truncating here would wipe the
			// file of a process that holds it.
			const int Descriptor = open(ToSystem(Filename).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : 0), 0666);
			if (Descriptor < 0) { return nullptr; }
			// flock locks belong to this open file description, so a second open in this process
			// conflicts too (fcntl locks would not); the kernel drops the lock when the process ends.
			if (flock(Descriptor, LOCK_EX | LOCK_NB) != 0)
			{
				// close may overwrite errno, so the reason for the failed lock is kept for the
				// caller.
				const int Error = errno;
				close(Descriptor);
				errno = Error;
				return nullptr;
			}
			// The lock is now held, so old content can be dropped without harming another holder.
			if (!bAppend && ftruncate(Descriptor, 0) != 0)
			{
				const int Error = errno;
				close(Descriptor);
				errno = Error;
				return nullptr;
			}
			return new FLinuxFileHandle(Descriptor);
		}

		bool DirectoryExists(const TCHAR* Directory) override
		{
			struct stat Info;
			return stat(ToSystem(Directory).c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
		}

		bool CreateDirectory(const TCHAR* Directory) override
		{
			// Another thread or process may create the folder first; that counts as success, but a
			// file of the same name does not.
			return mkdir(ToSystem(Directory).c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(Directory));
		}

		bool DeleteDirectory(const TCHAR* Directory) override { return rmdir(ToSystem(Directory).c_str()) == 0; }

		bool DeleteDirectoryRecursively(const TCHAR* Directory) override
		{
			std::error_code Error;
			// Links inside are removed, not followed. The error_code overload reports failure
			// without throwing, and a folder that was already absent is a success.
			std::filesystem::remove_all(ToSystem(Directory), Error);
			return !Error && !DirectoryExists(Directory);
		}

		bool CopyFile(const TCHAR* To, const TCHAR* From) override
		{
			std::error_code Error;
			std::filesystem::copy_file(ToSystem(From), ToSystem(To), std::filesystem::copy_options::overwrite_existing, Error);
			return !Error;
		}

		// Returns false both when the folder cannot be opened and when the visitor stops the walk.
		// Entries arrive in the file system's order, unsorted.
		bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override
		{
			DIR* Handle = opendir(ToSystem(Directory).c_str());
			if (!Handle) { return false; }
			bool bResult = true;
			while (dirent* Entry = readdir(Handle))
			{
				if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0) { continue; }
				const FString Path = Join(Directory, Entry->d_name);
				bool bIsDirectory = Entry->d_type == DT_DIR;
				// Some file systems give no type, and a link's type says nothing of its target;
				// both cases need a stat, which makes a link to a folder count as a folder.
				if (Entry->d_type == DT_UNKNOWN || Entry->d_type == DT_LNK) { bIsDirectory = DirectoryExists(*Path); }
				// Leaves by break and not by return, so the directory handle is still closed.
				if (!Visitor.Visit(*Path, bIsDirectory)) { bResult = false; break; }
			}
			closedir(Handle);
			return bResult;
		}
	};
}

bool IPlatformFile::CreateDirectoryTree(const TCHAR* Directory)
{
	FString Path = Directory;
	FPaths::NormalizeDirectoryName(Path);
	if (Path.IsEmpty()) { return false; }
	if (DirectoryExists(*Path)) { return true; }
	const FString Parent = FPaths::GetPath(Path);
	// Parents are made first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" and
	// then this call makes "/a/b/c". The comparison with Path ends the recursion where a path is
	// its own parent.
	if (!Parent.IsEmpty() && Parent != Path && !DirectoryExists(*Parent) && !CreateDirectoryTree(*Parent)) { return false; }
	return CreateDirectory(*Path);
}

bool IPlatformFile::IterateDirectory(const TCHAR* Directory, FDirectoryVisitorFunc Visitor)
{
	// Adapts a callable to the visitor interface. It refers to the Visitor parameter, which lives
	// until this call returns.
	struct FFuncVisitor final : FDirectoryVisitor
	{
		FDirectoryVisitorFunc& Func;
		explicit FFuncVisitor(FDirectoryVisitorFunc& InFunc) : Func(InFunc) {}
		bool Visit(const TCHAR* Path, bool bIsDirectory) override { return Func(Path, bIsDirectory); }
	} Adapter(Visitor);
	return IterateDirectory(Directory, Adapter);
}

bool IPlatformFile::IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	// Passes itself down as the visitor of each subfolder, so one object serves the whole walk.
	struct FRecurse final : FDirectoryVisitor
	{
		IPlatformFile& File;
		FDirectoryVisitor& Inner;
		FRecurse(IPlatformFile& InFile, FDirectoryVisitor& InInner) : File(InFile), Inner(InInner) {}
		bool Visit(const TCHAR* Path, bool bIsDirectory) override
		{
			// A folder is reported before its contents, and a false from the inner visitor at any
			// depth travels up and ends the entire walk.
			if (!Inner.Visit(Path, bIsDirectory)) { return false; }
			if (!bIsDirectory) { return true; }
			// A link to a folder is reported but not entered, so loops of links end.
			struct stat Info;
			if (lstat(ToSystem(Path).c_str(), &Info) == 0 && S_ISLNK(Info.st_mode)) { return true; }
			return File.IterateDirectory(Path, *this);
		}
	} Recurse(*this, Visitor);
	return IterateDirectory(Directory, Recurse);
}

bool IPlatformFile::IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitorFunc Visitor)
{
	struct FFuncVisitor final : FDirectoryVisitor
	{
		FDirectoryVisitorFunc& Func;
		explicit FFuncVisitor(FDirectoryVisitorFunc& InFunc) : Func(InFunc) {}
		bool Visit(const TCHAR* Path, bool bIsDirectory) override { return Func(Path, bIsDirectory); }
	} Adapter(Visitor);
	return IterateDirectoryRecursively(Directory, Adapter);
}

bool IPlatformFile::IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor)
{
	return IterateDirectory(Directory, [this, &Visitor](const TCHAR* Path, bool) { return Visitor.Visit(Path, GetStatData(Path)); });
}

FString IPlatformFile::ConvertToAbsolutePathForExternalAppForRead(const TCHAR* Filename) { return FPaths::ConvertRelativePathToFull(Filename); }
FString IPlatformFile::ConvertToAbsolutePathForExternalAppForWrite(const TCHAR* Filename) { return FPaths::ConvertRelativePathToFull(Filename); }

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

namespace
{
	IPlatformFile& LinuxPlatformFile()
	{
		// Never deleted, so threads still running while the process exits keep a valid layer.
		static FLinuxPlatformFile* File = new FLinuxPlatformFile();
		return *File;
	}

	// Null means that no wrapper is set and calls go to the Linux layer.
	std::atomic<IPlatformFile*> TopmostPlatformFile{nullptr};
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	// Pairs with the release store in SetPlatformFile: a thread that sees the new pointer also
	// sees the layer's finished construction.
	IPlatformFile* Topmost = TopmostPlatformFile.load(std::memory_order_acquire);
	return Topmost ? *Topmost : LinuxPlatformFile();
}

// Stores only the address, so File must stay alive for as long as it is the topmost layer or a
// caller still uses it.
void FPlatformFileManager::SetPlatformFile(IPlatformFile& File)
{
	// A flush on its thread goes through the layer it found: that layer stays until it ends.
	WaitForDirectoryFlushes();
	// Setting the Linux layer itself takes any wrapper away.
	TopmostPlatformFile.store(&File == &LinuxPlatformFile() ? nullptr : &File, std::memory_order_release);
}
