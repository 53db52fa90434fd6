// The mint watcher: its list and file, the mint states of assets, the check job's outcomes per
// watch, the periodic check on the clock, and a re-import that could not reach the editor.
#include <atomic>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "GenerateTestSupport.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Http/HttpClientTestSupport.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/TeskuMintWatcher.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	FTeskuMintWatcher& Watcher() { return FTeskuMintWatcher::Get(); }

	// A filled-in watch without a time or state, which leaves those to Add. The other fields are
	// the same for each call, so tests tell watches apart by id and name.
	FTeskuMintWatch WatchOf(const TCHAR* Id, const TCHAR* Name = TEXT("Chair"))
	{
		FTeskuMintWatch Watch;
		Watch.PbrAssetId = Id;
		Watch.Name = Name;
		Watch.Project = TEXT("Props");
		Watch.ProjectId = TEXT("p1");
		Watch.AssetPath = TEXT("/Game/Tesku/Props/Chair");
		Watch.GraphId = TEXT("root");
		Watch.NodeId = TEXT("n-mesh");
		Watch.MeshAssetId = TEXT("mesh-1");
		return Watch;
	}

	// The "<missing>" marker keeps an absent file distinct from an empty one, which lets a test
	// prove that nothing was written.
	std::string FileText()
	{
		FString Text;
		return FFileHelper::LoadFileToString(Text, *FTeskuMintWatcher::StatePath()) ? Utf8(Text) : std::string("<missing>");
	}
}

// Records import requests and notices instead of touching the editor, so a test can compare
// exactly what a check asked for and announced.
class FMintWatcherTest : public FGenerateTest
{
protected:
	void SetUp() override
	{
		FGenerateTest::SetUp();
		// Installed after the base SetUp, which sets both hooks to null and would wipe them. They
		// capture this fixture, and the base TearDown clears them before it is destroyed. The
		// import answers success with one fixed path whatever the request, so a test that needs a
		// failure must replace or remove the hook.
		Generate().ImportHook = [this](const FTeskuGenerateImportRequest& Request) -> FTeskuGenerateService::FObjectResult
		{
			Imports.push_back(Request);
			return MakeValue(ObjectOf(R"({"asset_path":"/Game/Tesku/Props/Chair"})"));
		};
		Watcher().Notifier = [this](const FString& Message, bool bOk) { Notes.push_back((bOk ? "ok: " : "failed: ") + Utf8(Message)); };
	}

	// The field that holds the link tells a minted package from an early copy: true writes "usdz",
	// false "basic_usdz". The link is formed from the file name alone, so a test may put the file
	// on the origin afterwards.
	std::string Package(const char* Status, bool bMinted) const
	{
		return std::string("{\"enriched_status\":\"") + Status + "\",\"" + (bMinted ? "usdz" : "basic_usdz") + "\":{\"download_url\":\"" +
			   Files.Url("model.usdz") + "\"}}";
	}

	// Reads one outcome list of the check job's result, keeping the job's order so that tests can
	// compare order as well as content.
	static std::vector<std::string> Ids(const TSharedPtr<FJsonObject>& Result, const TCHAR* Key)
	{
		std::vector<std::string> Out;
		for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(Key)) { Out.push_back(Utf8(Value->AsString())); }
		return Out;
	}

	std::vector<FTeskuGenerateImportRequest> Imports;
	std::vector<std::string> Notes;
};

// Ids match without regard to case. Adding pbr-a, pbr-b and then PBR-A leaves pbr-b followed by
// the new watch: the replacement moves to the end instead of taking the old place.
TEST_F(FMintWatcherTest, AddingTheSameAssetAgainKeepsTheNewerWatchAtTheEnd)
{
	int32 Changes = 0;
	// The lambda refers to a local counter, so the handle is removed before the test ends;
	// otherwise a later change would write to a dead variable.
	const FDelegateHandle Handle = Generate().OnChanged.AddLambda([&Changes]() { ++Changes; });
	Watcher().Add(WatchOf(TEXT("pbr-a"), TEXT("Old")));
	FTeskuMintWatch Dated = WatchOf(TEXT("pbr-b"));
	Dated.AddedAt = FDateTime(2026, 1, 2, 3, 4, 5);
	Watcher().Add(Dated);
	Watcher().Add(WatchOf(TEXT("PBR-A"), TEXT("New")));
	Generate().OnChanged.Remove(Handle);

	const TArray<FTeskuMintWatch>& Watches = Watcher().GetWatches();
	ASSERT_EQ(Watches.Num(), 2);
	EXPECT_EQ(Watches[0].PbrAssetId, TEXT("pbr-b"));
	EXPECT_EQ(Watches[0].AddedAt, FDateTime(2026, 1, 2, 3, 4, 5)) << "a given time is kept";
	EXPECT_EQ(Watches[1].Name, TEXT("New"));
	EXPECT_EQ(Watches[1].State, TEXT("minting"));
	EXPECT_GT(Watches[1].AddedAt.GetTicks(), 0) << "no time: now";
	// One change per Add: the replacement counts once, not as a removal plus an addition.
	EXPECT_EQ(Changes, 3);

	// The reply is narrower than the file: project_id, graph_id, node_id and mesh_asset_id are
	// stored for the later re-import but are not part of the reply.
	const TArray<TSharedPtr<FJsonValue>> Reply = Watcher().StateJson();
	ASSERT_EQ(Reply.Num(), 2);
	EXPECT_EQ(Keys(Reply[0]->AsObject()), (std::vector<std::string>{"pbr_asset_id", "asset_path", "project", "name", "state", "added_at"}));
	EXPECT_EQ(Reply[0]->AsObject()->GetStringField(TEXT("added_at")), TEXT("2026-01-02T03:04:05.000Z"));
	const TSharedPtr<FJsonObject> File = ObjectOf(FileText());
	EXPECT_EQ(Keys(File), (std::vector<std::string>{"version", "watches"}));
	EXPECT_EQ(Keys(File->GetArrayField(TEXT("watches"))[0]->AsObject()), (std::vector<std::string>{"pbr_asset_id", "asset_path", "project", "project_id",
																			 "name", "graph_id", "node_id", "mesh_asset_id", "added_at", "state"}));
}

TEST_F(FMintWatcherTest, RemovingOrNudgingAnUnknownAssetDoesNothing)
{
	Watcher().Add(WatchOf(TEXT("pbr-a")));
	// Deletes the file the Add just wrote, so that any save by the two calls below would bring it
	// back and be noticed.
	IFileManager::Get().Delete(*FTeskuMintWatcher::StatePath());
	int32 Changes = 0;
	const FDelegateHandle Handle = Generate().OnChanged.AddLambda([&Changes]() { ++Changes; });
	Watcher().Remove(TEXT("pbr-zzz"));
	Watcher().NudgeMinted(TEXT("pbr-zzz"));
	Generate().OnChanged.Remove(Handle);
	EXPECT_EQ(Changes, 0);
	EXPECT_EQ(FileText(), "<missing>") << "nothing written";
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "no check started";
	Watcher().Remove(TEXT("PBR-A"));
	EXPECT_TRUE(Watcher().GetWatches().IsEmpty());
	// With no watches left, the check is refused with an error value and no job is started.
	const auto Nothing = Watcher().CheckNow();
	ASSERT_TRUE(Nothing.HasError());
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "nothing_to_do");
	EXPECT_EQ(Utf8(Nothing.GetError().Message), "No imported asset is waiting for Tesku to mint it.");
}

TEST_F(FMintWatcherTest, AFileOfAnotherVersionLoadsAndABadDateBecomesTheZeroDate)
{
	const FString Path = FTeskuMintWatcher::StatePath();
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	// Four entries go in and two come out: the object without an id and the bare string are
	// skipped, and neither stops the entries after them from loading. Version 7 is accepted as it
	// is.
	FFileHelper::SaveStringToFile(FString(R"({"version":7,"watches":[{"pbr_asset_id":"pbr-a","name":"Chair","added_at":"yesterday"},)"
										  R"({"name":"no id"},"noise",{"pbr_asset_id":"pbr-b","added_at":"2026-03-04T05:06:07Z","state":""}]})"),
		*Path);
	// SetUp has already used the watcher, so its loaded flag is cleared to make it read the file
	// written above.
	FTeskuGenerateServiceTestAccess::UnloadWatcher();
	const TArray<FTeskuMintWatch>& Watches = Watcher().GetWatches();
	ASSERT_EQ(Watches.Num(), 2);
	EXPECT_EQ(Watches[0].AddedAt.GetTicks(), 0);
	EXPECT_EQ(Watches[1].AddedAt, FDateTime(2026, 3, 4, 5, 6, 7));
	// The empty state in the file is reported as "minting", the same default a new watch gets.
	EXPECT_EQ(Watcher().StateJson()[1]->AsObject()->GetStringField(TEXT("state")), TEXT("minting"));

	Watcher().Add(WatchOf(TEXT("pbr-c")));
	const TSharedPtr<FJsonObject> First = ObjectOf(FileText())->GetArrayField(TEXT("watches"))[0]->AsObject();
	EXPECT_EQ(First->GetStringField(TEXT("added_at")), FDateTime(0).ToIso8601()) << "the zero date is written back as ISO text";
	// Saving stamps the writer's own version, so the 7 that was read becomes 1.
	EXPECT_EQ(ObjectOf(FileText())->GetNumberField(TEXT("version")), 1);

	Watcher().Reset();
	EXPECT_FALSE(IFileManager::Get().FileExists(*Path));
	EXPECT_TRUE(Watcher().GetWatches().IsEmpty());
}

// Eleven ids are asked and nine answers come back: the empty one is dropped and the second "a" is
// folded into the first. Answers keep the order in which the ids were first asked.
TEST_F(FMintWatcherTest, MintStatesOfAssetsAreAskedOnceEach)
{
	Fake.SetAsset("a", R"({"enriched_status":"SUCCEEDED","usdz":{"download_url":"x"}})");
	Fake.SetAsset("b", R"({"enriched_status":"ERROR"})");
	Fake.SetAsset("c", R"({"enriched_status":"succeeded"})");
	Fake.SetAsset("d", R"({"enriched_status":"","available_formats":["glb","USDZ"]})");
	Fake.SetAsset("e", R"({})");
	Fake.SetAsset("f", R"({"enriched_status":"in_progress","usdz":{}})");
	Fake.SetAsset("g", R"({"enriched_status":"failed"})");
	// One refused asset must not spoil the rest: its error text becomes the value for "h", and the
	// others are still answered.
	Service.Enqueue("GET", FFakeStudio::Api("/assets/h"), FFakeResponse::Error(400, "BAD", "refused"));
	const FTeskuHttpClient Client(TestKey, FString(Service.ApiRoot()));
	// The fetch waits on HTTP replies, so it runs away from the game thread. Capturing the client
	// by reference is fine because the call returns only once it has the result.
	const TSharedPtr<FJsonObject> States = OffGameThread([&]()
		{ return FTeskuMintWatcher::FetchMintStates(Client, {TEXT("a"), TEXT(""), TEXT("a"), TEXT("missing"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e"),
			TEXT("f"), TEXT("g"), TEXT("h")}); });
	// Success alone is not enough: "c" says succeeded but has no usdz and stays minting, while "d"
	// has an empty status but lists USDZ, in capitals, and counts as minted. "f" has an empty usdz
	// object and is still in progress, so it is minting. An asset the studio does not know is
	// minting too, whereas "e", known but without any sign of a mint, is not_minted.
	EXPECT_EQ(JsonOf(States), R"({"a":"minted","missing":"minting","b":"failed","c":"minting","d":"minted","e":"not_minted","f":"minting",)"
							  R"("g":"failed","h":"error: Request failed: HTTP 400\nrefused"})");
	EXPECT_EQ(Fake.AssetReads("a"), 1);
}

// One check covers four watches, one for each way a watch can go, to show that they are settled
// independently and that the job succeeds even though one mint failed.
TEST_F(FMintWatcherTest, EachWatchEndsMintedFailedOrStillWaiting)
{
	Watcher().Add(WatchOf(TEXT("pbr-done"), TEXT("Done")));
	Watcher().Add(WatchOf(TEXT("pbr-failed"), TEXT("Broken")));
	Watcher().Add(WatchOf(TEXT("pbr-early"), TEXT("Early")));
	Watcher().Add(WatchOf(TEXT("pbr-later"), TEXT("Later")));
	Fake.SetAsset("pbr-done", Package("succeeded", true));
	Fake.SetAsset("pbr-failed", R"({"enriched_status":"failed"})");
	// Minted by its state, but its link still names the early copy.
	Fake.SetAsset("pbr-early", "{\"available_formats\":[\"usdz\"],\"basic_usdz\":{\"download_url\":\"" + Files.Url("model.usdz") + "\"}}");
	Fake.SetAsset("pbr-later", R"({"enriched_status":"in_progress"})");
	Files.Put("model.usdz", "minted bytes");

	const TSharedRef<FTeskuJob> Job = Finished(Watcher().CheckNow());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->Kind), "mint_watch");
	EXPECT_EQ(JsonOf(Job->Params), R"({"asset_ids":["pbr-done","pbr-failed","pbr-early","pbr-later"]})");
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"checked", "minted", "failed", "waiting", "reimported"}));
	EXPECT_EQ(Result->GetNumberField(TEXT("checked")), 4);
	EXPECT_EQ(Ids(Result, TEXT("minted")), (std::vector<std::string>{"pbr-done"}));
	EXPECT_EQ(Ids(Result, TEXT("failed")), (std::vector<std::string>{"pbr-failed"}));
	// Two different reasons lead to waiting: pbr-early counts as minted but has no minted link
	// yet, and pbr-later is still in progress.
	EXPECT_EQ(Ids(Result, TEXT("waiting")), (std::vector<std::string>{"pbr-early", "pbr-later"}));
	EXPECT_EQ(JsonOf(Result->GetArrayField(TEXT("reimported"))[0]->AsObject()), R"({"asset_path":"/Game/Tesku/Props/Chair","pbr_asset_id":"pbr-done"})");
	// The message counts minted and waiting watches; the failed one appears in the result and in a
	// notice.
	EXPECT_EQ(Utf8(Job->GetMessage()), "1 minted, 2 still minting.");
	EXPECT_TRUE(FTeskuJobManager::IsNoteworthy(*Job));

	ASSERT_EQ(Imports.size(), 1u);
	const FTeskuGenerateImportRequest& Import = Imports[0];
	// The request asks for the existing asset to be updated in place: nothing is spawned and no
	// fresh import is made. The empty folder leaves the request without a destination of its own.
	EXPECT_TRUE(Import.bMinted);
	EXPECT_FALSE(Import.bSpawn);
	EXPECT_FALSE(Import.bFreshImport);
	EXPECT_TRUE(Import.bReimportExisting);
	EXPECT_EQ(Import.Origin, TEXT("mint"));
	EXPECT_EQ(Import.NodeType, TEXT("generate-3d"));
	EXPECT_EQ(Import.MeshAssetId, TEXT("mesh-1"));
	EXPECT_TRUE(Import.Folder.IsEmpty());
	// The download path is derived from the watch's project name and PBR asset id, not from the
	// file name in the link.
	EXPECT_EQ(Import.UsdPath, FTeskuConfig::Effective().Storage().AssetUsdzPath(TEXT("Props"), TEXT("pbr-done")));

	// Notices go out for settled watches only, so the two that are waiting produce none.
	EXPECT_EQ(Notes, (std::vector<std::string>{"ok: Tesku minted \"Done\": re-imported in place with real-world scale, description and physics.",
						 "failed: Tesku could not mint \"Broken\"; the early copy stays (no real-world scale or physics)."}));
	const std::vector<std::string> Lines = LogLines(*Job);
	for (const std::string& Line : Lines) { EXPECT_EQ(Line.find("Early"), std::string::npos) << "waiting for the link is silent: " << Line; }
	TArray<FString> Left;
	for (const FTeskuMintWatch& Watch : Watcher().GetWatches()) { Left.Add(Watch.PbrAssetId); }
	// Minted and failed watches are both dropped, since neither has anything left to wait for. The
	// others keep their order.
	EXPECT_EQ(Left, (TArray<FString>{TEXT("pbr-early"), TEXT("pbr-later")}));
}

// The package can be downloaded but not imported. The failure goes to the job's log, the job
// itself still succeeds, and the asset is listed as waiting, so a later check can try again. No
// notice is sent because nothing was settled.
TEST_F(FMintWatcherTest, WithoutAnImportHookTheWatchStaysWithTheErrorLine)
{
	Generate().ImportHook = nullptr;
	Watcher().Add(WatchOf(TEXT("pbr-done"), TEXT("Done")));
	Fake.SetAsset("pbr-done", Package("succeeded", true));
	Files.Put("model.usdz", "minted bytes");
	const TSharedRef<FTeskuJob> Job = Finished(Watcher().CheckNow());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	const std::vector<std::string> Lines = LogLines(*Job);
	EXPECT_NE(std::find(Lines.begin(), Lines.end(), "ERROR Re-import of \"Done\" failed: No import pipeline is registered."), Lines.end());
	EXPECT_EQ(Ids(Job->GetResult(), TEXT("waiting")), (std::vector<std::string>{"pbr-done"}));
	EXPECT_EQ(Watcher().GetWatches().Num(), 1);
	EXPECT_TRUE(Notes.empty());
}

TEST_F(FMintWatcherTest, WatchesFromDiskDownloadInsideTheProjectsFolder)
{
	// Both names are relative path parts. Used as they are, "Projects/.././model.usdz" would
	// resolve to the downloads folder itself, one level above Projects.
	FTeskuMintWatch Hostile = WatchOf(TEXT("."));
	Hostile.Project = TEXT("..");
	Watcher().Add(Hostile);
	// The id "." reaches the service escaped, as a path segment of its own.
	Fake.SetAsset(".", Package("succeeded", true));
	Files.Put("model.usdz", "minted bytes");
	Finished(Watcher().CheckNow());
	ASSERT_EQ(Imports.size(), 1u);
	const FString Projects = FPaths::Combine(FTeskuConfig::Effective().Storage().DownloadsDir, TEXT("Projects"));
	EXPECT_TRUE(FTeskuFiles::IsInsideFolder(Imports[0].UsdPath, Projects)) << Utf8(Imports[0].UsdPath);
	// Each dot turns into an underscore, so ".." becomes "__" and "." becomes "_".
	EXPECT_EQ(Imports[0].UsdPath, FPaths::Combine(Projects, TEXT("__"), TEXT("_"), TEXT("model.usdz")));
}

TEST_F(FMintWatcherTest, TheTickChecksEveryMinuteButNotWhileACheckRuns)
{
	Watcher().Start();
	// Start is called twice on purpose: the count further down still expects a single read for one
	// elapsed minute.
	Watcher().Start();
	UE::Testing::PumpOnce();
	UE::Testing::AdvanceMonotonicClock(61.0);
	UE::Testing::PumpOnce();
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "nothing to watch";

	Watcher().Add(WatchOf(TEXT("pbr-later")));
	Fake.SetAsset("pbr-later", R"({"enriched_status":"in_progress"})");
	std::atomic<bool> bRelease{false};
	// The holder takes the same busy key as a check, so the tick that falls due below finds it in
	// use and starts nothing. The single running job counted afterwards is the holder itself.
	const TSharedRef<FTeskuJob> Holder = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuMintWatcher::BusyKey());
	UE::Testing::AdvanceMonotonicClock(61.0);
	UE::Testing::PumpOnce();
	EXPECT_EQ(FTeskuJobManager::Get().List(true).Num(), 1) << "skipped while a check holds the key";
	// Released before the wait, because the holder's body does not return until the flag is set.
	bRelease = true;
	JobTest::WaitFinalized(Holder);

	const size_t Before = Fake.AssetReads("pbr-later");
	// The skipped check is not made up: after 30 seconds nothing has started, so the minute is
	// counted afresh from the skipped tick. Another 31 seconds bring it to 61 and the check runs.
	UE::Testing::AdvanceMonotonicClock(30.0);
	UE::Testing::PumpOnce();
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "not yet a minute";
	UE::Testing::AdvanceMonotonicClock(31.0);
	UE::Testing::PumpOnce();
	WaitJobs();
	// Comparing with the count taken earlier shows that this one tick caused exactly one read of
	// the asset.
	EXPECT_EQ(Fake.AssetReads("pbr-later"), (int)Before + 1);
	Watcher().Stop();
	UE::Testing::AdvanceMonotonicClock(61.0);
	UE::Testing::PumpOnce();
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "stopped";
}

// The order of steps creates the timeout. The download is held until its request has been seen,
// then released while the game thread only sleeps, so the import handed to that thread cannot run
// within 0.3 seconds.
TEST_F(FMintWatcherTest, AReimportThatCannotReachTheEditorInTimeKeepsTheWatch)
{
	FTeskuGenerateService::ImportMainTimeoutSeconds = 0.3;
	Watcher().Add(WatchOf(TEXT("pbr-done"), TEXT("Done")));
	Fake.SetAsset("pbr-done", Package("succeeded", true));
	std::atomic<bool> bRelease{false};
	// The handler blocks until the flag is set, which keeps the job in its download and the import
	// timeout from starting too early.
	Files.Server().Route("GET", "/files/:name", [&bRelease](const FFakeRequest&)
		{
			while (!bRelease.load()) { FPlatformProcess::Sleep(0.002f); }
			return FFakeResponse::Bytes("package");
		});
	const auto Started = Watcher().CheckNow();
	ASSERT_TRUE(Started.HasValue());
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !Files.Requests().empty(); }, 30.0));
	bRelease = true;
	// Sleeps without pumping, on purpose: a pump here would let the import run and the timeout
	// would not happen. The 1000 rounds of 10 ms allow about 10 seconds for the job to give up.
	for (int32 Wait = 0; Wait < 1000 && !Started.GetValue()->IsTerminal(); ++Wait) { FPlatformProcess::Sleep(0.01f); }
	ASSERT_TRUE(Started.GetValue()->IsTerminal());
	// The job is terminal but not necessarily finalized, and Finished waits for that last part.
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	const std::vector<std::string> Lines = LogLines(*Job);
	EXPECT_NE(std::find(Lines.begin(), Lines.end(), "ERROR Re-import of \"Done\" failed: " + Utf8(FTeskuJobContext::MainThreadTimeoutMessage())), Lines.end());
	// Gives an import that was queued late a chance to run. The list must stay empty, because a
	// re-import already reported as failed must not change the asset afterwards.
	UE::Testing::PumpFor(0.2);
	EXPECT_TRUE(Imports.empty());
	EXPECT_EQ(Watcher().GetWatches().Num(), 1);
}
