// Times the Jobs tab: the refresh check that runs twice a second while nothing changed (20 finished
// jobs and 50 queued runs to sign), and a full rebuild with three batches of 25 review cards, 25
// held and 25 failed rows each. Prints the time per check and per rebuild, and the longest game-thread
// stall: the tab does each check, rebuild and layout there as one step.
#include <chrono>
#include <cstdio>

#include "Commands/TeskuCommandRegistry.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuRunQueue.h"
#include "TeskuEditorCommands.h"
#include "Testing/EngineLoopTesting.h"
#include "UI/Jobs/STeskuBatches.h"
#include "UI/Kit/TeskuStyle.h"
#include "Widgets/SWindow.h"

#include "../Support/BenchmarkStallMeter.h"

namespace
{
	// Milliseconds on a monotonic clock with no meaningful zero, so a reading has a use only when
	// another is subtracted from it.
	double JobsTabBenchmarkNow()
	{
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	// One row of a batch summary. The same shape serves all three lists; Stage and the index are
	// what tell the rows apart.
	TSharedPtr<FJsonValue> JobsTabBenchmarkItem(const FString& BatchId, int32 Index, const TCHAR* Stage)
	{
		const TSharedRef<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("item_id"), FString::Printf(TEXT("%s-%04d"), *BatchId, Index));
		Item->SetStringField(TEXT("key"), FString::Printf(TEXT("item %d"), Index));
		Item->SetStringField(TEXT("stage"), Stage);
		Item->SetStringField(TEXT("reason"), TEXT("The target changed since it was prepared."));
		Item->SetObjectField(TEXT("outputs"), MakeShared<FJsonObject>());
		return MakeShared<FJsonValueObject>(Item);
	}

	/** Three batch summaries with the most rows a summary carries. */
	TSharedPtr<FJsonObject> JobsTabBenchmarkListing()
	{
		TArray<TSharedPtr<FJsonValue>> Batches;
		for (int32 BatchIndex = 0; BatchIndex < 3; ++BatchIndex)
		{
			// Sixteen hex digits with leading zeros: batch 0 gets 00000000000be000, and its first
			// review item 00000000000be000-0000.
			const FString BatchId = FString::Printf(TEXT("%016x"), 0xbe000 + BatchIndex);
			const TSharedRef<FJsonObject> Batch = MakeShared<FJsonObject>();
			Batch->SetStringField(TEXT("batch_id"), BatchId);
			Batch->SetStringField(TEXT("name"), FString::Printf(TEXT("Room %d"), BatchIndex));
			Batch->SetStringField(TEXT("state"), TEXT("active"));
			// The counts repeat the lengths of the three arrays filled below, so change them
			// together with the loop bound.
			const TSharedRef<FJsonObject> Counts = MakeShared<FJsonObject>();
			Counts->SetNumberField(TEXT("awaiting_review"), 25);
			Counts->SetNumberField(TEXT("held"), 25);
			Counts->SetNumberField(TEXT("failed"), 25);
			Batch->SetObjectField(TEXT("counts"), Counts);
			TArray<TSharedPtr<FJsonValue>> Review, Held, Failed;
			for (int32 Index = 0; Index < 25; ++Index)
			{
				Review.Add(JobsTabBenchmarkItem(BatchId, Index, TEXT("image")));
				// The offsets keep item ids distinct within a batch: review rows take 0 to 24,
				// held rows 100 to 124 and failed rows 200 to 224.
				Held.Add(JobsTabBenchmarkItem(BatchId, 100 + Index, TEXT("apply")));
				Failed.Add(JobsTabBenchmarkItem(BatchId, 200 + Index, TEXT("mesh")));
			}
			Batch->SetArrayField(TEXT("needs_review"), Review);
			Batch->SetArrayField(TEXT("held"), Held);
			Batch->SetArrayField(TEXT("failed"), Failed);
			Batches.Add(MakeShared<FJsonValueObject>(Batch));
		}
		const TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("batches"), Batches);
		Result->SetBoolField(TEXT("restarting"), false);
		return Result;
	}
}

int main()
{
	FSlateApplication::Create();
	FTeskuStyle::Create();
	FTeskuEditorCommands::RegisterBatches();
	const TSharedPtr<FJsonObject> Listing = JobsTabBenchmarkListing();
	// The interceptor holds this flag by reference, so flipping it later changes the answer to
	// batch_list without installing another one.
	bool bListBatches = false;
	// Answers batch_list from memory. For other commands it returns false and leaves OutAnswer
	// untouched. It refers to locals of main, so it has to be removed before they go out of scope.
	FTeskuCommandRegistry::Get().SetInterceptor([&Listing, &bListBatches](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
	{
		if (Name != FName(TEXT("batch_list"))) { return false; }
		OutAnswer = MakeValue(bListBatches ? Listing : MakeShared<FJsonObject>());
		return true;
	});

	// The job bodies return an empty object at once. Each job is pumped until it is finalized, for
	// up to 30 seconds, before the next one starts, so that the tab is built over finished jobs.
	for (int32 Index = 0; Index < 20; ++Index)
	{
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("import_assets"), nullptr, NAME_None, FString(), FString(),
			[](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> { return MakeValue(MakeShared<FJsonObject>()); });
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		UE::Testing::PumpUntil([Job]() { return Job->bFinalized.load(); }, 30.0);
	}
	// Fills the queue to its limit. The report reads the count back from the queue instead of
	// repeating this bound.
	for (int32 Index = 0; Index < FTeskuRunQueue::MaxQueued; ++Index)
	{
		FTeskuQueuedRun Run;
		Run.Kind = TEXT("create_3d_asset");
		Run.BusyKey = FName(TEXT("generate"));
		Run.Label = FString::Printf(TEXT("Create 3D asset: barrel %d"), Index);
		Run.Credits = 30;
		// An attempt to start this run gets a Busy error and no job, so the starter itself can
		// never turn a queued run into work during the timings.
		Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("waiting"))); };
		FTeskuRunQueue::Get().Add(MoveTemp(Run));
	}

	TSharedRef<STeskuBatches> Tab = SNew(STeskuBatches);
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(420.0, 1000.0))[Tab];
	// Arranged once before any clock starts, which keeps the first layout out of the refresh
	// figures.
	FSlateApplication::Get().ArrangeWindow(Window);

	UE::Benchmarks::FStallMeter Meter;
	const int32 Checks = 2000;
	const double CheckStart = JobsTabBenchmarkNow();
	// The timer callback is called directly, so 2000 checks run back to back without waiting for
	// the period. The average divides the whole loop, including the meter's own small cost: 50 ms
	// in total would print as 0.0250 ms.
	for (int32 Index = 0; Index < Checks; ++Index) { Meter.Measure("refresh check", [&] { Tab->OnRefreshTimer(0.0, STeskuBatches::RefreshPeriod); }); }
	const double CheckMs = (JobsTabBenchmarkNow() - CheckStart) / Checks;

	// Set after the checks, which had to run against an empty answer, and before the rebuilds, so
	// that batch_list now returns the three full batches.
	bListBatches = true;
	const int32 Rebuilds = 20;
	const double RebuildStart = JobsTabBenchmarkNow();
	for (int32 Index = 0; Index < Rebuilds; ++Index) { Meter.Measure("rebuild", [&] { Tab->Rebuild(); }); }
	const double RebuildMs = (JobsTabBenchmarkNow() - RebuildStart) / Rebuilds;
	// No layout runs between the rebuilds. This single one arranges what the last rebuild left, so
	// its time is not an average.
	const double LayoutStart = JobsTabBenchmarkNow();
	Meter.Measure("layout", [&] { FSlateApplication::Get().ArrangeWindow(Window); });
	const double LayoutMs = JobsTabBenchmarkNow() - LayoutStart;

	std::printf("refresh check (20 finished jobs, %d queued runs): %.4f ms\n", FTeskuRunQueue::Get().List().Num(), CheckMs);
	// The card and row counts come from the tab itself, so they show what was really built,
	// whatever the listing held.
	std::printf("rebuild (3 batches of 75 rows: %d review cards, %d rows): %.2f ms, then a layout: %.2f ms\n", Tab->NumReviewCards, Tab->NumItemRows, RebuildMs, LayoutMs);
	Meter.Print();

	// Removed while the listing and the flag it refers to still exist. The style and Slate then go
	// down in the reverse of the order they were created in.
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	FTeskuRunQueue::Get().Reset();
	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	return 0;
}
