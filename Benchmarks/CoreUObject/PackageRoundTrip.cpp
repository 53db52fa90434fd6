// The object store, packages and the asset registry at a project's scale: 10,000 small assets in
// 1,000 packages are made, saved, unloaded and loaded again, and the registry is asked for the
// assets of one tag value, in memory and from a fresh scan of the files. Prints each phase's wall
// time and the process's memory high-water mark. The start-up scan is printed beside the plain read
// of the same files, the summary reads alone and the scan run in one go, all measured in the same run,
// and every phase runs inside the game-thread stall meter.
#include "AssetRegistry/AssetRegistryModule.h"
#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Misc/PackageName.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/MetaData.h"
#include "UObject/Package.h"
#include "UObject/PackageSummary.h"
#include "UObject/PropertyTable.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

class UBenchAsset : public UObject
{
	DECLARE_CLASS(UBenchAsset, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Benchmarks"), )

public:
	explicit UBenchAsset(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	FString Category;
	int32 Index = 0;
	float Weight = 0.f;
	FVector Size = FVector::ZeroVector;
	TArray<FString> Words;
	TObjectPtr<UBenchAsset> Neighbour;
};

IMPLEMENT_CLASS(UBenchAsset,
	Class.Property(TEXT("Category"), &ThisClass::Category, CPF_AssetRegistrySearchable);
	Class.Property(TEXT("Index"), &ThisClass::Index);
	Class.Property(TEXT("Weight"), &ThisClass::Weight);
	Class.Property(TEXT("Size"), &ThisClass::Size);
	Class.Property(TEXT("Words"), &ThisClass::Words);
	Class.Property(TEXT("Neighbour"), &ThisClass::Neighbour);
)

namespace
{
	constexpr int32 PackageCount = 1000;
	constexpr int32 AssetsPerPackage = 10;
	const TCHAR* const Categories[] = {TEXT("chair"), TEXT("table"), TEXT("lamp"), TEXT("crate"), TEXT("barrel")};

	using UE::Benchmarks::PeakMiB;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	FString PackageNameOf(int32 Package)
	{
		return FString::Printf(TEXT("/Game/Bench/Folder%02d/Pack%04d"), Package % 50, Package);
	}

	/** The processor time of every thread of this process so far. */
	double ProcessCpuSeconds()
	{
		timespec Now{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}

	void Report(const char* Phase, double Seconds, int32 Count)
	{
		std::printf("%-34s %8.3f s  %9.1f /s   peak memory %7.1f MiB\n", Phase, Seconds, Count / Seconds, PeakMiB());
	}

	/** Every byte of the package files under the folder, read one file after another; the count of bytes. */
	int64 ReadAllFiles(const std::filesystem::path& Folder)
	{
		int64 Bytes = 0;
		std::vector<char> Buffer;
		for (const std::filesystem::directory_entry& Entry : std::filesystem::recursive_directory_iterator(Folder))
		{
			if (!Entry.is_regular_file()) { continue; }
			std::FILE* File = std::fopen(Entry.path().c_str(), "rb");
			if (!File) { continue; }
			Buffer.resize((size_t)Entry.file_size());
			Bytes += (int64)std::fread(Buffer.data(), 1, Buffer.size(), File);
			std::fclose(File);
		}
		return Bytes;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	IAssetRegistry& Registry = FAssetRegistryModule::GetRegistry();
	const int32 Total = PackageCount * AssetsPerPackage;
	UE::Benchmarks::FStallMeter Meter;

	double Start = Now();
	TArray<UPackage*> Packages;
	for (int32 PackageIndex = 0; PackageIndex < PackageCount; ++PackageIndex)
	{
		UPackage* Package = CreatePackage(*PackageNameOf(PackageIndex));
		Packages.Add(Package);
		UBenchAsset* Previous = nullptr;
		for (int32 AssetIndex = 0; AssetIndex < AssetsPerPackage; ++AssetIndex)
		{
			const int32 Index = PackageIndex * AssetsPerPackage + AssetIndex;
			UBenchAsset* Asset = NewObject<UBenchAsset>(Package, FName(*FString::Printf(TEXT("Asset%d"), AssetIndex)), RF_Public | RF_Standalone | RF_Transactional);
			Asset->Category = Categories[Index % UE_ARRAY_COUNT(Categories)];
			Asset->Index = Index;
			Asset->Weight = Index * 0.5f;
			Asset->Size = FVector(Index, Index * 2.0, 1.0 / (Index + 1));
			Asset->Words = {TEXT("small"), Asset->Category};
			Asset->Neighbour = Previous;
			Package->GetMetaData()->SetValue(Asset, TEXT("TeskuAssetId"), FString::Printf(TEXT("asset-%d"), Index));
			Previous = Asset;
		}
	}
	Report("create 10,000 assets", Now() - Start, Total);

	Start = Now();
	int32 Failed = 0;
	for (UPackage* Package : Packages)
	{
		FSavePackageArgs Args;
		// One package a step: an editor saves them one after another between frames.
		Failed += Meter.Measure("save a package", [&]() { return UPackage::SavePackage(Package, nullptr, nullptr, Args); }) ? 0 : 1;
	}
	Report("save 1,000 packages", Now() - Start, PackageCount);

	auto QueryByTag = [&](const char* Phase, bool bOnDisk) {
		FARFilter Filter;
		Filter.TagsAndValues.Add(TEXT("Category"), TOptional<FString>(FString(TEXT("lamp"))));
		Filter.bIncludeOnlyOnDiskAssets = bOnDisk;
		TArray<FAssetData> Found;
		const double QueryStart = Now();
		Meter.Measure(Phase, [&]() { Registry.GetAssets(Filter, Found); });
		Report(Phase, Now() - QueryStart, Total);
		if (Found.Num() != Total / int32(UE_ARRAY_COUNT(Categories))) { std::printf("  unexpected: %d assets found\n", Found.Num()); ++Failed; }
	};
	QueryByTag("query by tag (in memory)", false);
	QueryByTag("query by tag (saved index)", true);

	Start = Now();
	Meter.Measure("unload", [&]() {
		Packages.Reset();
		UE::Testing::UnloadPackages();
	});
	Report("unload", Now() - Start, Total);

	// References for the scan, in this run: the files' bytes alone, then the summary reads alone, each
	// the best of five (the machine may be shared).
	constexpr int32 Repeats = 5;
	int64 FileBytes = 0;
	double RawRead = 1e9;
	for (int32 Repeat = 0; Repeat < Repeats; ++Repeat)
	{
		Start = Now();
		FileBytes = ReadAllFiles(Root / "Content");
		RawRead = FMath::Min(RawRead, Now() - Start);
	}
	Report("  reference: plain read of the files", RawRead, PackageCount);
	std::printf("  %.1f MiB in all\n", FileBytes / 1048576.0);
	double SummaryReads = 1e9;
	for (int32 Repeat = 0; Repeat < Repeats; ++Repeat)
	{
		Start = Now();
		int32 Summaries = 0;
		for (int32 PackageIndex = 0; PackageIndex < PackageCount; ++PackageIndex)
		{
			UE::CoreUObject::FPackageSummary Summary;
			Summaries += UE::CoreUObject::ReadPackageSummary(PackageNameOf(PackageIndex), Summary) && Summary.Assets.Num() == AssetsPerPackage ? 1 : 0;
		}
		SummaryReads = FMath::Min(SummaryReads, Now() - Start);
		if (Summaries != PackageCount) { std::printf("  unexpected: %d summaries read whole\n", Summaries); ++Failed; }
	}
	Report("  summary reads alone (one thread)", SummaryReads, PackageCount);

	// Reference for the scan's hold of the game thread, in this run: the same scan with no pass of the loop between its steps.
	{
		UE::Benchmarks::FStallMeter InAGoMeter;
		UE::Testing::SetAssetRegistryScanStepSeconds(1e9);
		Start = Now();
		InAGoMeter.Measure("scan in one go", []() { UE::Testing::ResetAssetRegistry(); });
		Report("  reference: the scan in one go", Now() - Start, PackageCount);
		std::printf("  longest hold of the game thread in it: %.3f ms\n", InAGoMeter.WorstMilliseconds());
		UE::Testing::SetAssetRegistryScanStepSeconds(0.0);
	}

	Start = Now();
	const double CpuStart = ProcessCpuSeconds();
	// A meter of the scan's own, beside the whole run's: its longest hold of the game thread is printed even when another step's is the worst.
	UE::Benchmarks::FStallMeter ScanMeter;
	Meter.Measure("registry start-up scan", [&ScanMeter]() { ScanMeter.Measure("registry start-up scan", []() { UE::Testing::ResetAssetRegistry(); }); });
	const double Scan = Now() - Start;
	const double ScanCpu = ProcessCpuSeconds() - CpuStart;
	Report("registry start-up scan", Scan, PackageCount);
	// On a shared machine the wall clock also counts time others had the processor; this does not.
	std::printf("  %.3f s of processor time, every thread of the scan together\n", ScanCpu);
	std::printf("  %.2fx the plain read, %.2fx the summary reads alone; goal <= 100 ms: %s\n", Scan / RawRead, Scan / SummaryReads, Scan <= 0.1 ? "met" : "MISSED");
	std::printf("  longest hold of the game thread in the scan: %.3f ms; goal <= 100 ms: %s\n", ScanMeter.WorstMilliseconds(), ScanMeter.WorstMilliseconds() <= 100.0 ? "met" : "MISSED");
	QueryByTag("query by tag (scanned, unloaded)", false);

	Start = Now();
	for (int32 PackageIndex = 0; PackageIndex < PackageCount; ++PackageIndex)
	{
		Failed += Meter.Measure("load a package", [&]() { return LoadPackage(nullptr, *PackageNameOf(PackageIndex)); }) ? 0 : 1;
	}
	Report("reload 1,000 packages", Now() - Start, PackageCount);
	const UBenchAsset* Last = FindObject<UBenchAsset>(nullptr, *(PackageNameOf(PackageCount - 1) + TEXT(".Asset9")));
	if (!Last || !Last->Neighbour || Last->Index != Total - 1) { std::printf("  unexpected: the last asset did not come back whole\n"); ++Failed; }
	QueryByTag("query by tag (reloaded)", false);

	Meter.Print();
	UE::Testing::UnloadPackages();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	std::printf("%s\n", Failed == 0 ? "all phases ok" : "FAILURES");
	return Failed == 0 ? 0 : 1;
}
