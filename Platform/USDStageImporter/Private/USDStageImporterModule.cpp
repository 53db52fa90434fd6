/*
 * Defines the USD importer module with its classes, log category, console variable and the state
 * shared by the import code. The two atomics connect the testing functions at the bottom with the
 * importer: one switches slot creation, the other counts runs. FUsdStageImportContext::Init also
 * lives here and prepares a context before an import.
 */
#include "HAL/IConsoleManager.h"
#include "Modules/ModuleManager.h"
#include "Testing/UsdStageImporterTesting.h"
#include "UObject/PropertyTable.h"
#include "USDStageImportContext.h"
#include "USDStageImportOptions.h"
#include "USDStageImporter.h"
#include "UsdStageImporterState.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, USDStageImporter)

DEFINE_LOG_CATEGORY(LogUsd);

IMPLEMENT_CLASS(UUsdStageImportOptions,
	Class.Property(TEXT("bImportActors"), &ThisClass::bImportActors);
	Class.Property(TEXT("bImportGeometry"), &ThisClass::bImportGeometry);
	Class.Property(TEXT("bImportSkeletalAnimations"), &ThisClass::bImportSkeletalAnimations);
	Class.Property(TEXT("bImportLevelSequences"), &ThisClass::bImportLevelSequences);
	Class.Property(TEXT("bImportMaterials"), &ThisClass::bImportMaterials);
	Class.Property(TEXT("PrimsToImport"), &ThisClass::PrimsToImport);
	Class.Property(TEXT("PurposesToLoad"), &ThisClass::PurposesToLoad);
	Class.Property(TEXT("bUsePrimKindsForCollapsing"), &ThisClass::bUsePrimKindsForCollapsing);
	Class.Property(TEXT("KindsToCollapse"), &ThisClass::KindsToCollapse);
	Class.Property(TEXT("bShareAssetsForIdenticalPrims"), &ThisClass::bShareAssetsForIdenticalPrims);
	Class.Property(TEXT("bPrimPathFolderStructure"), &ThisClass::bPrimPathFolderStructure);
)

IMPLEMENT_CLASS(UUsdStageImporter)

namespace UsdStageImporterPrivate
{
	// Read by MakeAssets. While it is false, meshes get their slots even when materials are not
	// imported.
	std::atomic<bool> GSlotsOnlyWithMaterials{false};
	std::atomic<int32> GImportRuns{0};

	TAutoConsoleVariable<bool> CVarEnableCollision(TEXT("USD.EnableCollision"), true,
		TEXT("Whether the static meshes the USD importer makes get a body setup for collision."));

	bool IsCollisionEnabled()
	{
		// Uses the game thread's value of the variable, so call it from that thread only.
		return CVarEnableCollision.GetValueOnGameThread();
	}
}

void UE::Testing::SetUsdImportSlotsOnlyWithMaterials(bool bOn)
{
	UsdStageImporterPrivate::GSlotsOnlyWithMaterials = bOn;
}

int32 UE::Testing::UsdImportRunCount()
{
	return UsdStageImporterPrivate::GImportRuns.load();
}

bool FUsdStageImportContext::Init(const FString& InName, const FString& InFilePath, const FString& InInitialPackagePath,
	EObjectFlags InFlags, bool bInIsAutomated)
{
	ObjectName = InName;
	FilePath = InFilePath;
	PackagePath = InInitialPackagePath;
	// The slash is added before the check at the end, so an empty path becomes a lone slash and is
	// refused there.
	if (!PackagePath.EndsWith(TEXT("/")))
	{
		PackagePath += TEXT("/");
	}
	ImportObjectFlags = InFlags;
	bIsAutomated = bInIsAutomated;
	// The fields are stored even when this is false. /Game/Props passes as /Game/Props/, while
	// Game/Props fails for want of a leading slash.
	return PackagePath.StartsWith(TEXT("/")) && PackagePath.Len() > 1;
}
