#include "UnrealUSDWrapper.h"

#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Testing/UsdWrapperTesting.h"
#include "UObject/WorkWhileLoopRuns.h"
#include "UsdMemory.h"
#include "pxr/base/tf/errorMark.h"
#include "pxr/usd/ar/resolver.h"

#include <atomic>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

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
	std::atomic<int32> GStagesReadOnWorkers{0};

	/** A file this large takes longer to read and compose than a pass of the loop may. */
	constexpr int64 WorkerOpenBytes = 1 << 20;
	std::atomic<int64> GWorkerOpenBytes{0};

	/** The size of the file a stage is read from (the package of a path into one); 0 when it has none. */
	int64 FileBytes(const std::string& Path)
	{
		const std::string File = pxr::ArIsPackageRelativePath(Path) ? pxr::ArSplitPackageRelativePathOuter(Path).first : Path;
		struct stat Info;
		return ::stat(File.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) ? int64(Info.st_size) : 0;
	}

	bool ShouldOpenOnWorker(const std::string& Path)
	{
		const int64 Lowered = GWorkerOpenBytes.load();
		return UE::CoreUObject::CanRunLoopWhileWorking() && FileBytes(Path) >= (Lowered > 0 ? Lowered : WorkerOpenBytes);
	}

	/**
	 * Reads and composes the stage on a worker while the game thread keeps the loop running. The
	 * reader touches no engine object; its errors are posted again here, in their order, so a mark
	 * of the caller's sees them as if the stage had been opened in place.
	 */
	pxr::UsdStageRefPtr OpenOnWorker(const std::string& Path, pxr::UsdStage::InitialLoadSet Load)
	{
		pxr::UsdStageRefPtr Stage;
		std::vector<std::string> Errors;
		GStagesReadOnWorkers.fetch_add(1);
		UE::CoreUObject::RunWorkWhileLoopRuns([&Stage, &Errors, &Path, Load]() {
			FScopedUsdAllocs Allocs;
			const pxr::TfErrorMark Mark;
			Stage = pxr::UsdStage::Open(Path, Load);
			for (const pxr::TfError& Error : Mark)
			{
				Errors.push_back(Error.GetCommentary());
			}
		});
		for (std::string& Error : Errors)
		{
			pxr::TfPostError(std::move(Error));
		}
		return Stage;
	}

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
	pxr::UsdStageRefPtr Stage = UnrealUSDWrapperPrivate::ShouldOpenOnWorker(Path) ? UnrealUSDWrapperPrivate::OpenOnWorker(Path, Load)
																				  : pxr::UsdStage::Open(Path, Load);
	if (!Stage)
	{
		return UE::FUsdStage();
	}
	if (bUseStageCache)
	{
		FScopeLock Guard(&Cache.Lock);
		pxr::UsdStageRefPtr& Held = Cache.Stages[Path];
		// A pass of the loop may have opened the same file into the cache meanwhile: callers share that one.
		if (Held && !bForceReloadLayersFromDisk)
		{
			return UE::FUsdStage(Held);
		}
		Held = Stage;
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

int32 UE::Testing::UsdStagesReadOnWorkers()
{
	return UnrealUSDWrapperPrivate::GStagesReadOnWorkers.load();
}

void UE::Testing::SetUsdWorkerOpenBytes(int64 Bytes)
{
	UnrealUSDWrapperPrivate::GWorkerOpenBytes.store(Bytes);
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
