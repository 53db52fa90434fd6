/*
 * Checks the projects cache as a file and as data in memory. Saving leaves no temporary file
 * behind, whether it works or fails; loading turns content it cannot use into an empty cache with
 * a log line, but reports a file it cannot open as an error. In memory, Merge and UpdateProject
 * fold fetched projects into the cached ones, matching ids without case, and the lookups and the
 * search prefer the earlier project when two hold the same asset. The file tests use the library
 * service fixture for its folder and its log; the others build their caches by hand.
 */
#include "CoreMinimal.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Storage/TeskuProjectsCache.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The search text is set by hand, so a test decides which words match by the name and which
	// only by the text.
	FTeskuAssetModel Searchable(const FString& Id, const FString& Name, const FString& SearchText)
	{
		FTeskuAssetModel Asset = AssetRecord(Id, Name);
		Asset.SearchText = SearchText;
		return Asset;
	}

	// Stands for a project as a fetch returns it. The flag says whether the asset list means
	// anything, and the count is given separately because it may be known without the assets (7
	// with an empty list) or be -1 for unknown.
	FTeskuProjectModel Fetched(const FString& Id, const FString& Name, const TArray<FTeskuAssetModel>& Assets, bool bLoaded, int32 Count)
	{
		FTeskuProjectModel Project = ProjectRecord(Id, Name, Assets);
		Project.bAssetsLoaded = bLoaded;
		Project.AssetCount = Count;
		return Project;
	}

	// Keeps the stored order and letter case, so a test can see that "B" took the place of "b",
	// which a lookup that ignores case would hide.
	std::vector<std::string> ProjectIds(const FTeskuProjectsCache& Cache)
	{
		std::vector<std::string> Ids;
		for (const FTeskuProjectModel& Project : Cache.Projects) { Ids.push_back(Utf8(Project.Id)); }
		return Ids;
	}

	// Looks for files directly in the folder, not in folders below it, and returns their bare
	// names. An empty result after a save means that its temporary was moved into place or
	// deleted.
	std::vector<std::string> Temporaries(const FString& Folder)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *FPaths::Combine(Folder, TEXT("*.tmp")), true, false);
		std::vector<std::string> Out;
		for (const FString& Name : Names) { Out.push_back(Utf8(Name)); }
		return Out;
	}
}

using FTeskuProjectsCacheTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuProjectsCacheTest, SavesPrettyWithTabsAndCrLfAndReadsItBack)
{
	FTeskuProjectsCache Cache;
	FTeskuAssetModel Graph = AssetRecord(TEXT("g1"), TEXT("Graph texture"));
	Graph.bFromGraph = true;
	Cache.Projects.Add(ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug")), Graph}));
	// An unloaded project with an unknown count must come back just so. Read back as 0, it would
	// look like a project known to be empty.
	Cache.Projects.Add(Fetched(TEXT("p2"), TEXT("Garden"), {}, false, FTeskuProjectModel::AssetCountUnknown));
	const FString Path = CacheFile(TEXT("projects.json"));

	ASSERT_TRUE(Cache.Save(Path).HasValue());
	const std::string Text = ReadText(Path);
	// Searching backwards from position 0 can match only at the start, so this tests a prefix:
	// version first, then the projects, with tabs and CR LF.
	EXPECT_EQ(Text.rfind("{\r\n\t\"version\": 3,\r\n\t\"projects\": [", 0), 0u) << Text.substr(0, 80);
	EXPECT_EQ(Text.find("synced_at"), std::string::npos) << "left out while never synced";
	EXPECT_NE(Text.find("\"project_id\": \"p1\""), std::string::npos);
	// The cast is needed because plain char may be signed, and the byte would then compare as a
	// negative number.
	EXPECT_NE((unsigned char)Text[0], 0xEF) << "no byte-order mark";
	EXPECT_TRUE(Temporaries(CacheDir).empty());

	// This save goes over the existing file. The 89 milliseconds are written as ".089", and the
	// comparison below needs them back exactly.
	Cache.SyncedAt = FDateTime(2025, 3, 4, 5, 6, 7, 89);
	ASSERT_TRUE(Cache.Save(Path).HasValue());
	EXPECT_NE(ReadText(Path).find("\"synced_at\": \"2025-03-04T05:06:07.089Z\""), std::string::npos);
	TValueOrError<FTeskuProjectsCache, FTeskuError> Loaded = FTeskuProjectsCache::Load(Path);
	ASSERT_TRUE(Loaded.HasValue());
	const FTeskuProjectsCache& Back = Loaded.GetValue();
	EXPECT_EQ(ProjectIds(Back), (std::vector<std::string>{"p1", "p2"}));
	EXPECT_EQ(Back.SyncedAt, Cache.SyncedAt);
	EXPECT_EQ(Utf8(Back.Projects[0].Name), "Kitchen");
	EXPECT_EQ(Back.Projects[0].AssetCount, 2);
	EXPECT_TRUE(Back.Projects[0].Assets[1].bFromGraph);
	EXPECT_EQ(Back.Projects[1].AssetCount, -1);
	EXPECT_FALSE(Back.Projects[1].bAssetsLoaded);
	// Counts the assets held, two in p1 and none in p2. The -1 of p2 is not added in, which would
	// give 1.
	EXPECT_EQ(Back.NumAssets(), 2);
}

// The result is a value in every case here, so a caller sees an unusable file only as an empty
// cache and a log line. A file without a version is treated as version 0.
TEST_F(FTeskuProjectsCacheTest, FilesItCannotUseLoadEmptyWithoutAnError)
{
	const struct
	{
		const char* Name;
		std::string Text;
		const TCHAR* Logged;
	} Cases[] = {
		{"a file of version 2", "{\"version\":2,\"projects\":[{\"project_id\":\"p1\"}]}", TEXT("written by version 2 (want 3)")},
		{"a file without a version", "{\"projects\":[{\"project_id\":\"p1\"}]}", TEXT("written by version 0 (want 3)")},
		{"a file that is no JSON", "{\"version\":3,", TEXT("Discarding unreadable projects cache")},
		{"a file that holds an array", "[1]", TEXT("Discarding unreadable projects cache")},
	};
	const FString Path = CacheFile(TEXT("projects.json"));
	for (const auto& Case : Cases)
	{
		WriteText(Path, Case.Text);
		// Two cases expect the same log text, so an old line would let the second one pass without
		// logging anything.
		Log->Clear();
		TValueOrError<FTeskuProjectsCache, FTeskuError> Loaded = FTeskuProjectsCache::Load(Path);
		ASSERT_TRUE(Loaded.HasValue()) << Case.Name;
		EXPECT_EQ(Loaded.GetValue().Projects.Num(), 0) << Case.Name;
		EXPECT_TRUE(Log->Contains(Case.Logged)) << Case.Name;
	}
	// Neither a missing file nor an empty path is an error.
	TValueOrError<FTeskuProjectsCache, FTeskuError> Missing = FTeskuProjectsCache::Load(CacheFile(TEXT("none.json")));
	ASSERT_TRUE(Missing.HasValue());
	EXPECT_TRUE(FTeskuProjectsCache::Load(FString()).HasValue());

	// Once the version fits, entries are judged one by one: the number and the project without an
	// id are dropped, and p1 is kept. A sync time that is no date reads as never synced instead of
	// spoiling the file.
	WriteText(Path, "{\"version\":3,\"projects\":[5,{\"name\":\"no id\"},{\"project_id\":\"p1\",\"name\":\"\"}],\"synced_at\":-5}");
	TValueOrError<FTeskuProjectsCache, FTeskuError> Partly = FTeskuProjectsCache::Load(Path);
	ASSERT_TRUE(Partly.HasValue());
	EXPECT_EQ(ProjectIds(Partly.GetValue()), (std::vector<std::string>{"p1"}));
	EXPECT_EQ(Utf8(Partly.GetValue().Projects[0].Name), "p1") << "the name falls back to the id";
	EXPECT_EQ(Partly.GetValue().SyncedAt, FDateTime());
}

TEST_F(FTeskuProjectsCacheTest, AFileThatCannotBeReadIsAStorageError)
{
	if (geteuid() == 0) { GTEST_SKIP() << "root reads files whatever their mode"; }
	const FString Path = CacheFile(TEXT("projects.json"));
	WriteText(Path, "{\"version\":3}");
	// With mode 0 the file exists but cannot be opened, which is an error, unlike the missing file
	// in the test above.
	chmod(TCHAR_TO_UTF8(*Path), 0);
	TValueOrError<FTeskuProjectsCache, FTeskuError> Loaded = FTeskuProjectsCache::Load(Path);
	// The mode is put back before the assertions, because a failing ASSERT leaves the test at once
	// and the file would stay locked.
	chmod(TCHAR_TO_UTF8(*Path), 0600);
	ASSERT_TRUE(Loaded.HasError());
	EXPECT_EQ(Utf8(Loaded.GetError().Code), "storage");
	EXPECT_EQ(Utf8(Loaded.GetError().Message), "Cannot read " + Utf8(Path));
}

// Each block lets the earlier steps of a save succeed and makes one fail: the path, the folder,
// the replacing of the target and the writing of the file.
TEST_F(FTeskuProjectsCacheTest, EveryFailedStepOfASaveHasItsOwnText)
{
	FTeskuProjectsCache Cache;
	Cache.Projects.Add(ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {}));

	TValueOrError<void, FTeskuError> NoPath = Cache.Save(FString());
	ASSERT_TRUE(NoPath.HasError());
	EXPECT_EQ(Utf8(NoPath.GetError().Message), "No cache path.");
	EXPECT_EQ(Utf8(NoPath.GetError().Code), "storage");

	const FString Blocker = CacheFile(TEXT("file"));
	// A plain file where a folder is needed makes creating the folder fail, whatever the rights of
	// the user.
	WriteText(Blocker, "x");
	TValueOrError<void, FTeskuError> NoFolder = Cache.Save(FPaths::Combine(Blocker, TEXT("sub"), TEXT("projects.json")));
	ASSERT_TRUE(NoFolder.HasError());
	EXPECT_EQ(Utf8(NoFolder.GetError().Message), "Cannot create " + Utf8(FPaths::Combine(Blocker, TEXT("sub"))));

	const FString Taken = CacheFile(TEXT("taken.json"));
	// A folder that is not empty cannot be replaced by a file. By then the new content has been
	// written beside it, so this is the failure that could leave a temporary behind.
	IFileManager::Get().MakeDirectory(*FPaths::Combine(Taken, TEXT("inside")), true);
	TValueOrError<void, FTeskuError> NotReplaced = Cache.Save(Taken);
	ASSERT_TRUE(NotReplaced.HasError());
	EXPECT_EQ(Utf8(NotReplaced.GetError().Message), "Cannot replace " + Utf8(Taken));
	EXPECT_EQ(Utf8(NotReplaced.GetError().Code), "storage");
	EXPECT_TRUE(Temporaries(CacheDir).empty()) << "no temporary is left";

	// Root may write into a folder whatever its mode, so the last failure cannot be forced.
	// Returning instead of skipping lets the checks above count.
	if (geteuid() == 0) { return; }
	const FString Locked = CacheFile(TEXT("locked"));
	IFileManager::Get().MakeDirectory(*Locked, true);
	// The folder can be entered and listed, but no file can be created in it. It exists already,
	// so the save gets past making the folder.
	chmod(TCHAR_TO_UTF8(*Locked), 0500);
	TValueOrError<void, FTeskuError> NotWritten = Cache.Save(FPaths::Combine(Locked, TEXT("projects.json")));
	chmod(TCHAR_TO_UTF8(*Locked), 0700);
	ASSERT_TRUE(NotWritten.HasError());
	// Only the start of the message is compared, which leaves open the name of the file inside the
	// folder.
	EXPECT_EQ(Utf8(NotWritten.GetError().Message).rfind("Cannot write " + Utf8(Locked), 0), 0u) << Utf8(NotWritten.GetError().Message);
	EXPECT_TRUE(Temporaries(Locked).empty());
}

// Fetched projects come first in their own order, then the ungrouped assets if there are some,
// then the cached projects that were not fetched, in their old order.
TEST(ProjectsCache, MergeKeepsTheServicesOrderAndWhatOnlyTheCacheKnows)
{
	FTeskuAssetModel FromGraph = AssetRecord(TEXT("g1"), TEXT("Graph"));
	FromGraph.bFromGraph = true;
	FTeskuProjectModel CachedA = ProjectRecord(TEXT("A"), TEXT("Old A"), {AssetRecord(TEXT("a1")), FromGraph});
	// An old, fixed date, so a kept time can be told from one that the merge sets.
	CachedA.AssetsAt = FDateTime(2024, 1, 1);
	FTeskuProjectModel CachedB = ProjectRecord(TEXT("b"), TEXT("Old B"), {AssetRecord(TEXT("b1")), FromGraph});
	const FTeskuProjectModel CachedC = ProjectRecord(TEXT("C"), TEXT("Only cached"), {AssetRecord(TEXT("c1"))});
	FTeskuProjectModel CachedD = ProjectRecord(TEXT("D"), TEXT("Unknown count"), {FromGraph});

	const struct
	{
		const char* Name;
		// The first case leaves D out, so its expected order has only C as a project known to the
		// cache alone.
		bool bCachedD;
		TArray<FTeskuProjectModel> Fetched;
		TArray<FTeskuAssetModel> Ungrouped;
		std::vector<std::string> Order;
		std::function<void(const FTeskuProjectsCache&)> Check;
	} Cases[] = {
		{"fetched first, the ungrouped after, the cached last", false,
			{Fetched(TEXT("B"), TEXT("New B"), {AssetRecord(TEXT("b2"))}, true, 1), Fetched(TEXT("A"), FString(), {}, false, -1)}, {AssetRecord(TEXT("u1"))},
			{"B", "A", "__ungrouped__", "C"},
			[](const FTeskuProjectsCache& Cache)
			{
				// B was fetched with its assets, so b2 replaces b1. g1 came from a graph and is
				// kept behind it, which raises the fetched count from 1 to 2.
				const FTeskuProjectModel* B = Cache.Find(TEXT("b"));
				EXPECT_EQ(Utf8(B->Name), "New B") << "a new name replaces the cached one";
				EXPECT_EQ(IdsOf(B->Assets), (std::vector<std::string>{"b2", "g1"})) << "a from-graph asset stays at the end";
				EXPECT_EQ(B->AssetCount, 2) << "and is counted";
				EXPECT_NE(B->AssetsAt, FDateTime());
				// A came without a name, assets or a count, so each of these stays as cached,
				// together with the time at which the assets were loaded.
				const FTeskuProjectModel* A = Cache.Find(TEXT("A"));
				EXPECT_EQ(Utf8(A->Name), "Old A") << "no name keeps the cached one";
				EXPECT_EQ(IdsOf(A->Assets), (std::vector<std::string>{"a1", "g1"})) << "unloaded keeps the cached assets";
				EXPECT_TRUE(A->bAssetsLoaded);
				EXPECT_EQ(A->AssetCount, 2) << "an unknown count takes the cached one";
				EXPECT_EQ(A->AssetsAt, FDateTime(2024, 1, 1));
				const FTeskuProjectModel* Ungrouped = Cache.Find(TEXT("__ungrouped__"));
				EXPECT_EQ(Utf8(Ungrouped->Name), "Ungrouped");
				EXPECT_EQ(Ungrouped->AssetCount, 1);
			}},
		{"an unknown count is not raised by kept graph assets", true, {Fetched(TEXT("D"), TEXT("D"), {AssetRecord(TEXT("d1"))}, true, -1)}, {},
			{"D", "A", "b", "C"},
			[](const FTeskuProjectsCache& Cache)
			{
				const FTeskuProjectModel* D = Cache.Find(TEXT("D"));
				EXPECT_EQ(IdsOf(D->Assets), (std::vector<std::string>{"d1", "g1"}));
				// Two assets are held, but the full number is not known. Adding the kept asset to
				// -1 would give 0, which reads as an empty project.
				EXPECT_EQ(D->AssetCount, -1);
			}},
		{"a new project without loaded assets has none", true, {Fetched(TEXT("N"), TEXT("New"), {}, false, 7)}, {}, {"N", "A", "b", "C", "D"},
			[](const FTeskuProjectsCache& Cache)
			{
				const FTeskuProjectModel* N = Cache.Find(TEXT("n"));
				EXPECT_FALSE(N->bAssetsLoaded);
				// The count of 7 is kept though no asset is held. As nothing was loaded, the time
				// of the assets stays unset.
				EXPECT_EQ(N->AssetCount, 7);
				EXPECT_EQ(N->AssetsAt, FDateTime());
			}},
		{"a fetched asset the graph also made is listed once", true, {Fetched(TEXT("A"), TEXT("A"), {AssetRecord(TEXT("G1"))}, true, 1)}, {}, {"A", "b", "C", "D"},
			[](const FTeskuProjectsCache& Cache)
			{
				// "G1" and the cached g1 are the same asset. The fetched one is kept, and the
				// count stays 1 because nothing was added.
				EXPECT_EQ(IdsOf(Cache.Find(TEXT("A"))->Assets), (std::vector<std::string>{"G1"}));
				EXPECT_EQ(Cache.Find(TEXT("A"))->AssetCount, 1);
			}},
	};
	for (const auto& Case : Cases)
	{
		// Merge changes the cache in place, so each case starts from a new one.
		FTeskuProjectsCache Cache;
		Cache.Projects = {CachedA, CachedB, CachedC};
		if (Case.bCachedD) { Cache.Projects.Add(CachedD); }
		Cache.Merge(Case.Fetched, Case.Ungrouped);
		EXPECT_EQ(ProjectIds(Cache), Case.Order) << Case.Name;
		Case.Check(Cache);
	}
}

TEST(ProjectsCache, UpdatingOneProjectReplacesOrAppendsIt)
{
	FTeskuProjectsCache Cache;
	Cache.Projects = {ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"))}), ProjectRecord(TEXT("p2"), TEXT("Garden"), {})};
	// The id differs in case, the name is empty and the flag is false. The update still finds p1,
	// keeps its id and name, and marks the assets as loaded, because they are taken as given here.
	FTeskuProjectModel Fresh = Fetched(TEXT("P1"), FString(), {AssetRecord(TEXT("a2")), AssetRecord(TEXT("a3"))}, false, 2);
	Cache.UpdateProject(Fresh);
	EXPECT_EQ(ProjectIds(Cache), (std::vector<std::string>{"p1", "p2"}));
	EXPECT_EQ(Utf8(Cache.Projects[0].Name), "Kitchen");
	EXPECT_EQ(IdsOf(Cache.Projects[0].Assets), (std::vector<std::string>{"a2", "a3"}));
	EXPECT_TRUE(Cache.Projects[0].bAssetsLoaded);
	EXPECT_NE(Cache.Projects[0].AssetsAt, FDateTime());

	// An id the cache does not hold is added at the end, with its assets marked as loaded in the
	// same way.
	FTeskuProjectModel New = Fetched(TEXT("p3"), TEXT("Hall"), {AssetRecord(TEXT("h1"))}, false, 1);
	New.ThumbnailUrl = TEXT("https://cdn.example/p3.webp");
	Cache.UpdateProject(New);
	ASSERT_EQ(Cache.Projects.Num(), 3);
	EXPECT_TRUE(Cache.Projects[2].bAssetsLoaded);
	EXPECT_TRUE(Cache.Projects[2].ThumbnailUrl.IsEmpty());
	EXPECT_NE(Cache.Projects[2].AssetsAt, FDateTime());

	FString ProjectId;
	// a2 is now in both p1 and p2. The lookup ignores case and stops at the earlier project, whose
	// id it hands back.
	Cache.Projects[1].Assets.Add(AssetRecord(TEXT("a2"), TEXT("Second copy")));
	const FTeskuAssetModel* Found = Cache.FindAsset(TEXT("A2"), &ProjectId);
	ASSERT_NE(Found, nullptr);
	EXPECT_EQ(Utf8(ProjectId), "p1") << "the earlier project holds it";
	EXPECT_EQ(Cache.FindAsset(TEXT("none"), &ProjectId), nullptr);
}

TEST(ProjectsCache, SearchFindsEveryWordNameHitsFirst)
{
	FTeskuProjectsCache Cache;
	// "mug" and "MUG" are one asset in two projects, and a search returns it once, from p1.
	// "Teapot" has the word tea in its name, Cup only in its search text.
	Cache.Projects = {
		ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Searchable(TEXT("mug"), TEXT("Mug"), TEXT("mug ceramic kitchen")), Searchable(TEXT("cup"), TEXT("Cup"), TEXT("cup tea"))}),
		ProjectRecord(TEXT("p2"), TEXT("Other"), {Searchable(TEXT("MUG"), TEXT("Mug copy"), TEXT("mug kitchen")), Searchable(TEXT("tea"), TEXT("Teapot"), TEXT("teapot"))}),
	};
	// Every word must match, and part of a word is enough. For "tea" the name hit in p2 goes
	// before the text hit in p1, and a limit of 1 is applied after that ordering, so it keeps the
	// teapot. A limit of 0 means no limit, and a query of blanks finds nothing.
	const struct
	{
		const char* Query;
		int32 Limit;
		std::vector<std::string> Ids;
		std::vector<std::string> Projects;
	} Cases[] = {
		{"MUG kitchen", 0, {"mug"}, {"p1"}},
		{"mug ceramic", 0, {"mug"}, {"p1"}},
		{"mug glass", 0, {}, {}},
		{"tea", 0, {"tea", "cup"}, {"p2", "p1"}},
		{"tea", 1, {"tea"}, {"p2"}},
		{"  \t ", 0, {}, {}},
		{"", 0, {}, {}},
		{"cup\ntea", 5, {"cup"}, {"p1"}},
	};
	for (const auto& Case : Cases)
	{
		// Starts with an old value, so the search has to empty the array even when it finds
		// nothing. Afterwards it holds one project for each result, in the same order.
		TArray<FString> Projects = {TEXT("stale")};
		const TArray<const FTeskuAssetModel*> Found = Cache.SearchLocal(FString(Case.Query), Case.Limit, &Projects);
		std::vector<std::string> Ids;
		for (const FTeskuAssetModel* Asset : Found) { Ids.push_back(Utf8(Asset->AssetId)); }
		std::vector<std::string> Holders;
		for (const FString& Project : Projects) { Holders.push_back(Utf8(Project)); }
		EXPECT_EQ(Ids, Case.Ids) << Case.Query;
		EXPECT_EQ(Holders, Case.Projects) << Case.Query;
	}
	// Only white space separates words, so the comma stays part of "oak,".
	EXPECT_EQ(FTeskuProjectsCache::QueryWords(TEXT(" Oak,  CHAIR\r\n")), (TArray<FString>{TEXT("oak,"), TEXT("chair")}));
	// With no words to fail on, an asset matches. A blank query finds nothing in the table above,
	// so the search has to deal with that case itself.
	EXPECT_TRUE(FTeskuProjectsCache::Matches(AssetRecord(TEXT("x")), {}));
}
