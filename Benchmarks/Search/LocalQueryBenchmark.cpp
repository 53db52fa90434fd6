// The local query at the size it must stay interactive at: 2,000 local assets read from their tags,
// queried with two words, one material, two placements and the size sort, many times over. Prints
// the mean and the worst time of one query (the aim is under 50 ms on average), and the longest
// game-thread stall: the Library tab queries there, each query one step.
#include <cstdio>
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuLocalLibrary.h"

int main()
{
	const TCHAR* Materials[] = {TEXT("wood"), TEXT("metal"), TEXT("glass"), TEXT("stone"), TEXT("plastic"), TEXT("fabric")};
	const TCHAR* Placements[] = {TEXT("floor"), TEXT("tabletop"), TEXT("wall"), TEXT("shelf")};
	const TCHAR* Words[] = {TEXT("oak"), TEXT("chair"), TEXT("brass"), TEXT("lamp"), TEXT("worn"), TEXT("table"), TEXT("red"), TEXT("stool")};
	TArray<FTeskuLocalAsset> List;
	for (int32 Index = 0; Index < 2000; ++Index)
	{
		const FString Name = FString::Printf(TEXT("SM_Item_%04d"), Index);
		const FString Text = FString::Printf(TEXT("item %d %s %s %s old and used for things in a room"), Index, Words[Index % 8], Words[(Index / 8) % 8],
			Materials[Index % 6]);
		TMap<FName, FString> Tags = {{TEXT("TeskuAssetId"), FString::Printf(TEXT("id-%d"), Index)}, {TEXT("TeskuName"), Name},
			{TEXT("TeskuCategory"), Index % 2 ? TEXT("furniture") : TEXT("lighting")}, {TEXT("TeskuMaterials"), Materials[Index % 6]},
			{TEXT("TeskuPlacements"), FString::Printf(TEXT("%s,%s"), Placements[Index % 4], Placements[(Index + 1) % 4])},
			{TEXT("TeskuSizeCm"), FString::FromInt(5 + Index % 300)}, {TEXT("TeskuSearchText"), Text}, {TEXT("TeskuIndexVersion"), TEXT("3")}};
		List.Add(FTeskuLocalAsset::FromAssetData(FAssetData(FName(*(TEXT("/Game/Tesku/") + Name)), FName(TEXT("/Game/Tesku")), FName(*Name),
			FTopLevelAssetPath(UStaticMesh::StaticClass()), Tags)));
	}

	FTeskuLocalQuery Query;
	Query.Text = TEXT("oak chair");
	Query.Materials = {TEXT("wood")};
	Query.Placements = {TEXT("floor"), TEXT("wall")};
	Query.Sort = TEXT("size");
	const int32 Runs = 200;
	double Sum = 0.0;
	double Worst = 0.0;
	int32 Matches = 0;
	UE::Benchmarks::FStallMeter Meter;
	for (int32 Run = 0; Run < Runs; ++Run)
	{
		const double Start = UE::Benchmarks::NowSeconds();
		const FTeskuLocalResult Result = Meter.Measure("one local query", [&] { return FTeskuLocalLibrary::QueryOver(List, Query); });
		const double Took = UE::Benchmarks::NowSeconds() - Start;
		Sum += Took;
		Worst = FMath::Max(Worst, Took);
		Matches = Result.Total;
	}
	std::printf("Local query over %d assets (%d matches): mean %.3f ms, worst %.3f ms over %d runs; peak %.1f MiB\n", List.Num(), Matches,
		Sum / Runs * 1000.0, Worst * 1000.0, Runs, UE::Benchmarks::PeakMiB());
	Meter.Print();
	return 0;
}
