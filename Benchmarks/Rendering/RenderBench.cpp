// The renderer on one core: 1280 x 720 pictures of a level of at least 1,000,000 triangles (400 actors
// of four meshes) and of a 200-actor sample level (basic shapes in plain and textured materials on
// a floor, under a sun, a sky light and an atmosphere). For each it prints the first frame (every
// mesh and material look made and copied to Mesa, as after a change: Mesa itself is started
// before it and timed apart) and the best of the following ones, each against its goal, with the
// triangles drawn.
// The reference is measured in the same run: a fixed loop of arithmetic over a 1280 x 720 frame.
// Besides wall times it prints CPU times, which on the one pinned core do not grow with the load
// other programs put on the machine; the goals are judged on them.
#include "Components/DirectionalLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "CoreMinimal.h"
#include "Engine/DirectionalLight.h"
#include "Engine/EngineContent.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/App.h"
#include "Misc/Guid.h"
#include "Rendering/SceneRendering.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "Testing/RenderingTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sched.h>
#include <string>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkGridMesh.h"
#include "../Support/BenchmarkStallMeter.h"
#include "../../Tests/Support/TestMaterials.h"

namespace
{
	const FIntPoint FrameSize(1280, 720);

	/** The process's CPU seconds: on one pinned core, the frame's cost whatever else the machine runs. */
	double CpuSeconds()
	{
		timespec Now;
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
		return Now.tv_sec + Now.tv_nsec * 1e-9;
	}
	constexpr int32 Repeats = 5;

	/** The same-run reference, in CPU seconds: 200 passes of a multiply-add over every channel of a 1280 x 720 frame. */
	double ReferenceSeconds()
	{
		TArray<float> Frame;
		Frame.Init(0.5f, FrameSize.X * FrameSize.Y * 4);
		const double Start = CpuSeconds();
		for (int32 Pass = 0; Pass < 200; ++Pass)
		{
			for (float& Value : Frame) { Value = Value * 0.999f + 0.0005f; }
		}
		volatile float Sink = Frame[Frame.Num() / 2];
		(void)Sink;
		return CpuSeconds() - Start;
	}

	/** A 512 x 512 texture times a tint parameter, and an instance of it per tint. */
	TArray<UMaterialInterface*> TintedTextures(int32 Count)
	{
		UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage());
		TArray<uint8> Bytes;
		for (int32 Y = 0; Y < 512; ++Y)
		{
			for (int32 X = 0; X < 512; ++X)
			{
				const uint8 V = ((X / 32 + Y / 32) % 2) ? 230 : 90;
				Bytes.Append({V, uint8(V / 2 + X / 8), uint8(255 - V / 3), 255});
			}
		}
		Texture->Source.Init(512, 512, 1, 1, TSF_BGRA8, Bytes.GetData());
		UMaterial* Base = NewObject<UMaterial>(GetTransientPackage());
		UMaterialExpressionTextureSample* Sample = NewObject<UMaterialExpressionTextureSample>(Base);
		Sample->Texture = Texture;
		Base->AddExpression(Sample);
		Base->BaseColor.Connect(0, Sample);
		TintBaseColour(Base, TEXT("Tint"));
		TArray<UMaterialInterface*> Instances;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(GetTransientPackage());
			Instance->SetParentEditorOnly(Base);
			Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Tint")), FLinearColor::MakeFromHSV8(uint8(Index * 40), 120, 255));
			Instances.Add(Instance);
		}
		return Instances;
	}

	AStaticMeshActor* Place(UWorld* World, UStaticMesh* Mesh, const FVector& Location, UMaterialInterface* Material, const FVector& Scale = FVector::OneVector)
	{
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, FRotator(0.0, Location.X * 0.37, 0.0));
		Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
		Actor->GetStaticMeshComponent()->SetMaterial(0, Material);
		Actor->SetActorScale3D(Scale);
		return Actor;
	}

	void Lights(UWorld* World)
	{
		World->SpawnActor<ADirectionalLight>(FVector::ZeroVector, FRotator(-40.0, 30.0, 0.0));
		World->SpawnActor<ASkyLight>(FVector::ZeroVector, FRotator::ZeroRotator);
		World->SpawnActor<ASkyAtmosphere>(FVector::ZeroVector, FRotator::ZeroRotator);
	}

	/** Starts Mesa afresh, with nothing kept from the level before, outside any frame's time. */
	void RestartRenderer()
	{
		FRenderingTesting::StopRenderer();
		const double Start = UE::Benchmarks::NowSeconds();
		if (!UE::Engine::Rendering::CanRenderNow())
		{
			std::printf("The renderer cannot start (is Mesa installed?)\n");
			std::exit(1);
		}
		std::printf("%-34s %7.3f s\n", "Mesa start", UE::Benchmarks::NowSeconds() - Start);
	}

	const char* Verdict(double Seconds, double Goal) { return Seconds <= Goal ? "met" : "NOT MET"; }

	/** With TESKU_RENDER_BENCH_FRAMES naming a folder, a picture's bytes (BGRA, rows from the top) go to a file there, to compare builds with. */
	void WriteFrame(const char* Name, const TArray<FColor>& Pixels)
	{
		const char* Folder = std::getenv("TESKU_RENDER_BENCH_FRAMES");
		if (!Folder || !*Folder) { return; }
		std::ofstream File(std::filesystem::path(Folder) / Name, std::ios::binary);
		File.write(reinterpret_cast<const char*>(Pixels.GetData()), (std::streamsize)Pixels.Num() * sizeof(FColor));
	}

	/** The level's first and later frames, each one step of the game thread (the meter keeps the steps' names, so they are literals). */
	struct FLevelSteps
	{
		const char* Level;
		const char* FirstFrame;
		const char* LaterFrame;
		/** The files the pictures go to when asked for. */
		const char* FirstFile;
		const char* LaterFile;
	};

	void Measure(UE::Benchmarks::FStallMeter& Meter, const FLevelSteps& Steps, UWorld* World, const FSceneRenderParams& View, double Reference, double Goal)
	{
		TArray<FColor> Pixels;
		int32 LooksBaked = 0;
		double Start = UE::Benchmarks::NowSeconds();
		double StartCpu = CpuSeconds();
		// The game thread's own processor time: what it holds of a frame, however loaded the machine is.
		double StartGameCpu = UE::Benchmarks::ThreadCpuSeconds();
		const char* const Level = Steps.Level;
		if (!Meter.Measure(Steps.FirstFrame, [&] { return UE::Engine::Rendering::RenderWorld(World, View, FrameSize, Pixels); }))
		{
			std::printf("%s: the renderer did not draw (is Mesa installed?)\n", Level);
			std::exit(1);
		}
		const double First = UE::Benchmarks::NowSeconds() - Start;
		const double FirstCpu = CpuSeconds() - StartCpu;
		const double FirstGameCpu = UE::Benchmarks::ThreadCpuSeconds() - StartGameCpu;
		WriteFrame(Steps.FirstFile, Pixels);
		LooksBaked = UE::Engine::Rendering::GetLastRenderStats().LooksBaked;
		double Best = 1e9, BestCpu = 1e9, BestGameCpu = 1e9;
		for (int32 Repeat = 0; Repeat < Repeats; ++Repeat)
		{
			Start = UE::Benchmarks::NowSeconds();
			StartCpu = CpuSeconds();
			StartGameCpu = UE::Benchmarks::ThreadCpuSeconds();
			Meter.Measure(Steps.LaterFrame, [&] { return UE::Engine::Rendering::RenderWorld(World, View, FrameSize, Pixels); });
			Best = FMath::Min(Best, UE::Benchmarks::NowSeconds() - Start);
			BestCpu = FMath::Min(BestCpu, CpuSeconds() - StartCpu);
			BestGameCpu = FMath::Min(BestGameCpu, UE::Benchmarks::ThreadCpuSeconds() - StartGameCpu);
		}
		WriteFrame(Steps.LaterFile, Pixels);
		const FSceneRenderStats Stats = UE::Engine::Rendering::GetLastRenderStats();
		std::printf("%s: %d x %d, %lld triangles, %d primitives, %d draws, %d material looks baked in the first frame\n", Level, Stats.Size.X, Stats.Size.Y,
			(long long)Stats.Triangles, Stats.Primitives, Stats.DrawCalls, LooksBaked);
		std::printf("    first frame  %7.3f s (cpu %7.3f s, %.2f x reference)   goal <= %.3f s: %s\n", First, FirstCpu, FirstCpu / Reference, Goal, Verdict(FirstCpu, Goal));
		std::printf("    later frames %7.3f s (cpu %7.3f s, %.2f x reference)   goal <= %.3f s: %s   (best of %d)\n", Best, BestCpu, BestCpu / Reference, Goal,
			Verdict(BestCpu, Goal), Repeats);
		std::printf("    game thread's own cpu: first frame %.3f s, later frames %.3f s (best)\n", FirstGameCpu, BestGameCpu);
	}
}

int main(int argc, char** argv)
{
	// "million" or "sample" runs one level alone (for a profiler); both run by default.
	const std::string Only = argc > 1 ? argv[1] : "";
	// One core: the rasteriser gets one thread, and the whole process one processor.
	setenv("LP_NUM_THREADS", "1", 0);
	cpu_set_t One;
	CPU_ZERO(&One);
	CPU_SET(sched_getcpu(), &One);
	sched_setaffinity(0, sizeof(One), &One);

	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-render-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Core::SetCanEverRender(true);

	RestartRenderer();
	const double Reference = ReferenceSeconds();
	// Each frame is asked for on the game thread, as the editor's viewport asks.
	UE::Benchmarks::FStallMeter Meter;
	std::printf("%-34s %7.3f s cpu\n", "reference (200 passes over a frame)", Reference);

	if (Only.empty() || Only == "million")
	{
		// A million triangles and a little more: 400 actors of four meshes of 2,592 triangles each.
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/MillionTriangles")), false);
		Lights(World);
		UStaticMesh* Meshes[4];
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Meshes[Index] = UE::Benchmarks::GridMesh(*FString::Printf(TEXT("/Game/Bench/Grid%d"), Index), *FString::Printf(TEXT("Grid%d"), Index), 36, 0.25f + 0.05f * Index);
			Meshes[Index]->Build(true);
		}
		UMaterial* Plain = NewSolidMaterial(FLinearColor(0.6f, 0.55f, 0.5f));
		for (int32 Index = 0; Index < 400; ++Index)
		{
			const FVector Location((Index / 20) * 120.0, (Index % 20) * 120.0 - 1200.0, (Index % 3) * 30.0);
			Place(World, Meshes[Index % 4], Location, Plain);
		}
		FSceneRenderParams View;
		View.Location = FVector(-900.0, 0.0, 1400.0);
		View.Rotation = FRotator(-45.0, 0.0, 0.0);
		Measure(Meter, {"1,000,000-triangle level", "first frame of the 1,000,000-triangle level", "a later frame of the 1,000,000-triangle level", "million-first.bgra",
			"million-later.bgra"}, World, View, Reference, 1.0);
	}
	RestartRenderer();
	if (Only.empty() || Only == "sample")
	{
		// The sample level: 200 basic shapes in 8 plain and 6 textured materials on a floor.
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/SampleLevel200")), false);
		Lights(World);
		UStaticMesh* Plane = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Plane")));
		Place(World, Plane, FVector(0.0, 0.0, 0.0), NewSolidMaterial(FLinearColor(0.3f, 0.3f, 0.3f)), FVector(40.0, 40.0, 1.0));
		TArray<UMaterialInterface*> Materials = TintedTextures(6);
		for (int32 Index = 0; Index < 8; ++Index) { Materials.Add(NewSolidMaterial(FLinearColor::MakeFromHSV8(uint8(Index * 31), 200, 220))); }
		for (int32 Index = 0; Index < 199; ++Index)
		{
			UStaticMesh* Shape = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(UE::Engine::Content::BasicShapeNames[Index % 4]));
			const FVector Location((Index / 14) * 180.0 - 1200.0, (Index % 14) * 180.0 - 1200.0, 50.0);
			Place(World, Shape, Location, Materials[Index % Materials.Num()], FVector(1.0 + (Index % 3) * 0.3));
		}
		FSceneRenderParams View;
		View.Location = FVector(-2200.0, 0.0, 900.0);
		View.Rotation = FRotator(-25.0, 0.0, 0.0);
		Measure(Meter, {"200-actor sample level", "first frame of the sample level", "a later frame of the sample level", "sample-first.bgra", "sample-later.bgra"}, World, View, Reference, 0.1);
	}

	Meter.Print();

	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
