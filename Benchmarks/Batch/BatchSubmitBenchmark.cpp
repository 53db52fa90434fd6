// A batch_submit of 1,000 scene items, each a 4096 x 4096 crop framed square, in a headless
// editor: the time of the submission (the crop is framed once on a job worker, and each item's
// check copies the square), the worst game-thread stall over the submission and the seconds after
// it (the shared stall meter), and the memory high-water mark; beside them the reference, one crop
// framed on the game thread as every item's check did before. No service is reached: the stage work
// answers that there is none, so the batch pauses at once. An argument sets a smaller number of
// items for a quick look.
#include "CoreMinimal.h"
#include "Batch/TeskuBatches.h"
#include "Batch/TeskuEditorBatchOperations.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor/EditorBoot.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Modules/ModuleManager.h"
#include "Scene/TeskuScenePieces.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuEditorCommands.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/PathsTesting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	constexpr int32 DefaultItems = 1000;
	constexpr int32 Side = 4096;
	/** How long the loop is watched after the submission. */
	constexpr double WatchSeconds = 5.0;

	/** The editor's stage work without a service: every run answers that there is none. */
	class FNoServiceOperations final : public FTeskuEditorBatchOperations
	{
	public:
		using FTeskuEditorBatchOperations::FTeskuEditorBatchOperations;
		TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext&) override
		{
			return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, TEXT("the benchmark has no service")));
		}
	};

	/** A crop with a subject in its middle third, so the framing has something to frame. */
	bool WriteCrop(const FString& Path)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(240, 240, 240, 255), Side * Side);
		for (int32 Y = Side / 3; Y < Side * 2 / 3; ++Y)
		{
			for (int32 X = Side / 4; X < Side * 3 / 4; ++X) { Pixels[Y * Side + X] = FColor(40, 90, 160, 255); }
		}
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Module.CreateImageWrapper(EImageFormat::PNG);
		if (!Png->SetRaw(Pixels.GetData(), Pixels.Num() * 4ll, Side, Side, ERGBFormat::BGRA, 8)) { return false; }
		return FFileHelper::SaveArrayToFile(Png->GetCompressed(), *Path);
	}
}

int main(int ArgCount, char** Args)
{
	const int32 Items = ArgCount > 1 ? FMath::Clamp(std::atoi(Args[1]), 1, DefaultItems) : DefaultItems;
	const std::filesystem::path Project = std::filesystem::temp_directory_path() / ("tesku-batch-submit-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Project / "Content");
	const FString Root = FString(Project.string());
	UE::Testing::SetProjectDir(Root);
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TEXT("qoj_bench_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), TEXT("http://127.0.0.1:9/v1")},
		{TEXT("cache_dir"), Root / TEXT("Cache")},
		{TEXT("downloads_dir"), Root / TEXT("Downloads")},
	});
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("proj-bench");
	FTeskuCoreCommands::RegisterAll();
	FTeskuEditorCommands::RegisterBatches();
	FTeskuBatches::Get().FolderOverride = Root / TEXT("Saved/Tesku/batches");
	FTeskuBatches::Get().OperationsFactory = [](const FString& Folder) -> TSharedRef<ITeskuBatchOperations> { return MakeShared<FNoServiceOperations>(Folder); };

	const FString Crop = Root / TEXT("crop.png");
	if (!WriteCrop(Crop))
	{
		std::printf("could not write the crop\n");
		return 1;
	}
	TArray<TSharedPtr<FJsonValue>> List;
	for (int32 Index = 0; Index < Items; ++Index)
	{
		const TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("key"), FString::Printf(TEXT("item-%04d"), Index));
		Item->SetStringField(TEXT("pipeline"), TEXT("scene_asset"));
		Item->SetStringField(TEXT("prompt"), TEXT("a wooden chair"));
		Item->SetStringField(TEXT("crop_path"), Crop);
		Item->SetStringField(TEXT("framing"), TEXT("square"));
		Item->SetStringField(TEXT("stop_at"), TEXT("image"));
		List.Add(MakeShared<FJsonValueObject>(Item));
	}
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("items"), List);

	// The submission and the loop's passes after it run on the game thread through the stall meter.
	UE::Benchmarks::FStallMeter Meter;
	const double Start = UE::Benchmarks::NowSeconds();
	const FTeskuEnvelope Answer = Meter.Measure("batch_submit", [&Params] {
		return FTeskuCommandRegistry::Get().Execute(FName(TEXT("batch_submit")), Params, ETeskuScope::Local, 600.0);
	});
	const double Submitted = UE::Benchmarks::NowSeconds() - Start;
	const double WatchEnd = UE::Benchmarks::NowSeconds() + WatchSeconds;
	while (UE::Benchmarks::NowSeconds() < WatchEnd) { Meter.Measure("engine loop pass after the submission", [] { UE::Testing::PumpOnce(); }); }
	std::printf("batch_submit of %d items with %dx%d crops framed square: %s\n", Items, Side, Side, Answer.Ok() ? "accepted" : TCHAR_TO_UTF8(*Answer.ToString(false)));
	std::printf("submission: %.2f s in all (goal for 1,000 items <= 60 s), %.1f ms an item (goal <= 20 ms)\n", Submitted, Submitted * 1000.0 / Items);
	Meter.Print();
	std::printf("peak memory: %.0f MiB\n", UE::Benchmarks::PeakMiB());

	// The reference: what each item's check did on the game thread before, one framing of the crop.
	const double FramingStart = UE::Benchmarks::NowSeconds();
	const bool bFramed = FTeskuScenePieces::FrameSceneCrop(Crop, Root / TEXT("reference_square.png"), 0.08).HasValue();
	const double Framing = UE::Benchmarks::NowSeconds() - FramingStart;
	std::printf("reference, one crop framed on the game thread as each item's check did before: %.0f ms%s (%.0f s for %d items)\n", Framing * 1000.0,
		bFramed ? "" : " (failed)", Framing * Items, Items);

	FTeskuBatches::Get().StopAndWait();
	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Project, Ignored);
	return Answer.Ok() ? 0 : 1;
}
