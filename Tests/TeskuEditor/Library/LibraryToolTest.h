// The fixture of the library tool suites: the search fixture's project and headless editor, the
// configuration pointed at the fake library with a test key and the project's own cache and
// downloads folders, the library service as just built, and the core commands and the library
// tools registered in an emptied registry.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "Api/TeskuProjectModel.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "FakeService.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRateLimiter.h"
#include "Library/FakeLibrary.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Search/SearchTestSupport.h"
#include "Services/TeskuLibraryService.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Storage/TeskuProjectsCache.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "Testing/ClockTesting.h"

class FLibraryToolTest : public FSearchTest, protected FTeskuToolCalls
{
protected:
	// testing::Test has a Run of its own.
	using FTeskuToolCalls::Run;

	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override
	{
		FSearchTest::SetUp();
		ASSERT_NE(Service.Start(), 0);
		// Past any cooldown an earlier suite left in the shared request limiter.
		UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
		FTeskuRateLimiter::Api().Configure(1.0e7, 100000);
		IFileManager::Get().MakeDirectory(*CacheDir(), true);
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuConfig::SetRuntimeOverrides({
			{TEXT("api_key"), TestKey},
			{TEXT("api_endpoint"), FString(Service.ApiRoot())},
			{TEXT("cache_dir"), CacheDir()},
			{TEXT("downloads_dir"), Project.Path() + TEXT("/Downloads")},
		});
		if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
		ForgetHooks();
		FTeskuLibraryService::Get().Reset();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCoreCommands::RegisterAll();
		FTeskuEditorCommands::RegisterLibrary();
	}

	void TearDown() override
	{
		DrainJobs();
		// Whatever the last jobs posted to the game thread runs before the service is reset.
		UE::Testing::PumpFor(0.01);
		FTeskuLibraryService::Get().Reset();
		ForgetHooks();
		FTeskuRunQueue::Get().Reset();
		if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
		FTeskuCommandRegistry::Get().Reset();
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
		Service.Stop();
		FSearchTest::TearDown();
	}

	static void ForgetHooks()
	{
		FTeskuLibraryService& Library = FTeskuLibraryService::Get();
		Library.ImportHook = nullptr;
		Library.PreparePackageHook = nullptr;
		Library.FindImportedAssetHook = nullptr;
		Library.MakePictureHook = nullptr;
		Library.FindImportedAssetsHook = nullptr;
		Library.MaterialHook = nullptr;
		Library.OnChanged.Clear();
		FTeskuThumbnailCache::WatchLibrary();
		Library.OnAssetImported.Clear();
	}

	FString CacheDir() const { return Project.Path() + TEXT("/Cache"); }

	/** The projects cache file the service reads next, and a service that has read nothing yet. */
	void UseCache(const TArray<FTeskuProjectModel>& Projects) const
	{
		FTeskuProjectsCache Cache;
		Cache.Projects = Projects;
		ASSERT_TRUE(Cache.Save(FPaths::Combine(CacheDir(), TEXT("projects.json"))).HasValue());
		FTeskuLibraryService::Get().Reset();
	}

	static FTeskuAssetModel Asset(const FString& Id, const FString& Name, bool bMinted = true)
	{
		FTeskuAssetModel Record;
		Record.AssetId = Id;
		Record.LibraryAssetId = TEXT("lib-") + Id;
		Record.RawName = Name;
		Record.Name = Name;
		Record.SearchText = FTeskuAssetModel::BuildSearchText(Name, nullptr);
		if (bMinted) { Record.EnrichedStatus = TEXT("succeeded"); }
		return Record;
	}

	static FTeskuProjectModel ProjectOf(const FString& Id, const FString& Name, const TArray<FTeskuAssetModel>& Assets)
	{
		FTeskuProjectModel Record;
		Record.Id = Id;
		Record.Name = Name;
		Record.Assets = Assets;
		for (FTeskuAssetModel& Each : Record.Assets) { Each.ProjectId = Id; }
		Record.bAssetsLoaded = true;
		Record.AssetCount = Assets.Num();
		return Record;
	}

	/** The job a tool answered, waited for until it is finalized. */
	static TSharedPtr<FTeskuJob> Finished(const TSharedPtr<FJsonObject>& Answer)
	{
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Answer, TEXT("job_id"), FString()));
		EXPECT_TRUE(Job.IsValid()) << JsonText(Answer);
		if (!Job.IsValid()) { return nullptr; }
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
		return Job;
	}

	FFakeService Service;
	FFakeLibrary Fake{Service};
};
