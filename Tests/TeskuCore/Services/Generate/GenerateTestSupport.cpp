/*
 * Builds the surroundings of each generate test and takes them down again. The access functions
 * forward to the singleton service, and two of them drop its memory or the watcher's so that the
 * next use loads from disk. SetUp swaps process-wide settings (folders, rate limit, timings,
 * hooks) once the base fixture is up, and TearDown puts them back after the running jobs are
 * drained. In between, a test scripts the fake studio and the file origin, starts jobs, waits for
 * them and compares logs and request trails as std::string. The services outlive a test, so what
 * one test leaves set would reach the next.
 */
#include "GenerateTestSupport.h"

#include "Commands/CommandTestHelpers.h"
#include "CoreGlobals.h"
#include "FakeAccountEndpoints.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Http/TeskuRateLimiter.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

FTeskuGenerateState& FTeskuGenerateServiceTestAccess::State()
{
	FTeskuGenerateService& Service = FTeskuGenerateService::Get();
	// Loading comes first because the caller gets a reference to the live state: it may write
	// through it, and a later load would overwrite those edits.
	Service.EnsureLoaded();
	return Service.State;
}

void FTeskuGenerateServiceTestAccess::Save() { FTeskuGenerateService::Get().Save(); }
void FTeskuGenerateServiceTestAccess::ApplyTarget(const FTeskuStudioProject& Project) { FTeskuGenerateService::Get().ApplyTarget(Project); }
void FTeskuGenerateServiceTestAccess::StoreProjects(const TArray<FTeskuStudioProject>& List) { FTeskuGenerateService::Get().StoreProjects(List); }
TValueOrError<FTeskuStudioProject, FTeskuError> FTeskuGenerateServiceTestAccess::RequireTarget() { return FTeskuGenerateService::Get().RequireTarget(); }
int32 FTeskuGenerateServiceTestAccess::NextRow() { return FTeskuGenerateService::Get().NextRow(); }
bool FTeskuGenerateServiceTestAccess::HasPendingCreate() { return FTeskuGenerateService::Get().PendingCreate.IsSet(); }
void FTeskuGenerateServiceTestAccess::Unload()
{
	// The state is blanked as well as the flag cleared, so what a test reads afterwards came from
	// the file and not from memory. Nothing is saved here; call Save first to keep edits.
	FTeskuGenerateService::Get().State = FTeskuGenerateState();
	FTeskuGenerateService::Get().bStateLoaded = false;
}

void FTeskuGenerateServiceTestAccess::UnloadWatcher()
{
	// Empties the list directly because the watcher's Reset also deletes its file, which the
	// reload is meant to read.
	FTeskuMintWatcher::Get().Watches.Empty();
	FTeskuMintWatcher::Get().bLoaded = false;
}

TValueOrError<FTeskuCreateRequest, FTeskuError> FTeskuGenerateServiceTestAccess::BuildCreateRequest(TOptional<bool> WaitForMint, const FString& Model,
	int32 PolygonCount, const FString& Texture, const FTeskuConditionRequest& Condition)
{
	// The true and the two empty strings are fixed, so suites that go through this wrapper cannot
	// vary those three arguments.
	return FTeskuGenerateService::Get().BuildCreateRequest(WaitForMint, Model, PolygonCount, Texture, true, FString(), FString(), Condition);
}

FTeskuGenerateService::FJobResult FTeskuGenerateServiceTestAccess::StartRun(const FString& Kind, FName Key, const FString& Message,
	FTeskuGenerateService::FJobBody Body)
{
	return FTeskuGenerateService::Get().StartRun(Kind, MakeShared<FJsonObject>(), Key, Message, MoveTemp(Body));
}

void FGenerateTest::SetUp()
{
	FTeskuCoreCommandsTest::SetUp();
	// ASSERT leaves only this function. GoogleTest then skips the test body but still runs
	// TearDown.
	ASSERT_NE(Files.Start(), 0);
	Log = MakeUnique<FLogCapture>();
	ProjectDir = TempDir(TEXT("generate-project"));
	DownloadsDir = TempDir(TEXT("generate-downloads"));
	WorkDir = TempDir(TEXT("generate-files"));
	UE::Testing::SetProjectDir(ProjectDir);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("downloads_dir"), DownloadsDir}});
	// Recreated after the project folder is switched, so values an earlier test set on the default
	// object do not carry over.
	UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
	// As in the editor's automation runs: the first listing leaves the default mode alone.
	GIsAutomationTesting = true;
	// A run makes dozens of requests; the shared limiter's pace is not what these suites test.
	FTeskuRateLimiter::Api().Configure(60000.0, 1000);
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1000)));

	// These three are statics of the service class, so a test's change outlives its fixture. They
	// are set both here and in TearDown.
	FTeskuGenerateService::DefaultProjectNodeLimit = 500;
	FTeskuGenerateService::bTestDefaultOnFirstOpen = false;
	FTeskuGenerateService::ImportMainTimeoutSeconds = 600.0;
	Generate().Reset();
	Generate().Timings = FTeskuStudioTimings::Fast();
	Generate().ImportHook = nullptr;
	FTeskuMintWatcher::Get().Reset();
	FTeskuMintWatcher::Get().Notifier = nullptr;
	FTeskuRunQueue::Get().Reset();
	FTeskuRunQueue::Get().ClearDropped();
}

void FGenerateTest::TearDown()
{
	// The queue is reset before the jobs are drained, so that a job's end finds no queued run to
	// start.
	FTeskuRunQueue::Get().Reset();
	DrainJobs();
	// Hooks are cleared only after the drain, since a running job may still call one, and a
	// suite's hook can capture the fixture.
	Generate().ImportHook = nullptr;
	Generate().Timings = FTeskuStudioTimings();
	Generate().Reset();
	FTeskuMintWatcher::Get().Stop();
	FTeskuMintWatcher::Get().Reset();
	FTeskuMintWatcher::Get().Notifier = nullptr;
	FTeskuGenerateService::DefaultProjectNodeLimit = 500;
	FTeskuGenerateService::bTestDefaultOnFirstOpen = false;
	FTeskuGenerateService::ImportMainTimeoutSeconds = 600.0;
	GIsAutomationTesting = false;
	// Back to the normal pace. SetUp's 60000 per minute comes to 1000 requests a second, with a
	// burst of 1000.
	FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
	FTeskuCoreCommandsTest::TearDown();
	Files.Stop();
	Log.Reset();
	UE::Testing::ResetProjectDir();
}

void FGenerateTest::WaitJobs()
{
	const bool bDone = UE::Testing::PumpUntil([]()
		{
			// The list is fetched anew at each poll, so a job started by another's end is waited
			// for too. List(false) includes jobs that have ended; List(true) leaves them out.
			for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
			{
				if (!Job->bFinalized.load()) { return false; }
			}
			return true;
		},
		30.0);
	EXPECT_TRUE(bDone) << "a job never ended";
}

void FGenerateTest::DrainJobs()
{
	// Cancelling a job can start another: round 0 ends A, whose end starts B, round 1 ends B, and
	// round 2 finds nothing left and returns. The limit of 20 stops a chain that keeps renewing
	// itself.
	for (int32 Round = 0; Round < 20; ++Round)
	{
		bool bAllDone = true;
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
		{
			if (!Job->bFinalized.load())
			{
				bAllDone = false;
				FTeskuJobManager::Get().Cancel(Job->Id);
				EXPECT_TRUE(JobTest::WaitFinalized(Job)) << Utf8(Job->Kind) << " never ended";
			}
		}
		if (bAllDone)
		{
			return;
		}
	}
}

TSharedRef<FTeskuJob> FGenerateTest::Finished(const FTeskuGenerateService::FJobResult& Started)
{
	EXPECT_TRUE(Started.HasValue()) << (Started.HasError() ? Utf8(Started.GetError().Message) : std::string());
	// EXPECT records the refusal's message but goes on, and ASSERT cannot be used in a function
	// that returns a value. Without a job there is nothing to return, so the process stops here.
	check(Started.HasValue());
	const TSharedRef<FTeskuJob> Job = Started.GetValue();
	EXPECT_TRUE(JobTest::WaitFinalized(Job, 30.0)) << Utf8(Job->Kind) << " did not end";
	return Job;
}

std::vector<std::string> FGenerateTest::LogLines(const FTeskuJob& Job)
{
	TArray<FTeskuJobLogEntry> Entries;
	Job.LogSince(0, Entries);
	std::vector<std::string> Out;
	for (const FTeskuJobLogEntry& Entry : Entries) { Out.push_back(Utf8(ToString(Entry.Level)) + " " + Utf8(Entry.Message)); }
	return Out;
}

std::string FGenerateTest::UseProject(const std::string& Name)
{
	// The fake studio and the service must agree on the id, so the one the fake hands out becomes
	// the service's target.
	const std::string Id = Fake.AddProject(Name);
	FTeskuStudioProject Project;
	Project.ProjectId = FString(Id);
	Project.Name = FString(Name);
	Project.GraphId = TEXT("root");
	Access::ApplyTarget(Project);
	return Id;
}

std::string FGenerateTest::PngBytes(size_t Size)
{
	// The eight signature bytes are padded with 'p': the default 64 gives 8 plus 56. A Size below
	// 8 still returns the whole signature. There is no image data behind it, so it suits checks of
	// the file's start, not decoding.
	std::string Bytes = "\x89PNG\r\n\x1a\n";
	if (Bytes.size() < Size) { Bytes.resize(Size, 'p'); }
	return Bytes;
}

void FGenerateTest::ScriptImage(const std::string& AssetId, const std::string& Bytes, const std::string& FileName)
{
	const std::string Url = Files.Put(FileName.empty() ? AssetId : FileName, Bytes);
	Fake.ScriptImageRun(AssetId, Url);
}

FString FGenerateTest::WriteFile(const std::string& Name, const std::string& Bytes) const
{
	const FString Path = FPaths::Combine(WorkDir, FString(Name));
	TArray<uint8> Data;
	Data.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
	FFileHelper::SaveArrayToFile(Data, *Path);
	return Path;
}

std::vector<FFakeRequest> FGenerateTest::Seen(std::string_view Verb, const std::string& Pattern) const
{
	return Service.Requests(Verb, FFakeStudio::Api(Pattern));
}

size_t FGenerateTest::CountSeen(std::string_view Verb, const std::string& Pattern) const
{
	return Service.Count(Verb, FFakeStudio::Api(Pattern));
}

std::vector<std::string> FGenerateTest::Trail() const
{
	std::vector<std::string> Out;
	const std::string Root = FFakeService::ApiPath;
	for (const FFakeRequest& Request : Service.Requests())
	{
		// rfind with position 0 tests for a prefix. The root followed by "/assets/h" becomes "GET
		// /assets/h", while a path outside the root is kept whole.
		const std::string Path = Request.Path.rfind(Root, 0) == 0 ? Request.Path.substr(Root.size()) : Request.Path;
		Out.push_back(Request.Verb + " " + Path);
	}
	return Out;
}

std::string JsonOf(const TSharedPtr<FJsonObject>& Object)
{
	return Condensed(Object);
}

TSharedPtr<FJsonObject> ObjectOf(const std::string& Text)
{
	return JsonObject(Text.c_str());
}
