// The retexture job suites' fixture: the texture command fixture with the real job bodies over a
// fake studio on loopback, a file origin for the maps, and readers of the service's request log
// and of a job's log.
#pragma once

#include <string>
#include <vector>
#include "FakeService.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobLogEntry.h"
#include "Studio/FakeFileOrigin.h"
#include "Studio/FakeStudio.h"
#include "TextureCommandTest.h"

class FRetextureJobTest : public FTextureCommandTest
{
protected:
	static constexpr const char* ApiKey = "qoj_test_0123456789abcdef0123456789abcdef";

	void SetUp() override;
	void TearDown() override;

	/** The edit run succeeds with its new mesh; the PBR runs end as given, the last one with the asset's maps. */
	void ScriptRuns(const std::vector<std::vector<std::string>>& PbrStatuses);
	/** Starts a retexture and waits for its end; the ended job. */
	TSharedPtr<FTeskuJob> RunToEnd(const std::string& Params);
	/** The request asked again with a PBR run that succeeds; the ended job, checked to have
	 *  resumed the pending retexture without uploading or retexturing anything again. */
	TSharedPtr<FTeskuJob> ResumeWithPbrOnly(const std::string& Params);
	/** Requests of the verb whose path holds the text. */
	int Count(const char* Verb, const std::string& PathPart) const;
	/** Bodies of those requests, oldest first. */
	std::vector<TSharedPtr<FJsonObject>> Bodies(const char* Verb, const std::string& PathPart) const;
	/** The job's log lines of that level. */
	static std::vector<std::string> LogLines(const FTeskuJob& Job, ETeskuJobLogLevel Level);
	static bool Logged(const FTeskuJob& Job, ETeskuJobLogLevel Level, const std::string& Text);
	static std::string Detail(const FTeskuJob& Job, const TCHAR* Key) { return JsonText(Job.GetDetail(Key)); }
	/** A string field of the result's "source" object. */
	static std::string SourceField(const FTeskuJob& Job, const TCHAR* Key);
	/** The size of a PNG file's picture; -1 x -1 when it does not read. */
	static FIntPoint PngSize(const std::string& Bytes);
	/** The requests the retexture body was handed from now on, newest last. */
	TArray<TSharedPtr<FTeskuRetextureRequest>>& RecordRequests();

	FFakeService Service;
	FFakeStudio Studio{Service};
	FFakeFileOrigin Files;

private:
	TSharedPtr<TArray<TSharedPtr<FTeskuRetextureRequest>>> Recorded;
};
