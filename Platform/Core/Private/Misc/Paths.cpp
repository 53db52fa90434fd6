/*
 * Answers where the project and engine folders are and edits path text. The project is resolved
 * once from an override, the -project= argument or the current folder, then cached until the
 * command line or the override changes; the Project functions append to that folder. The engine
 * root comes from the executable's location instead. The text functions mostly work on strings
 * alone, and those that compare or relate paths first pass them through ConvertRelativePathToFull,
 * which expects backslashes to be normalized before dot segments are collapsed.
 */
#include "Misc/Paths.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Internationalization/Text.h"
#include "Logging/LogCategory.h"
#include "Misc/Char.h"
#include "Misc/CommandLine.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "Misc/ProjectState.h"
#include "Testing/PathsTesting.h"

namespace UE::Core::Private
{
	namespace
	{
		// Mutex guards the fields below it. It is not recursive, so functions that lock it must
		// not call each other while holding it.
		struct FProjectState
		{
			std::mutex Mutex;
			FString Override;
			bool bHasOverride = false;
			bool bCached = false;
			FProjectInfo Cached;
			// A deque leaves its elements in place when one is appended, which keeps the pointers
			// from GetProjectNamePointer valid. A TArray could move them as it grows.
			std::deque<FString> Names;
		};

		std::atomic<uint32> GProjectGeneration{1};

		FProjectState& State()
		{
			static FProjectState* Instance = new FProjectState();
			return *Instance;
		}

		// Makes a later GetProjectInfo resolve again and raises the generation, by which holders
		// of derived values can notice a change.
		void Invalidate()
		{
			FProjectState& S = State();
			{
				std::lock_guard<std::mutex> Lock(S.Mutex);
				S.bCached = false;
			}
			GProjectGeneration.fetch_add(1);
		}

		/** A folder or a .uproject file becomes the project's folder, file and name. */
		FProjectInfo ResolveProject(const FString& Given, bool bExplicit)
		{
			FProjectInfo Info;
			Info.bExplicit = bExplicit;
			FString Full = FPaths::ConvertRelativePathToFull(Given);
			// A folder may itself end in .uproject; the directory test sends it to the other
			// branch.
			if (Full.EndsWith(TEXT(".uproject")) && !FPaths::DirectoryExists(Full))
			{
				Info.FilePath = Full;
				Info.Dir = FPaths::GetPath(Full);
				Info.Name = FPaths::GetBaseFilename(Full);
			}
			else
			{
				FPaths::NormalizeDirectoryName(Full);
				Info.Dir = Full;
				TArray<FString> Found;
				IFileManager::Get().FindFiles(Found, *(Full / TEXT("*.uproject")), true, false);
				// The first project file found names the project; with none, the folder does. An
				// empty folder /work/Demo gives the name Demo and the file path
				// /work/Demo/Demo.uproject, which need not exist.
				Info.Name = Found.Num() > 0 ? FPaths::GetBaseFilename(Found[0]) : FPaths::GetPathLeaf(Full);
				// The root folder has an empty leaf, so it needs a name from here.
				if (Info.Name.IsEmpty()) { Info.Name = TEXT("Project"); }
				Info.FilePath = Full / (Info.Name + TEXT(".uproject"));
			}
			// Callers append names such as "Content/" directly, so Dir has to end in a slash.
			if (!Info.Dir.EndsWith(TEXT("/"))) { Info.Dir += TEXT("/"); }
			return Info;
		}
	}

	FString GetCurrentDirectory()
	{
		std::error_code Error;
		const std::filesystem::path Current = std::filesystem::current_path(Error);
		FString Dir = Error ? FString(TEXT("/")) : FString(UTF8_TO_TCHAR(Current.c_str()));
		return Dir;
	}

	// An override wins over -project=, which wins over the current folder. The first two mark the
	// result as explicit. The mutex is released while the project is resolved, as that step reads
	// the file system.
	FProjectInfo GetProjectInfo()
	{
		FProjectState& S = State();
		{
			std::lock_guard<std::mutex> Lock(S.Mutex);
			if (S.bCached) { return S.Cached; }
		}
		FString Given;
		bool bExplicit = false;
		bool bHasOverride = false;
		{
			std::lock_guard<std::mutex> Lock(S.Mutex);
			bHasOverride = S.bHasOverride;
			Given = S.Override;
		}
		if (bHasOverride)
		{
			bExplicit = true;
		}
		else if (FParse::Value(FCommandLine::Get(), TEXT("-project="), Given) && !Given.IsEmpty())
		{
			bExplicit = true;
		}
		else
		{
			// Also reached when -project= is present but empty, which leaves Given empty.
			Given = GetCurrentDirectory();
		}
		FProjectInfo Info = ResolveProject(Given, bExplicit);
		std::lock_guard<std::mutex> Lock(S.Mutex);
		S.Cached = Info;
		S.bCached = true;
		return Info;
	}

	uint32 GetProjectGeneration() { return GProjectGeneration.load(); }

	// Returns a pointer that outlives a change of project: each distinct name is stored once and
	// never removed.
	const TCHAR* GetProjectNamePointer()
	{
		// Must come before the lock below, because GetProjectInfo takes the same mutex.
		const FString Name = GetProjectInfo().Name;
		FProjectState& S = State();
		std::lock_guard<std::mutex> Lock(S.Mutex);
		for (const FString& Known : S.Names)
		{
			if (Known.Equals(Name, ESearchCase::CaseSensitive)) { return *Known; }
		}
		S.Names.push_back(Name);
		return *S.Names.back();
	}

	void OnCommandLineChanged()
	{
		// The new command line may carry another -project=, so the cached project can no longer be
		// used.
		Invalidate();
		FString LogCommands;
		// Passing false keeps commas in the value, so a list of log commands arrives whole.
		if (FParse::Value(FCommandLine::Get(), TEXT("-LogCmds="), LogCommands, false)) { UE::Logging::ApplyLogCommands(*LogCommands); }
	}

	void SetProjectOverride(const FString& Given, bool bSet)
	{
		{
			FProjectState& S = State();
			std::lock_guard<std::mutex> Lock(S.Mutex);
			S.Override = Given;
			// The block ends before Invalidate runs, since that locks the same mutex.
			S.bHasOverride = bSet;
		}
		Invalidate();
	}
}

namespace UE::Testing
{
	void SetProjectDir(const FString& Dir) { UE::Core::Private::SetProjectOverride(Dir, true); }
	void ResetProjectDir() { UE::Core::Private::SetProjectOverride(FString(), false); }
}

namespace
{
	bool IsSlashOrBackslash(TCHAR C) { return C == u'/' || C == u'\\'; }

	int32 LastSeparator(const FString& Path) { return Path.FindLastCharByPredicate(IsSlashOrBackslash); }

	FString ExecutableDir()
	{
		std::error_code Error;
		// On Linux this link names the running executable, whatever the current folder is.
		const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
		if (Error) { return UE::Core::Private::GetCurrentDirectory() + TEXT("/"); }
		return FString(UTF8_TO_TCHAR(Exe.parent_path().c_str())) + TEXT("/");
	}

	const FString& StartDirectory()
	{
		// Being a function static, it is ready even when another static initializer asks for it
		// first.
		static const FString Dir = UE::Core::Private::GetCurrentDirectory() + TEXT("/");
		return Dir;
	}

	// Taken when the library loads, so a later change of the current folder does not move it.
	const FString& GStartDirectory = StartDirectory();
}

FString FPaths::ProjectDir() { return UE::Core::Private::GetProjectInfo().Dir; }
FString FPaths::ProjectContentDir() { return ProjectDir() + TEXT("Content/"); }
FString FPaths::ProjectConfigDir() { return ProjectDir() + TEXT("Config/"); }
FString FPaths::ProjectSavedDir() { return ProjectDir() + TEXT("Saved/"); }
FString FPaths::ProjectIntermediateDir() { return ProjectDir() + TEXT("Intermediate/"); }
FString FPaths::ProjectPluginsDir() { return ProjectDir() + TEXT("Plugins/"); }
FString FPaths::ProjectLogDir() { return ProjectSavedDir() + TEXT("Logs/"); }
FString FPaths::ProjectUserDir() { return ProjectDir(); }
FString FPaths::ProjectModsDir() { return ProjectDir() + TEXT("Mods/"); }
FString FPaths::GeneratedConfigDir() { return ProjectSavedDir() + TEXT("Config/"); }
FString FPaths::ProjectPersistentDownloadDir() { return ProjectSavedDir() + TEXT("PersistentDownloadDir/"); }
FString FPaths::GetProjectFilePath() { return UE::Core::Private::GetProjectInfo().FilePath; }
// An empty path removes the override and returns to the command line or the current folder.
void FPaths::SetProjectFilePath(const FString& NewGameProjectFilePath) { UE::Core::Private::SetProjectOverride(NewGameProjectFilePath, !NewGameProjectFilePath.IsEmpty()); }
bool FPaths::IsProjectFilePathSet() { return UE::Core::Private::GetProjectInfo().bExplicit; }

FString FPaths::RootDir()
{
	// Goes one level up from the executable: for a binary in /opt/app/Binaries the root is
	// /opt/app/.
	FString Root = ConvertRelativePathToFull(ExecutableDir() + TEXT("../"));
	if (!Root.EndsWith(TEXT("/"))) { Root += TEXT("/"); }
	return Root;
}
FString FPaths::EngineDir() { return RootDir() + TEXT("Engine/"); }
FString FPaths::EngineContentDir() { return EngineDir() + TEXT("Content/"); }
FString FPaths::EngineConfigDir() { return EngineDir() + TEXT("Config/"); }
FString FPaths::EnginePluginsDir() { return EngineDir() + TEXT("Plugins/"); }
// Saved and intermediate engine data shares the project's folders, so nothing is placed under the
// engine folder by these two.
FString FPaths::EngineSavedDir() { return ProjectSavedDir(); }
FString FPaths::EngineIntermediateDir() { return ProjectIntermediateDir(); }
FString FPaths::LaunchDir() { return StartDirectory(); }

bool FPaths::FileExists(const FString& InPath) { return IFileManager::Get().FileExists(*InPath); }
bool FPaths::DirectoryExists(const FString& InPath) { return IFileManager::Get().DirectoryExists(*InPath); }

bool FPaths::IsDrive(const FString& InPath)
{
	FString Path = InPath.Replace(TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive);
	if (Path == TEXT("/") || Path == TEXT("//")) { return true; }
	// Decides every path that begins with a letter and a colon: "C:" and "C:/" are drives,
	// "C:/Temp" is not.
	if (Path.Len() >= 2 && FChar::IsAlpha(Path[0]) && Path[1] == u':') { return Path.Len() == 2 || (Path.Len() == 3 && Path[2] == u'/'); }
	// A network share: //server with nothing after it.
	return Path.StartsWith(TEXT("//")) && Path.Len() > 2 && !Path.RightChop(2).Contains(TEXT("/"));
}

bool FPaths::IsRelative(const FString& InPath)
{
	const int32 Len = InPath.Len();
	// Rooted means a leading slash, two backslashes, or a drive letter with a colon. Empty text
	// and a single leading backslash count as relative.
	const bool bRooted = Len > 0
		&& (InPath[0] == u'/' || (Len >= 2 && ((InPath[0] == u'\\' && InPath[1] == u'\\') || (InPath[1] == u':' && FChar::IsAlpha(InPath[0])))));
	return !bRooted;
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	const int32 Separator = LastSeparator(InPath);
	// A path that ends in a separator has an empty file name; GetPathLeaf is the one that looks
	// past it.
	return Separator == INDEX_NONE ? InPath : InPath.RightChop(Separator + 1);
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	FString Path = bRemovePath ? GetCleanFilename(InPath) : InPath;
	const int32 ExtPos = Path.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	if (ExtPos != INDEX_NONE)
	{
		const int32 LeafPos = bRemovePath ? INDEX_NONE : LastSeparator(Path);
		// With the folder kept, a dot counts only after the last separator: "/a.b/c" stays whole
		// and "/a/b.txt" becomes "/a/b". Only the last extension goes, so "a.tar.gz" gives
		// "a.tar".
		if (LeafPos == INDEX_NONE || ExtPos > LeafPos) { Path.LeftInline(ExtPos); }
	}
	return Path;
}

FString FPaths::GetPath(const FString& InPath)
{
	const int32 Separator = LastSeparator(InPath);
	// The separator is dropped too: "/a/b" gives "/a", and "/a" gives an empty string.
	return Separator == INDEX_NONE ? FString() : InPath.Left(Separator);
}

FString FPaths::GetPathLeaf(const FString& InPath)
{
	FString Path = InPath;
	// Trailing separators are ignored, so "/a/b//" gives "b". One character always remains, which
	// leaves "/" with an empty leaf.
	while (Path.Len() > 1 && IsSlashOrBackslash(Path[Path.Len() - 1])) { Path.LeftChopInline(1); }
	return GetCleanFilename(Path);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const FString Filename = GetCleanFilename(InPath);
	const int32 DotPos = Filename.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	return DotPos == INDEX_NONE ? FString() : Filename.Mid(DotPos + (bIncludeDot ? 0 : 1));
}

namespace
{
	/** The dot that starts the extension, or INDEX_NONE when the file name has none. */
	int32 ExtensionDot(const FString& InPath)
	{
		int32 Pos = INDEX_NONE;
		if (!InPath.FindLastChar(u'.', Pos)) { return INDEX_NONE; }
		const int32 PathEnd = LastSeparator(InPath);
		// A dot before the last separator belongs to a folder name, as in "/a.b/c".
		return (PathEnd != INDEX_NONE && PathEnd > Pos) ? INDEX_NONE : Pos;
	}
}

FString FPaths::ChangeExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Pos = ExtensionDot(InPath);
	// A name without an extension is returned unchanged, where SetExtension would add one: "Map"
	// with "txt" stays "Map" here and becomes "Map.txt" there.
	if (Pos == INDEX_NONE) { return InPath; }
	FString Result = InPath.Left(Pos);
	if (!InNewExtension.IsEmpty() && InNewExtension[0] != u'.') { Result += TEXT("."); }
	return Result + InNewExtension;
}

FString FPaths::SetExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Pos = ExtensionDot(InPath);
	// An empty new extension removes the old one together with its dot: "a.txt" becomes "a".
	FString Result = Pos == INDEX_NONE ? InPath : InPath.Left(Pos);
	if (!InNewExtension.IsEmpty() && InNewExtension[0] != u'.') { Result += TEXT("."); }
	return Result + InNewExtension;
}

void FPaths::Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart)
{
	PathPart = GetPath(InPath);
	FilenamePart = GetBaseFilename(InPath);
	ExtensionPart = GetExtension(InPath);
}

void FPaths::NormalizeFilename(FString& InPath)
{
	// Most paths hold no backslash: one look at each unit, and no search for the text to replace.
	int32 Backslash = INDEX_NONE;
	if (!InPath.FindChar(TEXT('\\'), Backslash)) { return; }
	InPath.ReplaceInline(TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive);
}

void FPaths::NormalizeDirectoryName(FString& InPath)
{
	NormalizeFilename(InPath);
	// The root keeps its slash: "/" names a folder, "" does not.
	if (InPath.EndsWith(TEXT("/")) && InPath != TEXT("/") && !InPath.EndsWith(TEXT("//")) && !InPath.EndsWith(TEXT(":/")))
	{
		// Takes off one slash: "/a/" becomes "/a", while "C:/" and text ending in "//" are left as
		// they are.
		InPath.LeftChopInline(1);
	}
}

// Expects forward slashes, so normalize first. Returns false, with InPath untouched, when a parent
// step has no folder to remove.
bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	// Every step below starts at a segment that begins with a dot; a path with none stays as it is.
	bool bDotSegment = false;
	for (int32 I = 0; I < InPath.Len() && !bDotSegment; ++I)
	{
		bDotSegment = InPath[I] == u'.' && (I == 0 || InPath[I - 1] == u'/');
	}
	if (!bDotSegment) { return true; }
	// The work is done on a copy, which is how the failure returns below leave InPath unchanged.
	FString Path = InPath;
	const TCHAR* const ParentDir = TEXT("/..");
	const int32 ParentDirLength = 3;
	for (;;)
	{
		if (Path.IsEmpty()) { break; }
		if (Path.StartsWith(TEXT(".."), ESearchCase::CaseSensitive) || Path.StartsWith(ParentDir, ESearchCase::CaseSensitive)) { return false; }
		// Only "/.." followed by a separator or the end is a parent step; "/..name" is a name.
		int32 Index = INDEX_NONE;
		for (int32 From = 0;;)
		{
			const int32 Found = Path.Find(ParentDir, ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
			if (Found == INDEX_NONE) { break; }
			const int32 After = Found + ParentDirLength;
			if (After == Path.Len() || Path[After] == u'/') { Index = Found; break; }
			From = Found + 1;
		}
		if (Index == INDEX_NONE) { break; }

		int32 PreviousSeparator = Index;
		for (;;)
		{
			{ const int32 Found = Path.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd, PreviousSeparator - 1); PreviousSeparator = Found < 0 ? 0 : Found; }
			if (PreviousSeparator == 0) { break; }
			// Skip "/./" parts, which name no folder to climb out of.
			if ((Index - PreviousSeparator) > 1 && (Path[PreviousSeparator + 1] != u'.' || Path[PreviousSeparator + 2] != u'/')) { break; }
		}

		// Climbing out of a drive ("C:/..") is not allowed.
		const int32 Colon = Path.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromStart, PreviousSeparator);
		if (Colon >= 0 && Colon < Index) { return false; }

		// Removes the folder name and the step after it. In "/a/b/../c" the step is at 4 and the
		// separator before "b" at 2, so 4 - 2 + 3 = 5 units go and "/a/c" remains.
		Path.RemoveAt(PreviousSeparator, Index - PreviousSeparator + ParentDirLength, false);
	}

	// "./" parts that stand for a whole folder name go; a name ending in a dot ("a./") keeps it.
	FString Out;
	Out.Reserve(Path.Len());
	for (int32 I = 0; I < Path.Len(); ++I)
	{
		const bool bSegmentStart = I == 0 || Path[I - 1] == u'/';
		if (bSegmentStart && Path[I] == u'.' && I + 1 < Path.Len() && Path[I + 1] == u'/')
		{
			// This increment passes the dot and the loop's own passes the slash, so "/a/./b"
			// becomes "/a/b".
			++I;
			continue;
		}
		Out.AppendChar(Path[I]);
	}
	InPath = Out;
	return true;
}

void FPaths::RemoveDuplicateSlashes(FString& InPath)
{
	// One replacement can leave new pairs behind: "////" becomes "//" and only then "/".
	while (InPath.Contains(TEXT("//"), ESearchCase::CaseSensitive)) { InPath.ReplaceInline(TEXT("//"), TEXT("/"), ESearchCase::CaseSensitive); }
}

FString FPaths::ConvertRelativePathToFull(const FString& InPath)
{
	// Asking for the current folder is a system call; an absolute path does not need it.
	return ConvertRelativePathToFull(IsRelative(InPath) ? UE::Core::Private::GetCurrentDirectory() : FString(), InPath);
}

FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& InPath)
{
	FString Full;
	// BasePath matters only for a relative InPath; an absolute one replaces it.
	if (IsRelative(InPath))
	{
		Full = BasePath;
		Full /= InPath;
	}
	else
	{
		Full = InPath;
	}
	// Has to precede the collapse, which recognizes only forward slashes as separators.
	NormalizeFilename(Full);
	CollapseRelativeDirectories(Full);
	// Climbing back to the root, as in "/a/..", collapses to nothing, and the root is written "/".
	if (Full.IsEmpty()) { Full = TEXT("/"); }
	return Full;
}

void FPaths::MakeStandardFilename(FString& InPath)
{
	// Without this test an empty name would turn into the current folder.
	if (InPath.IsEmpty()) { return; }
	InPath = ConvertRelativePathToFull(InPath);
}

bool FPaths::MakePathRelativeTo(FString& InPath, const TCHAR* InRelativeTo)
{
	FString Target = ConvertRelativePathToFull(InPath);
	// GetPath drops the last part, so a base folder needs its trailing slash: "/a/b/" is relative
	// to /a/b, while "/a/b" is taken as a file in /a.
	FString Source = GetPath(ConvertRelativePathToFull(InRelativeTo ? FString(InRelativeTo) : FString()));
	TArray<FString> TargetParts;
	Target.ParseIntoArray(TargetParts, TEXT("/"), true);
	TArray<FString> SourceParts;
	Source.ParseIntoArray(SourceParts, TEXT("/"), true);

	// Two different drive letters share no root, so no relative path exists and InPath is left
	// alone.
	if (TargetParts.Num() > 0 && SourceParts.Num() > 0 && TargetParts[0].Len() > 1 && SourceParts[0].Len() > 1
		&& TargetParts[0][1] == u':' && SourceParts[0][1] == u':' && FChar::ToUpper(TargetParts[0][0]) != FChar::ToUpper(SourceParts[0][0]))
	{
		return false;
	}

	int32 Common = 0;
	// Folder names compare exactly: this file system tells case apart.
	while (Common < TargetParts.Num() && Common < SourceParts.Num() && TargetParts[Common].Equals(SourceParts[Common], ESearchCase::CaseSensitive)) { ++Common; }
	FString Result;
	// Each source folder past the common part costs one step up. From "/a/b/" to "/a/c/d.txt" only
	// "a" is common, which gives "../c/d.txt".
	for (int32 Index = Common; Index < SourceParts.Num(); ++Index) { Result += TEXT("../"); }
	for (int32 Index = Common; Index < TargetParts.Num(); ++Index)
	{
		Result += TargetParts[Index];
		if (Index + 1 < TargetParts.Num()) { Result += TEXT("/"); }
	}
	InPath = Result;
	return true;
}

bool FPaths::IsSamePath(const FString& PathA, const FString& PathB)
{
	FString A = ConvertRelativePathToFull(PathA);
	FString B = ConvertRelativePathToFull(PathB);
	// Slashes are merged before the trailing one is removed, because NormalizeDirectoryName leaves
	// a "//" ending alone: "/a//" becomes "/a/" and then "/a". The comparison is on text, so links
	// are not followed.
	RemoveDuplicateSlashes(A);
	RemoveDuplicateSlashes(B);
	NormalizeDirectoryName(A);
	NormalizeDirectoryName(B);
	return A.Equals(B, ESearchCase::CaseSensitive);
}

bool FPaths::IsUnderDirectory(const FString& InPath, const FString& InDirectory)
{
	const FString Path = ConvertRelativePathToFull(InPath);
	FString Directory = ConvertRelativePathToFull(InDirectory);
	// The root becomes an empty prefix here, so every path starting with a slash lies under it.
	if (Directory.EndsWith(TEXT("/"))) { Directory.LeftChopInline(1); }
	if (FCString::Strncmp(*Path, *Directory, (SIZE_T)Directory.Len()) != 0) { return false; }
	// The prefix must end at a folder boundary: "/a/bc" is not under "/a/b". A folder counts as
	// being under itself.
	return Path.Len() == Directory.Len() || Path[Directory.Len()] == u'/';
}

const FString& FPaths::GetInvalidFileSystemChars()
{
	static const FString InvalidChars(TEXT("/?:&\\*\"<>|%#@^"));
	return InvalidChars;
}

FString FPaths::MakeValidFileName(const FString& InString, const TCHAR InReplacementChar)
{
	const FString& Invalid = GetInvalidFileSystemChars();
	FString Out;
	Out.Reserve(InString.Len());
	for (const TCHAR Char : InString)
	{
		int32 Ignored = 0;
		// Control characters count as bad besides the listed ones. With '_' as replacement "a:b"
		// becomes "a_b"; with 0 the character is dropped and "ab" remains.
		const bool bBad = Invalid.FindChar(Char, Ignored) || Char < 0x20;
		if (!bBad) { Out.AppendChar(Char); }
		else if (InReplacementChar != 0) { Out.AppendChar(InReplacementChar); }
	}
	return Out;
}

bool FPaths::ValidatePath(const FString& InPath, FText* OutReason)
{
	// Stores the reason if the caller wants one and returns false, so each check can end in a
	// single return.
	auto Fail = [OutReason](const TCHAR* Reason) {
		if (OutReason) { *OutReason = FText::FromString(Reason); }
		return false;
	};
	if (InPath.IsEmpty()) { return Fail(TEXT("The path is empty.")); }
	FString Path = InPath;
	NormalizeFilename(Path);
	int32 Start = 0;
	// Steps over a drive prefix, as the loop below rejects a colon anywhere else.
	if (Path.Len() >= 2 && FChar::IsAlpha(Path[0]) && Path[1] == u':') { Start = 2; }
	for (int32 Index = Start; Index < Path.Len(); ++Index)
	{
		const TCHAR Char = Path[Index];
		if (Char < 0x20 || Char == u'?' || Char == u'*' || Char == u'"' || Char == u'<' || Char == u'>' || Char == u'|' || Char == u':')
		{
			return Fail(TEXT("The path contains a character that is not allowed in file names."));
		}
	}
	TArray<FString> Parts;
	// Empty parts are dropped, so doubled slashes do not make a path invalid.
	Path.ParseIntoArray(Parts, TEXT("/"), true);
	for (const FString& Part : Parts)
	{
		if (Part.Len() > 255) { return Fail(TEXT("A part of the path is longer than 255 characters.")); }
	}
	return true;
}

// Only picks a name that no file or folder has at that moment; creating it is left to the caller.
FString FPaths::CreateTempFilename(const TCHAR* Path, const TCHAR* Prefix, const TCHAR* Extension)
{
	const FString Folder = Path ? FString(Path) : FString();
	for (;;)
	{
		const FString Candidate = Combine(Folder, FString(Prefix ? Prefix : TEXT("")) + FGuid::NewGuid().ToString() + (Extension ? Extension : TEXT("")));
		if (!IFileManager::Get().FileExists(*Candidate) && !IFileManager::Get().DirectoryExists(*Candidate)) { return Candidate; }
	}
}

FString FPaths::CombineInternal(const TCHAR** Pathes, int32 NumPathes)
{
	FString Out;
	for (int32 Index = 0; Index < NumPathes; ++Index)
	{
		// The first part is copied as it is, which keeps a leading slash; later parts that are
		// null or empty are skipped.
		if (Index == 0) { Out = Pathes[0]; continue; }
		if (Pathes[Index] && *Pathes[Index]) { Out /= Pathes[Index]; }
	}
	return Out;
}
