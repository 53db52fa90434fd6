/*
 * Checks long package names, turns them into file names and back, and tells whether a package
 * exists on disk or in memory. A name is first checked as plain text, then its root is looked up
 * in one mount table shared by the whole process. The mount that answers supplies the folder, or
 * says that its packages live in memory. The table is guarded by a lock and lookups hand out
 * copies, so a result stays usable while another thread mounts or unmounts. The helpers that split
 * object paths work on text alone and check nothing.
 */
#include "Misc/PackageName.h"

#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Packages/InMemoryPackages.h"
#include "Packages/PackageMounts.h"
#include "UObject/BuiltInPackages.h"

#include <array>

#define LOCTEXT_NAMESPACE "PackageName"

namespace
{
	// Both extensions carry their dot: they are appended straight to a base file name, and
	// IsPackageExtension compares with the dot included.
	const FString AssetExtension = TEXT(".uasset");
	const FString MapExtension = TEXT(".umap");
	// The dot and colon are here because they separate object names from the package name; a name
	// free of them lets an object path be split at its first dot. The slash is absent because
	// CheckSegments splits on it.
	const TCHAR* const InvalidCharacters = TEXT("\\:*?\"<>|',.");

	// Declared ahead because MountPluginsOnce uses it above its definition.
	FString FullFolder(const FString& Folder);
	bool IsFullPathInsideFolder(const FString& Full, const FString& Folder);

	// The order of Mounts matters: lookups take the first mount that fits, so an earlier one wins
	// where roots or folders overlap.
	struct FMountTable
	{
		// Guards Mounts and bPluginsMounted; code that touches either must hold it.
		FCriticalSection Lock;
		TArray<FPackageMount> Mounts;
		bool bPluginsMounted = false;

		static FMountTable& Get()
		{
			// The table is built once, on first use, and never deleted, so code running while the
			// program shuts down can still reach it.
			static FMountTable* Table = []() {
				FMountTable* New = new FMountTable();
				FPackageMount Game;
				Game.Root = TEXT("/Game/");
				// ContentPath stays empty for this mount; GetContentPath asks for the project's
				// folder at each call instead.
				Game.bProjectContent = true;
				New->Mounts.Add(Game);
				for (const TCHAR* Root : {TEXT("/Engine/"), TEXT("/Script/")})
				{
					FPackageMount Memory;
					Memory.Root = Root;
					Memory.bReadOnly = true;
					Memory.bInMemory = true;
					New->Mounts.Add(Memory);
				}
				FPackageMount Temp;
				Temp.Root = TEXT("/Temp/");
				// In memory but not read-only, so names under /Temp/ pass CheckRoot even when
				// read-only roots are excluded.
				Temp.bInMemory = true;
				New->Mounts.Add(Temp);
				return New;
			}();
			return *Table;
		}

		/** Content plug-ins are mounted on first use, as the engine does when it starts. */
		void MountPluginsOnce()
		{
			// The caller must hold Lock, since this adds to Mounts.
			if (bPluginsMounted) { return; }
			// The list of plug-ins is walked a single time; one enabled later gets no mount from
			// here.
			bPluginsMounted = true;
			for (const TSharedRef<IPlugin>& Plugin : IPluginManager::Get().GetEnabledPlugins())
			{
				if (!Plugin->CanContainContent()) { continue; }
				const FString Root = Plugin->GetMountedAssetPath();
				// A root already in the table keeps its mount, and the plug-in's content folder is
				// then not mounted.
				if (!Mounts.ContainsByPredicate([&](const FPackageMount& Mount) { return Mount.Root == Root; }))
				{
					FPackageMount Mount;
					Mount.Root = Root;
					Mount.ContentPath = FullFolder(Plugin->GetContentDir());
					Mounts.Add(Mount);
				}
			}
		}

		// The copy lets callers walk the mounts and call other code without holding the lock.
		TArray<FPackageMount> Snapshot()
		{
			FScopeLock Guard(&Lock);
			MountPluginsOnce();
			return Mounts;
		}

		/** The first mount the test (which takes no lock) accepts, copied; the others are not copied. */
		template <typename PredicateType>
		bool FindFirst(PredicateType&& Accepts, FPackageMount& OutMount)
		{
			FScopeLock Guard(&Lock);
			MountPluginsOnce();
			for (const FPackageMount& Mount : Mounts)
			{
				if (Accepts(Mount))
				{
					OutMount = Mount;
					return true;
				}
			}
			return false;
		}
	};

	// Both "Game" and "/Game" become "/Game/", the form roots are stored and compared in. An empty
	// path becomes "/".
	FString NormalizeRoot(const FString& RootPath)
	{
		FString Root = RootPath;
		if (!Root.StartsWith(TEXT("/"))) { Root = TEXT("/") + Root; }
		if (!Root.EndsWith(TEXT("/"))) { Root += TEXT("/"); }
		return Root;
	}

	/** IsFileInsideFolder of a path already made full, normalised and collapsed. */
	bool IsFullPathInsideFolder(const FString& Full, const FString& Folder)
	{
		// FullFolder ends the base with "/", so "/P/Content/" does not take in "/P/ContentOld/A".
		// The length test below leaves out the folder itself.
		const FString Base = FullFolder(Folder);
		// Case matters on this file system: a folder of another case is another folder.
		return Full.StartsWith(Base, ESearchCase::CaseSensitive) && Full.Len() > Base.Len();
	}

	// Gives the absolute folder with a trailing "/". Prefix tests, joining with a relative name
	// and cutting by length all depend on that slash.
	FString FullFolder(const FString& Folder)
	{
		// The same few content folders are asked for again and again; an absolute one depends on nothing
		// else, so the last answer of this thread stands while it is asked for the same folder.
		thread_local FString LastFolder;
		thread_local FString LastFull;
		const bool bAbsolute = Folder.StartsWith(TEXT("/"));
		// The comparison minds case because folders that differ by case are different folders. A
		// relative folder skips the kept answer, as its full form depends on more than its text.
		if (bAbsolute && !LastFolder.IsEmpty() && Folder.Equals(LastFolder, ESearchCase::CaseSensitive)) { return LastFull; }
		FString Full = FPaths::ConvertRelativePathToFull(Folder);
		FPaths::NormalizeDirectoryName(Full);
		FPaths::CollapseRelativeDirectories(Full);
		if (!Full.EndsWith(TEXT("/"))) { Full += TEXT("/"); }
		if (bAbsolute)
		{
			LastFolder = Folder;
			LastFull = Full;
		}
		return Full;
	}

	/** A control character or one of InvalidCharacters; ASCII from a table made of the same two tests. */
	bool IsRefusedInName(TCHAR Char)
	{
		// Built on the first call and only read afterwards.
		static const std::array<bool, 128> AsciiRefused = []() {
			std::array<bool, 128> Table{};
			for (int32 Code = 0; Code < 128; ++Code) { Table[Code] = FChar::IsControl((TCHAR)Code) || FCString::Strchr(InvalidCharacters, (TCHAR)Code); }
			return Table;
		}();
		if (Char < 128) { return AsciiRefused[Char]; }
		// Characters beyond ASCII get the same two tests directly, so accented letters are
		// allowed.
		return FChar::IsControl(Char) || FCString::Strchr(InvalidCharacters, Char);
	}

	// Returns false in every case, so a failed check can store its reason and leave in one
	// statement. Callers that want no reason pass null.
	bool Refuse(FText* OutReason, const FText& Reason)
	{
		if (OutReason) { *OutReason = Reason; }
		return false;
	}

	/** The rules a name or folder path obeys segment by segment. */
	bool CheckSegments(const FString& Path, bool bAllowRootOnly, FText* OutReason)
	{
		// This must come first: the white space test below reads the first and last characters.
		if (Path.IsEmpty()) { return Refuse(OutReason, LOCTEXT("Empty", "The name is empty.")); }
		if (!Path.StartsWith(TEXT("/"))) { return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s does not start with /."), *Path))); }
		if (FChar::IsWhitespace(Path[0]) || FChar::IsWhitespace(Path[Path.Len() - 1]))
		{
			return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("'%s' begins or ends with white space."), *Path)));
		}
		// The segments between the slashes after the first, empty ones kept, read in place.
		const TCHAR* const Text = *Path;
		const int32 Length = Path.Len();
		// One plus the slashes after the first: "/Game" has 1 segment, "/Game/A" has 2 and
		// "/Game/Maps/A" has 3. A package name needs 2, while a folder path may be the root alone.
		int32 Segments = 1;
		for (int32 At = 1; At < Length; ++At) { Segments += Text[At] == TEXT('/') ? 1 : 0; }
		if (Segments < (bAllowRootOnly ? 1 : 2))
		{
			return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s has no name under its root."), *Path)));
		}
		// The test is <= so that a trailing slash is noticed. In "/Game/" the length is 6; after
		// "Game" Start is 6, the loop runs once more, finds End equal to Start and refuses the
		// empty segment.
		for (int32 Start = 1; Start <= Length;)
		{
			int32 End = Start;
			while (End < Length && Text[End] != TEXT('/')) { ++End; }
			if (End == Start) { return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s has an empty segment."), *Path))); }
			bool bTwoDots = false;
			// A single dot would be refused further down anyway; looking for two in a row first
			// gives the clearer reason.
			for (int32 At = Start; At + 1 < End && !bTwoDots; ++At) { bTwoDots = Text[At] == TEXT('.') && Text[At + 1] == TEXT('.'); }
			if (bTwoDots)
			{
				return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s contains \"..\"."), *Path)));
			}
			// The segment is known not to be empty here, so End - 1 is a valid index. Spaces
			// inside a segment are allowed.
			if (FChar::IsWhitespace(Text[Start]) || FChar::IsWhitespace(Text[End - 1]))
			{
				return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("A segment of '%s' begins or ends with white space."), *Path)));
			}
			for (int32 At = Start; At < End; ++At)
			{
				const TCHAR Char = Text[At];
				if (IsRefusedInName(Char))
				{
					return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s contains the character '%c', which names may not hold."), *Path, Char)));
				}
			}
			Start = End + 1;
		}
		return true;
	}

	// With bIncludeReadOnlyRoots false, "/Engine/A" is refused and "/Temp/A" accepted.
	bool CheckRoot(const FString& Path, bool bIncludeReadOnlyRoots, FText* OutReason)
	{
		FPackageMount Mount;
		if (!UE::CoreUObject::Private::FindMount(Path, Mount))
		{
			return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s is under no mounted root."), *Path)));
		}
		if (Mount.bReadOnly && !bIncludeReadOnlyRoots)
		{
			return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s is under the read-only root %s."), *Path, *Mount.Root)));
		}
		return true;
	}
}

FString FPackageMount::GetContentPath() const
{
	if (bProjectContent) { return FullFolder(FPaths::ProjectContentDir()); }
	return ContentPath;
}

namespace UE::CoreUObject::Private
{
	bool FindMount(const FString& PackageNameOrPath, FPackageMount& OutMount)
	{
		// The added slash makes whole root names match: "/GameX" becomes "/GameX/", which does not
		// start with "/Game/". Case is ignored, so "/game/A" finds /Game/ too. OutMount is left
		// alone when nothing matches.
		const FString WithSlash = PackageNameOrPath.EndsWith(TEXT("/")) ? PackageNameOrPath : PackageNameOrPath + TEXT("/");
		return FMountTable::Get().FindFirst([&WithSlash](const FPackageMount& Mount) { return WithSlash.StartsWith(Mount.Root, ESearchCase::IgnoreCase); }, OutMount);
	}

	bool FindMountForFile(const FString& FullFilename, FPackageMount& OutMount)
	{
		// The path is made full once here, not again for each mount it is tested against.
		FString Full = FPaths::ConvertRelativePathToFull(FullFilename);
		FPaths::NormalizeFilename(Full);
		// Collapsing fails when ".." climbs above the top of the path; such a file belongs to no
		// mount.
		return FPaths::CollapseRelativeDirectories(Full) && FindMountForFullPath(Full, OutMount);
	}

	bool FindMountForFullPath(const FString& Full, FPackageMount& OutMount)
	{
		// Walks a copy, so GetContentPath, which asks for the project's folder, runs without the
		// table's lock.
		for (const FPackageMount& Mount : FMountTable::Get().Snapshot())
		{
			// In-memory mounts are skipped because their ContentPath is empty and names no folder
			// to test against.
			if (!Mount.bInMemory && IsFullPathInsideFolder(Full, Mount.GetContentPath()))
			{
				OutMount = Mount;
				return true;
			}
		}
		return false;
	}

	TArray<FPackageMount> GetMounts()
	{
		return FMountTable::Get().Snapshot();
	}

	// Compares path text after collapsing ".."; links on disk are not followed here, which is what
	// IsFileReallyInsideFolder adds.
	bool IsFileInsideFolder(const FString& Path, const FString& Folder)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(Full);
		if (!FPaths::CollapseRelativeDirectories(Full)) { return false; }
		return IsFullPathInsideFolder(Full, Folder);
	}
}

using namespace UE::CoreUObject::Private;

bool FPackageName::IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FText* OutReason)
{
	// The text is checked before the root, so OutReason holds the first rule broken. On success
	// OutReason is not written.
	return CheckSegments(InLongPackageName, false, OutReason) && CheckRoot(InLongPackageName, bIncludeReadOnlyRoots, OutReason);
}

bool FPackageName::IsValidPath(const FString& InPath)
{
	// One trailing slash is dropped, so "/Game/" is checked as "/Game". A lone "/" is kept and
	// then refused for its empty segment.
	const FString Path = InPath.EndsWith(TEXT("/")) && InPath.Len() > 1 ? InPath.LeftChop(1) : InPath;
	return CheckSegments(Path, true, nullptr) && CheckRoot(Path, true, nullptr);
}

bool FPackageName::IsValidObjectPath(const FString& InObjectPath, FText* OutReason)
{
	int32 Dot = INDEX_NONE;
	// A valid package name holds no dot, so the first dot ends it. "/Game/A.B:C.D" splits into the
	// package "/Game/A" and the object names B, C and D.
	if (!InObjectPath.FindChar(TEXT('.'), Dot))
	{
		return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s has no object name after the package name."), *InObjectPath)));
	}
	if (!IsValidLongPackageName(InObjectPath.Left(Dot), true, OutReason)) { return false; }
	TArray<FString> Parts;
	FString Rest = InObjectPath.Mid(Dot + 1);
	// Colon and dot become one separator, so each object name gets the same checks whichever of
	// them stood before it.
	Rest.ReplaceInline(TEXT(":"), TEXT("."));
	// Empty parts are kept, so that "A..B" is refused in the loop instead of passing as "A.B".
	Rest.ParseIntoArray(Parts, TEXT("."), false);
	if (Parts.Num() == 0) { return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s has an empty object name."), *InObjectPath))); }
	for (const FString& Part : Parts)
	{
		if (Part.IsEmpty() || Part.TrimStartAndEnd() != Part)
		{
			return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s has an empty or padded object name."), *InObjectPath)));
		}
		for (const TCHAR Char : Part)
		{
			// Dot and colon are missing from this list because the split has already consumed
			// them.
			if (FChar::IsControl(Char) || FCString::Strchr(TEXT("\\/*?\"<>|',"), Char))
			{
				return Refuse(OutReason, FText::FromString(FString::Printf(TEXT("%s contains the character '%c', which names may not hold."), *InObjectPath, Char)));
			}
		}
	}
	return true;
}

bool FPackageName::TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension)
{
	if (!CheckSegments(InLongPackageName, false, nullptr)) { return false; }
	FPackageMount Mount;
	// A package of an in-memory root has no file name. Read-only is not considered here.
	if (!FindMount(InLongPackageName, Mount) || Mount.bInMemory) { return false; }
	const FString Folder = Mount.GetContentPath();
	// The root is cut off by its length, which works whatever case the name used. For
	// "/Game/Maps/A" and ".umap", the 6 characters of "/Game/" go and "Maps/A.umap" is joined to
	// the folder.
	const FString Filename = Folder + InLongPackageName.Mid(Mount.Root.Len()) + InExtension;
	// The name's own rules already keep it inside; this holds whatever the name holds.
	if (!IsFileInsideFolder(Filename, Folder)) { return false; }
	OutFilename = Filename;
	return true;
}

// For names known to have a file; any other trips the check. Use
// TryConvertLongPackageNameToFilename where failure is possible.
FString FPackageName::LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension)
{
	FString Filename;
	const bool bConverted = TryConvertLongPackageNameToFilename(InLongPackageName, Filename, InExtension);
	checkf(bConverted, TEXT("%s has no file name"), *InLongPackageName);
	return Filename;
}

bool FPackageName::TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason)
{
	FString Full = FPaths::ConvertRelativePathToFull(InFilename);
	FPaths::NormalizeFilename(Full);
	const bool bCollapsed = FPaths::CollapseRelativeDirectories(Full);
	FPackageMount Mount;
	// The path is already full and collapsed, so the lookup that skips this work is used.
	if (!bCollapsed || !FindMountForFullPath(Full, Mount))
	{
		if (OutFailureReason) { *OutFailureReason = FString::Printf(TEXT("%s is in no mounted folder."), *InFilename); }
		return false;
	}
	FString Relative = Full.Mid(Mount.GetContentPath().Len());
	const FString Extension = FPaths::GetExtension(Relative, true);
	// A package extension is dropped and others stay: "Maps/A.umap" becomes "Maps/A", while
	// "A.txt" keeps its dot and is refused by CheckSegments below. A name without an extension
	// passes unchanged.
	if (IsPackageExtension(*Extension.Mid(1))) { Relative.LeftChopInline(Extension.Len()); }
	const FString PackageName = Mount.Root + Relative;
	if (!CheckSegments(PackageName, true, nullptr))
	{
		if (OutFailureReason) { *OutFailureReason = FString::Printf(TEXT("%s makes no valid package name."), *InFilename); }
		return false;
	}
	OutPackageName = PackageName;
	return true;
}

FString FPackageName::FilenameToLongPackageName(const FString& InFilename)
{
	FString PackageName;
	FString Reason;
	const bool bConverted = TryConvertFilenameToLongPackageName(InFilename, PackageName, &Reason);
	checkf(bConverted, TEXT("%s"), *Reason);
	return PackageName;
}

// "/Game/Maps/A" gives "/Game/Maps", without a trailing slash. "/Game" gives an empty string, and
// text without a slash comes back whole.
FString FPackageName::GetLongPackagePath(const FString& InLongPackageName)
{
	int32 Slash = INDEX_NONE;
	return InLongPackageName.FindLastChar(TEXT('/'), Slash) ? InLongPackageName.Left(Slash) : InLongPackageName;
}

FString FPackageName::GetLongPackageAssetName(const FString& InLongPackageName)
{
	int32 Slash = INDEX_NONE;
	return InLongPackageName.FindLastChar(TEXT('/'), Slash) ? InLongPackageName.Mid(Slash + 1) : InLongPackageName;
}

// Cuts after the last slash, dot or colon, so it takes package names and object paths alike:
// "/Game/Maps/A" gives "A" and "/Game/A.B:C" gives "C".
FString FPackageName::GetShortName(const FString& LongName)
{
	int32 Last = INDEX_NONE;
	for (int32 Index = LongName.Len() - 1; Index >= 0; --Index)
	{
		if (LongName[Index] == TEXT('/') || LongName[Index] == TEXT('.') || LongName[Index] == TEXT(':'))
		{
			Last = Index;
			break;
		}
	}
	return Last == INDEX_NONE ? LongName : LongName.Mid(Last + 1);
}

FName FPackageName::GetPackageMountPoint(const FString& InPackagePath, bool InWithoutSlashes)
{
	FPackageMount Mount;
	if (!FindMount(InPackagePath, Mount)) { return FName(); }
	// For "/Game/", of length 6, Mid(1, 4) gives "Game". The spelling is the table's, not the
	// caller's.
	return FName(*(InWithoutSlashes ? Mount.Root.Mid(1, Mount.Root.Len() - 2) : Mount.Root));
}

FString FPackageName::ObjectPathToPackageName(const FString& InObjectPath)
{
	int32 Dot = INDEX_NONE;
	return InObjectPath.FindChar(TEXT('.'), Dot) ? InObjectPath.Left(Dot) : InObjectPath;
}

// Takes what lies between the first dot and the next dot or colon: "/Game/A.B:C.D" gives "B".
// Without a dot the input comes back whole.
FString FPackageName::ObjectPathToObjectName(const FString& InObjectPath)
{
	int32 Dot = INDEX_NONE;
	if (!InObjectPath.FindChar(TEXT('.'), Dot)) { return InObjectPath; }
	FString Name = InObjectPath.Mid(Dot + 1);
	int32 Separator = INDEX_NONE;
	for (int32 Index = 0; Index < Name.Len(); ++Index)
	{
		if (Name[Index] == TEXT(':') || Name[Index] == TEXT('.')) { Separator = Index; break; }
	}
	return Separator == INDEX_NONE ? Name : Name.Left(Separator);
}

// "/Game/A.B:C.D" gives "C.D". Without a colon it falls back to the object name, so "/Game/A.B"
// gives "B".
FString FPackageName::ObjectPathToSubObjectPath(const FString& InObjectPath)
{
	int32 Colon = INDEX_NONE;
	if (InObjectPath.FindChar(TEXT(':'), Colon)) { return InObjectPath.Mid(Colon + 1); }
	return ObjectPathToObjectName(InObjectPath);
}

// The object is taken to bear the package's own short name: "/Game/Maps/A" gives "/Game/Maps/A.A".
FString FPackageName::GetObjectPathForPackageName(const FString& InLongPackageName)
{
	return InLongPackageName + TEXT(".") + GetLongPackageAssetName(InLongPackageName);
}

bool FPackageName::FindPackageFileWithoutExtension(const FString& InPackageFilename, FString& OutFilename)
{
	// The order decides which file wins when both exist: .uasset before .umap. FindPackageFile
	// counts on this order.
	for (const FString* Extension : {&AssetExtension, &MapExtension})
	{
		const FString Candidate = InPackageFilename + *Extension;
		if (IFileManager::Get().FileExists(*Candidate))
		{
			OutFilename = Candidate;
			return true;
		}
	}
	return false;
}

namespace
{
	/** DoesPackageExist, with a file a listing named taken as there when it is the first candidate. */
	bool FindPackageFile(const FString& LongPackageName, const FString* ListedFilename, FString* OutFilename)
	{
		// Object paths are accepted too; the part from the first dot on is ignored.
		const FString PackageName = FPackageName::ObjectPathToPackageName(LongPackageName);
		if (!FPackageName::IsValidLongPackageName(PackageName, true)) { return false; }
		FPackageMount Mount;
		if (!FindMount(PackageName, Mount)) { return false; }
		if (Mount.bInMemory)
		{
			// A listing names files; a package held in memory has none.
			const bool bExists = !ListedFilename && FInMemoryPackages::Get().Contains(PackageName);
			// With no file to name, the caller gets the package name itself.
			if (bExists && OutFilename) { *OutFilename = PackageName; }
			return bExists;
		}
		FString BaseFilename;
		if (!FPackageName::TryConvertLongPackageNameToFilename(PackageName, BaseFilename)) { return false; }
		FString Found;
		// Must stay the extension FindPackageFileWithoutExtension tries first. A listed .umap is
		// not taken on its word, because a .uasset beside it would win.
		const FString& First = FPackageName::GetAssetPackageExtension();
		// The file system tells names apart by case: only the very name the lookup tries first is taken on the listing's word.
		const bool bListedFirst = ListedFilename && ListedFilename->Len() == BaseFilename.Len() + First.Len()
			&& ListedFilename->StartsWith(BaseFilename, ESearchCase::CaseSensitive) && ListedFilename->EndsWith(First, ESearchCase::CaseSensitive);
		// This spares a question to the file system for a file the listing has just named.
		if (bListedFirst) { Found = *ListedFilename; }
		else if (!FPackageName::FindPackageFileWithoutExtension(BaseFilename, Found)) { return false; }
		if (OutFilename) { *OutFilename = Found; }
		return true;
	}
}

bool FPackageName::DoesPackageExist(const FString& LongPackageName, FString* OutFilename)
{
	return FindPackageFile(LongPackageName, nullptr, OutFilename);
}

namespace UE::CoreUObject::Private
{
	bool FindListedPackageFile(const FString& LongPackageName, const FString& ListedFilename, FString& OutFilename)
	{
		return FindPackageFile(LongPackageName, &ListedFilename, &OutFilename);
	}
}

const FString& FPackageName::GetAssetPackageExtension()
{
	return AssetExtension;
}

const FString& FPackageName::GetMapPackageExtension()
{
	return MapExtension;
}

bool FPackageName::IsPackageExtension(const TCHAR* Ext)
{
	if (!Ext) { return false; }
	FString Extension = Ext;
	// Both "umap" and ".umap" are accepted. An empty string becomes "." and matches neither
	// extension.
	if (!Extension.StartsWith(TEXT("."))) { Extension = TEXT(".") + Extension; }
	return Extension == AssetExtension || Extension == MapExtension;
}

void FPackageName::RegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	FMountTable& Table = FMountTable::Get();
	FScopeLock Guard(&Table.Lock);
	// With plug-ins mounted first, the new mount replaces a plug-in's on the same root and goes to
	// the end of the table.
	Table.MountPluginsOnce();
	const FString Root = NormalizeRoot(RootPath);
	// Registering a root again replaces its folder, so the root is never listed twice.
	Table.Mounts.RemoveAll([&](const FPackageMount& Mount) { return Mount.Root == Root; });
	FPackageMount Mount;
	Mount.Root = Root;
	// A relative folder is made absolute now, so the mount does not move if the base of relative
	// paths changes later.
	Mount.ContentPath = FullFolder(ContentPath);
	Table.Mounts.Add(Mount);
}

// Adds a read-only root without files. Unlike RegisterMountPoint it does not touch the plug-in
// manager, and a root already present keeps its mount, so repeated calls change nothing.
void UE::CoreUObject::RegisterBuiltInRoot(const FString& RootPath)
{
	FMountTable& Table = FMountTable::Get();
	FScopeLock Guard(&Table.Lock);
	const FString Root = NormalizeRoot(RootPath);
	if (Table.Mounts.ContainsByPredicate([&](const FPackageMount& Mount) { return Mount.Root == Root; })) { return; }
	FPackageMount Mount;
	Mount.Root = Root;
	Mount.bReadOnly = true;
	Mount.bInMemory = true;
	Table.Mounts.Add(Mount);
}

void FPackageName::UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	FMountTable& Table = FMountTable::Get();
	FScopeLock Guard(&Table.Lock);
	const FString Root = NormalizeRoot(RootPath);
	// In-memory mounts and the project's own content mount stay, even when their root is named.
	Table.Mounts.RemoveAll([&](const FPackageMount& Mount) { return Mount.Root == Root && !Mount.bInMemory && !Mount.bProjectContent; });
}

// Asks for a root itself, not for a path below one: "Game" is found, "/Game/Maps" is not unless it
// was mounted as a root.
bool FPackageName::MountPointExists(const FString& RootPath)
{
	const FString Root = NormalizeRoot(RootPath);
	for (const FPackageMount& Mount : GetMounts())
	{
		if (Mount.Root == Root) { return true; }
	}
	return false;
}

void FPackageName::QueryRootContentPaths(TArray<FString>& OutRootContentPaths, bool bIncludeReadOnlyRoots)
{
	OutRootContentPaths.Reset();
	for (const FPackageMount& Mount : GetMounts())
	{
		// /Script/ is left out even when read-only roots are asked for.
		if (Mount.Root == TEXT("/Script/")) { continue; }
		if (Mount.bReadOnly && !bIncludeReadOnlyRoots) { continue; }
		OutRootContentPaths.Add(Mount.Root);
	}
}

// A path under no mounted root gives false as well, so false alone does not mean the path can be
// written.
bool FPackageName::IsReadOnlyPath(const FString& InPath)
{
	FPackageMount Mount;
	return FindMount(InPath, Mount) && Mount.bReadOnly;
}

// False also covers a path under no mounted root, so it does not promise a folder on disk.
bool FPackageName::IsInMemoryPath(const FString& InPath)
{
	FPackageMount Mount;
	return FindMount(InPath, Mount) && Mount.bInMemory;
}

#undef LOCTEXT_NAMESPACE
