// IFileManager over the Linux file layer.
#include "HAL/FileManager.h"

#include "FileArchives.h"
#include "HAL/PlatformFileManager.h"
#include "Logging/LogMacros.h"
#include "Misc/Char.h"
#include "Misc/Paths.h"
#include "Misc/ProjectState.h"

DEFINE_LOG_CATEGORY_STATIC(LogFileManager, Log, All);

namespace
{
	// On a mismatch after a star, the star takes one more character and matching resumes behind
	// it. For "a.b.txt" and "*.txt" the first dot matches, "b" fails against "t", and the retries
	// reach the second dot, where the rest fits. Letters compare without case.
	bool MatchesWildcard(const TCHAR* Name, const TCHAR* Pattern)
	{
		// Iterative '*' matching with one backtrack point: linear enough for file names.
		const TCHAR* Star = nullptr;
		const TCHAR* Resume = nullptr;
		while (*Name)
		{
			if (*Pattern == u'*') { Star = Pattern++; Resume = Name; continue; }
			if (*Pattern == u'?' || (*Pattern && FChar::ToLower(*Pattern) == FChar::ToLower(*Name))) { ++Pattern; ++Name; continue; }
			// Without an earlier star there is nothing to stretch, so the mismatch is final.
			if (!Star) { return false; }
			Pattern = Star + 1;
			Name = ++Resume;
		}
		// Stars left over match the empty string, so "a" fits "a**".
		while (*Pattern == u'*') { ++Pattern; }
		return *Pattern == 0;
	}

	// Splits "Dir/*.ext" into its folder and pattern; "*.*" means every name.
	void SplitWildcard(const TCHAR* Filename, FString& OutDirectory, FString& OutPattern)
	{
		FString Path = Filename ? Filename : TEXT("");
		FPaths::NormalizeFilename(Path);
		OutDirectory = FPaths::GetPath(Path);
		OutPattern = FPaths::GetCleanFilename(Path);
		if (OutPattern == TEXT("*.*") || OutPattern.IsEmpty()) { OutPattern = TEXT("*"); }
		// Keeps a search in the root from looking like one without a folder, which FindFiles would
		// run in the current directory.
		if (OutDirectory.IsEmpty() && Path.StartsWith(TEXT("/"))) { OutDirectory = TEXT("/"); }
	}

	class FFileManagerGeneric final : public IFileManager
	{
	public:
		using IFileManager::FindFiles;

		// Looked up on every call and not cached, so a layer set through SetPlatformFile takes
		// effect for the next operation.
		IPlatformFile& Low() { return FPlatformFileManager::Get().GetPlatformFile(); }

		FArchive* CreateFileReader(const TCHAR* Filename, uint32 ReadFlags) override
		{
			IFileHandle* Handle = Low().OpenRead(Filename, (ReadFlags & FILEREAD_AllowWrite) != 0);
			if (!Handle)
			{
				if (ReadFlags & FILEREAD_NoFail) { UE_LOG(LogFileManager, Fatal, TEXT("Failed to read file: %s"), Filename); }
				return nullptr;
			}
			// The archive takes over the handle, and the caller owns the archive. The size is
			// taken once here, so bytes appended to the file later lie past the reader's end.
			return new FArchiveFileReaderGeneric(Handle, Filename, Handle->Size());
		}

		// The refusals come first, so a rejected call changes nothing on disk. Only then is the
		// read-only state lifted and the parent folder made, both of which the open may depend on.
		FArchive* CreateFileWriter(const TCHAR* Filename, uint32 WriteFlags) override
		{
			const bool bExists = Low().FileExists(Filename);
			if (bExists && (WriteFlags & FILEWRITE_NoReplaceExisting)) { return nullptr; }
			if (bExists && Low().IsReadOnly(Filename))
			{
				if (!(WriteFlags & FILEWRITE_EvenIfReadOnly)) { return nullptr; }
				Low().SetReadOnly(Filename, false);
			}
			// The result is ignored on purpose of the flow: a bare file name has no folder to
			// make, and a folder that could not be made shows up as a failed open.
			MakeDirectory(*FPaths::GetPath(Filename), true);
			IFileHandle* Handle = Low().OpenWrite(Filename, (WriteFlags & FILEWRITE_Append) != 0, (WriteFlags & FILEWRITE_AllowRead) != 0);
			if (!Handle)
			{
				if (WriteFlags & FILEWRITE_NoFail) { UE_LOG(LogFileManager, Fatal, TEXT("Failed to create file: %s"), Filename); }
				if (!(WriteFlags & FILEWRITE_Silent)) { UE_LOG(LogFileManager, Warning, TEXT("Could not create file: %s"), Filename); }
				return nullptr;
			}
			// Appending starts Tell at the existing length: a 100-byte file gives 100, not 0.
			const int64 Pos = (WriteFlags & FILEWRITE_Append) ? Handle->Size() : 0;
			return new FArchiveFileWriterGeneric(Handle, Filename, Pos);
		}

		bool IsReadOnly(const TCHAR* Filename) override { return Low().IsReadOnly(Filename); }

		bool Delete(const TCHAR* Filename, bool RequireExists, bool EvenReadOnly, bool Quiet) override
		{
			if (!Low().FileExists(Filename))
			{
				if (RequireExists && !Quiet) { UE_LOG(LogFileManager, Warning, TEXT("Could not delete %s: it does not exist"), Filename); }
				// An absent file counts as success unless the caller required it to exist.
				return !RequireExists;
			}
			if (Low().IsReadOnly(Filename))
			{
				if (!EvenReadOnly)
				{
					if (!Quiet) { UE_LOG(LogFileManager, Warning, TEXT("Could not delete read-only file %s"), Filename); }
					return false;
				}
				Low().SetReadOnly(Filename, false);
			}
			if (!Low().DeleteFile(Filename))
			{
				if (!Quiet) { UE_LOG(LogFileManager, Warning, TEXT("Could not delete %s"), Filename); }
				return false;
			}
			return true;
		}

		// Permission to replace and to override read-only is settled before any data moves.
		// Progress is polled just twice, before and after the copy, so a copy under way cannot be
		// interrupted.
		uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes, FCopyProgress* Progress,
			EFileRead ReadFlags, EFileWrite WriteFlags) override
		{
			if (!Low().FileExists(Src)) { return COPY_Fail; }
			if (Low().FileExists(Dest))
			{
				if (!Replace) { return COPY_Fail; }
				if (Low().IsReadOnly(Dest))
				{
					if (!EvenIfReadOnly) { return COPY_Fail; }
					Low().SetReadOnly(Dest, false);
				}
			}
			MakeDirectory(*FPaths::GetPath(Dest), true);
			if (Progress && !Progress->Poll(0.0f)) { return COPY_Canceled; }
			if (!Low().CopyFile(Dest, Src)) { return COPY_Fail; }
			if (Attributes)
			{
				Low().SetTimeStamp(Dest, Low().GetTimeStamp(Src));
				Low().SetReadOnly(Dest, Low().IsReadOnly(Src));
			}
			// A cancel at this point only changes the result; the finished copy stays at Dest.
			if (Progress && !Progress->Poll(1.0f)) { return COPY_Canceled; }
			return COPY_OK;
		}

		bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes, bool bDoNotRetryOrError) override
		{
			// Src may be a file or a folder, while the replace and read-only checks below concern
			// an existing file at Dest.
			if (!Low().FileExists(Src) && !Low().DirectoryExists(Src)) { return false; }
			if (Low().FileExists(Dest))
			{
				if (!Replace) { return false; }
				if (Low().IsReadOnly(Dest))
				{
					if (!EvenIfReadOnly) { return false; }
					Low().SetReadOnly(Dest, false);
				}
			}
			MakeDirectory(*FPaths::GetPath(Dest), true);
			// rename replaces the target in one step, so a reader sees the old file or the new one.
			if (Low().MoveFile(Dest, Src)) { return true; }
			if (!bDoNotRetryOrError) { UE_LOG(LogFileManager, Warning, TEXT("Could not move %s to %s"), Src, Dest); }
			return false;
		}

		bool FileExists(const TCHAR* Filename) override { return Low().FileExists(Filename); }
		bool DirectoryExists(const TCHAR* InDirectory) override { return Low().DirectoryExists(InDirectory); }

		bool MakeDirectory(const TCHAR* Path, bool Tree) override
		{
			if (!Path || !*Path) { return false; }
			// A folder that already exists is a success, so callers can ask for it without
			// checking first.
			if (Low().DirectoryExists(Path)) { return true; }
			return Tree ? Low().CreateDirectoryTree(Path) : Low().CreateDirectory(Path);
		}

		bool DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree) override
		{
			// Normalised before the checks, so that they and the deletion work on the same
			// spelling of the path.
			FString Normalized = Path ? Path : TEXT("");
			FPaths::NormalizeDirectoryName(Normalized);
			// The file system's root and an empty path are never removed, whatever the caller built.
			if (Normalized.IsEmpty() || Normalized == TEXT("/")) { return false; }
			if (!Low().DirectoryExists(*Normalized)) { return !RequireExists; }
			// Without Tree the lower layer's plain DeleteDirectory is used, which on Linux removes
			// only an empty folder.
			return Tree ? Low().DeleteDirectoryRecursively(*Normalized) : Low().DeleteDirectory(*Normalized);
		}

		FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override { return Low().GetStatData(FilenameOrDirectory); }

		// Appends bare names without their folder, and leaves what FileNames already held in
		// place. Contrast FindFilesRecursive, which adds paths.
		void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) override
		{
			FString Directory, Pattern;
			SplitWildcard(Filename, Directory, Pattern);
			TArray<FString> Found;
			Low().IterateDirectory(Directory.IsEmpty() ? TEXT(".") : *Directory, [&](const TCHAR* Path, bool bIsDirectory) {
				if ((bIsDirectory && Directories) || (!bIsDirectory && Files))
				{
					const FString Name = FPaths::GetCleanFilename(Path);
					if (MatchesWildcard(*Name, *Pattern)) { Found.Add(Name); }
				}
				return true;
			});
			// Directory order depends on the file system; sorting makes results repeatable. Only
			// the new names are sorted, not the ones already in the caller's array.
			Found.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
			FileNames.Append(MoveTemp(Found));
		}

		void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename, bool Files, bool Directories,
			bool bClearFileNames) override
		{
			// Only the outer call may clear: the recursion passes false, or each subfolder would
			// wipe the results gathered before it.
			if (bClearFileNames) { FileNames.Reset(); }
			FString Start = StartDirectory ? StartDirectory : TEXT("");
			FPaths::NormalizeDirectoryName(Start);
			const FString Pattern = (Filename && *Filename && FString(Filename) != TEXT("*.*")) ? FString(Filename) : FString(TEXT("*"));
			TArray<FString> Entries;
			TArray<FString> SubDirectories;
			Low().IterateDirectory(*Start, [&](const TCHAR* Path, bool bIsDirectory) {
				const FString Name = FPaths::GetCleanFilename(Path);
				if (((bIsDirectory && Directories) || (!bIsDirectory && Files)) && MatchesWildcard(*Name, *Pattern)) { Entries.Add(Path); }
				// Subfolders are collected whether or not they match the pattern or folders were
				// asked for, because files inside may match. Links are left out, so a link back to
				// a parent cannot cause endless recursion.
				if (bIsDirectory && !IsLink(Path)) { SubDirectories.Add(Path); }
				return true;
			});
			auto ByName = [](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; };
			Entries.Sort(ByName);
			SubDirectories.Sort(ByName);
			FileNames.Append(MoveTemp(Entries));
			// A folder's own matches precede those of its subfolders: with "b.txt" and "a/1.txt"
			// the result lists "b.txt" first.
			for (const FString& Sub : SubDirectories) { FindFilesRecursive(FileNames, *Sub, *Pattern, Files, Directories, false); }
		}

		bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override { return Low().IterateDirectory(Directory, Visitor); }
		bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override { return Low().IterateDirectory(Directory, Visitor); }
		bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor) override { return Low().IterateDirectoryRecursively(Directory, Visitor); }
		bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitorFunc Visitor) override { return Low().IterateDirectoryRecursively(Directory, Visitor); }

		int64 FileSize(const TCHAR* Filename) override { return Low().FileSize(Filename); }
		FDateTime GetTimeStamp(const TCHAR* Path) override { return Low().GetTimeStamp(Path); }

		bool SetTimeStamp(const TCHAR* Path, const FDateTime& TimeStamp) override
		{
			// The lower call returns nothing, so the result says that the path existed, not that
			// its time was changed.
			if (!Low().FileExists(Path) && !Low().DirectoryExists(Path)) { return false; }
			Low().SetTimeStamp(Path, TimeStamp);
			return true;
		}

		FDateTime GetAccessTimeStamp(const TCHAR* Filename) override { return Low().GetAccessTimeStamp(Filename); }
		FString GetFilenameOnDisk(const TCHAR* Filename) override { return Low().GetFilenameOnDisk(Filename); }
		FString ConvertToAbsolutePathForExternalAppForRead(const TCHAR* Filename) override { return Low().ConvertToAbsolutePathForExternalAppForRead(Filename); }
		FString ConvertToAbsolutePathForExternalAppForWrite(const TCHAR* Filename) override { return Low().ConvertToAbsolutePathForExternalAppForWrite(Filename); }

		FString ConvertToRelativePath(const TCHAR* Filename) override
		{
			FString Path = FPaths::ConvertRelativePathToFull(Filename);
			// The closing slash makes the prefix end at a folder name: from "/work/game", the path
			// "/work/game/Saved/a.txt" becomes "Saved/a.txt", while "/work/game2/a.txt" stays
			// absolute.
			const FString Base = GetCurrentDirectory() + TEXT("/");
			if (Path.StartsWith(Base, ESearchCase::CaseSensitive)) { Path.RightChopInline(Base.Len()); }
			return Path;
		}

		FString GetCurrentDirectory() override { return UE::Core::Private::GetCurrentDirectory(); }

	private:
		bool IsLink(const TCHAR* Path);
	};
}

#include <sys/stat.h>
#include "Containers/StringConv.h"

bool FFileManagerGeneric::IsLink(const TCHAR* Path)
{
	struct stat Info;
	// lstat examines the link itself, where stat would report its target. A path that cannot be
	// examined counts as no link.
	return lstat(TCHAR_TO_UTF8(Path), &Info) == 0 && S_ISLNK(Info.st_mode);
}

IFileManager& IFileManager::Get()
{
	// Allocated on first use and never deleted, so code that runs during process exit can still
	// reach it.
	static FFileManagerGeneric* Manager = new FFileManagerGeneric();
	return *Manager;
}

void IFileManager::FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension)
{
	FString Extension = FileExtension ? FileExtension : TEXT("");
	// The extension may come with or without its dot: "txt" and ".txt" both search for "*.txt".
	// Null or empty searches for every file.
	Extension.RemoveFromStart(TEXT("."), ESearchCase::CaseSensitive);
	FString Pattern = Directory ? Directory : TEXT("");
	FPaths::NormalizeDirectoryName(Pattern);
	Pattern /= Extension.IsEmpty() ? FString(TEXT("*")) : (TEXT("*.") + Extension);
	FindFiles(FoundFiles, *Pattern, true, false);
}
