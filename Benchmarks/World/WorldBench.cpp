// The level and its assets at a project's scale: 10,000 static mesh actors (or as many as the first argument says) spawned, moved, saved and
// loaded again; a mesh description of 1,000,000 triangles built, committed and built into a mesh; a
// 4096 x 4096 PNG decoded. Prints each phase's wall time and the process's memory high-water mark,
// and the longest game-thread stall of the editor's steps (filling the description is set-up, not one).
#include "Components/StaticMeshComponent.h"
#include "CoreMinimal.h"
#include "Engine/EngineContent.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "MeshDescription.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Modules/ModuleManager.h"
#include "StaticMeshAttributes.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/WorkWhileLoopRuns.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	/** 10,000 by default; `WorldBench 100000` measures a level of another size. */
	int32 ActorCount = 10000;
	constexpr int32 GridQuads = 708;
	constexpr int32 ImageSide = 4096;

	using UE::Benchmarks::PeakMiB;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	void Report(const char* Phase, double Seconds, int64 Count)
	{
		std::printf("%-40s %8.3f s  %12.1f /s   peak memory %7.1f MiB\n", Phase, Seconds, double(Count) / Seconds, PeakMiB());
	}

	/** A flat grid of Quads x Quads quads, two triangles each, with normals and UVs. */
	void BuildGrid(FMeshDescription& Mesh, int32 Quads)
	{
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		Attributes.GetPolygonGroupMaterialSlotNames()[Group] = TEXT("Ground");
		TArray<FVertexID> Vertices;
		for (int32 Y = 0; Y <= Quads; ++Y)
		{
			for (int32 X = 0; X <= Quads; ++X)
			{
				const FVertexID Vertex = Mesh.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, FMath::Sin(X * 0.1f) * 5.0f);
				Vertices.Add(Vertex);
			}
		}
		auto Corner = [&](int32 X, int32 Y) {
			const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertices[Y * (Quads + 1) + X]);
			Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(0, 0, 1);
			Attributes.GetVertexInstanceUVs()[Instance] = FVector2f(float(X) / Quads, float(Y) / Quads);
			return Instance;
		};
		for (int32 Y = 0; Y < Quads; ++Y)
		{
			for (int32 X = 0; X < Quads; ++X)
			{
				const FVertexInstanceID A = Corner(X, Y), B = Corner(X + 1, Y), C = Corner(X + 1, Y + 1), D = Corner(X, Y + 1);
				Mesh.CreateTriangle(Group, {A, C, B});
				Mesh.CreateTriangle(Group, {A, D, C});
			}
		}
	}
}

int main(int ArgCount, char** Arguments)
{
	if (ArgCount > 1 && std::atoi(Arguments[1]) > 0) { ActorCount = std::atoi(Arguments[1]); }
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-world-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	int32 Failed = 0;
	UE::Benchmarks::FStallMeter Meter;

	// The level
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Bench")), false);
	double Start = Now();
	TArray<AStaticMeshActor*> Actors;
	Meter.Measure("spawn the actors", [&] {
		for (int32 Index = 0; Index < ActorCount; ++Index)
		{
			AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector((Index % 100) * 200.0, (Index / 100) * 200.0, 0.0), FRotator(0, Index % 360, 0));
			Actor->GetStaticMeshComponent()->SetStaticMesh(Cube);
			Actor->SetFolderPath(FName(TEXT("Bench")));
			Actors.Add(Actor);
		}
	});
	Report("spawn the static mesh actors", Now() - Start, ActorCount);

	Start = Now();
	Meter.Measure("move the actors", [&] {
		for (AStaticMeshActor* Actor : Actors) { Actor->SetActorLocation(Actor->GetActorLocation() + FVector(0, 0, 100)); }
	});
	Report("move the actors", Now() - Start, ActorCount);

	FSavePackageArgs Args;
	// The reference saves the level in one step on the game thread (as builds before the steps did);
	// the save proper takes the records in steps with passes of the loop between them.
	for (const bool bInSteps : {false, true})
	{
		const char* Phase = bInSteps ? "save the level" : "save the level, reference (one step)";
		UE::Testing::SetPackageStepSeconds(bInSteps ? 0.0 : 1e6);
		Start = Now();
		// The level's save gets a meter of its own too: its longest stall is printed beside its time.
		UE::Benchmarks::FStallMeter SaveMeter;
		auto Save = [&] { return SaveMeter.Measure(Phase, [&] { return UPackage::SavePackage(World->GetPackage(), World, nullptr, Args); }); };
		if (!(bInSteps ? Meter.Measure(Phase, Save) : Save()))
		{
			std::printf("  the level did not save\n");
			++Failed;
		}
		Report(Phase, Now() - Start, ActorCount);
		std::printf("  longest game-thread stall of the save: %.1f ms\n", SaveMeter.WorstMilliseconds());
	}
	UE::Testing::SetPackageStepSeconds(0.0);
	TArray<uint8> SavedBytes;
	FFileHelper::LoadFileToArray(SavedBytes, *FString((Root / "Content/Maps/Bench.umap").string()));
	std::error_code SizeError;
	std::printf("  map file: %.1f MiB\n", double(std::filesystem::file_size(Root / "Content/Maps/Bench.umap", SizeError)) / (1024.0 * 1024.0));

	Actors.Reset();
	// Twice each, alternating: the reference makes the objects and reads their records from the
	// document's tree on the game thread in one step (as builds before the read-ahead and the steps
	// did); the reload proper has the records read ahead on the worker and the objects made in steps.
	UWorld* Loaded = nullptr;
	for (int32 Round = 0; Round < 2; ++Round)
	{
		for (const bool bReadAhead : {false, true})
		{
			UE::Testing::UnloadPackages();
			UE::Testing::SetPackageRecordsReadAhead(bReadAhead);
			UE::Testing::SetPackageStepSeconds(bReadAhead ? 0.0 : 1e6);
			const char* Phase = bReadAhead ? "reload the level" : "reload the level, reference (as before)";
			Start = Now();
			UE::Benchmarks::FStallMeter ReloadMeter;
			auto Reload = [&] { return ReloadMeter.Measure(Phase, [] { return LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Bench.Bench")); }); };
			Loaded = bReadAhead ? Meter.Measure(Phase, Reload) : Reload();
			Report(Phase, Now() - Start, ActorCount);
			std::printf("  longest game-thread stall of the reload: %.1f ms\n", ReloadMeter.WorstMilliseconds());
			// What was loaded saves as the file it was loaded from, byte for byte.
			TArray<uint8> Resaved;
			if (!Loaded || !UPackage::SavePackage(Loaded->GetPackage(), Loaded, nullptr, Args)
				|| !FFileHelper::LoadFileToArray(Resaved, *FString((Root / "Content/Maps/Bench.umap").string())) || Resaved != SavedBytes)
			{
				std::printf("  unexpected: the reloaded level does not save as the same bytes\n");
				++Failed;
			}
		}
	}
	UE::Testing::SetPackageRecordsReadAhead(true);
	UE::Testing::SetPackageStepSeconds(0.0);
	// The world settings are the level's first actor.
	if (!Loaded || Loaded->PersistentLevel->Actors.Num() != ActorCount + 1) { std::printf("  unexpected: the level did not come back whole\n"); ++Failed; }

	// A large mesh
	UStaticMesh* Ground = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Meshes/SM_Ground")), FName(TEXT("SM_Ground")), RF_Public | RF_Standalone);
	Start = Now();
	FMeshDescription* Description = Ground->CreateMeshDescription(0);
	// The benchmark's own set-up, as a tool or an importer would fill a description: not the editor's
	// step, so it is timed but left out of the stall meter.
	BuildGrid(*Description, GridQuads);
	const int32 Triangles = Description->Triangles().Num();
	Report("build a 1,000,000-triangle description", Now() - Start, Triangles);
	Ground->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Ground"), TEXT("Ground")));
	Start = Now();
	Meter.Measure("commit the description", [&] { Ground->CommitMeshDescription(0); });
	Report("commit it", Now() - Start, Triangles);
	Start = Now();
	Meter.Measure("build the mesh", [&] { Ground->Build(true); });
	// A large mesh builds on a worker while the editor draws frames; the figure is until its build is in the mesh.
	int32 Passes = 0;
	while (Ground->IsCompiling() && Passes < 100000)
	{
		Meter.Measure("loop passes while the mesh builds", [] { FEngineLoop::TickOnce(); });
		++Passes;
		if (Ground->IsCompiling()) { FEngineLoop::WaitForWork(0.01); }
	}
	Report("build the mesh", Now() - Start, Triangles);
	if (Ground->GetNumTriangles(0) != Triangles) { std::printf("  unexpected: %d triangles built of %d\n", Ground->GetNumTriangles(0), Triangles); ++Failed; }

	// A large image
	FImage Image(ImageSide, ImageSide, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	TArrayView<FColor> Pixels = Image.AsBGRA8();
	for (int32 Index = 0; Index < Pixels.Num(); ++Index)
	{
		const int32 X = Index % ImageSide, Y = Index / ImageSide;
		Pixels[Index] = FColor(uint8(X), uint8(Y), uint8((X * Y) >> 8), 255);
	}
	IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
	TArray<uint8> Png;
	if (!Wrappers.CompressImage(Png, EImageFormat::PNG, Image)) { std::printf("  the PNG could not be made\n"); ++Failed; }
	std::printf("  PNG of 4096 x 4096: %.1f MiB\n", Png.Num() / (1024.0 * 1024.0));
	Start = Now();
	FImage Decoded;
	// The editor decodes images of this size on workers (texture import, thumbnails), so the game
	// thread here only keeps the loop running while the decode is under way.
	bool bDecoded = false;
	Meter.Measure("decode a 4096 x 4096 PNG", [&] {
		UE::CoreUObject::RunWorkWhileLoopRuns([&] { bDecoded = Wrappers.DecompressImage(Png.GetData(), Png.Num(), Decoded); });
	});
	if (!bDecoded || Decoded.SizeX != ImageSide)
	{
		std::printf("  the PNG did not decode\n");
		++Failed;
	}
	Report("decode a 4096 x 4096 PNG", Now() - Start, int64(ImageSide) * ImageSide);

	UE::Testing::UnloadPackages();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	Meter.Print();
	std::printf("%s\n", Failed == 0 ? "all phases ok" : "FAILURES");
	return Failed == 0 ? 0 : 1;
}
