/*
 * Points the editor's shared library service, run queue, drop list, configuration and request
 * limiter at a fake service for one placement test, then clears them again. That state outlives
 * the fixture, so SetUp empties it before the test and TearDown after it. Records go from Record
 * through OpenProject or WriteLibrary into cache files, and a library reset makes the service read
 * them; Downloadable adds the matching asset on the fake server's side. The remaining helpers
 * spawn actors in the editor world, pump jobs and turn a placeholder's text into std::string for
 * comparison.
 */
#include "PlaceTestSupport.h"

#include "TeskuJobDrain.h"

#include "Api/TeskuAssetModel.h"
#include "Api/TeskuProjectModel.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRateLimiter.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"
#include "TeskuTestHelpers.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "UObject/UObjectGlobals.h"

void FPlaceTest::SetUp()
{
	FSearchTest::SetUp();
	// A fatal failure here leaves SetUp at once and googletest skips the test body, but TearDown
	// still runs, so it has to cope with a fixture that is half set up.
	ASSERT_NE(Service.Start(), 0);
	// Past any cooldown an earlier suite left in the shared request limiter.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	// The first number is requests per minute and the second the burst, as the restoring call in
	// TearDown shows; both are set so high that a test is not held back by throttling.
	FTeskuRateLimiter::Api().Configure(1.0e7, 100000);
	CacheDir = Project.Path() + TEXT("/Cache");
	DownloadsDir = Project.Path() + TEXT("/Downloads");
	FTeskuConfig::ClearRuntimeOverrides();
	// The overrides come before the library reset below, so what the library loads next comes from
	// this test's directories and endpoint.
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TestKey},
		{TEXT("api_endpoint"), FString(Service.ApiRoot())},
		{TEXT("cache_dir"), CacheDir},
		{TEXT("downloads_dir"), DownloadsDir},
	});
	if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
	FTeskuLibraryService::Get().Reset();
	FTeskuRunQueue::Get().Reset();
	FTeskuRunQueue::Get().ClearDropped();
	PendingPlaceDrops().Reset();
}

void FPlaceTest::TearDown()
{
	// Jobs are drained first, while the fake service still answers and the hooks are still set, so
	// no job is left to run against state that is being taken apart.
	DrainJobs();
	UE::Testing::PumpFor(0.01);
	PendingPlaceDrops().Reset();
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	Library.Reset();
	// The library outlives the test, and a hook left behind could call a lambda whose captured
	// locals are gone.
	Library.ImportHook = nullptr;
	Library.PreparePackageHook = nullptr;
	Library.FindImportedAssetHook = nullptr;
	Library.FindImportedAssetsHook = nullptr;
	FTeskuRunQueue::Get().Reset();
	FTeskuRunQueue::Get().ClearDropped();
	if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { UserState->OpenProjectId.Empty(); }
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
	Service.ReleaseStalled();
	Service.Stop();
	FSearchTest::TearDown();
}

UWorld* FPlaceTest::World()
{
	return GEditor->GetEditorWorldContext().World();
}

ATeskuPlaceholder* FPlaceTest::SpawnPlaceholder(const FVector& Location)
{
	return World()->SpawnActor<ATeskuPlaceholder>(Location, FRotator::ZeroRotator);
}

AStaticMeshActor* FPlaceTest::PlaceCube(const TCHAR* Label, const FTransform& Transform)
{
	AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), Transform);
	Actor->GetStaticMeshComponent()->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube")));
	Actor->SetActorLabel(Label);
	return Actor;
}

int32 FPlaceTest::PlaceholdersInLevel()
{
	int32 Count = 0;
	for (TActorIterator<ATeskuPlaceholder> It(World()); It; ++It)
	{
		if (!It->IsPendingKillPending()) { ++Count; }
	}
	return Count;
}

AStaticMeshActor* FPlaceTest::PlaceFloor()
{
	// The cube is centred on its pivot: a Z scale of 0.1 makes it 10 cm thick, so a centre at -5
	// spans z -10 to 0.
	return PlaceCube(TEXT("Floor"), FTransform(FRotator::ZeroRotator, FVector(0.0, 0.0, -5.0), FVector(100.0, 100.0, 0.1)));
}

FTeskuAssetModel FPlaceTest::Record(const FString& Id, const FString& Name, const FVector& SizeM)
{
	FTeskuAssetModel Asset;
	Asset.AssetId = Id;
	Asset.RawName = Name;
	Asset.Name = Name;
	Asset.SearchText = Name.ToLower();
	Asset.EnrichedStatus = TEXT("succeeded");
	// A zero vector leaves Enrichment unset, which is how a test gets a record of unknown size. A
	// vector with just one or two zero sides still writes all three fields.
	if (!SizeM.IsZero())
	{
		TSharedPtr<FJsonObject> Dimensions = MakeShared<FJsonObject>();
		Dimensions->SetNumberField(TEXT("width_meters"), SizeM.X);
		Dimensions->SetNumberField(TEXT("depth_meters"), SizeM.Y);
		Dimensions->SetNumberField(TEXT("height_meters"), SizeM.Z);
		Asset.Enrichment = MakeShared<FJsonObject>();
		Asset.Enrichment->SetObjectField(TEXT("dimensions"), Dimensions);
	}
	return Asset;
}

// Both files are replaced on each call, and the reset comes last so that the next read finds them
// complete. A failed assertion returns from this helper alone; the calling test carries on.
void FPlaceTest::WriteLibrary(const TArray<FTeskuAssetModel>& Listing, const TArray<FTeskuProjectModel>& Projects) const
{
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	FTeskuAllListing All;
	All.Assets = Listing;
	All.bRead = true;
	ASSERT_TRUE(All.Save(FPaths::Combine(CacheDir, FTeskuAllListing::FileName())));
	FTeskuProjectsCache Cache;
	Cache.Projects = Projects;
	ASSERT_TRUE(Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json"))).HasValue());
	FTeskuLibraryService::Get().Reset();
}

void FPlaceTest::OpenProject(const TArray<FTeskuAssetModel>& Assets) const
{
	FTeskuProjectModel Kitchen;
	Kitchen.Id = TEXT("p1");
	Kitchen.Name = TEXT("Kitchen");
	Kitchen.Assets = Assets;
	Kitchen.bAssetsLoaded = true;
	Kitchen.AssetCount = Assets.Num();
	WriteLibrary({}, {Kitchen});
	// The id is set after WriteLibrary has saved the project and reset the library, so "p1" can be
	// found when it is opened.
	FTeskuLibraryService::Get().SetOpenProjectId(TEXT("p1"));
}

void FPlaceTest::Downloadable(const std::string& Id, const std::string& Name, const std::string& Url)
{
	FFakeLibraryAsset Asset;
	Asset.Id = Id;
	Asset.Name = Name;
	Asset.Kind = "MESH";
	Asset.ProjectIds = {"p1"};
	Asset.ExtraJson = "\"enriched_status\":\"succeeded\"";
	// With no address given, the fake serves a small body of its own: "lamp" becomes file
	// "lamp.usdz" holding "usdz-lamp". With an address, nothing is registered with the fake's file
	// serving.
	Asset.Files = {{"usdz", Url.empty() ? Fake.ServeFile(Id + ".usdz", "usdz-" + Id) : Url, ""}};
	Fake.AddAsset(Asset);
}

bool FPlaceTest::PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds)
{
	return UE::Testing::PumpUntil(Condition, TimeoutSeconds);
}

void FPlaceTest::DrainJobs()
{
	DrainTeskuJobs();
}

std::string FPlaceTest::StatusOf(const ATeskuPlaceholder* Placeholder)
{
	// A null placeholder gives "<gone>", so a test can compare the status of an actor that has
	// been replaced; LabelText has no such guard and needs a live actor.
	return Placeholder ? Utf8(Placeholder->StatusText.ToString()) : std::string("<gone>");
}

std::string FPlaceTest::LabelText(const ATeskuPlaceholder* Placeholder)
{
	return Utf8(Placeholder->GetLabel()->Text.ToString());
}
