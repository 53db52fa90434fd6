/*
 * Builds the records and files that the library suites feed to the service, and surrounds each
 * test with a setup and teardown for state that outlives the fixture. SetUp starts the fake
 * service before it puts its address into the runtime overrides, and resets the library only once
 * the new folders are in place. TearDown lets the jobs end first, then clears hooks, listeners,
 * limits and overrides, and stops the fake service near the end. The library service, run queue,
 * rate limiter and configuration are shared by the whole process, so a change left there would
 * reach the next test.
 */
#include "LibraryServiceTestSupport.h"

#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRateLimiter.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/TeskuRunQueue.h"
#include "TeskuTestHelpers.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuLog.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

FTeskuAssetModel AssetRecord(const FString& Id, const FString& Name, bool bMinted)
{
	FTeskuAssetModel Asset;
	Asset.AssetId = Id;
	// Without a name the id serves as one. The search text is the lower-case form, so "Old name"
	// is stored for searching as "old name".
	Asset.RawName = Name.IsEmpty() ? Id : Name;
	Asset.Name = Asset.RawName;
	Asset.SearchText = Asset.Name.ToLower();
	if (bMinted) { Asset.EnrichedStatus = TEXT("succeeded"); }
	return Asset;
}

FTeskuProjectModel ProjectRecord(const FString& Id, const FString& Name, const TArray<FTeskuAssetModel>& Assets)
{
	FTeskuProjectModel Project;
	Project.Id = Id;
	Project.Name = Name;
	Project.Assets = Assets;
	// Marked as loaded even when the list is empty. Tests that need an unknown or different count
	// change AssetCount on the returned record.
	Project.bAssetsLoaded = true;
	Project.AssetCount = Assets.Num();
	return Project;
}

std::vector<std::string> IdsOf(const TArray<FTeskuAssetModel>& Assets)
{
	std::vector<std::string> Ids;
	for (const FTeskuAssetModel& Asset : Assets) { Ids.push_back(Utf8(Asset.AssetId)); }
	return Ids;
}

void FTeskuLibraryServiceTest::SetUp()
{
	FTeskuJobTest::SetUp();
	// A fatal failure here makes the test framework skip the test body, though TearDown still
	// runs.
	ASSERT_NE(Service.Start(), 0);
	// Well past any cooldown an earlier suite left in the shared request limiter, which lets
	// these suites' many requests through at once.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	FTeskuRateLimiter::Api().Configure(1.0e7, 100000);
	CacheDir = TempDir(TEXT("library-cache"));
	DownloadsDir = TempDir(TEXT("library-downloads"));
	// Cleared first so that an override left under some other key can't mix with the four set
	// here.
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TestKey},
		{TEXT("api_endpoint"), FString(Service.ApiRoot())},
		{TEXT("cache_dir"), CacheDir},
		{TEXT("downloads_dir"), DownloadsDir},
	});
	if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
	// Comes after the overrides and the user state, so the next load finds the fresh cache folder
	// and no remembered project.
	Library().Reset();
	// Raised before the capture starts, so that verbose lines can reach it too.
	LogTesku.SetVerbosity(ELogVerbosity::Verbose);
	Log = MakeUnique<FLogCapture>();
}

void FTeskuLibraryServiceTest::TearDown()
{
	FTeskuJobTest::TearDown();
	// Whatever the last jobs posted to the game thread runs before the service is reset.
	UE::Testing::PumpFor(0.01);
	// The trailing underscore keeps this name apart from the fixture's Service member, which is
	// the fake server.
	FTeskuLibraryService& Service_ = Library();
	Service_.Reset();
	// Reset leaves hooks and listeners bound, so they are cleared by hand. Test lambdas capture
	// locals by reference, and those are gone once the test body has returned.
	Service_.ImportHook = nullptr;
	Service_.FindImportedAssetHook = nullptr;
	Service_.MakePictureHook = nullptr;
	Service_.FindImportedAssetsHook = nullptr;
	Service_.MaterialHook = nullptr;
	Service_.OnChanged.Clear();
	Service_.OnAssetImported.Clear();
	FTeskuLibraryServiceTesting::SetRequestBound(FTeskuLibraryService::AllMaxRequests);
	FTeskuLibraryServiceTesting::SetHookTimeout(600.0);
	FTeskuRunQueue::Get().Reset();
	if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
	Service.Stop();
	Log.Reset();
	LogTesku.ResetToDefault();
}

TSharedRef<FTeskuJob> FTeskuLibraryServiceTest::Finished(const FTeskuLibraryService::FJobResult& Started)
{
	// The expectation records the readable error, then the check stops the process, since a
	// refused start leaves no job to return. A job still running after 30 seconds is a test
	// failure, but it is returned all the same.
	EXPECT_TRUE(Started.HasValue()) << (Started.HasError() ? Utf8(Started.GetError().Message) : std::string());
	check(Started.HasValue());
	EXPECT_TRUE(JobTest::WaitFinalized(Started.GetValue(), 30.0));
	return Started.GetValue();
}

std::vector<std::string> FTeskuLibraryServiceTest::JobLog(const TSharedRef<FTeskuJob>& Job, ETeskuJobLogLevel Level)
{
	TArray<FTeskuJobLogEntry> Entries;
	Job->LogSince(0, Entries);
	std::vector<std::string> Lines;
	for (const FTeskuJobLogEntry& Entry : Entries)
	{
		if (Entry.Level == Level) { Lines.push_back(Utf8(Entry.Message)); }
	}
	return Lines;
}

FString FTeskuLibraryServiceTest::CacheFile(const FString& Name) const
{
	return FPaths::Combine(CacheDir, Name);
}

// A file that can't be read gives the same empty string as an empty file. The length is passed
// explicitly because the loaded bytes have no terminating zero.
std::string FTeskuLibraryServiceTest::ReadText(const FString& Path)
{
	TArray<uint8> Bytes;
	if (!FFileHelper::LoadFileToArray(Bytes, *Path)) { return std::string(); }
	return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
}

void FTeskuLibraryServiceTest::WriteText(const FString& Path, const std::string& Text)
{
	// Creates the missing parent folders as well, so callers can name nested paths such as
	// thumbnails/p1.webp directly.
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	TArray<uint8> Bytes;
	Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), (int32)Text.size());
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
}

bool FTeskuLibraryServiceTest::Exists(const FString& Path)
{
	return IFileManager::Get().FileExists(*Path);
}

// Changes only the file. A service that has already loaded its cache doesn't see the new content
// until it is reset.
void FTeskuLibraryServiceTest::WriteCache(const TArray<FTeskuProjectModel>& Projects) const
{
	FTeskuProjectsCache Cache;
	Cache.Projects = Projects;
	ASSERT_TRUE(Cache.Save(CacheFile(TEXT("projects.json"))).HasValue());
}

// Runtime overrides, hooks and listeners are left as they are. Only the fake account, the cache
// files, the service's memory and the recorded requests start afresh.
void FTeskuLibraryServiceTest::StartOver()
{
	Fake.Clear();
	for (const TCHAR* Name : {TEXT("all_assets.json"), TEXT("recent.json"), TEXT("favourites.json"), TEXT("asset_details.json"), TEXT("projects.json")})
	{
		IFileManager::Get().Delete(*CacheFile(Name), false, true, true);
	}
	IFileManager::Get().DeleteDirectory(*FPaths::Combine(CacheDir, TEXT("thumbnails")), false, true);
	// Deleting the files is not enough, because a loaded service would go on answering from
	// memory.
	Library().Reset();
	Service.ClearRequests();
}

void FTeskuLibraryServiceTest::ForgetKey()
{
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), FString()}});
}

FFakeLibraryAsset FTeskuLibraryServiceTest::FakeAsset(const std::string& Id, bool bMinted, const std::string& Project)
{
	FFakeLibraryAsset Asset;
	Asset.Id = Id;
	Asset.Name = "Asset " + Id;
	Asset.LibraryAssetId = "lib-" + Id;
	if (!Project.empty()) { Asset.ProjectIds = {Project}; }
	// A bare JSON member without braces, to be placed inside a larger object. For the id "a1" the
	// record is named "Asset a1" and has the library id "lib-a1".
	Asset.DetailJson = bMinted ? "\"enriched_status\":\"succeeded\"" : "\"enriched_status\":\"in_progress\"";
	return Asset;
}
