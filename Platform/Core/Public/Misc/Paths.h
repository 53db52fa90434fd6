// FPaths: the project's folders and path text operations. Folders come with a trailing "/".
// The project is the folder given with -project=DIR on the command line (a .uproject file there
// names it), else the current folder.
#pragma once

#include <type_traits>
#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

class FText;

class CORE_API FPaths
{
public:
	static FString ProjectDir();
	static FString ProjectContentDir();
	static FString ProjectConfigDir();
	static FString ProjectSavedDir();
	static FString ProjectIntermediateDir();
	static FString ProjectPluginsDir();
	static FString ProjectLogDir();
	static FString ProjectUserDir();
	static FString ProjectModsDir();
	/** The .uproject of the project (it need not exist). */
	static FString GetProjectFilePath();
	/** Makes the project the one of this .uproject file (or folder). */
	static void SetProjectFilePath(const FString& NewGameProjectFilePath);
	/** True once a project was given (command line or SetProjectFilePath), not only defaulted. */
	static bool IsProjectFilePathSet();
	/** Saved/Config/: where the per-project user settings are written. */
	static FString GeneratedConfigDir();
	static FString SourceConfigDir() { return ProjectConfigDir(); }
	static FString ProjectPersistentDownloadDir();
	static FString AutomationDir() { return ProjectSavedDir() + TEXT("Automation/"); }
	static FString ScreenShotDir() { return ProjectSavedDir() + TEXT("Screenshots/"); }

	/** There is no engine installation here: the engine folders lie beside the running program. */
	static FString RootDir();
	static FString EngineDir();
	static FString EngineContentDir();
	static FString EngineConfigDir();
	static FString EnginePluginsDir();
	static FString EngineSavedDir();
	static FString EngineIntermediateDir();
	/** The current folder when the process started. */
	static FString LaunchDir();

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);
	static bool IsDrive(const FString& InPath);
	static bool IsRelative(const FString& InPath);

	/** "a/b/c.txt" gives "c.txt". */
	static FString GetCleanFilename(const FString& InPath);
	/** "a/b/c.tar.gz" gives "c.tar" (or "a/b/c.tar" without bRemovePath). */
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	/** "a/b/c.txt" gives "a/b". */
	static FString GetPath(const FString& InPath);
	/** The last part of a path, ignoring a trailing "/": "a/b/" gives "b". */
	static FString GetPathLeaf(const FString& InPath);
	/** "c.txt" gives "txt" (".txt" with bIncludeDot); a dot in a folder name does not count. */
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);
	/** Replaces the extension when there is one. */
	static FString ChangeExtension(const FString& InPath, const FString& InNewExtension);
	/** Replaces the extension, or adds it when there is none. */
	static FString SetExtension(const FString& InPath, const FString& InNewExtension);
	static void Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart);

	/** Backslashes become slashes. */
	static void NormalizeFilename(FString& InPath);
	/** As NormalizeFilename, and a trailing slash is dropped (except for "/" and "C:/"). */
	static void NormalizeDirectoryName(FString& InPath);
	/** Removes "dir/.." and "./" parts; false (path unchanged) when ".." would climb above the start. */
	static bool CollapseRelativeDirectories(FString& InPath);
	static void RemoveDuplicateSlashes(FString& InPath);
	static FString RemoveDuplicateSlashes(const FString& InPath) { FString Out = InPath; RemoveDuplicateSlashes(Out); return Out; }
	/** Relative paths are taken from the current folder; the result is normalised and collapsed. */
	static FString ConvertRelativePathToFull(const FString& InPath);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& InPath);
	/** The full, normalised form of a path. */
	static void MakeStandardFilename(FString& InPath);
	static void MakePlatformFilename(FString& InPath) { NormalizeFilename(InPath); }
	/** Makes InPath relative to the folder of InRelativeTo (a file, or a folder ending in "/"). */
	static bool MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo);
	static bool IsSamePath(const FString& PathA, const FString& PathB);
	/** True when InPath is InDirectory or lies inside it (whole folder names, after making both full). */
	static bool IsUnderDirectory(const FString& InPath, const FString& InDirectory);

	/** Characters that may not appear in a file name. */
	static const FString& GetInvalidFileSystemChars();
	/** Drops (or replaces with InReplacementChar) every invalid file-name character. */
	static FString MakeValidFileName(const FString& InString, const TCHAR InReplacementChar = 0);
	/** False (with a reason) for paths with invalid characters, empty parts or over-long names. */
	static bool ValidatePath(const FString& InPath, FText* OutReason = nullptr);
	/** A file name in Path that does not exist yet: Prefix, a new GUID, Extension. */
	static FString CreateTempFilename(const TCHAR* Path, const TCHAR* Prefix = TEXT(""), const TCHAR* Extension = TEXT(".tmp"));

	/** Joins parts with "/" (one slash between parts; empty parts are skipped). */
	template <typename... PathTypes>
	static FString Combine(const PathTypes&... InPaths)
	{
		const TCHAR* Parts[] = {ToPathPart(InPaths)...};
		return CombineInternal(Parts, (int32)sizeof...(PathTypes));
	}

private:
	static const TCHAR* ToPathPart(const FString& Part) { return *Part; }
	static const TCHAR* ToPathPart(const TCHAR* Part) { return Part ? Part : TEXT(""); }
	static FString CombineInternal(const TCHAR** Pathes, int32 NumPathes);
};
