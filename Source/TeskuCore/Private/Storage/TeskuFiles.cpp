/*
 * Replaces files by writing a temporary, flushing it and moving it onto the target, so an
 * interrupted write leaves the old content in place. The writing methods differ in how the
 * temporary is named and whether it is removed after a failure, and all end in WriteThenMove. Two
 * helpers go with them: one tests whether a path lies within a folder, the other clears out old
 * temporaries.
 */
#include "Storage/TeskuFiles.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/DateTime.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "PlatformDataProtection.h"

namespace
{
	bool Fail(FString* OutError, const FString& Message)
	{
		if (OutError) { *OutError = Message; }
		return false;
	}

	TArray<uint8> Utf8Bytes(const FString& Text)
	{
		// The whole text: a NUL inside it must not cut off what follows.
		const FTCHARToUTF8 Utf8(Text);
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		return Bytes;
	}
}

bool FTeskuFiles::WriteFileAtomically(const FString& Path, const TArray<uint8>& Bytes, EAccess Access, FString* OutError)
{
	const FString Folder = FPaths::GetPath(Path);
	// The same folder keeps the move on one volume, and the new GUID keeps two writers apart.
	// "list.json" gives ".list-", 32 hex digits and ".tmp", the shape RemoveStaleTemporaries looks
	// for.
	const FString Temp = FPaths::Combine(Folder, FString::Printf(TEXT(".%s-%s.tmp"), *FPaths::GetBaseFilename(Path), *FGuid::NewGuid().ToString(EGuidFormats::Digits)));
	return WriteThenMove(Path, Temp, Bytes, Access, true, OutError);
}

bool FTeskuFiles::WriteFileThrough(const FString& Path, const FString& TempPath, const TArray<uint8>& Bytes, FString* OutError)
{
	// The caller chose the temporary's name, so the file is left there after a failure.
	return WriteThenMove(Path, TempPath, Bytes, EAccess::Shared, false, OutError);
}

bool FTeskuFiles::WriteStringThrough(const FString& Path, const FString& TempPath, const FString& Text, FString* OutError)
{
	return WriteFileThrough(Path, TempPath, Utf8Bytes(Text), OutError);
}

bool FTeskuFiles::WriteThenMove(const FString& Path, const FString& Temp, const TArray<uint8>& Bytes, EAccess Access, bool bDropTempOnFailure, FString* OutError)
{
	IPlatformFile& File = FPlatformFileManager::Get().GetPlatformFile();
	const FString Folder = FPaths::GetPath(Path);
	if (Folder.IsEmpty() || FPaths::GetCleanFilename(Path).IsEmpty() || Temp.IsEmpty()) { return Fail(OutError, FString::Printf(TEXT("Cannot write %s"), *Temp)); }

	bool bWritten = false;
	{
		// The inner scope closes the handle before the move, since some platforms refuse to move
		// an open file.
		TUniquePtr<IFileHandle> Handle(File.OpenWrite(*Temp));
		if (Handle.IsValid())
		{
			// A secret's temporary is private before any byte of it is written.
			const bool bAccessSet = Access != EAccess::Private || FPlatformDataProtection::RestrictToCurrentUser(Temp);
			// The chain stops at the first failure, so nothing is written if restricting access
			// failed. The full flush comes before the move; without it a power cut could leave the
			// new name with incomplete content.
			bWritten = bAccessSet && Handle->Write(Bytes.GetData(), Bytes.Num()) && Handle->Flush(true);
		}
	}
	if (!bWritten)
	{
		if (bDropTempOnFailure) { File.DeleteFile(*Temp); }
		return Fail(OutError, FString::Printf(TEXT("Cannot write %s"), *Temp));
	}
	if (!File.MoveFile(*Path, *Temp))
	{
		if (bDropTempOnFailure) { File.DeleteFile(*Temp); }
		return Fail(OutError, FString::Printf(TEXT("Cannot replace %s"), *Path));
	}
	// The rename itself is on disk only once the folder is.
	File.FlushDirectory(*Folder);
	return true;
}

bool FTeskuFiles::WriteStringAtomically(const FString& Path, const FString& Text, EAccess Access, FString* OutError)
{
	TArray<uint8> Bytes = Utf8Bytes(Text);
	const bool bWritten = WriteFileAtomically(Path, Bytes, Access, OutError);
	// The encoded copy is wiped whether or not the write succeeded.
	if (Access == EAccess::Private) { FPlatformDataProtection::SecureZero(Bytes.GetData(), (SIZE_T)Bytes.Num()); }
	return bWritten;
}

bool FTeskuFiles::IsInsideFolder(const FString& Path, const FString& Folder)
{
	if (Path.IsEmpty() || Folder.IsEmpty()) { return false; }
	FString FullPath = FPaths::ConvertRelativePathToFull(Path);
	FString FullFolder = FPaths::ConvertRelativePathToFull(Folder);
	// Collapsing fails when ".." climbs above the root; such a path counts as outside.
	if (!FPaths::CollapseRelativeDirectories(FullPath) || !FPaths::CollapseRelativeDirectories(FullFolder)) { return false; }
	FPaths::NormalizeDirectoryName(FullPath);
	FPaths::NormalizeDirectoryName(FullFolder);
	if (FullPath.Equals(FullFolder, ESearchCase::CaseSensitive)) { return true; }
	// Without the closing slash "/data/cache2" would count as inside "/data/cache". A root already
	// ends in one.
	const FString Prefix = FullFolder.EndsWith(TEXT("/")) ? FullFolder : FullFolder + TEXT("/");
	return FullPath.StartsWith(Prefix, ESearchCase::CaseSensitive);
}

int32 FTeskuFiles::RemoveStaleTemporaries(const FString& Folder)
{
	IFileManager& Files = IFileManager::Get();
	if (Folder.IsEmpty() || !Files.DirectoryExists(*Folder)) { return 0; }
	TArray<FString> Names;
	Files.FindFiles(Names, *FPaths::Combine(Folder, TEXT("*.tmp")), true, false);
	const FDateTime Now = FDateTime::UtcNow();
	int32 Removed = 0;
	for (const FString& Name : Names)
	{
		// Only the atomic write's own names: another program's files are not ours to remove.
		if (!Name.StartsWith(TEXT(".")) || !Name.Contains(TEXT("-"))) { continue; }
		const FString Path = FPaths::Combine(Folder, Name);
		// A younger one may belong to a writer that is still at work.
		if ((Now - Files.GetTimeStamp(*Path)).GetTotalSeconds() < StaleTemporarySeconds) { continue; }
		// Only files actually deleted are counted.
		Removed += Files.Delete(*Path, false, true, true) ? 1 : 0;
	}
	return Removed;
}
