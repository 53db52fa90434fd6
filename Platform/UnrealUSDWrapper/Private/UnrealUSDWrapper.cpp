#include "UnrealUSDWrapper.h"

#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Testing/UsdWrapperTesting.h"
#include "UsdMemory.h"

#include <atomic>
#include <map>
#include <string>

IMPLEMENT_MODULE(FDefaultModuleImpl, UnrealUSDWrapper)

namespace UsdMemoryPrivate
{
	void NoteStageOpened();
}

namespace UnrealUSDWrapperPrivate
{
	/** The process's stage cache, by the file name as given (UTF-8). */
	struct FStageCache
	{
		FCriticalSection Lock;
		std::map<std::string, pxr::UsdStageRefPtr> Stages;
	};

	std::atomic<int32> GStagesReadFromFiles{0};

	FStageCache& Cache()
	{
		static FStageCache StageCache;
		return StageCache;
	}
}

UE::FUsdStage UnrealUSDWrapper::OpenStage(const TCHAR* Identifier, EUsdInitialLoadSet InitialLoadSet, bool bUseStageCache,
	bool bForceReloadLayersFromDisk)
{
	if (!Identifier || !*Identifier)
	{
		return UE::FUsdStage();
	}
	UsdMemoryPrivate::NoteStageOpened();
	const std::string Path = FString(Identifier).ToUtf8();
	const pxr::UsdStage::InitialLoadSet Load = InitialLoadSet == EUsdInitialLoadSet::LoadAll ? pxr::UsdStage::LoadAll : pxr::UsdStage::LoadNone;

	UnrealUSDWrapperPrivate::FStageCache& Cache = UnrealUSDWrapperPrivate::Cache();
	if (bUseStageCache && !bForceReloadLayersFromDisk)
	{
		FScopeLock Guard(&Cache.Lock);
		const auto Found = Cache.Stages.find(Path);
		if (Found != Cache.Stages.end())
		{
			return UE::FUsdStage(Found->second);
		}
	}
	UnrealUSDWrapperPrivate::GStagesReadFromFiles.fetch_add(1);
	pxr::UsdStageRefPtr Stage = pxr::UsdStage::Open(Path, Load);
	if (!Stage)
	{
		return UE::FUsdStage();
	}
	if (bUseStageCache)
	{
		FScopeLock Guard(&Cache.Lock);
		Cache.Stages[Path] = Stage;
	}
	return UE::FUsdStage(Stage);
}

FString UE::FUsdStage::GetRootLayerRealPath() const
{
	if (!Stage || !Stage->GetRootLayer())
	{
		return FString();
	}
	return FString(Stage->GetRootLayer()->GetRealPath());
}

int32 UE::Testing::UsdStagesReadFromFiles()
{
	return UnrealUSDWrapperPrivate::GStagesReadFromFiles.load();
}

int32 UE::Testing::UsdStageCacheSize()
{
	UnrealUSDWrapperPrivate::FStageCache& Cache = UnrealUSDWrapperPrivate::Cache();
	FScopeLock Guard(&Cache.Lock);
	return static_cast<int32>(Cache.Stages.size());
}

void UE::Testing::ClearUsdStageCache()
{
	UnrealUSDWrapperPrivate::FStageCache& Cache = UnrealUSDWrapperPrivate::Cache();
	FScopeLock Guard(&Cache.Lock);
	Cache.Stages.clear();
}
