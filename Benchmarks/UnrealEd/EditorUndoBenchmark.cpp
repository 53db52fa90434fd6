// The editor's undo at a level's scale: 10,000 actors are spawned, moved, undone and redone, first
// all in one transaction, then in one transaction each. Prints each phase's wall time and the
// process's memory high-water mark, and each undo and redo beside the forward operation it takes
// back (the reference, measured in the same run; the goal is within 2x of it).
#include "CoreMinimal.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/Guid.h"
#include "ScopedTransaction.h"
#include "Testing/PathsTesting.h"

#include "../Support/BenchmarkStallMeter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace
{
	// The phase names and step labels below spell out 10,000 and 20,000 as text, so they have to
	// be changed together with this number.
	constexpr int32 ActorCount = 10000;

	// Read from the steady clock, so only the difference of two readings means anything, and
	// setting the system clock during a phase does not disturb it.
	double Now()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	double PeakMiB()
	{
		struct rusage Usage;
		getrusage(RUSAGE_SELF, &Usage);
		// Linux gives ru_maxrss in KiB. It is the peak since the process started, so a later
		// phase's figure includes whatever earlier phases reached.
		return double(Usage.ru_maxrss) / 1024.0;
	}

	// Hands the seconds back so that a call can sit inside Compare or set a reference time. The
	// caller's Now() - Start is evaluated before the call, which keeps the printing out of the
	// measured time.
	double Report(const char* Phase, double Seconds, int32 Count)
	{
		std::printf("%-44s %8.3f s  %9.1f /s   peak memory %7.1f MiB\n", Phase, Seconds, Count / Seconds, PeakMiB());
		return Seconds;
	}

	/** A step taken back beside the forward operation it takes back. */
	void Compare(const char* What, double Seconds, double Forward)
	{
		// A forward phase of 2 s and an undo of 3 s print 1.50x. The ratio is only printed and
		// does not affect the exit code.
		std::printf("  %-42s %6.2fx the forward operation (goal <= 2x)\n", What, Seconds / Forward);
	}

	// Looked up on each call, since each of the two runs boots an editor of its own.
	UWorld* World() { return GEditor->GetEditorWorldContext().World(); }

	/** Every phase runs on the game thread as one step. */
	UE::Benchmarks::FStallMeter* Meter = nullptr;
	// Meter must be set before the first call, which main does. The meter keeps the name's pointer
	// rather than its text, so pass a string literal.
	template <typename FunctionType>
	void Step(const char* Name, FunctionType&& Function) { Meter->Measure(Name, std::forward<FunctionType>(Function)); }

	void Spawn(int32 Index)
	{
		// Lays the actors out in rows of 100, 100 units apart. The integer division picks the row:
		// index 250 lands at X 5000, Y 200.
		const FVector Location(Index % 100 * 100.0, Index / 100 * 100.0, 0.0);
		World()->SpawnActor<AStaticMeshActor>(Location, FRotator::ZeroRotator);
	}

	void Move(AActor* Actor)
	{
		// Must come before the move, so that the open transaction records the old location for
		// undo to restore.
		Actor->Modify();
		Actor->SetActorLocation(Actor->GetActorLocation() + FVector(0, 0, 50));
	}

	TArray<AActor*> PlacedActors()
	{
		// A copy, so that dropping the first entry leaves the level's own list as it is.
		TArray<AActor*> Actors = World()->PersistentLevel->Actors;
		Actors.RemoveAt(0); // the world settings
		return Actors;
	}

	void RunInOneTransaction()
	{
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		double Start = Now();
		Step("spawn 10,000 in one transaction", [] {
			FScopedTransaction Transaction(FText::FromString(TEXT("Spawn")));
			// The transaction closes when the lambda returns, so the cost of closing it counts in
			// both the phase time and the step.
			for (int32 Index = 0; Index < ActorCount; ++Index) { Spawn(Index); }
		});
		const double SpawnTime = Report("one transaction: spawn 10,000", Now() - Start, ActorCount);
		Start = Now();
		Step("move 10,000 in one transaction", [] {
			FScopedTransaction Transaction(FText::FromString(TEXT("Move")));
			for (AActor* Actor : PlacedActors()) { Move(Actor); }
		});
		const double MoveTime = Report("one transaction: move 10,000", Now() - Start, ActorCount);
		Start = Now();
		// Undo takes the newest transaction first, so the move has to be undone before the spawn.
		Step("undo the move", [] { GEditor->UndoTransaction(); });
		Compare("undo the move", Report("one transaction: undo the move", Now() - Start, ActorCount), MoveTime);
		Start = Now();
		Step("undo the spawn", [] { GEditor->UndoTransaction(); });
		Compare("undo the spawn", Report("one transaction: undo the spawn", Now() - Start, ActorCount), SpawnTime);
		Start = Now();
		// One redo brings back the spawn alone; the move stays undone.
		Step("redo the spawn", [] { GEditor->RedoTransaction(); });
		Compare("redo the spawn", Report("one transaction: redo the spawn", Now() - Start, ActorCount), SpawnTime);
		std::printf("  actors placed after redo: %d\n", PlacedActors().Num());
		UE::Editor::Shutdown();
		// Clears the first editor's unreferenced objects before the second run boots.
		CollectGarbage(RF_NoFlags);
	}

	void RunInTransactionsOfTheirOwn()
	{
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		double Start = Now();
		for (int32 Index = 0; Index < ActorCount; ++Index)
		{
			// One step per actor, so the stall meter sees the longest single spawn and not the
			// whole loop.
			Step("spawn one in its own transaction", [Index] {
				FScopedTransaction Transaction(FText::FromString(TEXT("Spawn")));
				Spawn(Index);
			});
		}
		const double SpawnTime = Report("10,000 transactions: spawn one each", Now() - Start, ActorCount);
		Start = Now();
		for (AActor* Actor : PlacedActors())
		{
			Step("move one in its own transaction", [Actor] {
				FScopedTransaction Transaction(FText::FromString(TEXT("Move")));
				Move(Actor);
			});
		}
		const double MoveTime = Report("10,000 transactions: move one each", Now() - Start, ActorCount);
		std::printf("  steps in the queue: %d\n", GEditor->Trans->GetQueueLength());
		// What one step keeps: the first half of the queue are spawns, the second half moves.
		int64 SpawnBytes = 0;
		int64 MoveBytes = 0;
		for (int32 Index = 0; Index < ActorCount; ++Index)
		{
			SpawnBytes += GEditor->Trans->GetTransaction(Index)->GetStoredBytes();
			// With one transaction per actor and phase, spawns sit at 0 to 9,999 and moves at
			// 10,000 to 19,999.
			MoveBytes += GEditor->Trans->GetTransaction(ActorCount + Index)->GetStoredBytes();
		}
		std::printf("  bytes kept per step: spawn %.0f, move %.0f\n", double(SpawnBytes) / ActorCount, double(MoveBytes) / ActorCount);
		Start = Now();
		// The first 10,000 undos take back the moves and the rest the spawns, hence the sum of
		// both times as reference.
		for (int32 Index = 0; Index < 2 * ActorCount; ++Index) { Step("undo one step", [] { GEditor->UndoTransaction(); }); }
		Compare("undo all 20,000 steps", Report("10,000 transactions: undo all 20,000 steps", Now() - Start, 2 * ActorCount), SpawnTime + MoveTime);
		Start = Now();
		// Redo replays from the oldest step, so this half of the queue is spawns only.
		for (int32 Index = 0; Index < ActorCount; ++Index) { Step("redo one step", [] { GEditor->RedoTransaction(); }); }
		Compare("redo 10,000 spawns", Report("10,000 transactions: redo 10,000 spawns", Now() - Start, ActorCount), SpawnTime);
		UE::Editor::Shutdown();
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	// Declared here so that it outlives both runs, which reach it through the Meter pointer; the
	// stall printed at the end is the worst of the two.
	UE::Benchmarks::FStallMeter StallMeter;
	Meter = &StallMeter;
	RunInOneTransaction();
	RunInTransactionsOfTheirOwn();
	StallMeter.Print();
	std::error_code Ignored;
	// With an error code passed in, a failed removal does not throw and the run still exits with
	// 0.
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
