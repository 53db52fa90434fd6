// The library's files read on a worker ahead of their first use: what the game thread takes over
// is what the files hold when it takes them, whatever was written, reset or pointed elsewhere in
// between; the same of the names in the thumbnails folder.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "Storage/TeskuAllListing.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	FTeskuAllListing ListingOf(const TArray<FTeskuAssetModel>& Assets)
	{
		FTeskuAllListing Listing;
		Listing.Assets = Assets;
		Listing.bRead = true;
		Listing.bComplete = true;
		return Listing;
	}
}

class FTeskuLibraryPreloadTest : public FTeskuLibraryServiceTest
{
protected:
	void SetUp() override
	{
		FTeskuLibraryServiceTest::SetUp();
		WriteFiles();
	}

	void WriteFiles() const
	{
		WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug"), true), AssetRecord(TEXT("a2"), TEXT("Cup"))})});
		WriteListing(ListingOf({AssetRecord(TEXT("l1"), TEXT("Lamp"), true)}));
	}

	void WriteListing(const FTeskuAllListing& Listing) const { ASSERT_TRUE(Listing.Save(CacheFile(TEXT("all_assets.json")))); }

	static std::vector<std::string> AllIds() { return IdsOf(Library().GetView(TEXT("__all__"))->Assets); }
};

TEST_F(FTeskuLibraryPreloadTest, TheGameThreadTakesTheFilesOverOnALoopPassWithTheSameViews)
{
	Library().PreloadFiles();
	EXPECT_TRUE(Library().IsPreloading());
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << "the worker's end reaches the game thread";
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"})) << "a complete listing alone";
	EXPECT_EQ(IdsOf(Library().GetCache().Projects[0].Assets), (std::vector<std::string>{"a1", "a2"}));
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "p1") << "the open project settles as on a load at first use";
	EXPECT_TRUE(Library().IsListed(TEXT("l1")));

	Library().PreloadFiles();
	EXPECT_FALSE(Library().IsPreloading()) << "nothing is read again once both are loaded";
}

TEST_F(FTeskuLibraryPreloadTest, TheViewsAreBuiltOnThePassAfterTheTakeOver)
{
	Library().PreloadFiles();
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0));
	EXPECT_EQ(Library().GetViewsBuild(), 0u) << "not on the take-over's own pass";
	UE::Testing::PumpOnce();
	UE::Testing::PumpOnce();
	const uint64 Built = Library().GetViewsBuild();
	EXPECT_NE(Built, 0u) << "built ahead of the first use";
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
	EXPECT_EQ(Library().GetViewsBuild(), Built) << "the first use finds them ready";
}

TEST_F(FTeskuLibraryPreloadTest, AResetBeforeThePassAfterTheTakeOverLeavesNothingBuiltOrRead)
{
	Library().PreloadFiles();
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0));
	Library().Reset();
	UE::Testing::PumpOnce();
	UE::Testing::PumpOnce();
	EXPECT_EQ(Library().GetViewsBuild(), 0u) << "a reset service reads its files at its first use, not on a pass";
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
}

TEST_F(FTeskuLibraryPreloadTest, TheFirstUseBeforeTheWorkerIsDoneWaitsForIt)
{
	Library().PreloadFiles();
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
	EXPECT_FALSE(Library().IsPreloading()) << "taken over by the use itself";
	// The worker's late report finds nothing left to take.
	UE::Testing::PumpFor(0.01);
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
}

TEST_F(FTeskuLibraryPreloadTest, WhatTheFilesHoldWhenTakenOverWins)
{
	const struct
	{
		const char* Name;
		TFunction<void()> Between;
		std::vector<std::string> Cached;
		std::vector<std::string> All;
	} Cases[] = {
		{"both files written after the worker read them",
			[this]()
			{
				WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1")), AssetRecord(TEXT("a2")), AssetRecord(TEXT("a3"))})});
				WriteListing(ListingOf({AssetRecord(TEXT("l1")), AssetRecord(TEXT("l2"))}));
			},
			{"a1", "a2", "a3"}, {"l1", "l2"}},
		{"a reset, then new files",
			[this]()
			{
				Library().Reset();
				WriteCache({ProjectRecord(TEXT("p2"), TEXT("Hall"), {AssetRecord(TEXT("h1"))})});
				IFileManager::Get().Delete(*CacheFile(TEXT("all_assets.json")));
			},
			{"h1"}, {"h1"}},
		{"the cache folder moved elsewhere",
			[this]()
			{
				const FString Elsewhere = TempDir(TEXT("library-cache-elsewhere"));
				FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), Elsewhere}});
				FTeskuProjectsCache Cache;
				Cache.Projects = {ProjectRecord(TEXT("p3"), TEXT("Shed"), {AssetRecord(TEXT("s1"))})};
				ASSERT_TRUE(Cache.Save(FTeskuConfig::Effective().Storage().ProjectsCachePath()).HasValue());
			},
			{"s1"}, {"s1"}},
	};
	for (const auto& Case : Cases)
	{
		StartOver();
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		WriteFiles();
		Library().PreloadFiles();
		// Read, not yet taken over: what follows comes after the worker's read.
		FTeskuLibraryServiceTesting::WaitForPreloadRead();
		Case.Between();
		EXPECT_EQ(IdsOf(Library().GetCache().Projects[0].Assets), Case.Cached) << Case.Name;
		EXPECT_EQ(AllIds(), Case.All) << Case.Name;
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << Case.Name;
		EXPECT_EQ(AllIds(), Case.All) << Case.Name << ": the worker's late report changes nothing";
	}
}

TEST_F(FTeskuLibraryPreloadTest, TheWorkerReadsTheThumbnailsFolderAndALaterChangeOfItStillShows)
{
	const FString Folder = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromHours(1.0);
	const auto Found = [](const TCHAR* AssetId) { return !Library().ThumbnailPath(AssetId).IsEmpty(); };
	const struct
	{
		const char* Name;
		TFunction<void()> Between;
		const TCHAR* AssetId;
		bool bFound;
	} Cases[] = {
		// A name added with the stamp put back is unseen only when the worker's names are the ones used.
		{"as read", [&] { WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old)); }, TEXT("late"), false},
		{"a picture added after the worker read the folder", [&] { WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); }, TEXT("late"), true},
		{"a reset after the worker read the folder", [&] { Library().Reset(); WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old)); }, TEXT("late"), true},
	};
	for (const auto& Case : Cases)
	{
		StartOver();
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		WriteFiles();
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		WriteText(FPaths::Combine(Folder, TEXT("a1.png")), "p");
		ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old));
		Library().PreloadFiles();
		FTeskuLibraryServiceTesting::WaitForPreloadRead();
		Case.Between();
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << Case.Name;
		EXPECT_TRUE(Found(TEXT("a1"))) << Case.Name;
		EXPECT_EQ(Found(Case.AssetId), Case.bFound) << Case.Name;
	}
}
