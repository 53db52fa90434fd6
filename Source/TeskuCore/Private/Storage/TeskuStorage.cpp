/*
 * Maps projects, assets and named outputs to paths below two root folders, one for the cache and
 * one for downloads. The path methods only build strings; EnsureDirs creates the roots, and
 * IsConfigured also tests that they can be written to. Names supplied by callers pass through
 * SafeFileName, so one name always becomes exactly one folder level, and FindCachedUsd must apply
 * the same conversion to find what AssetDir named.
 */
#include "Storage/TeskuStorage.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"
#include "Storage/TeskuFiles.h"

namespace
{
	const TCHAR* const WriteProbeName = TEXT(".tesku-write-test");

	// Returns false so that a caller can set the message and leave in one statement; OutError may
	// be null.
	bool FailWithMessage(FString* OutError, const FString& Message)
	{
		if (OutError) { *OutError = Message; }
		return false;
	}
}

FTeskuStorage::FTeskuStorage(FString InCacheDir, FString InDownloadsDir)
	: CacheDir(MoveTemp(InCacheDir)), DownloadsDir(MoveTemp(InDownloadsDir))
{
}

// Replaces characters one for one, so "a/b:c" becomes "a_b_c" and the original name cannot be
// recovered from the folder. The checks for dots and device names run on the replaced text, since
// that is what reaches the disk.
FString FTeskuStorage::SafeFileName(const FString& Name)
{
	// An empty name would drop a folder level from the path built with it.
	if (Name.IsEmpty()) { return TEXT("_"); }
	FString Safe = Name;
	bool bOnlyDots = !Safe.IsEmpty();
	for (TCHAR& Char : Safe)
	{
		// ASCII, which ids nearly always are, is answered without the character tables.
		const bool bAlnum = Char < 0x80 ? (Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z'))
			: FChar::IsAlnum(Char);
		if (!bAlnum && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_')) { Char = TEXT('_'); }
		bOnlyDots = bOnlyDots && Char == TEXT('.');
	}
	// "." and ".." would name this folder or the one above.
	if (bOnlyDots) { Safe.ReplaceCharInline(TEXT('.'), TEXT('_')); }
	// Device names ("CON", "nul.txt", "COM1") open a device on Windows instead of a file; the
	// length stays the same, so only the first character changes.
	if (IsDeviceName(Safe)) { Safe[0] = TEXT('_'); }
	return Safe;
}

bool FTeskuStorage::IsDeviceName(const FString& Name)
{
	// Only the part before the first dot matters, so "nul.tar.gz" is tested as "nul". The length
	// test turns most names away before a substring is copied.
	int32 Dot = INDEX_NONE;
	const bool bDotted = Name.FindChar(TEXT('.'), Dot);
	// Every device name is 3, 4, 6 or 7 characters long.
	const int32 StemLen = bDotted ? Dot : Name.Len();
	if (StemLen != 3 && StemLen != 4 && StemLen != 6 && StemLen != 7) { return false; }
	const FString Stem = bDotted ? Name.Left(Dot) : Name;
	static const TCHAR* const Devices[] = {TEXT("CON"), TEXT("PRN"), TEXT("AUX"), TEXT("NUL"), TEXT("CONIN$"), TEXT("CONOUT$")};
	for (const TCHAR* Device : Devices)
	{
		if (Stem.Equals(Device, ESearchCase::IgnoreCase)) { return true; }
	}
	// StartsWith ignores case by default, so "com7" matches; "COM10" has five characters and was
	// already turned away above.
	return Stem.Len() == 4 && (Stem.StartsWith(TEXT("COM")) || Stem.StartsWith(TEXT("LPT"))) && FChar::IsDigit(Stem[3]);
}

FString FTeskuStorage::DefaultCacheDir()
{
	return FPaths::Combine(FPlatformProcess::UserSettingsDir(), TEXT("Tesku"), TEXT("Unreal"), TEXT("cache"));
}

FString FTeskuStorage::DefaultDownloadsDir()
{
	return FPaths::Combine(FPlatformProcess::UserDir(), TEXT("Tesku"), TEXT("Downloads"));
}

// Sums what was removed from each folder where state files are written. An empty CacheDir is
// guarded below, because joining it with "diagnostics" would give a relative path.
int32 FTeskuStorage::RemoveLeftoversOfEarlierRuns(const FString& CacheDir)
{
	const FString Folders[] = {
		FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku")),
		FPaths::GeneratedConfigDir(),
		FPaths::Combine(FPaths::GeneratedConfigDir(), TEXT("Linux")),
		FPaths::Combine(FPlatformProcess::UserSettingsDir(), TEXT("Tesku"), TEXT("Unreal")),
		CacheDir,
		CacheDir.IsEmpty() ? FString() : FPaths::Combine(CacheDir, TEXT("diagnostics")),
	};
	int32 Removed = 0;
	for (const FString& Folder : Folders) { Removed += FTeskuFiles::RemoveStaleTemporaries(Folder); }
	return Removed;
}

FString FTeskuStorage::DiagnosticsDir() const { return FPaths::Combine(CacheDir, TEXT("diagnostics")); }
FString FTeskuStorage::ThumbnailsDir() const { return FPaths::Combine(CacheDir, TEXT("thumbnails")); }
FString FTeskuStorage::SquareThumbnailsDir() const { return FPaths::Combine(CacheDir, TEXT("thumbnails"), TEXT("square")); }
FString FTeskuStorage::ProjectsCachePath() const { return FPaths::Combine(CacheDir, TEXT("projects.json")); }
// A project called "My Chair" goes to Projects/My_Chair below the downloads folder, and the asset
// paths below build on this one.
FString FTeskuStorage::ProjectDir(const FString& Project) const { return FPaths::Combine(DownloadsDir, TEXT("Projects"), SafeFileName(Project)); }
FString FTeskuStorage::AssetDir(const FString& Project, const FString& AssetId) const { return FPaths::Combine(ProjectDir(Project), SafeFileName(AssetId)); }
FString FTeskuStorage::AssetUsdzPath(const FString& Project, const FString& AssetId) const { return FPaths::Combine(AssetDir(Project, AssetId), TEXT("model.usdz")); }
FString FTeskuStorage::AssetUnrealDir(const FString& Project, const FString& AssetId) const { return FPaths::Combine(AssetDir(Project, AssetId), TEXT("unreal")); }
FString FTeskuStorage::SimInfoDir(const FString& AssetId) const { return FPaths::Combine(DownloadsDir, TEXT("SimInfo"), SafeFileName(AssetId)); }
FString FTeskuStorage::AutoPbrOutputDir(const FString& Name) const { return FPaths::Combine(DownloadsDir, TEXT("AutoPBR_Output"), SafeFileName(Name)); }

// Stops at the first root that is unset or cannot be created, and the cache folder is tried first.
// A folder that already exists is accepted without testing whether it is writable.
bool FTeskuStorage::EnsureDirs(FString* OutError) const
{
	IFileManager& Files = IFileManager::Get();
	for (const FString* Root : {&CacheDir, &DownloadsDir})
	{
		if (Root->IsEmpty()) { return FailWithMessage(OutError, TEXT("A storage folder is not set.")); }
		if (!Files.DirectoryExists(**Root) && !Files.MakeDirectory(**Root, true))
		{
			return FailWithMessage(OutError, FString::Printf(TEXT("Cannot create %s"), **Root));
		}
	}
	return true;
}

bool FTeskuStorage::IsConfigured(FString* OutError) const
{
	if (!EnsureDirs(OutError)) { return false; }
	IFileManager& Files = IFileManager::Get();
	for (const FString* Root : {&CacheDir, &DownloadsDir})
	{
		const FString Probe = FPaths::Combine(*Root, WriteProbeName);
		// An existing folder may still refuse writes, so a real file is created in it to find out.
		TUniquePtr<FArchive> Writer(Files.CreateFileWriter(*Probe));
		if (!Writer.IsValid()) { return FailWithMessage(OutError, FString::Printf(TEXT("Not writable: %s"), **Root)); }
		// Closes the file before the delete, since Windows does not normally delete a file that is
		// still open.
		Writer.Reset();
		Files.Delete(*Probe, false, true, true);
	}
	return true;
}

// Looks for the asset under each project folder in turn and returns an empty string if none has
// it. The first folder with any match wins, even if a later one holds model.usdz.
FString FTeskuStorage::FindCachedUsd(const FString& AssetId) const
{
	IFileManager& Files = IFileManager::Get();
	const FString Projects = FPaths::Combine(DownloadsDir, TEXT("Projects"));
	if (DownloadsDir.IsEmpty() || !Files.DirectoryExists(*Projects)) { return FString(); }

	TArray<FString> ProjectFolders;
	// Asks for folders only; FindFiles returns bare names, which is why they are joined with the
	// parent path again below.
	Files.FindFiles(ProjectFolders, *FPaths::Combine(Projects, TEXT("*")), false, true);
	const FString Asset = SafeFileName(AssetId);
	for (const FString& Project : ProjectFolders)
	{
		const FString Folder = FPaths::Combine(Projects, Project, Asset);
		const FString Usdz = FPaths::Combine(Folder, TEXT("model.usdz"));
		// The name AssetUsdzPath gives is tried first, then other USD files in the order of the
		// patterns, so a package is preferred to a loose layer. Subfolders such as "unreal" are
		// not searched.
		if (Files.FileExists(*Usdz)) { return Usdz; }
		for (const TCHAR* Pattern : {TEXT("*.usdz"), TEXT("*.usd"), TEXT("*.usdc"), TEXT("*.usda")})
		{
			TArray<FString> Found;
			Files.FindFiles(Found, *FPaths::Combine(Folder, Pattern), true, false);
			if (Found.Num() > 0) { return FPaths::Combine(Folder, Found[0]); }
		}
	}
	return FString();
}
