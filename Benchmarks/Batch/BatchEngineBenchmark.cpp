// Times of the running batch engine: one scheduler pass over 10,000 waiting items (and how long
// another thread waits for the engine lock meanwhile), beside passes that look at every item
// again, a batch of 1,000 items run to its end on the fast options, on the memory store and on the
// file store, a start over a folder of stored batches (its read on a thread of its own), and status calls on one batch of 10,000 items. Beside each wait of another thread (one
// free, one pinned to a processor of its own) the longest hold of the lock is shown as the holder's
// own processor time: on a loaded machine a wall-clock wait also counts the time a holder was
// descheduled, which no change of the engine can shorten.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "BatchBenchmarkRequests.h"
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchLockTesting.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "Batch/TeskuBatchRecords.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobWait.h"
#include "TeskuJson.h"
#include "Testing/EngineLoopTesting.h"

#include "../Support/BenchmarkClock.h"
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

	/** One hold of an engine lock: the holder's processor time in it and its wall-clock time, and
	 *  how often the holder left its processor in it: of itself (it blocked, waiting for something
	 *  under the lock) or taken off by the system (descheduled). */
	struct FHold
	{
		double CpuSeconds = 0.0;
		double WallSeconds = 0.0;
		long Blocked = 0;
		long Descheduled = 0;
	};

	/** The calling thread's switches so far: (of itself, by the system). */
	std::pair<long, long> ThreadSwitches()
	{
		rusage Usage{};
		getrusage(RUSAGE_THREAD, &Usage);
		return {Usage.ru_nvcsw, Usage.ru_nivcsw};
	}

	/** Every hold of an engine lock, timed on the holding thread's own clocks. */
	class FLockHolds
	{
	public:
		FLockHolds() { TeskuBatchLockTesting::SetHoldWatcher(&Watch); }
		~FLockHolds() { TeskuBatchLockTesting::SetHoldWatcher(nullptr); }

		/** The longest holds since the last call, by processor time and by wall time, counting again from now. */
		static void Take(FHold& OutByCpu, FHold& OutByWall)
		{
			std::lock_guard<std::mutex> Guard(Mutex());
			OutByCpu = Longest(true);
			OutByWall = Longest(false);
			Longest(true) = FHold();
			Longest(false) = FHold();
		}

	private:
		static std::mutex& Mutex()
		{
			static std::mutex Instance;
			return Instance;
		}
		static FHold& Longest(bool bByCpu)
		{
			static FHold ByCpu;
			static FHold ByWall;
			return bByCpu ? ByCpu : ByWall;
		}
		static void Watch(bool bBegins)
		{
			// Holds of two engines' locks at once count as one, from the first take to the last let-go.
			thread_local int32 Depth = 0;
			thread_local FHold Start;
			if (bBegins)
			{
				if (Depth++ == 0)
				{
					const std::pair<long, long> Switches = ThreadSwitches();
					Start = FHold{UE::Benchmarks::ThreadCpuSeconds(), Seconds(), Switches.first, Switches.second};
				}
				return;
			}
			if (Depth == 0 || --Depth > 0) { return; }
			const double Wall = Seconds() - Start.WallSeconds;
			const std::pair<long, long> Switches = ThreadSwitches();
			// A hold cannot use more processor time than it lasted; a reading above that is the thread clock's own jump.
			const FHold Hold{FMath::Min(UE::Benchmarks::ThreadCpuSeconds() - Start.CpuSeconds, Wall), Wall, Switches.first - Start.Blocked,
				Switches.second - Start.Descheduled};
			std::lock_guard<std::mutex> Guard(Mutex());
			if (Hold.CpuSeconds > Longest(true).CpuSeconds) { Longest(true) = Hold; }
			if (Hold.WallSeconds > Longest(false).WallSeconds) { Longest(false) = Hold; }
		}
	};

	/** Idle ticks of each processor so far, from /proc/stat. */
	std::vector<long long> IdleTicks()
	{
		std::vector<long long> Idle;
		FILE* Stat = std::fopen("/proc/stat", "r");
		if (!Stat) { return Idle; }
		char Line[512];
		while (std::fgets(Line, sizeof(Line), Stat))
		{
			int Cpu = 0;
			long long User = 0, Nice = 0, System = 0, IdleTime = 0;
			if (std::sscanf(Line, "cpu%d %lld %lld %lld %lld", &Cpu, &User, &Nice, &System, &IdleTime) != 5) { continue; }
			if (Cpu >= (int)Idle.size()) { Idle.resize(Cpu + 1, 0); }
			Idle[Cpu] = IdleTime;
		}
		std::fclose(Stat);
		return Idle;
	}

	/** The processor a waiter is pinned to: TESKU_WAITER_CPU, else the one of this process's that was
	 *  idlest over a fifth of a second at the first call. */
	int WaiterCpu()
	{
		static const int Chosen = []()
		{
			if (const char* Given = std::getenv("TESKU_WAITER_CPU")) { return std::atoi(Given); }
			cpu_set_t Allowed;
			CPU_ZERO(&Allowed);
			if (sched_getaffinity(0, sizeof(Allowed), &Allowed) != 0) { return 0; }
			const std::vector<long long> Before = IdleTicks();
			std::this_thread::sleep_for(std::chrono::milliseconds(200));
			const std::vector<long long> After = IdleTicks();
			int Best = 0;
			long long BestIdle = -1;
			for (int Cpu = 0; Cpu < (int)std::min(Before.size(), After.size()); ++Cpu)
			{
				if (CPU_ISSET(Cpu, &Allowed) && After[Cpu] - Before[Cpu] > BestIdle)
				{
					Best = Cpu;
					BestIdle = After[Cpu] - Before[Cpu];
				}
			}
			return Best;
		}();
		return Chosen;
	}

	/** Another thread that takes the engine's lock over and over, and the longest it waited for it;
	 *  with PinnedCpu at 0 or above, pinned to that processor and, where the system allows it, at a
	 *  real-time priority, so that its own waits for a processor do not count in its figure. */
	class FLockWaitWatch
	{
	public:
		explicit FLockWaitWatch(FTeskuBatchEngine& Engine, double PauseSeconds = 0.0, int PinnedCpu = -1)
			: Reader([this, &Engine, PauseSeconds, PinnedCpu]()
			{
				if (PinnedCpu >= 0)
				{
					cpu_set_t One;
					CPU_ZERO(&One);
					CPU_SET(PinnedCpu, &One);
					pthread_setaffinity_np(pthread_self(), sizeof(One), &One);
					sched_param Priority{};
					Priority.sched_priority = 1;
					bRealTime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &Priority) == 0);
				}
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
		bool IsRealTime() const { return bRealTime.load(); }
		void Stop()
		{
			bDone.store(true);
			if (Reader.joinable()) { Reader.join(); }
		}

	private:
		std::atomic<bool> bDone{false};
		std::atomic<bool> bRealTime{false};
		std::atomic<double> Longest{0.0};
		std::thread Reader;
	};

	/** A free waiter and a pinned one, and what they and the holders' clocks saw. */
	class FLockWatch
	{
	public:
		explicit FLockWatch(FTeskuBatchEngine& Engine, double PauseSeconds = 0.0)
			// The pinned waiter always pauses between its takes: at a real-time priority it must leave its processor to others.
			: Free(Engine, PauseSeconds), Pinned(Engine, FMath::Max(PauseSeconds, 0.0002), WaiterCpu())
		{
			FHold Ignored;
			FLockHolds::Take(Ignored, Ignored);
		}
		/** Prints the longest waits and holds since the last report, counting again from now. */
		void Report(const char* What)
		{
			const double FreeWait = Free.Take();
			const double PinnedWait = Pinned.Take();
			FHold ByCpu;
			FHold ByWall;
			FLockHolds::Take(ByCpu, ByWall);
			std::printf("  %s: longest wait of another thread for the lock %.2f ms, of one pinned to cpu %d%s %.2f ms (wall clock; goal <= 16 ms)\n", What,
				FreeWait * 1000.0, WaiterCpu(), Pinned.IsRealTime() ? " at a real-time priority" : "", PinnedWait * 1000.0);
			std::printf("  %s: longest hold of the lock %.2f ms of its holder's processor time (%.2f ms wall), goal <= 16 ms: %s; longest on the wall clock %.2f ms "
				"(%.2f ms of processor time; the holder blocked %ld times and was descheduled %ld times in it)\n",
				What, ByCpu.CpuSeconds * 1000.0, ByCpu.WallSeconds * 1000.0, ByCpu.CpuSeconds <= 0.016 ? "met" : "MISSED", ByWall.WallSeconds * 1000.0,
				ByWall.CpuSeconds * 1000.0, ByWall.Blocked, ByWall.Descheduled);
		}
		void Stop()
		{
			Free.Stop();
			Pinned.Stop();
		}

	private:
		FLockWaitWatch Free;
		FLockWaitWatch Pinned;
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
		FLockWatch Holds(Engine);
		std::vector<double> Times;
		std::vector<double> CpuTimes;
		for (int32 Pass = 0; Pass < Passes; ++Pass)
		{
			const double Before = Seconds();
			const double CpuBefore = UE::Benchmarks::ThreadCpuSeconds();
			Engine.Tick();
			CpuTimes.push_back(UE::Benchmarks::ThreadCpuSeconds() - CpuBefore);
			Times.push_back(Seconds() - Before);
		}
		const double QuietWait = Watch.Take();
		// The reference: passes in which every batch is looked at item by item, as each pass did
		// before quiet batches were passed over. A review call (here an empty one) wakes its batch.
		std::vector<double> FullTimes;
		std::vector<double> FullCpuTimes;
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
			const double CpuBefore = UE::Benchmarks::ThreadCpuSeconds();
			Engine.Tick();
			FullCpuTimes.push_back(UE::Benchmarks::ThreadCpuSeconds() - CpuBefore);
			FullTimes.push_back(Seconds() - Before);
		}
		const double FullWait = Watch.Take();
		Watch.Stop();
		for (std::vector<double>* Each : {&Times, &CpuTimes, &FullTimes, &FullCpuTimes}) { std::sort(Each->begin(), Each->end()); }
		std::printf("one Tick over 10,000 waiting items, nothing changed since the last pass: median %.2f ms, slowest %.2f ms (goal <= 16 ms); "
			"longest wait of another thread for the lock: %.2f ms (goal <= 16 ms)\n",
			Times[Times.size() / 2] * 1000.0, Times.back() * 1000.0, QuietWait * 1000.0);
		// A pass lets the lock go between batches and yields there: on a loaded machine each yield can
		// cost a time slice of the wall clock, so the ticking thread's own processor time is shown too.
		std::printf("  the same passes in the ticking thread's processor time: median %.2f ms, slowest %.2f ms (goal <= 16 ms)\n",
			CpuTimes[CpuTimes.size() / 2] * 1000.0, CpuTimes.back() * 1000.0);
		std::printf("  reference, every batch looked at again (the work of every pass before): slowest %.2f ms (%.2f ms of processor time); longest wait for the lock meanwhile: "
			"%.2f ms (goal <= 16 ms: the lock is let go between batches)\n",
			FullTimes.back() * 1000.0, FullCpuTimes.back() * 1000.0, FullWait * 1000.0);
		std::printf("  (the longest of the review calls that woke the batches, each under the lock: %.2f ms)\n", LongestReview * 1000.0);
		Holds.Report("the quiet and the full passes");
		Holds.Stop();
		Engine.Stop(true);
	}

	/** Status calls on one batch of 10,000 items (the first running for an hour, the rest waiting for
	 *  it), as batch_status makes them, while other threads take the engine's lock. */
	void StatusOfOneLargeBatch(int32 Calls)
	{
		FTeskuBatchEngineOptions Options;
		Options.bJitter = false;
		Options.PollSchedules.Add(TEXT("image"), TArray<double>{3600.0});
		const TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		FTeskuBatchEngine Engine(MakeShared<FInstantCloud>(true), Store, Options);
		if (Engine.Start().HasError()) { std::printf("the engine did not start\n"); return; }
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Submitted = Engine.SubmitBatch(BatchBenchmark::SceneRequest(10000, true));
		if (Submitted.HasError()) { std::printf("refused: %s\n", TCHAR_TO_UTF8(*Submitted.GetError().Message)); return; }
		const FString BatchId = Submitted.GetValue()->GetStringField(TEXT("batch_id"));
		const double Deadline = Seconds() + 30.0;
		auto FirstRuns = [&]()
		{
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Status = Engine.Status(BatchId, 0, 1, {}, false, 0, 0);
			const TSharedPtr<FJsonObject>* Counts = nullptr;
			return Status.HasValue() && Status.GetValue()->TryGetObjectField(TEXT("counts"), Counts) && (*Counts)->GetNumberField(TEXT("running")) >= 1;
		};
		while (!FirstRuns() && Seconds() < Deadline) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

		FLockWatch Holds(Engine);
		// Every item changed since 0: a first call, then one following the version with results asked for.
		struct FCall
		{
			const char* What;
			int64 Since;
			bool bResult;
		};
		const FCall Kinds[] = {{"since 0, a page of 50 changed items", 0, false}, {"since now, with a page of 50 result rows", -1, true}};
		for (const FCall& Kind : Kinds)
		{
			std::vector<double> Times;
			std::vector<double> CpuTimes;
			int64 Since = Kind.Since;
			for (int32 Call = 0; Call < Calls; ++Call)
			{
				const double Before = Seconds();
				const double CpuBefore = UE::Benchmarks::ThreadCpuSeconds();
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Status(BatchId, Since < 0 ? 0 : Since, 50, {}, Kind.bResult, 0, 50);
				CpuTimes.push_back(UE::Benchmarks::ThreadCpuSeconds() - CpuBefore);
				Times.push_back(Seconds() - Before);
				if (Answer.HasError() || Answer.GetValue()->GetNumberField(TEXT("items")) != 10000.0) { std::printf("  unexpected status answer\n"); break; }
				if (Kind.Since < 0) { Since = (int64)Answer.GetValue()->GetNumberField(TEXT("next_since")); }
			}
			std::sort(Times.begin(), Times.end());
			std::sort(CpuTimes.begin(), CpuTimes.end());
			std::printf("Status of one batch of 10,000 items, %s: median %.2f ms, slowest %.2f ms (%.2f / %.2f ms of the caller's processor time)\n", Kind.What,
				Times[Times.size() / 2] * 1000.0, Times.back() * 1000.0, CpuTimes[CpuTimes.size() / 2] * 1000.0, CpuTimes.back() * 1000.0);
		}
		// References, in this run, on the stored copy of the batch: the counts as a status made them
		// under the lock before (each item's state and stage counted into the answer's objects, in
		// three passes over the items with the settled check), and one deep copy of the batch (what
		// taking the whole batch out of the lock would cost).
		const TArray<TSharedPtr<FJsonObject>> Stored = Store->LoadAll();
		if (Stored.Num() == 1)
		{
			std::vector<double> CountTimes;
			for (int32 Round = 0; Round < 5; ++Round)
			{
				const double CountStart = Seconds();
				const TSharedPtr<FJsonObject> Items = TeskuBatch::Obj(Stored[0], TEXT("items"));
				TSharedPtr<FJsonObject> Counts = MakeShared<FJsonObject>();
				TSharedPtr<FJsonObject> ByStage = MakeShared<FJsonObject>();
				int32 AtRest = 0;
				for (int32 Pass = 0; Pass < 3; ++Pass)
				{
					for (const FString& Id : TeskuBatch::Strings(Stored[0], TEXT("order")))
					{
						const TSharedPtr<FJsonObject> Item = TeskuBatch::Obj(Items, *Id);
						const FString State = TeskuBatch::Str(Item, TEXT("state"));
						if (Pass > 0) { AtRest += TeskuBatch::IsAtRestState(State) ? 1 : 0; continue; }
						Counts->SetNumberField(State, TeskuBatch::Num(Counts, *State) + 1.0);
						const TSharedPtr<FJsonObject> Stage = TeskuBatch::EnsureObject(ByStage, *TeskuBatch::Str(Item, TEXT("stage")));
						Stage->SetNumberField(State, TeskuBatch::Num(Stage, *State) + 1.0);
					}
				}
				CountTimes.push_back(Seconds() - CountStart);
			}
			std::sort(CountTimes.begin(), CountTimes.end());
			std::printf("  reference, the counting a status did under the lock before, on the stored copy: median %.2f ms\n", CountTimes[CountTimes.size() / 2] * 1000.0);
			const double CopyStart = Seconds();
			const TSharedPtr<FJsonObject> Copy = FTeskuJson::DeepCopy(Stored[0]);
			std::printf("  reference, one deep copy of the 10,000-item batch: %.2f ms\n", (Seconds() - CopyStart) * 1000.0);
		}
		Holds.Report("the status calls");
		Holds.Stop();
		Engine.Stop(true);
	}

	/** The game thread's steps of the runs to the end: the submission and the loop while the batch runs. */
	UE::Benchmarks::FStallMeter* Meter = nullptr;

	void RunToTheEnd(const TCHAR* StoreName, const TSharedRef<ITeskuBatchStore>& Store)
	{
		FTeskuBatchEngine Engine(MakeShared<FInstantCloud>(false), Store, FTeskuBatchEngineOptions::Fast());
		if (Engine.Start().HasError()) { std::printf("the engine did not start\n"); return; }
		const double Before = Seconds();
		// Submitted as batch_submit submits: with a pass of the engine loop between its steps.
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Meter->Measure("SubmitBatch of 1,000 items", [&Engine] {
			return Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000), [] { FTeskuJobWait::Pass(); });
		});
		if (Answer.HasError()) { std::printf("refused: %s\n", TCHAR_TO_UTF8(*Answer.GetError().Message)); return; }
		const double Submitted = Seconds();
		const FString BatchId = Answer.GetValue()->GetStringField(TEXT("batch_id"));
		// Another thread takes the lock over and over while the batch runs (the memory store's run is
		// the reference: no file work at all).
		FLockWaitWatch Watch(Engine, 0.0002);
		FLockWatch Holds(Engine, 0.0002);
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
		Holds.Report("while it ran");
		Holds.Stop();
		// The reference: what each whole save of the memory store did under the lock before, one deep copy of the batch.
		const TArray<TSharedPtr<FJsonObject>> Stored = Store->LoadAll();
		if (Stored.Num() == 1)
		{
			const double CopyStart = Seconds();
			const TSharedPtr<FJsonObject> Copy = FTeskuJson::DeepCopy(Stored[0]);
			std::printf("  reference, one deep copy of the 1,000-item batch as it ended: %.2f ms\n", (Seconds() - CopyStart) * 1000.0);
		}
		Engine.Stop(true);
	}

	/** An engine starting over a folder of BatchCount stored batches of 1,000 items (the first item of
	 *  each running for an hour, the rest waiting for it), while other threads take its lock. */
	void StartOverStoredBatches(int32 BatchCount)
	{
		const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-engine-start-bench-" + std::to_string(getpid()));
		const FString Folder(Root.string().c_str());
		FTeskuBatchEngineOptions Options;
		Options.bJitter = false;
		Options.PollSchedules.Add(TEXT("image"), TArray<double>{3600.0});
		{
			FTeskuBatchEngine Writer(MakeShared<FInstantCloud>(true), MakeShared<FTeskuBatchStore>(Folder), Options);
			for (int32 Batch = 0; Batch < BatchCount; ++Batch) { (void)Writer.SubmitBatch(BatchBenchmark::SceneRequest(1000, true)); }
		}
		// The reference: reading the folder, which the start did under the lock before.
		const double ReadStart = Seconds();
		const int32 Read = FTeskuBatchStore::ReadFolder(Folder).Num();
		const double ReadSeconds = Seconds() - ReadStart;

		FTeskuBatchEngine Engine(MakeShared<FInstantCloud>(true), MakeShared<FTeskuBatchStore>(Folder), Options);
		FLockWatch Holds(Engine);
		const double Before = Seconds();
		const bool bStarted = Engine.Start().HasValue();
		const double Started = Seconds() - Before;
		// The read runs on a thread of its own; the first call waits for it.
		const int32 Listed = Engine.Batches().Num();
		const double FirstCall = Seconds() - Before;
		// The scheduler's first passes over every loaded item belong to the start too.
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		std::printf("Start over a folder of %d batches of 1,000 items: answered in %.2f s%s, the first call after it in %.2f s (%d batches); reference, reading the folder alone (under the lock at every start before): %.2f s\n",
			Read, Started, bStarted ? "" : " (did not start)", FirstCall, Listed, ReadSeconds);
		Holds.Report("the start and its first passes");
		Holds.Stop();
		Engine.Stop(true);
		std::filesystem::remove_all(Root);
	}
}

int main(int argc, char** argv)
{
	// "tick": the scheduler passes only, many of them, for profiling.
	const bool bTickOnly = argc > 1 && std::string(argv[1]) == "tick";
	FLockHolds Holds;
	// "status": the status calls on one large batch only.
	if (argc > 1 && std::string(argv[1]) == "status")
	{
		StatusOfOneLargeBatch(10);
		return 0;
	}
	TickOverWaitingItems(bTickOnly ? 400 : 50);
	if (bTickOnly) { return 0; }
	StatusOfOneLargeBatch(10);
	UE::Benchmarks::FStallMeter StallMeter;
	Meter = &StallMeter;
	RunToTheEnd(TEXT("memory"), MakeShared<FTeskuMemoryBatchStore>());
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-engine-bench-" + std::to_string(getpid()));
	RunToTheEnd(TEXT("file"), MakeShared<FTeskuBatchStore>(FString(Root.string().c_str())));
	std::filesystem::remove_all(Root);
	StartOverStoredBatches(20);
	StallMeter.Print();
	return 0;
}
