// The large account the library benchmarks share: assets with names of eight words, a third of
// them minted, spread over projects, and a timer of repeated work.
#pragma once

#include <chrono>
#include "CoreMinimal.h"
#include "Api/TeskuAssetModel.h"
#include "Api/TeskuProjectModel.h"
#include "Storage/TeskuProjectsCache.h"

namespace LibraryBenchmarkAccount
{
	inline const TCHAR* const Words[] = {TEXT("oak"), TEXT("chair"), TEXT("mug"), TEXT("kitchen"), TEXT("lamp"), TEXT("stone"), TEXT("crate"), TEXT("rusty")};

	inline FTeskuAssetModel Asset(int32 Index)
	{
		FTeskuAssetModel Made;
		Made.AssetId = FString::Printf(TEXT("asset-%06d"), Index);
		Made.LibraryAssetId = FString::Printf(TEXT("lib-%06d"), Index);
		Made.Name = FString::Printf(TEXT("%s %s %d"), Words[Index % 8], Words[(Index / 8) % 8], Index);
		Made.RawName = Made.Name;
		Made.SearchText = Made.Name.ToLower() + TEXT(" ") + Words[(Index / 64) % 8];
		Made.EnrichedStatus = Index % 3 == 0 ? TEXT("succeeded") : TEXT("");
		Made.CreatedAt = FDateTime(2025, 1, 1) + FTimespan::FromSeconds(Index);
		return Made;
	}

	/** The assets dealt out over the projects, asset i to project i mod ProjectCount. */
	inline FTeskuProjectsCache Cache(int32 AssetCount, int32 ProjectCount)
	{
		FTeskuProjectsCache Made;
		for (int32 Project = 0; Project < ProjectCount; ++Project)
		{
			FTeskuProjectModel& Record = Made.Projects.AddDefaulted_GetRef();
			Record.Id = FString::Printf(TEXT("project-%03d"), Project);
			Record.Name = FString::Printf(TEXT("Project %d"), Project);
			Record.bAssetsLoaded = true;
			for (int32 Index = Project; Index < AssetCount; Index += ProjectCount) { Record.Assets.Add(Asset(Index)); }
			Record.AssetCount = Record.Assets.Num();
		}
		return Made;
	}

	/** Milliseconds per round of the work. */
	template <typename WorkType>
	double Milliseconds(WorkType&& Work, int32 Rounds)
	{
		const auto Start = std::chrono::steady_clock::now();
		for (int32 Round = 0; Round < Rounds; ++Round) { Work(); }
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count() / Rounds;
	}
}
