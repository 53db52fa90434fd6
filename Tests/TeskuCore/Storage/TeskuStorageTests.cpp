/*
 * Pins down how storage paths are built from a cache root and a downloads root, how those folders
 * are made and probed, how a cached package is found, and how files are replaced and leftovers
 * swept. The plain tests compare strings and never need the paths to exist, while the fixture
 * tests work on real folders, most of them below the fixture's Root. FTeskuStorage turns project
 * names and asset ids into folder names, and FTeskuFiles does the writing and the containment
 * check. Expected error texts are compared word for word, so rewording a message breaks tests
 * here.
 */
#include "CoreMinimal.h"

#include <chrono>
#include <unistd.h>
#include <gtest/gtest.h>
#include "Settings/TeskuTestEnvironment.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"
#include "TeskuTestHelpers.h"

using FTeskuStorageTest = FTeskuTest;

// Each character that may not stay becomes exactly one underscore, and a name made only of dots
// loses all of them. A reserved device name gives up its first letter, whatever its case and
// whatever follows its first dot: "LPT9.tar.gz" becomes "_PT9.tar.gz". The whole stem must match,
// so "COM10" and "CONSOLE" stay. "aux " needs no such change, because its space already turns into
// an underscore.
TEST(FTeskuStorage, SafeFileNamesKeepLettersAndDigitsOfAnyScript)
{
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Expected;
	} Cases[] = {
		{TEXT("Kitchen"), TEXT("Kitchen")},
		{TEXT("My Project 2"), TEXT("My_Project_2")},
		{TEXT("a-b_c.d"), TEXT("a-b_c.d")},
		{TEXT("a/b\\c:d"), TEXT("a_b_c_d")},
		{TEXT("__ungrouped__"), TEXT("__ungrouped__")},
		{TEXT("Küche"), TEXT("Küche")},
		{TEXT("Кухня 東京"), TEXT("Кухня_東京")},
		// An empty name would collapse a folder level.
		{TEXT(""), TEXT("_")},
		{TEXT(".."), TEXT("__")},
		{TEXT("."), TEXT("_")},
		{TEXT("..."), TEXT("___")},
		{TEXT("../../etc/passwd"), TEXT(".._.._etc_passwd")},
		{TEXT("..a"), TEXT("..a")},
		{TEXT("a\nb\tc*?\"<>|"), TEXT("a_b_c______")},
		{TEXT("CON"), TEXT("_ON")},
		{TEXT("nul.txt"), TEXT("_ul.txt")},
		{TEXT("Com1"), TEXT("_om1")},
		{TEXT("LPT9.tar.gz"), TEXT("_PT9.tar.gz")},
		{TEXT("aux "), TEXT("aux_")},
		{TEXT("CONSOLE"), TEXT("CONSOLE")},
		{TEXT("COM10"), TEXT("COM10")},
	};
	for (const auto& Case : Cases)
	{
		const FString Safe = FTeskuStorage::SafeFileName(Case.Name);
		EXPECT_EQ(Utf8(Safe), Utf8(Case.Expected)) << Utf8(Case.Name);
		// Replacement is one for one, so the length holds; only the empty name grows, from 0 to 1.
		EXPECT_EQ(Safe.Len(), FMath::Max(FString(Case.Name).Len(), 1));
	}
}

TEST(FTeskuStorage, NamesEveryFolderAndFileFromItsTwoRoots)
{
	// These roots need not exist, since the methods under test only put names together.
	const FTeskuStorage Storage(TEXT("/c"), TEXT("/d/downloads"));
	const struct
	{
		FString Actual;
		const char* Expected;
	} Cases[] = {
		{Storage.DiagnosticsDir(), "/c/diagnostics"},
		{Storage.ThumbnailsDir(), "/c/thumbnails"},
		{Storage.SquareThumbnailsDir(), "/c/thumbnails/square"},
		{Storage.ProjectsCachePath(), "/c/projects.json"},
		{Storage.ProjectDir(TEXT("Kitchen Set")), "/d/downloads/Projects/Kitchen_Set"},
		{Storage.AssetDir(TEXT("Kitchen Set"), TEXT("asset-1")), "/d/downloads/Projects/Kitchen_Set/asset-1"},
		{Storage.AssetUsdzPath(TEXT("Kitchen Set"), TEXT("asset-1")), "/d/downloads/Projects/Kitchen_Set/asset-1/model.usdz"},
		{Storage.AssetUnrealDir(TEXT("Kitchen Set"), TEXT("asset-1")), "/d/downloads/Projects/Kitchen_Set/asset-1/unreal"},
		{Storage.AssetDir(TEXT(".."), TEXT("../x")), "/d/downloads/Projects/__/.._x"},
		{Storage.SimInfoDir(TEXT("a/1")), "/d/downloads/SimInfo/a_1"},
		{Storage.AssetUsdzPath(TEXT(""), TEXT("")), "/d/downloads/Projects/_/_/model.usdz"},
		{Storage.SimInfoDir(TEXT("")), "/d/downloads/SimInfo/_"},
		{Storage.AutoPbrOutputDir(TEXT("out put")), "/d/downloads/AutoPBR_Output/out_put"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(Case.Actual), Case.Expected); }
	// Both names turn into "__", which gives /d/downloads/Projects/__/__ inside
	// /d/downloads/Projects/__. Left raw, the two dots would climb out of the project folder.
	EXPECT_TRUE(FTeskuFiles::IsInsideFolder(Storage.AssetDir(TEXT(".."), TEXT("..")), Storage.ProjectDir(TEXT(".."))));
}

TEST_F(FTeskuStorageTest, DefaultFoldersLieInTheUsersFolders)
{
	EXPECT_EQ(Utf8(FTeskuStorage::DefaultCacheDir()), Config("Tesku/Unreal/cache").string());
	EXPECT_EQ(Utf8(FTeskuStorage::DefaultDownloadsDir()), Documents("Tesku/Downloads").string());
}

TEST_F(FTeskuStorageTest, FoldersAreMadeOnFirstUseAndProbedWithoutATrace)
{
	// The downloads root lies two levels below "fresh", so the check has to make parent folders as
	// well.
	const FTeskuStorage Storage(Str(Root / "fresh" / "cache"), Str(Root / "fresh" / "deep" / "downloads"));
	FString Error;
	EXPECT_TRUE(Storage.IsConfigured(&Error)) << Utf8(Error);
	EXPECT_TRUE(std::filesystem::is_directory(Root / "fresh" / "cache"));
	EXPECT_TRUE(std::filesystem::is_directory(Root / "fresh" / "deep" / "downloads"));
	// The probe proves write access with a file of this name and must take it away again.
	EXPECT_FALSE(std::filesystem::exists(Root / "fresh" / "cache" / ".tesku-write-test"));
	EXPECT_FALSE(std::filesystem::exists(Root / "fresh" / "deep" / "downloads" / ".tesku-write-test"));
	// The second call meets folders that already exist, and the error pointer may be null.
	EXPECT_TRUE(Storage.IsConfigured(nullptr));
}

TEST_F(FTeskuStorageTest, MissingAndUnmakeableRootsAreReported)
{
	FString Error;
	// Only the downloads root is empty, which shows that the cache root is handled before the
	// failure.
	const FTeskuStorage NoDownloads(Str(Root / "c1"), FString());
	EXPECT_FALSE(NoDownloads.EnsureDirs(&Error));
	EXPECT_EQ(Utf8(Error), "A storage folder is not set.");
	EXPECT_TRUE(std::filesystem::is_directory(Root / "c1")) << "the cache root is made first";
	EXPECT_FALSE(FTeskuStorage().IsConfigured(&Error));
	EXPECT_EQ(Utf8(Error), "A storage folder is not set.");
	EXPECT_FALSE(FTeskuStorage().EnsureDirs(nullptr));

	// A plain file as the parent makes folder creation fail for every user, root included, so this
	// case needs no permission tricks.
	WriteText(Root / "file", "x");
	const FTeskuStorage UnderAFile(Str(Root / "c2"), Str(Root / "file" / "downloads"));
	EXPECT_FALSE(UnderAFile.IsConfigured(&Error));
	EXPECT_EQ(Utf8(Error), "Cannot create " + (Root / "file" / "downloads").string());
}

TEST_F(FTeskuStorageTest, AReadOnlyRootIsNotWritable)
{
	if (geteuid() == 0) { GTEST_SKIP() << "root writes into read-only folders"; }
	std::filesystem::create_directories(Root / "ro");
	// Read and execute let the folder be opened and entered but not written to. It already exists,
	// so making it succeeds and the write probe is what fails.
	std::filesystem::permissions(Root / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
	FString Error;
	EXPECT_FALSE(FTeskuStorage(Str(Root / "ro"), Str(Root / "d")).IsConfigured(&Error));
	EXPECT_EQ(Utf8(Error), "Not writable: " + (Root / "ro").string());
	// The expectations above do not end the test when they fail, so this line still runs and the
	// folder does not stay read-only.
	std::filesystem::permissions(Root / "ro", std::filesystem::perms::owner_all);
}

TEST_F(FTeskuStorageTest, CachedPackagesAreFoundInAnyProjectFolder)
{
	const FTeskuStorage Storage(Str(Root / "cache"), Str(Root / "downloads"));
	EXPECT_TRUE(Utf8(Storage.FindCachedUsd(TEXT("asset-1"))).empty()) << "no Projects folder yet";
	std::filesystem::create_directories(Root / "downloads" / "Projects" / "Empty");
	EXPECT_TRUE(Utf8(Storage.FindCachedUsd(TEXT("asset-1"))).empty());

	// The package lies under Kitchen_Set, yet the lookup gets only the asset id, so it has to go
	// through the project folders itself.
	const FString Package = Storage.AssetUsdzPath(TEXT("Kitchen Set"), TEXT("asset-1"));
	WriteText(Utf8(Package), "usdz");
	EXPECT_EQ(Utf8(Storage.FindCachedUsd(TEXT("asset-1"))), Utf8(Package));
	EXPECT_TRUE(Utf8(Storage.FindCachedUsd(TEXT("asset-2"))).empty());

	// Without model.usdz, the first pattern that lists a file answers: usdz, usd, usdc, usda.
	const std::filesystem::path Other = Root / "downloads" / "Projects" / "Other" / "asset-3";
	WriteText(Other / "b.usda", "a");
	WriteText(Other / "a.usdc", "c");
	EXPECT_EQ(Utf8(Storage.FindCachedUsd(TEXT("asset-3"))), (Other / "a.usdc").string());
	// By name z.usdz comes last, yet it wins over a.usdc, so the order of the patterns decides and
	// not the order of the names.
	WriteText(Other / "z.usdz", "z");
	EXPECT_EQ(Utf8(Storage.FindCachedUsd(TEXT("asset-3"))), (Other / "z.usdz").string());

	// An id is a file name, never a way out of the Projects folder.
	WriteText(Root / "downloads" / "model.usdz", "outside");
	EXPECT_TRUE(Utf8(Storage.FindCachedUsd(TEXT(".."))).empty());
}

TEST_F(FTeskuStorageTest, FilesAreReplacedWholeAndNoTemporaryStays)
{
	const std::filesystem::path Folder = Root / "state";
	std::filesystem::create_directories(Folder);
	const FString Path = Str(Folder / "state.json");
	FString Error;
	ASSERT_TRUE(FTeskuFiles::WriteStringAtomically(Path, TEXT("{\"version\":1,\"name\":\"Küche\"}"), FTeskuFiles::EAccess::Shared, &Error)) << Utf8(Error);
	// The file holds plain UTF-8 without a byte order mark. The literal is split after \xbc
	// because the following "c" is a hex digit and would be read as part of the escape.
	EXPECT_EQ(ReadText(Folder / "state.json"), "{\"version\":1,\"name\":\"K\xc3\xbc" "che\"}");
	// The new text is shorter than the old one, so a leftover tail would show. Access and error
	// are left to their defaults.
	ASSERT_TRUE(FTeskuFiles::WriteStringAtomically(Path, TEXT("second")));
	EXPECT_EQ(ReadText(Folder / "state.json"), "second");
	EXPECT_TRUE(Temporaries(Folder).empty());

	// A folder that does not exist: nothing is written and the error names the temporary.
	EXPECT_FALSE(FTeskuFiles::WriteStringAtomically(Str(Root / "missing" / "x.json"), TEXT("x"), FTeskuFiles::EAccess::Shared, &Error));
	// Searching from position 0 makes this a "starts with" test; the rest of the temporary's name
	// is not known here.
	EXPECT_TRUE(Utf8(Error).rfind("Cannot write " + (Root / "missing").string() + "/.x-", 0) == 0) << Utf8(Error);

	// A target that cannot be replaced keeps what it was, and the temporary goes.
	std::filesystem::create_directories(Folder / "busy.json");
	// A folder stands where the file should go, so the write to the temporary succeeds and the
	// replacement fails.
	EXPECT_FALSE(FTeskuFiles::WriteStringAtomically(Str(Folder / "busy.json"), TEXT("x"), FTeskuFiles::EAccess::Shared, &Error));
	EXPECT_EQ(Utf8(Error), "Cannot replace " + (Folder / "busy.json").string());
	EXPECT_TRUE(std::filesystem::is_directory(Folder / "busy.json"));
	EXPECT_TRUE(Temporaries(Folder).empty());
}

TEST_F(FTeskuStorageTest, PrivateFilesAreTheUsersAloneEvenWhenTheOldOneWasNot)
{
	const std::filesystem::path File = Root / "secret.json";
	WriteText(File, "old");
	// The old file is open to everyone, so a mode carried over from it would show up in the check
	// for 0600.
	std::filesystem::permissions(File, std::filesystem::perms::all);
	ASSERT_TRUE(FTeskuFiles::WriteStringAtomically(Str(File), TEXT("new"), FTeskuFiles::EAccess::Private));
	EXPECT_EQ(ModeOf(File), 0600u);
	EXPECT_EQ(ReadText(File), "new");
	ASSERT_TRUE(FTeskuFiles::WriteStringAtomically(Str(Root / "shared.json"), TEXT("x")));
	// Only the owner's read and write bits are compared, as the others can depend on the umask of
	// the process.
	EXPECT_EQ(ModeOf(Root / "shared.json") & 0600u, 0600u);
}

// Dots are resolved before comparing: "/a/b/../c.json" is /a/c.json and lies outside,
// "/a/b/./d/../e" is /a/b/e and lies inside. Whole folder names count, so /a/bc is not in /a/b,
// and case matters. A folder is inside itself, with or without a trailing slash.
TEST(FTeskuFiles, KnowWhetherAPathStaysInsideItsFolder)
{
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Folder;
		bool bInside;
	} Cases[] = {
		{TEXT("/a/b/c.json"), TEXT("/a/b"), true},
		{TEXT("/a/b"), TEXT("/a/b/"), true},
		{TEXT("/a/b/../c.json"), TEXT("/a/b"), false},
		{TEXT("/a/bc/x"), TEXT("/a/b"), false},
		{TEXT("/a/b/./d/../e"), TEXT("/a/b"), true},
		{TEXT("/a/B/x"), TEXT("/a/b"), false},
		{TEXT(""), TEXT("/a"), false},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(FTeskuFiles::IsInsideFolder(Case.Path, Case.Folder), Case.bInside) << Utf8(Case.Path); }
}

TEST_F(FTeskuStorageTest, TemporariesLeftByAStoppedRunAreRemovedAtTheNextStart)
{
	const std::filesystem::path Cache = Root / "leftover-cache";
	const std::filesystem::path Diagnostics = Cache / "diagnostics";
	std::filesystem::create_directories(Diagnostics);
	const struct
	{
		std::filesystem::path Path;
		bool bOld;
		bool bRemoved;
	} Files[] = {
		{Cache / ".projects-0123ABCD.tmp", true, true},
		{Diagnostics / ".failures-89EF4567.tmp", true, true},
		// A writer may still be at work on a young one.
		{Cache / ".all_assets-00FF00FF.tmp", false, false},
		// Names of others, and state files, stay.
		{Cache / "notes.tmp", true, false},
		{Cache / "projects.json", true, false},
	};
	for (const auto& File : Files)
	{
		WriteText(File.Path, "x");
		// The time is set after the write, because writing would make the file young again.
		if (File.bOld) { std::filesystem::last_write_time(File.Path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2)); }
	}
	// Only the cache root is passed, yet the count of 2 includes the temporary in its diagnostics
	// folder. Age alone is not enough: notes.tmp and projects.json are just as old and stay.
	EXPECT_EQ(FTeskuStorage::RemoveLeftoversOfEarlierRuns(Str(Cache)), 2);
	for (const auto& File : Files) { EXPECT_EQ(std::filesystem::exists(File.Path), !File.bRemoved) << File.Path; }
}

