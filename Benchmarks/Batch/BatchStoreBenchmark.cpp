// Times of the batch store on a temporary folder: a submission of 80 and of 1,000 items (answered
// on the game thread), reading 100 batches of 1,000 items back, and journal appends in a second.
#include <chrono>
#include <cstdio>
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

extern char** environ;

namespace
{
	class FNoWork final : public ITeskuBatchOperations
	{
	public:
		TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext&) override { return MakeValue(); }
		TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext&, const FString&) override { return MakeValue(FTeskuBatchRunState()); }
	};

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
		std::printf("LoadAll of %d batches of 1000 items with their journals: %.2f s", Batches.Num(), Seconds() - Start);
		return Batches.Num() == 100 ? 0 : 1;
	}
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-batch-bench-" + std::to_string(getpid()));
	const FString Folder(Root.string().c_str());
	{
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Folder);
		FTeskuBatchEngine Engine(MakeShared<FNoWork>(), Store, FTeskuBatchEngineOptions());
		for (const int32 Count : {80, 1000})
		{
			const double Start = Seconds();
			const bool bAccepted = Engine.SubmitBatch(BatchBenchmark::SceneRequest(Count)).HasValue();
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
		for (int32 Batch = 0; Batch < 100; ++Batch) { Engine.SubmitBatch(BatchBenchmark::SceneRequest(1000)); }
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
	if (posix_spawn(&Reading, Self.c_str(), nullptr, nullptr, Argv, environ) == 0) { wait4(Reading, &Status, 0, &Usage); }
	std::printf(", peak memory %.1f MiB%s\n", double(Usage.ru_maxrss) / 1024.0, WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : " (failed)");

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
	return 0;
}
