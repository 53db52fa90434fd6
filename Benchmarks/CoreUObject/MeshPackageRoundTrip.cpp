// A package holding one large mesh: a static mesh of 1,000,000 triangles whose corners carry normals,
// tangents, binormal signs, two UV sets and colours is committed, saved, unloaded and loaded again.
// Each time is printed against its reference measured in the same run: the save against a raw write
// of the mesh description's serialised bytes (three of each in turns, their medians compared), the load
// against a raw read of them, and the file's
// size against what the description's arrays hold in memory and against the serialised bytes (which
// hold a channel of one value once). The save's and the load's longest game-thread stalls are printed
// too; the load is measured with the mesh's build in place first (the reference) and then on a
// worker, as the engine does it, with the loop running until the build is written into the mesh.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "MeshDescription.h"
#include "Misc/FileHelper.h"
#include "Misc/EngineLoop.h"
#include "Misc/Guid.h"
#include "Serialization/MemoryWriter.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkGridMesh.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	using UE::Benchmarks::PeakMiB;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	void Report(const char* Phase, double Seconds, double Reference, const char* ReferenceName)
	{
		std::printf("%-34s %8.3f s   %-10s %8.3f s   %5.2fx   peak memory %7.1f MiB\n", Phase, Seconds, ReferenceName, Reference, Seconds / Reference, PeakMiB());
	}

	int64 ValueBytes(EMeshAttributeType Type)
	{
		switch (Type)
		{
		case EMeshAttributeType::Bool: return 1;
		case EMeshAttributeType::Name: return sizeof(FName);
		case EMeshAttributeType::Vector2f: return 8;
		case EMeshAttributeType::Vector3f: return 12;
		case EMeshAttributeType::Vector4f: return 16;
		default: return 4;
		}
	}

	/** What the description's arrays hold in memory: the slots' flags, the ids and every attribute's values. */
	int64 ArrayBytesOf(const FMeshDescription& Mesh)
	{
		int64 Bytes = 0;
		auto Add = [&Bytes](const auto& Elements, const FAttributesSetBase& Attributes) {
			Bytes += Elements.GetArraySize();
			TArray<FName> Names;
			Attributes.GetAttributeNames(Names);
			for (const FName& Name : Names)
			{
				const FMeshAttributeArrayBase* Array = Attributes.FindArray(Name);
				Bytes += (int64)Array->GetNumChannels() * Attributes.GetNumElements() * ValueBytes(Array->GetType());
			}
		};
		Add(Mesh.Vertices(), Mesh.VertexAttributes());
		Add(Mesh.VertexInstances(), Mesh.VertexInstanceAttributes());
		Add(Mesh.Edges(), Mesh.EdgeAttributes());
		Add(Mesh.Triangles(), Mesh.TriangleAttributes());
		Add(Mesh.Polygons(), Mesh.PolygonAttributes());
		Add(Mesh.PolygonGroups(), Mesh.PolygonGroupAttributes());
		// An instance's vertex, an edge's two, a triangle's corners' instances, vertices and edges, its polygon and group.
		Bytes += 4 * ((int64)Mesh.VertexInstances().GetArraySize() + 2 * (int64)Mesh.Edges().GetArraySize() + 11 * (int64)Mesh.Triangles().GetArraySize());
		// A polygon's group and its contour's count and instances.
		for (int32 Slot = 0; Slot < Mesh.Polygons().GetArraySize(); ++Slot) { Bytes += 4 * (2 + (int64)Mesh.GetNumPolygonVertices(FPolygonID(Slot))); }
		return Bytes;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-mesh-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	int32 Failed = 0;

	double Start = Now();
	UStaticMesh* Mesh = UE::Benchmarks::GridMesh(TEXT("/Game/Bench/SM_Full"), TEXT("SM_Full"), UE::Benchmarks::MillionTriangleGridQuads, 1.0f, true);
	Mesh->CommitMeshDescription(0);
	const int32 Triangles = Mesh->GetMeshDescription(0)->Triangles().Num();
	std::printf("%-34s %8.3f s   %d triangles, peak memory %.1f MiB\n", "build and commit the mesh", Now() - Start, Triangles, PeakMiB());

	const int64 InMemoryBytes = ArrayBytesOf(*Mesh->GetMeshDescription(0));
	// The reference: the description's stored bytes, written and read raw.
	TArray<uint8> Bytes;
	{
		FMemoryWriter Writer(Bytes, true);
		Mesh->GetMeshDescription(0)->Serialize(Writer);
	}
	// The copy into the system's file cache runs at very different speeds from one write to the next on a
	// shared machine: the raw write and the save are taken in turns, three times each, each to a file of its
	// own, and their medians compared.
	constexpr int32 Rounds = 3;
	const FString RawFile = FString((Root / "raw-0.bin").string());
	double RawWrites[Rounds];
	double Saves[Rounds];
	FSavePackageArgs Args;
	UE::Benchmarks::FStallMeter Meter;
	UE::Benchmarks::FStallMeter SaveMeter;
	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		Start = Now();
		if (!FFileHelper::SaveArrayToFile(Bytes, *FString((Root / ("raw-" + std::to_string(Round) + ".bin")).string()))) { std::printf("  the raw write failed\n"); ++Failed; }
		RawWrites[Round] = Now() - Start;
		// Each save makes a new file, as each raw write does: a save over a file the system has not written
		// out yet waits while it starts writing the new one out (the price of replacing it safely).
		std::error_code Removed;
		std::filesystem::remove(Root / "Content/Bench/SM_Full.uasset", Removed);
		Start = Now();
		if (!Meter.Measure("save the mesh package", [&] { return SaveMeter.Measure("save", [&] { return UPackage::SavePackage(Mesh->GetPackage(), Mesh, nullptr, Args); }); }))
		{
			std::printf("  the mesh did not save\n");
			++Failed;
		}
		Saves[Round] = Now() - Start;
	}
	const int64 ArrayBytes = Bytes.Num();
	Bytes.Empty();
	auto Median = [](double* Values) {
		std::sort(Values, Values + Rounds);
		return Values[Rounds / 2];
	};
	std::printf("  each round: save / raw write");
	for (int32 Round = 0; Round < Rounds; ++Round) { std::printf("  %.3f / %.3f s", Saves[Round], RawWrites[Round]); }
	std::printf("\n");
	const double Save = Median(Saves);
	const double RawWrite = Median(RawWrites);
	Report("save the mesh package (median)", Save, RawWrite, "raw write");
	std::printf("  longest game-thread stall of the save: %.1f ms\n", SaveMeter.WorstMilliseconds());
	std::error_code SizeError;
	const double FileBytes = double(std::filesystem::file_size(Root / "Content/Bench/SM_Full.uasset", SizeError));
	std::printf("  file %.1f MiB, its arrays %.1f MiB in memory: %.2fx; the description's stream (the raw reference) %.1f MiB: %.2fx\n", FileBytes / (1 << 20),
		double(InMemoryBytes) / (1 << 20), FileBytes / double(InMemoryBytes), double(ArrayBytes) / (1 << 20), FileBytes / double(ArrayBytes));

	UE::Testing::UnloadPackages();
	Start = Now();
	if (!FFileHelper::LoadFileToArray(Bytes, *RawFile) || Bytes.Num() != ArrayBytes) { std::printf("  the raw read failed\n"); ++Failed; }
	const double RawRead = Now() - Start;
	Bytes.Empty();

	IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
	const int32 OnWorkerFrom = MinTriangles ? MinTriangles->GetInt() : 0;
	for (const bool bOnWorker : {false, true})
	{
		const char* Mode = bOnWorker ? "build on a worker" : "build in place (reference)";
		if (MinTriangles) { MinTriangles->Set(bOnWorker ? OnWorkerFrom : 1 << 30); }
		UE::Testing::UnloadPackages();
		Start = Now();
		UE::Benchmarks::FStallMeter LoadMeter;
		UE::Benchmarks::FStallMeter ReferenceMeter;
		UE::Benchmarks::FStallMeter& Counted = bOnWorker ? Meter : ReferenceMeter;
		UStaticMesh* Loaded = nullptr;
		Counted.Measure("load it", [&] { LoadMeter.Measure("load", [&] { Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Bench/SM_Full.SM_Full")); }); });
		const double Load = Now() - Start;
		std::printf("%s:\n", Mode);
		Report("  load it", Load, RawRead, "raw read");
		std::printf("  longest game-thread stall of the load: %.1f ms\n", LoadMeter.WorstMilliseconds());
		// The editor goes on drawing frames while the build runs; each pass is a step of its own.
		Start = Now();
		int32 Passes = 0;
		while (Loaded && Loaded->IsCompiling() && Passes < 100000)
		{
			Counted.Measure("loop passes while the mesh builds", [&] { FEngineLoop::TickOnce(); });
			++Passes;
			if (Loaded->IsCompiling()) { FEngineLoop::WaitForWork(0.01); }
		}
		std::printf("  %-32s %8.3f s   %d passes\n", "until the build is in the mesh", Now() - Start, Passes);
		Start = Now();
		const FMeshDescription* Description = nullptr;
		const int32 Built = Counted.Measure("first use of the mesh", [&] {
			Description = Loaded ? Loaded->GetMeshDescription(0) : nullptr;
			return Loaded ? Loaded->GetNumTriangles(0) : 0;
		});
		std::printf("  %-32s %8.3f s   peak memory %7.1f MiB\n", "first use of the mesh", Now() - Start, PeakMiB());
		if (!Description || Description->Triangles().Num() != Triangles) { std::printf("  unexpected: the mesh did not come back whole\n"); ++Failed; }
		if (Built != Triangles) { std::printf("  unexpected: %d triangles built of %d\n", Built, Triangles); ++Failed; }
	}

	UE::Testing::UnloadPackages();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	Meter.Print();
	std::printf("%s\n", Failed == 0 ? "all phases ok" : "FAILURES");
	return Failed == 0 ? 0 : 1;
}
