// Times of the running batch engine: one scheduler pass over 10,000 waiting items (and how long
// another thread waits for the engine lock meanwhile), beside passes that look at every item
// again, and a batch of 1,000 items run to its end on the fast options, on the memory store and
// on the file store.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "BatchBenchmarkRequests.h"
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Testing/EngineLoopTesting.h"

#include "../Support/BenchmarkStallMeter.h"

namespace
{
	/** Every run starts at once; a run is reported RUNNING (bEndless) or SUCCEEDED at its first poll. */
	class FInstantCloud final : public ITeskuBatchOperations
	{
	public:
		explicit FInstantCloud(bool bInEndless) : bEndless(bInEndless) {}

		TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) override
		{
			Context.RunSending();
			Context.Record(TEXT("execution_id"), FString::Printf(TEXT("run-%d"), NextRun.fetch_add(1)));
			return MakeValue();
		}

		TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext&, const FString&) override
		{
			FTeskuBatchRunState Run;
			Run.Status = bEndless ? TEXT("RUNNING") : TEXT("SUCCEEDED");
			return MakeValue(Run);
		}

	private:
		const bool bEndless;
		std::atomic<int32> NextRun{1};
	};

	double Seconds()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	/** Another thread that takes the engine's lock over and over, and the longest it waited for it. */
	class FLockWaitWatch
	{
	public:
		explicit FLockWaitWatch(FTeskuBatchEngine& Engine, double PauseSeconds = 0.0)
			: Reader([this, &Engine, PauseSeconds]()
			{
				while (!bDone.load())
				{
					const double Before = Seconds();
					Engine.IsRunning();
					const double Waited = Seconds() - Before;
					double Seen = Longest.load();
					while (Waited > Seen && !Longest.compare_exchange_weak(Seen, Waited)) {}
					if (PauseSeconds > 0.0) { std::this_thread::sleep_for(std::chrono::duration<double>(PauseSeconds)); }
					else { std::this_thread::yield(); }
				}
			})
		{
		}
		~FLockWaitWatch() { Stop(); }
		/** The longest wait so far, starting the count again. */
		double Take() { return Longest.exchange(0.0); }
		void Stop()
		{
			bDone.store(true);
			if (Reader.joinable()) { Reader.join(); }
		}

	private:
		std::atomic<bool> bDone{false};
		std::atomic<double> Longest{0.0};
		std::thread Reader;
	};

	/** Ten batches of 1,000 items whose first item runs for an hour and the rest wait for it. */
	void TickOverWaitingItems(int32 Passes)
	{
		FTeskuBatchEngineOptions Options;
		Options.bJitter = false;
		Options.PollSchedules.Add(TEXT("image"), TArray<double>{3600.0});
		FTeskuBatchEngine Engine(MakeShared<FInstantCloud>(true), MakeShared<FTeskuMemoryBatchStore>(), Options);
		if (Engine.Start().HasError()) { std::printf("the engine did not start\n"); return; }
		TArray<FString> BatchIds;
		for (int32 Batch = 0; Batch < 10; ++Batch)
		{
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000, true));
			if (Answer.HasError()) { std::printf("refused: %s\n", TCHAR_TO_UTF8(*Answer.GetError().Message)); return; }
			BatchIds.Add(Answer.GetValue()->GetStringField(TEXT("batch_id")));
		}
		// Until every first item runs: then 10,000 items wait and nothing more is due for an hour.
		const double Deadline = Seconds() + 30.0;
		auto AllRunning = [&]()
		{
			for (const FString& BatchId : BatchIds)
			{
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Status = Engine.Status(BatchId, 0, 1, {}, false, 0, 0);
				const TSharedPtr<FJsonObject>* Counts = nullptr;
				if (Status.HasError() || !Status.GetValue()->TryGetObjectField(TEXT("counts"), Counts) || (*Counts)->GetNumberField(TEXT("running")) < 1) { return false; }
			}
			return true;
		};
		while (!AllRunning() && Seconds() < Deadline) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

		FLockWaitWatch Watch(Engine);
		std::vector<double> Times;
		for (int32 Pass = 0; Pass < Passes; ++Pass)
		{
			const double Before = Seconds();
			Engine.Tick();
			Times.push_back(Seconds() - Before);
		}
		const double QuietWait = Watch.Take();
		// The reference: passes in which every batch is looked at item by item, as each pass did
		// before quiet batches were passed over. A review call (here an empty one) wakes its batch.
		std::vector<double> FullTimes;
		double LongestReview = 0.0;
		for (int32 Pass = 0; Pass < FMath::Max(5, Passes / 10); ++Pass)
		{
			for (const FString& BatchId : BatchIds)
			{
				const double ReviewStart = Seconds();
				(void)Engine.Review(BatchId, {});
				LongestReview = std::max(LongestReview, Seconds() - ReviewStart);
			}
			// The scheduler thread, woken by the reviews, may take the pass first: both are timed
			// by the reader's waits, and the slowest pass here is the full one.
			const double Before = Seconds();
			Engine.Tick();
			FullTimes.push_back(Seconds() - Before);
		}
		const double FullWait = Watch.Take();
		Watch.Stop();
		std::sort(Times.begin(), Times.end());
		std::sort(FullTimes.begin(), FullTimes.end());
		std::printf("one Tick over 10,000 waiting items, nothing changed since the last pass: median %.2f ms, slowest %.2f ms (goal <= 16 ms); "
			"longest wait of another thread for the lock: %.2f ms (goal <= 16 ms)\n",
			Times[Times.size() / 2] * 1000.0, Times.back() * 1000.0, QuietWait * 1000.0);
		std::printf("  reference, every batch looked at again (the work of every pass before): slowest %.2f ms; longest wait for the lock meanwhile: "
			"%.2f ms (goal <= 16 ms: the lock is let go between batches)\n",
			FullTimes.back() * 1000.0, FullWait * 1000.0);
		std::printf("  (the longest of the review calls that woke the batches, each under the lock: %.2f ms)\n", LongestReview * 1000.0);
		Engine.Stop(true);
	}

	/** The game thread's steps of the runs to the end: the submission and the loop while the batch runs. */
	UE::Benchmarks::FStallMeter* Meter = nullptr;

	void RunToTheEnd(const TCHAR* StoreName, const TSharedRef<ITeskuBatchStore>& Store)
	{
		FTeskuBatchEngine Engine(MakeShared<FInstantCloud>(false), Store, FTeskuBatchEngineOptions::Fast());
		if (Engine.Start().HasError()) { std::printf("the engine did not start\n"); return; }
		const double Before = Seconds();
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Meter->Measure("SubmitBatch of 1,000 items", [&Engine] { return Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000)); });
		if (Answer.HasError()) { std::printf("refused: %s\n", TCHAR_TO_UTF8(*Answer.GetError().Message)); return; }
		const double Submitted = Seconds();
		const FString BatchId = Answer.GetValue()->GetStringField(TEXT("batch_id"));
		// Another thread takes the lock over and over while the batch runs (the memory store's run is
		// the reference: no file work at all).
		FLockWaitWatch Watch(Engine, 0.0002);
		const bool bSettled = Meter->Measure("the engine loop while the batch runs", [&] {
			return UE::Testing::PumpUntil([&]()
			{
				const TValueOrError<bool, FTeskuError> Done = Engine.IsWaitDone(BatchId, 0, TEXT("settled"));
				return Done.HasValue() && Done.GetValue();
			}, 600.0);
		});
		const double LongestWait = Watch.Take();
		Watch.Stop();
		std::printf("1,000 items of three cloud stages to their end on the fast options, %s store: submitted in %.2f s, done after %.2f s%s (%d runs)\n",
			TCHAR_TO_UTF8(StoreName), Submitted - Before, Seconds() - Before, bSettled ? "" : " (not settled)", Engine.SubmitCount.load());
		std::printf("  longest wait of another thread for the lock while it ran: %.2f ms (goal <= 16 ms)\n", LongestWait * 1000.0);
		Engine.Stop(true);
	}
}

int main(int argc, char** argv)
{
	// "tick": the scheduler passes only, many of them, for profiling.
	const bool bTickOnly = argc > 1 && std::string(argv[1]) == "tick";
	TickOverWaitingItems(bTickOnly ? 400 : 50);
	if (bTickOnly) { return 0; }
	UE::Benchmarks::FStallMeter StallMeter;
	Meter = &StallMeter;
	RunToTheEnd(TEXT("memory"), MakeShared<FTeskuMemoryBatchStore>());
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-engine-bench-" + std::to_string(getpid()));
	RunToTheEnd(TEXT("file"), MakeShared<FTeskuBatchStore>(FString(Root.string().c_str())));
	std::filesystem::remove_all(Root);
	StallMeter.Print();
	return 0;
}
