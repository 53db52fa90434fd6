/*
 * Checks which project the library service opens on its first load, what it writes back to the
 * user state, and what a reset drops or keeps. The tests seed the projects cache file or the user
 * state first and only then ask the service, because it reads the file on first use and answers
 * from memory until Reset. Expected ids are compared as UTF-8 text, which makes letter case count
 * even where the service itself ignores it.
 */
#include "CoreMinimal.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuTestHelpers.h"

namespace
{
	FTeskuProjectModel Counted(const FString& Id, int32 Count)
	{
		// ProjectRecord sets the count from its empty asset list, so the count is overwritten
		// afterwards. A project with count 3 here still holds no asset records, which shows that
		// the choice rests on AssetCount alone.
		FTeskuProjectModel Project = ProjectRecord(Id, TEXT("Project ") + Id, {});
		Project.AssetCount = Count;
		return Project;
	}
}

using FTeskuLibraryServiceStateTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryServiceStateTest, TheFirstLoadOpensTheRememberedProjectOrOneWithAssets)
{
	// A count of -1 means unknown and is treated as possibly having assets: with 0, -1 and 3 the
	// first project that is not 0 wins, so p1 opens before p3. The remembered "B" matches the
	// cached "b" in spite of its case, and keeps both its spelling and its place although that
	// project has 0 assets.
	const struct
	{
		const char* Name;
		const TCHAR* Remembered;
		TArray<FTeskuProjectModel> Projects;
		const char* Open;
	} Cases[] = {
		{"counts 0, -1 and 3 open the one of unknown count", TEXT(""), {Counted(TEXT("p0"), 0), Counted(TEXT("p1"), -1), Counted(TEXT("p3"), 3)}, "p1"},
		{"all empty opens the first", TEXT(""), {Counted(TEXT("a"), 0), Counted(TEXT("b"), 0)}, "a"},
		{"a remembered project no longer cached is replaced", TEXT("gone"), {Counted(TEXT("a"), 0), Counted(TEXT("b"), 5)}, "b"},
		{"a remembered view stays", TEXT("__recent__"), {Counted(TEXT("a"), 3)}, "__recent__"},
		{"a remembered project stays", TEXT("B"), {Counted(TEXT("a"), 3), Counted(TEXT("b"), 0)}, "B"},
		{"nothing cached opens nothing", TEXT(""), {}, ""},
		{"nothing cached keeps the remembered one", TEXT("later"), {}, "later"},
	};
	for (const auto& Case : Cases)
	{
		// Without this reset the projects loaded for the previous case would still answer, and the
		// file written below would not be read.
		Library().Reset();
		UTeskuProjectUserState::Get()->OpenProjectId = Case.Remembered;
		WriteCache(Case.Projects);
		EXPECT_EQ(Utf8(Library().GetOpenProjectId()), Case.Open) << Case.Name;
		EXPECT_EQ(Utf8(UTeskuProjectUserState::Get()->OpenProjectId), Utf8(Case.Remembered)) << "the choice is not written back: " << Case.Name;
	}
}

TEST_F(FTeskuLibraryServiceStateTest, OpeningIsRememberedOnlyWhenItChanges)
{
	UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	UserState->OpenProjectId = TEXT("ABC");
	Library().SetOpenProjectId(TEXT("abc"));
	EXPECT_EQ(Utf8(UserState->OpenProjectId), "ABC") << "the same id in other letters is not stored again";
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "abc");
	Library().SetOpenProjectId(TEXT("p2"));
	EXPECT_EQ(Utf8(UserState->OpenProjectId), "p2");
}

TEST_F(FTeskuLibraryServiceStateTest, AnUnreadableCacheWarnsOnceUntilReset)
{
	if (geteuid() == 0) { GTEST_SKIP() << "root reads files whatever their mode"; }
	WriteCache({Counted(TEXT("p1"), 1)});
	const FString Path = CacheFile(TEXT("projects.json"));
	// The file still exists but can't be opened, so this is a failed read and not a missing cache.
	chmod(TCHAR_TO_UTF8(*Path), 0);
	EXPECT_EQ(Library().GetCache().Projects.Num(), 0);
	// The second call must not retry the read: a failed load counts as loaded, which keeps the
	// warning count at 1.
	EXPECT_EQ(Library().GetCache().Projects.Num(), 0);
	EXPECT_EQ(Log->Count(ELogVerbosity::Warning), 1);
	EXPECT_TRUE(Log->Contains(TEXT("Projects cache not loaded: Cannot read")));
	chmod(TCHAR_TO_UTF8(*Path), 0600);
	EXPECT_EQ(Library().GetCache().Projects.Num(), 0) << "not read again";
	Library().Reset();
	EXPECT_EQ(Library().GetCache().Projects.Num(), 1);
}

TEST_F(FTeskuLibraryServiceStateTest, ResetForgetsTheMemoryButKeepsTheSerialHooksAndFiles)
{
	WriteCache({Counted(TEXT("p1"), 1)});
	EXPECT_EQ(Library().GetCache().Projects.Num(), 1);
	// Empties only the copy in memory. The file still holds p1, so finding one project after the
	// reset proves a new read.
	Library().GetCache().Projects.Empty();
	FTeskuLibraryServiceTesting::FindSerial() = 7;
	FTeskuLibraryServiceTesting::Selection().Add(TEXT("a"));
	Library().ImportHook = [](const FTeskuLibraryImportRequest&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> { return MakeValue(TSharedPtr<FJsonObject>()); };
	int32 Changes = 0;
	Library().OnChanged.AddLambda([&Changes]() { ++Changes; });

	Library().Reset();
	EXPECT_EQ(Library().GetFindSerial(), 7);
	EXPECT_TRUE((bool)Library().ImportHook);
	EXPECT_EQ(Library().GetSelectedAssetIds().Num(), 0);
	EXPECT_EQ(Library().GetCache().Projects.Num(), 1) << "the file is read again";
	// The listener was bound before the reset, so a total of 1 covers both calls together.
	Library().RecordRecent(TEXT("a"), TEXT("A"), FString());
	EXPECT_EQ(Changes, 1) << "the listeners stay bound";
}

TEST_F(FTeskuLibraryServiceStateTest, ProjectsAndViewsHaveTheirNames)
{
	FTeskuProjectModel Unnamed = Counted(TEXT("p2"), 0);
	Unnamed.Name.Empty();
	WriteCache({Counted(TEXT("p1"), 0), Unnamed});
	// Ids are matched without regard to case, for views as well as projects. A project with no
	// name and an id that matches nothing both fall back to the id.
	const struct
	{
		const TCHAR* Id;
		const char* Name;
	} Cases[] = {
		{TEXT("P1"), "Project p1"},
		{TEXT("p2"), "p2"},
		{TEXT("__ungrouped__"), "Ungrouped"},
		{TEXT("__all__"), "All assets"},
		{TEXT("__RECENT__"), "Recent"},
		{TEXT("__favourites__"), "Favourites"},
		{TEXT("unknown"), "unknown"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(Library().ProjectNameOf(Case.Id)), Case.Name) << Utf8(Case.Id); }
}
