// Times of the batch store on a temporary folder: a submission of 80 and of 1,000 items (answered
// on the game thread as batch_submit answers it), reading 100 batches of 1,000 items back, the engine's start over them (its
// read on a thread of its own, the first list after it waiting with the loop running, beside the
// same read on the game thread as every start did it before), and journal appends in a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "BatchBenchmarkRequests.h"
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchStore.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobWait.h"

#include "../Support/BenchmarkStallMeter.h"

extern char** environ;

namespace
{
	class FNoWork final : public ITeskuBatchOperations
	{
	public:
		TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext&) override { return MakeValue(); }
		TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext&, const FString&) override { return MakeValue(FTeskuBatchRunState()); }
	};

	/** Where the reading process hands its read time to the parent. */
	constexpr int ReadSecondsFd = 3;

	/** Submissions are made as batch_submit makes them: with a pass of the engine loop between their steps. */
	void BetweenSteps() { FTeskuJobWait::Pass(); }

	double Seconds()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

}

int main(int argc, char** argv)
{
	if (argc == 3 && std::string(argv[1]) == "read")
	{
		FTeskuBatchStore Reader{FString(argv[2])};
		const double Start = Seconds();
		const TArray<TSharedPtr<FJsonObject>> Batches = Reader.LoadAll();
		const double Read = Seconds() - Start;
		std::printf("LoadAll of %d batches of 1000 items with their journals: %.2f s", Batches.Num(), Read);
		// The parent shows it as the reference: every start read the folder so, on the game thread.
		if (fcntl(ReadSecondsFd, F_GETFD) != -1) { dprintf(ReadSecondsFd, "%.9f", Read); }
		return Batches.Num() == 100 ? 0 : 1;
	}
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-batch-bench-" + std::to_string(getpid()));
	const FString Folder(Root.string().c_str());
	// Submissions are answered on the game thread, and the engine's start reads the folder there;
	// the journal's appends are the engine's own threads' work.
	UE::Benchmarks::FStallMeter Meter;
	double ReferenceReadMilliseconds = 0.0;
	{
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Folder);
		FTeskuBatchEngine Engine(MakeShared<FNoWork>(), Store, FTeskuBatchEngineOptions());
		for (const int32 Count : {80, 1000})
		{
			const double Start = Seconds();
			const bool bAccepted = Meter.Measure(Count == 80 ? "submit 80 items" : "submit 1000 items", [&Engine, Count] {
				return Engine.SubmitBatch(BatchBenchmark::SceneRequest(Count), BetweenSteps).HasValue();
			});
			std::printf("submit %4d items on the file store: %.3f s%s\n", Count, Seconds() - Start, bAccepted ? "" : " (refused)");
		}
	}
	std::filesystem::remove_all(Root);

	// A folder of 100 batches of 1,000 items, each with a journal of JournalLines lines.
	constexpr int32 JournalLines = 50;
	{
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Folder);
		FTeskuBatchEngine Engine(MakeShared<FNoWork>(), Store, FTeskuBatchEngineOptions());
		const double Start = Seconds();
		for (int32 Batch = 0; Batch < 100; ++Batch)
		{
			Meter.Measure("submit one of 100 batches of 1000 items", [&Engine] { Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000), BetweenSteps); });
		}
		std::printf("write 100 batches of 1000 items: %.2f s\n", Seconds() - Start);
	}
	{
		FTeskuBatchStore Writer(Folder);
		const TArray<TSharedPtr<FJsonObject>> Batches = Writer.LoadAll();
		const double Start = Seconds();
		for (const TSharedPtr<FJsonObject>& Batch : Batches)
		{
			const TSharedPtr<FJsonObject> Items = Batch->GetObjectField(TEXT("items"));
			int32 Lines = 0;
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Items->Values)
			{
				if (++Lines > JournalLines) { break; }
				Batch->SetNumberField(TEXT("version"), Batch->GetNumberField(TEXT("version")) + 1);
				Writer.SaveItem(Batch, Entry.Value->AsObject());
			}
		}
		std::printf("journal %d lines in each of 100 batches: %.2f s\n", JournalLines, Seconds() - Start);
	}
	// Read in a process of its own, so its peak memory is the reading's alone.
	std::fflush(stdout);
	std::string Self = std::filesystem::read_symlink("/proc/self/exe").string();
	std::string Mode = "read";
	std::string Path = Root.string();
	char* Argv[] = {Self.data(), Mode.data(), Path.data(), nullptr};
	pid_t Reading = -1;
	int Status = 0;
	rusage Usage{};
	int ReadPipe[2] = {-1, -1};
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	const bool bPipe = pipe(ReadPipe) == 0;
	if (bPipe)
	{
		// The read end is closed first: it may hold the number the write end is given.
		posix_spawn_file_actions_addclose(&Actions, ReadPipe[0]);
		posix_spawn_file_actions_adddup2(&Actions, ReadPipe[1], ReadSecondsFd);
	}
	if (posix_spawn(&Reading, Self.c_str(), &Actions, nullptr, Argv, environ) == 0)
	{
		if (bPipe) { close(ReadPipe[1]); }
		wait4(Reading, &Status, 0, &Usage);
	}
	else if (bPipe) { close(ReadPipe[1]); }
	posix_spawn_file_actions_destroy(&Actions);
	std::printf(", peak memory %.1f MiB%s\n", double(Usage.ru_maxrss) / 1024.0, WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : " (failed)");
	if (bPipe)
	{
		char Text[64] = {};
		const ssize_t Got = read(ReadPipe[0], Text, sizeof(Text) - 1);
		close(ReadPipe[0]);
		if (Got > 0) { ReferenceReadMilliseconds = std::atof(Text) * 1000.0; }
	}

	// The engine's start over the folder, on the game thread: the read runs on a thread of its own and
	// the first list waits for it with the engine loop running. What it lists must be what the folder holds.
	{
		const TArray<TSharedPtr<FJsonObject>> Stored = FTeskuBatchStore::ReadFolder(Folder);
		TMap<FString, int32> StoredItems;
		for (const TSharedPtr<FJsonObject>& Batch : Stored) { StoredItems.Add(Batch->GetStringField(TEXT("id")), Batch->GetObjectField(TEXT("items"))->Values.Num()); }
		FTeskuBatchEngine Engine(MakeShared<FNoWork>(), MakeShared<FTeskuBatchStore>(Folder), FTeskuBatchEngineOptions());
		const double Start = Seconds();
		const bool bStarted = Meter.Measure("the engine's start over 100 batches", [&Engine] { return Engine.Start().HasValue(); });
		const double Answered = Seconds() - Start;
		// A call right after the start waits for its read with the loop running: a look at one batch.
		const FString FirstId = Stored.Num() > 0 ? Stored[0]->GetStringField(TEXT("id")) : FString();
		const bool bFound = Meter.Measure("the first call after the start (waits for its read)", [&Engine, &FirstId] { return Engine.IsWaitDone(FirstId, 0, TEXT("version")).HasValue(); });
		const double Read = Seconds() - Start;
		// The comparison is the benchmark's own bookkeeping, not a step of the game thread's.
		const double ListStart = Seconds();
		const TArray<TSharedPtr<FJsonValue>> Listed = Engine.Batches();
		const double ListSeconds = Seconds() - ListStart;
		// A list again with nothing changed between, as a click on the list does it; it must answer the same.
		const double AgainStart = Seconds();
		const TArray<TSharedPtr<FJsonValue>> Again = Engine.Batches();
		const double AgainSeconds = Seconds() - AgainStart;
		bool bAgainSame = Again.Num() == Listed.Num();
		for (int32 Index = 0; bAgainSame && Index < Again.Num(); ++Index) { bAgainSame = FJsonValue::CompareEqual(*Again[Index], *Listed[Index]); }
		int32 Same = 0;
		for (const TSharedPtr<FJsonValue>& Summary : Listed)
		{
			const TSharedPtr<FJsonObject> Shown = Summary->AsObject();
			const int32* Items = StoredItems.Find(Shown->GetStringField(TEXT("batch_id")));
			Same += Items && *Items == (int32)Shown->GetNumberField(TEXT("items")) ? 1 : 0;
		}
		const bool bSame = bStarted && bFound && Listed.Num() == Stored.Num() && Same == Stored.Num();
		std::printf("engine start over 100 batches on the game thread: answered in %.3f s, first call answered after %.2f s; then a list of %d batches (%s the folder's) in %.3f s\n",
			Answered, Read, Listed.Num(), bSame ? "the same as" : "NOT the same as", ListSeconds);
		std::printf("  a second list with nothing changed: %.3f s (%s the first)\n", AgainSeconds, bAgainSame ? "the same as" : "NOT the same as");
		std::printf("  reference, the same read on the game thread as every start did it before (LoadAll, in its own process): %.2f s\n", ReferenceReadMilliseconds / 1000.0);
		Engine.Stop(true);
	}

	// Appends: one item change after another, each flushed to the disk before the next.
	{
		std::filesystem::remove_all(Root);
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Folder, 1 << 30);
		FTeskuBatchEngine Engine(MakeShared<FNoWork>(), Store, FTeskuBatchEngineOptions());
		Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000));
		FTeskuBatchStore Writer(Folder, 1 << 30);
		const TSharedPtr<FJsonObject> Batch = Writer.LoadAll()[0];
		const TSharedPtr<FJsonObject> Item = Batch->GetObjectField(TEXT("items"))->Values.begin()->Value->AsObject();
		int32 Appends = 0;
		const double Start = Seconds();
		while (Seconds() - Start < 1.0)
		{
			Batch->SetNumberField(TEXT("version"), Batch->GetNumberField(TEXT("version")) + 1);
			Appends += Writer.SaveItem(Batch, Item) ? 1 : 0;
		}
		std::printf("journal appends in one second: %d\n", Appends);
	}
	std::filesystem::remove_all(Root);
	Meter.Print();
	return 0;
}
