/*
 * Turns a dynamic mesh into a new static mesh asset in a package of its own. The entry point
 * converts the mesh to a description and counts its slots, then hands both to the creating
 * function, which checks the path, makes the package and the asset, fills it and builds it. The
 * outcome starts as a failure and becomes a success only once the asset is built, so an early
 * return reports a failure.
 */
#include "GeometryScript/CreateNewAssetUtilityFunctions.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Misc/PackageName.h"
#include "Operations/MeshConversion.h"
#include "PhysicsEngine/BodySetup.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_CreateNewAssetFunctions)

int32 UE::Geometry::MakeStaticMeshDescription(const FDynamicMesh3& Source, FMeshDescription& Out)
{
	ConvertDynamicMeshToMeshDescription(Source, Out, TArray<FName>());
	return CountMaterialSlots(Source);
}

UStaticMesh* UE::Geometry::CreateNewStaticMeshAssetFromDescription(FMeshDescription&& Description, int32 Slots, const FString& AssetPathAndName,
	const FGeometryScriptCreateNewStaticMeshAssetOptions& Options, EGeometryScriptOutcomePins& Outcome, UGeometryScriptDebug* Debug)
{
	Outcome = EGeometryScriptOutcomePins::Failure;
	auto Fail = [Debug](const FString& Message) -> UStaticMesh*
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(Message));
		return nullptr;
	};
	FText Reason;
	if (!FPackageName::IsValidLongPackageName(AssetPathAndName, false, &Reason))
	{
		return Fail(FString::Printf(TEXT("%s is not a package name: %s"), *AssetPathAndName, *Reason.ToString()));
	}
	// A package made earlier but not yet saved is found only in memory, one not loaded yet only on
	// disk, so both are asked before the name is taken.
	if (FindPackage(nullptr, *AssetPathAndName) || FPackageName::DoesPackageExist(AssetPathAndName))
	{
		return Fail(FString::Printf(TEXT("%s exists already."), *AssetPathAndName));
	}
	UPackage* Package = CreatePackage(*AssetPathAndName);
	if (!Package) { return Fail(FString::Printf(TEXT("The package %s could not be made."), *AssetPathAndName)); }
	const FString Name = FPackageName::GetLongPackageAssetName(AssetPathAndName);
	// Standalone keeps the asset alive while nothing refers to it yet; public lets objects in
	// other packages refer to it.
	UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*Name), RF_Public | RF_Standalone | RF_Transactional);
	*Mesh->CreateMeshDescription(0) = MoveTemp(Description);
	TArray<FStaticMaterial> Materials;
	// The slots hold no material: a count of three gives Slot_0, Slot_1 and Slot_2, each name
	// serving as both the slot name and the imported name.
	for (int32 Slot = 0; Slot < Slots; ++Slot)
	{
		const FName SlotName(*FString::Printf(TEXT("Slot_%d"), Slot));
		Materials.Add(FStaticMaterial(nullptr, SlotName, SlotName));
	}
	Mesh->SetStaticMaterials(Materials);
	Mesh->NaniteSettings = Options.NaniteSettings;
	// Set after the copy above, so bEnableNanite wins over the flag inside NaniteSettings.
	Mesh->NaniteSettings.bEnabled = Options.bEnableNanite;
	if (Options.bEnableCollision)
	{
		Mesh->CreateBodySetup();
		if (UBodySetup* BodySetup = Mesh->GetBodySetup()) { BodySetup->CollisionTraceFlag = Options.CollisionMode; }
	}
	// The build works from the committed description, so the commit has to come first.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	Mesh->MarkPackageDirty();
	if (IAssetRegistry::Get()) { FAssetRegistryModule::AssetCreated(Mesh); }
	Outcome = EGeometryScriptOutcomePins::Success;
	return Mesh;
}

UStaticMesh* UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(UDynamicMesh* FromDynamicMesh, FString AssetPathAndName,
	FGeometryScriptCreateNewStaticMeshAssetOptions Options, EGeometryScriptOutcomePins& Outcome, UGeometryScriptDebug* Debug)
{
	Outcome = EGeometryScriptOutcomePins::Failure;
	if (!FromDynamicMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The dynamic mesh is null.")));
		return nullptr;
	}
	FMeshDescription Description;
	int32 Slots = 1;
	FromDynamicMesh->ProcessMesh([&](const FDynamicMesh3& Source) { Slots = MakeStaticMeshDescription(Source, Description); });
	return UE::Geometry::CreateNewStaticMeshAssetFromDescription(MoveTemp(Description), Slots, AssetPathAndName, Options, Outcome, Debug);
}
