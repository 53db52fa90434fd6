// What the job suites share: starting jobs on the test's (game) thread, waiting for them while the
// engine loop runs, and a fixture that leaves no job running and no job thread alive.
#pragma once

#include <atomic>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuTestHelpers.h"

namespace JobTest
{
	using FAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	/** A result object of one number field. */
	TSharedPtr<FJsonObject> ResultWith(const TCHAR* Name, double Value);
	/** Work that answers an empty result at once. */
	FTeskuJobManager::FWork Succeeds();
	/** Work that sleeps cancellably for that long, then succeeds. */
	FTeskuJobManager::FWork SleepsFor(double Seconds);
	/** Work that answers only once the flag is set, whatever else happens (it ignores cancel). */
	FTeskuJobManager::FWork WaitsFor(std::atomic<bool>& Release);

	/** Starts a job, failing the test when it is refused. */
	TSharedRef<FTeskuJob> StartJob(const FString& Kind, FTeskuJobManager::FWork Work, FName BusyKey = NAME_None, const FString& BusyMessage = FString(),
		FTeskuJobManager::FJobCallback OnFinish = nullptr, FTeskuJobManager::FJobCallback OnCancel = nullptr);

	/** Runs the engine loop until the job is finalized; false on time-out. */
	bool WaitFinalized(const TSharedRef<FTeskuJob>& Job, double TimeoutSeconds = 60.0);
}

/** Each test starts and ends with no job running and every job thread joined. */
class FTeskuJobTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	static FTeskuJobManager& Manager() { return FTeskuJobManager::Get(); }
	/** A fresh folder under the test home. */
	static FString TempDir(const TCHAR* Name);
};
