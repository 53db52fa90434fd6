// The fixture of the world suite: a project folder of its own, no packages left between tests, and
// a material class and meshes to place.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "Misc/ITransaction.h"
#include "Misc/PackageName.h"
#include "StaticMeshTestMeshes.h"
#include "PackageProjectTest.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

/** A material with nothing in it: what slots and overrides point at. */
UCLASS()
class UWorldTestMaterial : public UMaterialInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(UWorldTestMaterial, UMaterialInterface, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineTests"), )

public:
	explicit UWorldTestMaterial(const FObjectInitializer& Initializer) : UMaterialInterface(Initializer) {}
};

/** An open undo step that records nothing: what GUndo points at while a test holds a transaction open. */
class FNoTransaction final : public ITransaction
{
public:
	void SaveObject(UObject*) override {}
};

class FWorldTest : public FPackageProjectTest
{
protected:
	static UWorld* NewMap(const TCHAR* PackageName)
	{
		return UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(PackageName), false);
	}

	static bool SaveAsset(UObject* Asset)
	{
		FSavePackageArgs Args;
		return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
	}

	/** A mesh asset of a 100 cm box from (0,0,0), committed and built, with one slot. */
	static UStaticMesh* NewBoxMesh(const TCHAR* PackageName, const FVector3f& Size = FVector3f(100, 100, 100))
	{
		UPackage* Package = CreatePackage(PackageName);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
		*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), Size, TEXT("Body"));
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Body"), TEXT("Body")));
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		return Mesh;
	}

	static UWorldTestMaterial* NewMaterial(const TCHAR* PackageName)
	{
		UPackage* Package = CreatePackage(PackageName);
		return NewObject<UWorldTestMaterial>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	}
};
