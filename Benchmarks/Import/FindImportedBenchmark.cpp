// Finding imported meshes in a project that holds 5,000 of them on disk, right after the editor
// starts: the whole id map (tags only), a tagged id, and the worst case of an id no tag names,
// which answers from the tags without loading a mesh. Prints each lookup's time and the packages
// it loaded, the goal of the worst case, the registry's own tag query as the reference measured in
// the same run, and the longest game-thread stall of the lookups.
#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuImportPipeline.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "Search/TeskuSearchIndex.h"
#include "StaticMeshAttributes.h"
#include "TeskuAssetUserData.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	constexpr int32 MeshCount = 5000;

	FString BenchPackage(int32 Index) { return FString::Printf(TEXT("/Game/Tesku/Bench/A%04d/SM_A%04d"), Index, Index); }

	/** A one-triangle mesh with a record of its id, tagged and saved. */
	bool MakeImportedMesh(int32 Index)
	{
		const FString PackageName = BenchPackage(Index);
		UPackage* Package = CreatePackage(*PackageName);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(Description);
		Attributes.Register();
		const FPolygonGroupID Group = Description.CreatePolygonGroup();
		FVertexInstanceID Corners[3];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const FVertexID Vertex = Description.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = FVector3f(Corner == 1 ? 10.0f : 0.0f, Corner == 2 ? 10.0f : 0.0f, float(Index % 7));
			Corners[Corner] = Description.CreateVertexInstance(Vertex);
		}
		Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Corners, 3));
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Body"), TEXT("Body")));
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh, NAME_None, RF_Public | RF_Transactional);
		Record->AssetId = FString::Printf(TEXT("bench-%04d"), Index);
		Mesh->AddAssetUserData(Record);
		FTeskuSearchIndex::WriteTags(Mesh);
		FSavePackageArgs Args;
		return UPackage::SavePackage(Package, Mesh, nullptr, Args);
	}

	int32 LoadedBenchPackages()
	{
		int32 Loaded = 0;
		for (int32 Index = 0; Index < MeshCount; ++Index) { Loaded += FindPackage(nullptr, *BenchPackage(Index)) ? 1 : 0; }
		return Loaded;
	}

	void Report(const char* What, double Seconds, int32 Loaded, const FString& Answer)
	{
		std::printf("%-44s %9.1f ms  %5d packages loaded  peak %7.1f MiB  -> %s\n", What, Seconds * 1000.0, Loaded, UE::Benchmarks::PeakMiB(), TCHAR_TO_UTF8(*Answer));
	}

	/** Runs the step through the meter and answers its wall time in seconds. */
	template <typename FunctionType>
	double Timed(UE::Benchmarks::FStallMeter& Meter, const char* Step, FunctionType&& Function)
	{
		const double Start = UE::Benchmarks::NowSeconds();
		Meter.Measure(Step, Function);
		return UE::Benchmarks::NowSeconds() - Start;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-find-imported-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);

	double Start = UE::Benchmarks::NowSeconds();
	int32 Failed = 0;
	for (int32 Index = 0; Index < MeshCount; ++Index) { Failed += MakeImportedMesh(Index) ? 0 : 1; }
	std::printf("made and saved %d imported meshes in %.1f s (%d failed)\n", MeshCount, UE::Benchmarks::NowSeconds() - Start, Failed);

	// A fresh start: nothing in memory, the registry scans the files again.
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	Start = UE::Benchmarks::NowSeconds();
	UE::Testing::ResetAssetRegistry();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	std::printf("start-up scan and boot: %.3f s, %d packages loaded\n", UE::Benchmarks::NowSeconds() - Start, LoadedBenchPackages());
	// As the editor module does when it starts: the tag index is made from the registry.
	Start = UE::Benchmarks::NowSeconds();
	FTeskuRegistryTagIndex::Get().Start();
	std::printf("tag index made at start-up: %.1f ms, %d records\n", (UE::Benchmarks::NowSeconds() - Start) * 1000.0, FTeskuRegistryTagIndex::Get().Num());

	UE::Benchmarks::FStallMeter Meter;
	TMap<FString, FString> All;
	double Seconds = Timed(Meter, "FindImportedAssets", [&All] { All = FTeskuImportPipeline::FindImportedAssets(); });
	Report("FindImportedAssets", Seconds, LoadedBenchPackages(), FString::Printf(TEXT("%d ids"), All.Num()));
	Failed += All.Num() == MeshCount ? 0 : 1;

	FString Tagged;
	Seconds = Timed(Meter, "FindImportedAsset (tagged)", [&Tagged] { Tagged = FTeskuImportPipeline::FindImportedAsset(TEXT("bench-4999")); });
	Report("FindImportedAsset of a tagged id", Seconds, LoadedBenchPackages(), Tagged);
	Failed += Tagged.IsEmpty() ? 1 : 0;

	FString Missing;
	Seconds = Timed(Meter, "FindImportedAsset (no tag names it)", [&Missing] { Missing = FTeskuImportPipeline::FindImportedAsset(TEXT("no-such-id")); });
	const int32 LoadedByMissing = LoadedBenchPackages();
	Report("FindImportedAsset of an id no tag names", Seconds, LoadedByMissing, Missing.IsEmpty() ? FString(TEXT("(none)")) : Missing);
	Failed += LoadedByMissing == 0 && Missing.IsEmpty() ? 0 : 1;

	// The reference: the registry's own query for the tag, over the same records.
	TArray<FAssetData> ByTag;
	TMultiMap<FName, FString> Wanted;
	Wanted.Add(FName(TEXT("TeskuAssetId")), TEXT("no-such-id"));
	const double ReferenceStart = UE::Benchmarks::NowSeconds();
	IAssetRegistry::GetChecked().GetAssetsByTagValues(Wanted, ByTag);
	const double Reference = UE::Benchmarks::NowSeconds() - ReferenceStart;
	std::printf("%-44s %9.1f ms  goal <= 50 ms  %s;  reference: the registry's tag query %.1f ms\n", "  id no tag names", Seconds * 1000.0,
		Seconds <= 0.05 ? "met" : "MISSED", Reference * 1000.0);
	Meter.Print();

	UE::Editor::Shutdown();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Failed == 0 ? 0 : 1;
}
