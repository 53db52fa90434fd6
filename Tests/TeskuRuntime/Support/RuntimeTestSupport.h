// The fixture of the runtime suite: a project folder of its own, meshes with named slots,
// materials and physical materials in packages of their own, and a second user-data class.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/AssetUserData.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PackageProjectTest.h"
#include "TeskuAssetUserData.h"

/** A material with nothing in it: what slots and looks point at. */
UCLASS()
class UTeskuRuntimeTestMaterial : public UMaterialInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuRuntimeTestMaterial, UMaterialInterface, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntimeTests"), )

public:
	explicit UTeskuRuntimeTestMaterial(const FObjectInitializer& Initializer) : UMaterialInterface(Initializer) {}
};

/** Another plug-in's data on the same mesh. */
UCLASS()
class UTeskuRuntimeOtherUserData : public UAssetUserData
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuRuntimeOtherUserData, UAssetUserData, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntimeTests"), )

public:
	explicit UTeskuRuntimeOtherUserData(const FObjectInitializer& Initializer) : UAssetUserData(Initializer) {}
	FString Note;
};

class FTeskuRuntimeTest : public FPackageProjectTest
{
protected:
	/** A built box mesh asset whose slots have the given names and materials (null keeps a slot empty). */
	static UStaticMesh* NewMesh(const TCHAR* PackageName, const TArray<FName>& Slots, const TArray<UMaterialInterface*>& Materials);
	static UTeskuRuntimeTestMaterial* NewMaterial(const TCHAR* PackageName);
	static UPhysicalMaterial* NewPhysicalMaterial(const TCHAR* PackageName);
	/** A new record on the mesh. */
	static UTeskuAssetUserData* AddRecord(UStaticMesh* Mesh);
	static UStaticMeshComponent* NewComponent(UStaticMesh* Mesh);
	static bool SaveAsset(UObject* Asset);
	/** The stored members as condensed JSON text. */
	static std::string RecordText(const UObject* Object);
};
