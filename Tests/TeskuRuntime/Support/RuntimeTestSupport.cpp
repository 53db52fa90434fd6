/*
 * Makes the meshes, materials, records and components the runtime tests work on, and turns an
 * object's stored members into text for comparison. The asset helpers each create a package and
 * name the object after its last part, so SaveAsset can save the object as that package's main
 * asset. Nothing is written to disk until SaveAsset is called.
 */
#include "Support/RuntimeTestSupport.h"

#include "Misc/PackageName.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"
#include "UObject/SavePackage.h"

// The test material registers no property of its own. Note is listed by hand in the second class,
// and a member added there needs its own entry to be known to the property table.
IMPLEMENT_CLASS(UTeskuRuntimeTestMaterial)
IMPLEMENT_CLASS(UTeskuRuntimeOtherUserData,
	Class.Property(TEXT("Note"), &ThisClass::Note);
)

UStaticMesh* FTeskuRuntimeTest::NewMesh(const TCHAR* PackageName, const TArray<FName>& Slots, const TArray<UMaterialInterface*>& Materials)
{
	UPackage* Package = CreatePackage(PackageName);
	UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(100, 100, 100), TEXT("Body"));
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		// Materials may be shorter than Slots: slots A, B and C with one material give A that
		// material and leave B and C empty. Materials beyond the last slot are ignored.
		Mesh->GetStaticMaterials().Add(FStaticMaterial(Materials.IsValidIndex(Index) ? Materials[Index] : nullptr, Slots[Index], Slots[Index]));
	}
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	return Mesh;
}

UTeskuRuntimeTestMaterial* FTeskuRuntimeTest::NewMaterial(const TCHAR* PackageName)
{
	return NewObject<UTeskuRuntimeTestMaterial>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
}

UPhysicalMaterial* FTeskuRuntimeTest::NewPhysicalMaterial(const TCHAR* PackageName)
{
	return NewObject<UPhysicalMaterial>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
}

UTeskuAssetUserData* FTeskuRuntimeTest::AddRecord(UStaticMesh* Mesh)
{
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh, NAME_None, RF_Public | RF_Transactional);
	Mesh->AddAssetUserData(Record);
	return Record;
}

UStaticMeshComponent* FTeskuRuntimeTest::NewComponent(UStaticMesh* Mesh)
{
	// The component has no actor or world and is never registered here, so the mesh can be set
	// directly.
	UStaticMeshComponent* Component = NewObject<UStaticMeshComponent>(GetTransientPackage());
	Component->SetStaticMesh(Mesh);
	return Component;
}

bool FTeskuRuntimeTest::SaveAsset(UObject* Asset)
{
	// The result is returned unchecked, so the caller has to test it.
	FSavePackageArgs Args;
	return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
}

std::string FTeskuRuntimeTest::RecordText(const UObject* Object)
{
	FString Text;
	// Condensed output has no line breaks or indentation, which lets a test compare the whole text
	// exactly.
	FJsonSerializer::Serialize(UE::CoreUObject::WriteObjectRecord(Object), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Utf8(Text);
}
