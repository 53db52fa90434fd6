// Preparing a large agent-built asset at the largest atlas: 40 parts showing 20 distinct meshes of
// 50,000 triangles each (1,000,000 triangles unwrapped and baked), at 4096 px with colours baked.
// Prints the preparation as its job runs it (what it reads taken on the game thread, the unwrap and the
// bake on the job's worker, the writes on the game thread), without and with baking, and the longest
// game-thread stall of those jobs (each job one step; the loop runs while the job works). References
// of the same run: the same preparations done whole on the game thread, as before they had a worker,
// and the eight dilation passes over a 4096 atlas alone; and the memory high-water mark.
// `--builds-in-place` builds every mesh on the game thread, the reference of the builds on workers.
#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/IConsoleManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "ScopedTransaction.h"
#include "Testing/PathsTesting.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "UObject/Package.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkGridMesh.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	constexpr int32 Meshes = 20;
	constexpr int32 Parts = 40;
	/** 158 x 158 quads: 49,928 triangles a mesh. */
	constexpr int32 QuadsPerMesh = 158;
	constexpr int32 AtlasSize = 4096;

	/** The whole preparation in one game-thread call, as it was made before it had a worker. */
	double TimePrepareHere(const FTeskuAssembly& Assembly, bool bBake, bool& bOk)
	{
		const double Start = UE::Benchmarks::NowSeconds();
		{
			const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: Prepare Bench")));
			bOk &= TeskuAssembly::Prepare(Assembly, AtlasSize, bBake).HasValue();
		}
		return UE::Benchmarks::NowSeconds() - Start;
	}

	/** The prepare_assembly job, waited for with the loop running, as a command that waits on it does. */
	double TimePrepareJob(UE::Benchmarks::FStallMeter& Meter, AActor* Root, bool bBake, bool& bOk)
	{
		const double Start = UE::Benchmarks::NowSeconds();
		Meter.Measure(bBake ? "prepare job with baking" : "prepare job without baking", [&] {
			const TWeakObjectPtr<AActor> Weak(Root);
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Ended = FTeskuJobWait::StartAndWait(TEXT("prepare_assembly"), MakeShared<FJsonObject>(),
				TEXT("Preparing..."), [Weak, bBake](FTeskuJobContext& Context) { return TeskuTexture::RunPrepareAssemblyJob(Weak, AtlasSize, bBake, Context); });
			bOk &= Ended.HasValue() && Ended.GetValue()->GetStatus() == ETeskuJobStatus::Succeeded;
		});
		return UE::Benchmarks::NowSeconds() - Start;
	}
}

int main(int ArgCount, char** Args)
{
	const bool bBuildsInPlace = ArgCount > 1 && std::strcmp(Args[1], "--builds-in-place") == 0;
	if (IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles")); MinTriangles && bBuildsInPlace)
	{
		MinTriangles->Set(1 << 30);
		// A batch of builds goes to workers whatever its meshes' sizes unless builds on workers are off.
		if (IConsoleVariable* OnWorkers = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation"))) { OnWorkers->Set(0); }
	}
	std::printf("mesh builds %s\n", bBuildsInPlace ? "in place (reference)" : "on workers");
	const std::filesystem::path Project = std::filesystem::temp_directory_path() / ("tesku-assembly-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Project / "Content");
	std::filesystem::create_directories(Project / "Plugins/Tesku/Content");
	const FString ProjectFile = FString(Project.string()) / TEXT("Bench.uproject");
	FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"MeshModelingToolsetExp\", \"Enabled\": true}]}"), *ProjectFile);
	UE::Testing::SetProjectDir(ProjectFile);
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), FString((Project / "Plugins/Tesku/Content").string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* World = GEditor->GetEditorWorldContext().World();

	AActor* Root = World->SpawnActor(AActor::StaticClass());
	USceneComponent* Scene = NewObject<USceneComponent>(Root, TEXT("Root"));
	Root->SetRootComponent(Scene);
	Scene->RegisterComponent();
	Root->SetActorLabel(TEXT("Bench Asset"));
	TArray<UStaticMesh*> Made;
	for (int32 Index = 0; Index < Meshes; ++Index)
	{
		const FString Name = FString::Printf(TEXT("SM_Part%02d"), Index);
		UStaticMesh* Mesh = UE::Benchmarks::GridMesh(*(TEXT("/Game/Bench/") + Name), *Name, QuadsPerMesh, 0.2f);
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		Made.Add(Mesh);
	}
	for (int32 Index = 0; Index < Parts; ++Index)
	{
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector(Index * 400.0, 0.0, 0.0), FRotator::ZeroRotator);
		Actor->GetStaticMeshComponent()->SetStaticMesh(Made[Index % Meshes]);
		Actor->SetActorLabel(FString::Printf(TEXT("Part%02d"), Index));
		Actor->AttachToActor(Root, FAttachmentTransformRules::KeepWorldTransform);
	}
	const TOptional<FTeskuAssembly> Assembly = TeskuAssembly::CollectParts(Root);
	const TSharedRef<FJsonObject> State = TeskuAssembly::StateJson(*Assembly);
	std::printf("asset: %d parts, %d distinct meshes, %d faces of the parts\n", int32(State->GetNumberField(TEXT("parts"))),
		int32(State->GetNumberField(TEXT("unique_meshes"))), int32(State->GetNumberField(TEXT("faces"))));

	bool bOk = true;
	UE::Benchmarks::FStallMeter Meter;
	const double Unwrap = TimePrepareJob(Meter, Root, false, bOk);
	std::printf("%-52s %8.3f s   peak memory %7.1f MiB\n", "prepare job without baking (unwrap, channels, assets)", Unwrap, UE::Benchmarks::PeakMiB());
	const double Baked = TimePrepareJob(Meter, Root, true, bOk);
	std::printf("%-52s %8.3f s   peak memory %7.1f MiB\n", "prepare job with baking", Baked, UE::Benchmarks::PeakMiB());
	const double UnwrapHere = TimePrepareHere(*Assembly, false, bOk);
	const double BakedHere = TimePrepareHere(*Assembly, true, bOk);
	std::printf("%-52s %8.3f s\n", "reference: without baking, all on the game thread", UnwrapHere);
	std::printf("%-52s %8.3f s\n", "reference: with baking, all on the game thread", BakedHere);
	TArray<FColor> Pixels;
	Pixels.Init(FColor(153, 153, 153, 255), AtlasSize * AtlasSize);
	TArray<uint8> Coverage;
	Coverage.SetNumZeroed(AtlasSize * AtlasSize);
	for (int32 Index = 0; Index < AtlasSize * AtlasSize; Index += 97) { Coverage[Index] = 1; }
	const double DilateStart = UE::Benchmarks::NowSeconds();
	TeskuAssembly::DilateAtlas(Pixels, Coverage, AtlasSize, TeskuAssembly::AtlasDilationPasses);
	const double Dilate = UE::Benchmarks::NowSeconds() - DilateStart;
	std::printf("%-52s %8.3f s\n", "  of which the bake (with - without - dilation)", BakedHere - UnwrapHere - Dilate);
	std::printf("%-52s %8.3f s   (on the worker)\n", "  of which the dilation (8 passes at 4096)", Dilate);
	std::printf("%-52s %7.1f MiB\n", "peak memory", UE::Benchmarks::PeakMiB());
	Meter.Print();

	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Project, Ignored);
	return bOk ? 0 : 1;
}
