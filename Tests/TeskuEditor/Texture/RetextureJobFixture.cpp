/*
 * Runs the real retexture job against two local fake servers, one for the studio API and one for
 * the map files; the service is started before the config overrides take its address. A test
 * queues the coming runs with ScriptRuns, starts the job through RunToEnd, then reads the request
 * log, the job's log and its result. RecordRequests swaps a shared job body, which the next SetUp
 * puts back.
 */
#include "RetextureJobFixture.h"

#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "FakeJson.h"
#include "HAL/CriticalSection.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuRetextureJob.h"
#include "Texture/TeskuTextureJobBodies.h"

namespace RetextureJobFixtureSupport
{
	FCriticalSection& RecordLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}
}

void FRetextureJobTest::SetUp()
{
	FTextureCommandTest::SetUp();
	ASSERT_NE(Service.Start(), 0);
	ASSERT_NE(Files.Start(), 0);
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), FString(ApiKey)},
		{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())},
		{TEXT("cache_dir"), Project.Path() + TEXT("/Cache")},
		{TEXT("downloads_dir"), Project.Path() + TEXT("/Downloads")},
	});
	// Undoes a body that RecordRequests may have swapped in during an earlier test; otherwise this
	// test's jobs would still be recorded into that test's array.
	FTeskuTextureJobBodies::Restore();
	Studio.AddProject("Work", 1, "root", "proj-1");
}

void FRetextureJobTest::TearDown()
{
	// Jobs still running may call the servers, so they are drained before the servers stop and
	// before the base class tears down.
	DrainJobs();
	Files.Stop();
	Service.Stop();
	FTextureCommandTest::TearDown();
}

void FRetextureJobTest::ScriptRuns(const std::vector<std::vector<std::string>>& PbrStatuses)
{
	// Runs are queued in the order the job asks for them: the edit run first, then one per status
	// list. {{"FAILED"}, {"SUCCEEDED"}} queues three: edit, failing PBR, succeeding PBR.
	FFakeStudio::FRunScript Edit;
	Edit.OutputAssetId = "edit-mesh";
	Studio.ScriptNextRun(Edit);
	for (const std::vector<std::string>& Statuses : PbrStatuses)
	{
		FFakeStudio::FRunScript Pbr;
		Pbr.Statuses = Statuses;
		Pbr.OutputAssetId = "pbr-1";
		Pbr.ErrorMessage = "out of GPUs";
		Studio.ScriptNextRun(Pbr);
	}
	const TArray<uint8> Bytes = SolidPng(4, 4, FColor(200, 80, 40));
	// The length is passed because PNG data holds zero bytes, which would end a plain C string
	// early.
	Files.Put("albedo.png", std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()));
	Studio.SetAsset("pbr-1", "{\"textures\":{\"albedo\":{\"download_url\":\"" + Files.Url("albedo.png") + "\"}}}");
}

TSharedPtr<FTeskuJob> FRetextureJobTest::RunToEnd(const std::string& Params)
{
	const TSharedPtr<FJsonObject> Reply = Ok(TEXT("retexture"), Params);
	const TSharedPtr<FTeskuJob> Job = JobOf(Reply);
	EXPECT_TRUE(Job.IsValid()) << JsonText(Reply);
	// ASSERT macros need a void function, so this one uses EXPECT and hands a null job back for
	// the caller to check.
	if (Job.IsValid()) { EXPECT_TRUE(WaitForJob(Job->Id)); }
	return Job;
}

TSharedPtr<FTeskuJob> FRetextureJobTest::ResumeWithPbrOnly(const std::string& Params)
{
	// Drops the first run's requests, so the counts of zero below speak for the resumed run alone.
	Service.ClearRequests();
	FFakeStudio::FRunScript Pbr;
	Pbr.OutputAssetId = "pbr-1";
	Studio.ScriptNextRun(Pbr);
	const TSharedPtr<FTeskuJob> Resumed = RunToEnd(Params);
	if (!Resumed.IsValid()) { return Resumed; }
	EXPECT_EQ(Resumed->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Resumed->GetError().Message);
	EXPECT_EQ(SourceField(*Resumed, TEXT("mode")), "resume");
	EXPECT_EQ(Count("POST", "/mcp/v2/uploads"), 0);
	EXPECT_EQ(Count("POST", "/mcp/executions/3d-retexture"), 0) << "no second paid retexture";
	return Resumed;
}

int FRetextureJobTest::Count(const char* Verb, const std::string& PathPart) const
{
	int Found = 0;
	for (const FFakeRequest& Request : Service.Requests())
	{
		if (Request.Verb == Verb && Request.Path.find(PathPart) != std::string::npos) { ++Found; }
	}
	return Found;
}

std::vector<TSharedPtr<FJsonObject>> FRetextureJobTest::Bodies(const char* Verb, const std::string& PathPart) const
{
	std::vector<TSharedPtr<FJsonObject>> Found;
	for (const FFakeRequest& Request : Service.Requests())
	{
		if (Request.Verb == Verb && Request.Path.find(PathPart) != std::string::npos) { Found.push_back(FakeJsonObject(Request.Body)); }
	}
	return Found;
}

std::vector<std::string> FRetextureJobTest::LogLines(const FTeskuJob& Job, ETeskuJobLogLevel Level)
{
	TArray<FTeskuJobLogEntry> Entries;
	Job.LogSince(0, Entries);
	std::vector<std::string> Lines;
	for (const FTeskuJobLogEntry& Entry : Entries)
	{
		if (Entry.Level == Level) { Lines.push_back(Utf8(Entry.Message)); }
	}
	return Lines;
}

bool FRetextureJobTest::Logged(const FTeskuJob& Job, ETeskuJobLogLevel Level, const std::string& Text)
{
	for (const std::string& Line : LogLines(Job, Level))
	{
		if (Line.find(Text) != std::string::npos) { return true; }
	}
	return false;
}

std::string FRetextureJobTest::SourceField(const FTeskuJob& Job, const TCHAR* Key)
{
	return Utf8(FTeskuParams::Str(FTeskuParams::Obj(Job.GetResult(), TEXT("source")), Key, FString(TEXT("<none>"))));
}

FIntPoint FRetextureJobTest::PngSize(const std::string& Bytes)
{
	IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
	const TSharedPtr<IImageWrapper> Reader = Module.CreateImageWrapper(EImageFormat::PNG);
	if (!Reader->SetCompressed(Bytes.data(), (int64)Bytes.size())) { return FIntPoint(-1, -1); }
	return FIntPoint(int32(Reader->GetWidth()), int32(Reader->GetHeight()));
}

TArray<TSharedPtr<FTeskuRetextureRequest>>& FRetextureJobTest::RecordRequests()
{
	using namespace RetextureJobFixtureSupport;
	Recorded = MakeShared<TArray<TSharedPtr<FTeskuRetextureRequest>>>();
	// The lambda keeps its own reference to the array, so a body that runs late still has
	// somewhere to write. A second call makes a new array and leaves the one returned earlier
	// behind.
	TSharedPtr<TArray<TSharedPtr<FTeskuRetextureRequest>>> Into = Recorded;
	FTeskuTextureJobBodies::Get().Retexture = [Into](FTeskuJobContext& Context, const TSharedRef<FTeskuRetextureRequest>& Request)
	{
		{
			// Held just for the append, not while the real job runs. The array handed to the test
			// is not behind this lock, so read it once the jobs have ended.
			FScopeLock Guard(&RecordLock());
			Into->Add(Request);
		}
		return TeskuTexture::RunRetextureJob(Request, Context);
	};
	return *Recorded;
}
