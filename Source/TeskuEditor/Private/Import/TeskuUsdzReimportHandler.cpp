/*
 * Lets the editor reimport static meshes that carry the Tesku record, by running the import
 * pipeline again on their source package. CanReimport and Reimport both get the path from
 * SourcePackageOf, so they agree on which meshes qualify. SetReimportPaths writes to the import
 * data, which SourcePackageOf reads first, so a newly chosen package is used by the next Reimport.
 */
#include "TeskuUsdzReimportHandler.h"

#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMesh.h"
#include "Factories/Factory.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Misc/Paths.h"
#include "Settings/TeskuProjectSettings.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "TeskuLog.h"

IMPLEMENT_CLASS(UTeskuUsdzReimportHandler)

namespace Tesku::Private::TeskuUsdzReimportHandler
{
	// The engine makes a class's default object when its module loads, which registers the handler;
	// here defaults are made on first use, so loading the module asks for this one.
	const struct FRegisterOnLoad
	{
		FRegisterOnLoad() { (void)GetDefault<UTeskuUsdzReimportHandler>(); }
	} RegisterOnLoad;
}

bool UTeskuUsdzReimportHandler::IsUsdPackagePath(const FString& Path)
{
	// GetExtension returns the extension without its dot, so the names below have none.
	const FString Extension = FPaths::GetExtension(Path);
	for (const TCHAR* Usd : {TEXT("usdz"), TEXT("usd"), TEXT("usda"), TEXT("usdc")})
	{
		if (Extension.Equals(Usd, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

FString UTeskuUsdzReimportHandler::SourcePackageOf(UObject* Object)
{
	UStaticMesh* Mesh = Cast<UStaticMesh>(Object);
	const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	// The record marks a mesh as one of ours. Without it the path is empty and CanReimport
	// declines the object.
	if (!Record) { return FString(); }
	const FString Imported = Mesh->AssetImportData ? Mesh->AssetImportData->GetFirstFilename() : FString();
	// The import data wins over the record's lineage path, which is used when the first is empty
	// or not USD. For example, "chair.fbx" in the import data and "chair.usdz" in the lineage give
	// "chair.usdz".
	if (IsUsdPackagePath(Imported)) { return Imported; }
	return IsUsdPackagePath(Record->Lineage.SourceUsdzPath) ? Record->Lineage.SourceUsdzPath : FString();
}

bool UTeskuUsdzReimportHandler::CanReimport(UObject* Obj, TArray<FString>& OutFilenames)
{
	const FString Source = SourcePackageOf(Obj);
	if (Source.IsEmpty()) { return false; }
	OutFilenames.Add(Source);
	return true;
}

void UTeskuUsdzReimportHandler::SetReimportPaths(UObject* Obj, const TArray<FString>& NewReimportPaths)
{
	UStaticMesh* Mesh = Cast<UStaticMesh>(Obj);
	// Index 0 is the entry GetFirstFilename reads back in SourcePackageOf; further paths are
	// ignored.
	if (Mesh && NewReimportPaths.Num() > 0 && Mesh->AssetImportData) { Mesh->AssetImportData->AddFileName(NewReimportPaths[0], 0); }
}

EReimportResult::Type UTeskuUsdzReimportHandler::Reimport(UObject* Obj)
{
	UStaticMesh* Mesh = Cast<UStaticMesh>(Obj);
	const FString Source = SourcePackageOf(Obj);
	if (!Mesh || Source.IsEmpty()) { return EReimportResult::Failed; }
	if (!FPaths::FileExists(Source))
	{
		UE_LOG(LogTesku, Warning, TEXT("Reimport %s: the source package %s is missing."), *Mesh->GetName(), *Source);
		return EReimportResult::Failed;
	}
	// Needs no null check: SourcePackageOf returns a path only for a mesh that has the record.
	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	FTeskuImportOptions Options;
	// These two options aim the import at this very mesh. Spawning and selecting are turned off
	// because a reimport changes the asset, not the level.
	Options.bReimportExisting = true;
	Options.ReimportTarget = Mesh->GetPathName();
	Options.bSpawn = false;
	Options.bSelectAndFocus = false;
	Options.bSave = UTeskuProjectSettings::Get().bAutoSaveImportedAssets;
	// The ids and the project name come from the existing record, so the import runs under the
	// identity the mesh already has.
	Options.AssetId = Record->AssetId;
	Options.ProjectId = Record->ProjectId;
	Options.ProjectName = Record->ProjectName;
	const TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(Source, Options);
	if (Imported.HasError())
	{
		UE_LOG(LogTesku, Warning, TEXT("Reimport %s failed: %s"), *Mesh->GetName(), *Imported.GetError().Message);
		return EReimportResult::Failed;
	}
	UE_LOG(LogTesku, Log, TEXT("Reimported %s from %s in place."), *Mesh->GetPathName(), *Source);
	return EReimportResult::Succeeded;
}

int32 UTeskuUsdzReimportHandler::GetPriority() const
{
	return UFactory::DefaultImportPriority + 100;
}
