// What the generate service's suites share: the core commands over the fake service with the fake
// studio and a second origin for files, a project folder of the test's own, fresh user state, the
// service, queue and watcher as just built, and a way into the service's private steps.
#pragma once

#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CoreCommands/CoreCommandTestSupport.h"
#include "Services/TeskuGenerateService.h"
#include "Studio/FakeFileOrigin.h"
#include "Studio/FakeStudio.h"
#include "Testing/LogCapture.h"

/** Whether the lines hold the line exactly. */
inline bool HasLine(const std::vector<std::string>& Lines, const std::string& Line)
{
	return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

/** The service's private steps, as the suites drive them. */
struct FTeskuGenerateServiceTestAccess
{
	static FTeskuGenerateState& State();
	/** Writes generate.json from the state in memory. */
	static void Save();
	static void ApplyTarget(const FTeskuStudioProject& Project);
	static void StoreProjects(const TArray<FTeskuStudioProject>& List);
	static TValueOrError<FTeskuStudioProject, FTeskuError> RequireTarget();
	static int32 NextRow();
	static TValueOrError<FTeskuCreateRequest, FTeskuError> BuildCreateRequest(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount,
		const FString& Texture, const FTeskuConditionRequest& Condition);
	static FTeskuGenerateService::FJobResult StartRun(const FString& Kind, FName Key, const FString& Message, FTeskuGenerateService::FJobBody Body);
	static bool HasPendingCreate();
	/** As at editor start: the next use reads generate.json again. */
	static void Unload();
	/** As at editor start: the watcher reads mint_watch.json again. */
	static void UnloadWatcher();
};

class FGenerateTest : public FTeskuCoreCommandsTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	static FTeskuGenerateService& Generate() { return FTeskuGenerateService::Get(); }
	using Access = FTeskuGenerateServiceTestAccess;

	/** The job a start answered (a test failure when it was refused), waited for until finalized. */
	static TSharedRef<FTeskuJob> Finished(const FTeskuGenerateService::FJobResult& Started);
	/** "INFO text", "WARNING text" or "ERROR text" of each line of the job's log. */
	static std::vector<std::string> LogLines(const FTeskuJob& Job);
	/** Waits until every job, and what their ends start, is finalized. */
	static void WaitJobs();
	/** Cancels every job still running and waits until each one (and what their ends start) is done. */
	static void DrainJobs();

	/** A project of the fake studio that is also the save target; its id. */
	std::string UseProject(const std::string& Name);
	/** Bytes that start like a PNG file. */
	static std::string PngBytes(size_t Size = 64);
	/** The next image run makes img-<Name> with a picture on the file origin. */
	void ScriptImage(const std::string& AssetId, const std::string& Bytes = PngBytes(), const std::string& FileName = std::string());
	/** A file in the test's folder. */
	FString WriteFile(const std::string& Name, const std::string& Bytes) const;

	/** Requests under the API root of a verb and relative pattern, in order. */
	std::vector<FFakeRequest> Seen(std::string_view Verb, const std::string& Pattern) const;
	size_t CountSeen(std::string_view Verb, const std::string& Pattern) const;
	/** "VERB /relative/path" of every API request, in order. */
	std::vector<std::string> Trail() const;

	FFakeStudio Fake{Service};
	TUniquePtr<FLogCapture> Log;
	FFakeFileOrigin Files;
	FString ProjectDir;
	FString DownloadsDir;
	FString WorkDir;
};

/** The object's text in condensed JSON. */
std::string JsonOf(const TSharedPtr<FJsonObject>& Object);
/** A parsed object from UTF-8 text. */
TSharedPtr<FJsonObject> ObjectOf(const std::string& Text);
