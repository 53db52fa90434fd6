#include "StaticMeshCompiler.h"

#include <cerrno>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Misc/CoreDelegates.h"
#include "Misc/ScopeExit.h"
#include "StaticMesh/StaticMeshAsyncBuild.h"
#include "Testing/StaticMeshBuildTesting.h"

namespace
{
	std::atomic<bool> GBuildsHeld{false};
	std::atomic<int32> GStoppedBuilds{0};
	/** True on the thread that starts the builds' threads, where a build runs when no thread could be started for it. */
	thread_local bool GOnBuildStarter = false;

	/** Puts the calling thread at the lowest priority above the process's, as the editor's asset builds run. */
	void LowerToBuildPriority()
	{
		errno = 0;
		const int ProcessNice = getpriority(PRIO_PROCESS, 0);
		if (errno != 0) { return; }
		// On Linux a thread id names that thread alone; at +19 it gets about a seventieth of a normal thread's share.
		(void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), ProcessNice + 19 > 19 ? 19 : ProcessNice + 19);
	}

	/**
	 * Starts the builds' threads from a thread of its own, which runs while any start waits. A start on the game
	 * thread maps the new stack while the running builds fault their memory in, and a batch of builds is many starts.
	 */
	class FBuildThreadStarts
	{
	public:
		static FBuildThreadStarts& Get()
		{
			// Never destroyed: a starter may still be running while the process ends.
			static FBuildThreadStarts* Starts = new FBuildThreadStarts();
			return *Starts;
		}

		void Start(TUniqueFunction<void()>&& Body)
		{
			bool bStartStarter = false;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				Waiting.Add(MoveTemp(Body));
				bStartStarter = !bStarterRunning;
				bStarterRunning = true;
			}
			if (bStartStarter) { Async(EAsyncExecution::Thread, [this]() { Drain(); }); }
		}

	private:
		void Drain()
		{
			GOnBuildStarter = true;
			ON_SCOPE_EXIT { GOnBuildStarter = false; };
			for (;;)
			{
				TArray<TUniqueFunction<void()>> Starting;
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					if (Waiting.IsEmpty())
					{
						bStarterRunning = false;
						return;
					}
					Starting = MoveTemp(Waiting);
					Waiting.Reset();
				}
				for (TUniqueFunction<void()>& Body : Starting) { Async(EAsyncExecution::Thread, MoveTemp(Body)); }
			}
		}

		std::mutex Mutex;
		TArray<TUniqueFunction<void()>> Waiting;
		bool bStarterRunning = false;
	};
}

namespace UE::Engine::Private
{
	void FStaticMeshAsyncBuild::Run()
	{
		// A test that forgets to let go does not hang: the hold lasts a few seconds at most.
		for (int32 Wait = 0; Wait < 5000 && GBuildsHeld.load() && !bStopped.load(); ++Wait) { FPlatformProcess::Sleep(0.001f); }
		if (Superseded)
		{
			Superseded->Done.Wait();
			SectionSlots = Superseded->SectionSlots;
			for (const TArray<TArray<int32>>& Slots : SectionSlots) { AddMissingSections(Inputs.SectionInfoMap, Slots); }
			// What the superseded build made is never shown: its arrays' room is filled again here.
			if (Replaced.IsEmpty() && Superseded->Result.RenderData) { Replaced = MoveTemp(Superseded->Result.RenderData->LODResources); }
			Superseded.Reset();
		}
		TArray<const FMeshDescription*> Descriptions;
		for (const TSharedPtr<const FMeshDescription>& Snapshot : Snapshots) { Descriptions.Add(Snapshot.Get()); }
		BuildRenderData(Inputs, Descriptions, MoveTemp(Replaced), Result, &bStopped);
		SectionSlots.Add(Result.GroupMaterialIndices);
		if (Result.bStopped) { ++GStoppedBuilds; }
		// Let go before the game thread hears of the end: an edit after a wait then needs no copy.
		Descriptions.Reset();
		Snapshots.Reset();
	}

	/** The meshes with a build not yet applied, and every build whose worker may still run. */
	struct FStaticMeshCompilingState
	{
		TArray<UStaticMesh*> Pending;
		TArray<TSharedPtr<FStaticMeshAsyncBuild>> Running;

		static FStaticMeshCompilingState& Get()
		{
			static FStaticMeshCompilingState State;
			static const bool bExitHooked = []() {
				// Nothing of a build outlives the engine: its workers are waited for before the exit.
				FCoreDelegates::OnEnginePreExit.AddLambda([]() { FStaticMeshCompilingManager::Get().Shutdown(); });
				return true;
			}();
			(void)bExitHooked;
			return State;
		}

		/** At the end of the process, before the meshes still alive are: none of them keeps a build that points here. */
		~FStaticMeshCompilingState() { FStaticMeshCompilingManager::Get().Shutdown(); }

		void PruneRunning()
		{
			Running.RemoveAll([](const TSharedPtr<FStaticMeshAsyncBuild>& Build) { return Build->Done.IsReady(); });
		}
	};
}

using UE::Engine::Private::FStaticMeshAsyncBuild;
using UE::Engine::Private::FStaticMeshCompilingState;

FStaticMeshCompilingManager& FStaticMeshCompilingManager::Get()
{
	static FStaticMeshCompilingManager Manager;
	return Manager;
}

int32 FStaticMeshCompilingManager::GetNumRemainingMeshes() const
{
	return FStaticMeshCompilingState::Get().Pending.Num();
}

void UStaticMesh::StartAsyncBuild(TSharedRef<FStaticMeshAsyncBuild> Build)
{
	FStaticMeshCompilingState& State = FStaticMeshCompilingState::Get();
	// The build still running is stale from now on: it only names its sections, which this one takes first.
	if (PendingBuild) { PendingBuild->Stop(); }
	Build->Superseded = PendingBuild ? PendingBuild : StoppedBuild;
	StoppedBuild.Reset();
	if (!PendingBuild) { State.Pending.Add(this); }
	PendingBuild = Build;
	State.PruneRunning();
	State.Running.Add(Build);
	TPromise<void> Promise([]() { AsyncTask(ENamedThreads::GameThread, []() { FStaticMeshCompilingManager::Get().ProcessAsyncTasks(true); }); });
	Build->Done = Promise.GetFuture();
	FBuildThreadStarts::Get().Start([Build, Promise = MoveTemp(Promise)]() mutable
		{
			// Below the game thread, as the editor's asset builds run: a batch of them would otherwise take its cores.
			if (!IsInGameThread() && !GOnBuildStarter) { LowerToBuildPriority(); }
			Build->Run();
			Promise.SetValue();
		});
}

void UStaticMesh::FinishAsyncBuild()
{
	if (!PendingBuild)
	{
		// The built data went with a stopped build: a reader of them has the mesh built here.
		if (StoppedBuild && IsInGameThread())
		{
			int64 Triangles = 0;
			++BuildCount;
			BuildInPlace(DescriptionsToBuild(true, nullptr, Triangles));
		}
		return;
	}
	// Elsewhere than on the game thread the result cannot be written into the mesh: only its end is waited for.
	if (!IsInGameThread())
	{
		PendingBuild->Done.Wait();
		return;
	}
	const TSharedPtr<FStaticMeshAsyncBuild> Build = MoveTemp(PendingBuild);
	PendingBuild.Reset();
	FStaticMeshCompilingState::Get().Pending.RemoveSingle(this);
	Build->Done.Wait();
	ApplyBuild(Build->Result, Build->SectionSlots);
}

void UStaticMesh::StopAsyncBuild()
{
	check(IsInGameThread());
	if (!PendingBuild) { return; }
	// One that has ended costs less to write in than the next build does.
	if (PendingBuild->Done.IsReady())
	{
		FinishAsyncBuild();
		return;
	}
	PendingBuild->Stop();
	StoppedBuild = MoveTemp(PendingBuild);
	PendingBuild.Reset();
	FStaticMeshCompilingState::Get().Pending.RemoveSingle(this);
}

void UStaticMesh::DropAsyncBuild()
{
	StoppedBuild.Reset();
	if (!PendingBuild) { return; }
	PendingBuild.Reset();
	FStaticMeshCompilingState::Get().Pending.RemoveSingle(this);
}

void FStaticMeshCompilingManager::FinishCompilation(TArrayView<UStaticMesh* const> StaticMeshes)
{
	check(IsInGameThread());
	for (UStaticMesh* Mesh : StaticMeshes)
	{
		if (Mesh) { Mesh->FinishAsyncBuild(); }
	}
}

void FStaticMeshCompilingManager::FinishAllCompilation()
{
	check(IsInGameThread());
	// A mesh's apply may refresh what shows it, never start another build, but the list is read anew each time.
	while (!FStaticMeshCompilingState::Get().Pending.IsEmpty()) { FStaticMeshCompilingState::Get().Pending[0]->FinishAsyncBuild(); }
}

namespace
{
	/** The time a pass of the loop spends writing ended builds in when its time is limited; one is always written. */
	constexpr double DefaultApplyBudgetSeconds = 0.010;
	double GApplyBudgetSeconds = DefaultApplyBudgetSeconds;
	bool bApplyAtNextFrame = false;
	uint64 GApplyFrame = ~0ull;
	double GAppliedSeconds = 0.0;

	/** Applies what is left at the next pass of the loop: the game-thread tasks of this pass all run in it. */
	void ProcessAtNextFrame()
	{
		if (bApplyAtNextFrame) { return; }
		bApplyAtNextFrame = true;
		const uint64 Frame = GFrameCounter.load();
		FTSTicker::GetCoreTicker().AddTicker(TEXT("StaticMeshCompilingManager"), 0.0f, [Frame](float)
			{
				if (GFrameCounter.load() == Frame) { return true; }
				bApplyAtNextFrame = false;
				FStaticMeshCompilingManager::Get().ProcessAsyncTasks(true);
				return false;
			});
	}
}

void FStaticMeshCompilingManager::ProcessAsyncTasks(bool bLimitExecutionTime)
{
	check(IsInGameThread());
	FStaticMeshCompilingState& State = FStaticMeshCompilingState::Get();
	TArray<UStaticMesh*> Ended;
	for (UStaticMesh* Mesh : State.Pending)
	{
		if (Mesh->PendingBuild->Done.IsReady()) { Ended.Add(Mesh); }
	}
	if (GApplyFrame != GFrameCounter.load())
	{
		GApplyFrame = GFrameCounter.load();
		GAppliedSeconds = 0.0;
	}
	for (UStaticMesh* Mesh : Ended)
	{
		// Many builds ending together are written in over several passes; a reader waits for its own meanwhile.
		if (bLimitExecutionTime && GAppliedSeconds > GApplyBudgetSeconds)
		{
			ProcessAtNextFrame();
			break;
		}
		const double Start = FPlatformTime::Seconds();
		// An earlier apply of this pass may have waited for it already.
		if (State.Pending.Contains(Mesh)) { Mesh->FinishAsyncBuild(); }
		GAppliedSeconds += FMath::Max(FPlatformTime::Seconds() - Start, 1.0e-9);
	}
	State.PruneRunning();
}

void FStaticMeshCompilingManager::Shutdown()
{
	FStaticMeshCompilingState& State = FStaticMeshCompilingState::Get();
	while (!State.Pending.IsEmpty()) { State.Pending[0]->DropAsyncBuild(); }
	for (const TSharedPtr<FStaticMeshAsyncBuild>& Build : State.Running) { Build->Done.Wait(); }
	State.Running.Reset();
}

void UE::Testing::SetStaticMeshApplyBudget(double Seconds)
{
	GApplyBudgetSeconds = Seconds < 0.0 ? DefaultApplyBudgetSeconds : Seconds;
}

void UE::Testing::SetStaticMeshBuildsHeld(bool bHeld)
{
	GBuildsHeld = bHeld;
}

int32 UE::Testing::GetStoppedStaticMeshBuilds()
{
	return GStoppedBuilds.load();
}
