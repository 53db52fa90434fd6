/*
 * Turns a USD file dropped on the editor into one static mesh, with a material slot per bound
 * material. FactoryCreateFile checks the file, opens the stage, has BuildWholeStage merge the
 * visible meshes into one description, makes the slots' material instances, and hands the
 * description to the shared mesh import code. Slots are keyed by material prim path until
 * RenameSlots gives them short names, which has to come before the description is moved away. A
 * failure is logged and returns null.
 */
#include "USDStageImportFactory.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Factories/MeshImportAssets.h"
#include "Materials/MaterialInterface.h"
#include "Misc/Paths.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/UObjectGlobals.h"
#include "UnrealUSDWrapper.h"
#include "USDStageImporter.h"
#include "USDTypesConversion.h"
#include "UsdMemory.h"
#include "UsdMeshConversion.h"
#include "UsdPreviewSurface.h"
#include "UsdStageImporterState.h"
#include "pxr/base/tf/errorMark.h"
#include "pxr/usd/sdf/path.h"
#include "pxr/usd/usdShade/material.h"

IMPLEMENT_CLASS(UUsdStageImportFactory)

namespace UsdStageImporterPrivate::ImportFactory
{
	void Describe(UUsdStageImportFactory& Factory)
	{
		Factory.SupportedClass = UStaticMesh::StaticClass();
		Factory.bEditorImport = true;
		Factory.Formats = {TEXT("usd;Universal Scene Description"), TEXT("usda;Universal Scene Description (text)"),
			TEXT("usdc;Universal Scene Description (binary)"), TEXT("usdz;Universal Scene Description package")};
	}

	/** The USD importer's own content: the parent of the material instances it makes. */
	struct FContentRegistration
	{
		FContentRegistration()
		{
			// The root is registered before the package that lies under it. The static object at
			// the end of the namespace runs this during static initialisation, ahead of any
			// import.
			UE::CoreUObject::RegisterBuiltInRoot(TEXT("/USDImporter/"));
			UE::CoreUObject::RegisterBuiltInPackage(TEXT("/USDImporter/Materials/UsdPreviewSurface"),
				[](UPackage& Package) { UE::MeshImport::BuildSurfaceParentMaterial(Package, TEXT("UsdPreviewSurface")); });
		}
	};
	const FContentRegistration ContentRegistration;

	/** The slot names the file gives: the bound material's prim name, "Material" for faces bound to none. */
	TArray<FString> MaterialNames(const TArray<FName>& Paths)
	{
		TArray<FString> Names;
		for (const FName& Path : Paths)
		{
			// The text after the last slash is the prim's name, so /Looks/Red gives Red. An
			// unbound slot adds an empty string instead of being dropped, which keeps the names
			// index for index with the paths.
			Names.Add(Path.IsNone() ? FString() : FPaths::GetCleanFilename(Path.ToString()));
		}
		return Names;
	}

	// Replaces each polygon group's slot name in place, looking it up by its old name, the
	// material path. A group whose name is not in the map keeps it.
	void RenameSlots(FMeshDescription& Description, const TMap<FName, FName>& NewNames)
	{
		TPolygonGroupAttributesRef<FName> Slots = FStaticMeshAttributes(Description).GetPolygonGroupMaterialSlotNames();
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			if (const FName* NewName = NewNames.Find(Slots[Group])) { Slots[Group] = *NewName; }
		}
	}
}

UUsdStageImportFactory::UUsdStageImportFactory()
{
	UsdStageImporterPrivate::ImportFactory::Describe(*this);
}

UUsdStageImportFactory::UUsdStageImportFactory(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	UsdStageImporterPrivate::ImportFactory::Describe(*this);
}

UObject* UUsdStageImportFactory::FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename,
	const TCHAR* Parms, FFeedbackContext* Warn, bool& bOutOperationCanceled)
{
	using namespace UsdStageImporterPrivate;
	using namespace UsdStageImporterPrivate::ImportFactory;
	bOutOperationCanceled = false;
	// The factory object can run more than one import, so the list of the previous one is cleared
	// before anything can fail.
	AdditionalImportedObjects.Reset();
	const FString CleanName = FPaths::GetCleanFilename(Filename);
	auto Fail = [&CleanName](const FString& Reason) -> UObject* {
		UE_LOG(LogUsd, Error, TEXT("Could not import %s: %s"), *CleanName, *Reason);
		return nullptr;
	};
	if (!InParent) { return Fail(TEXT("there is no package to import into.")); }
	// The check comes before the stage is opened, so a refused file never reaches the USD library.
	if (const FString Refused = UE::MeshImport::CheckModelFile(Filename, MaxImportFileBytes); !Refused.IsEmpty()) { return Fail(Refused); }

	// Declared ahead of the stage and the prims, so it is destroyed after them and they are
	// released while the USD scope still holds.
	FScopedUsdAllocs Allocs;
	// The mark has to exist before the open, because it sees only errors raised after it was set.
	pxr::TfErrorMark Errors;
	// Read afresh: a file imported again may have changed since it was last opened.
	const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*FPaths::ConvertRelativePathToFull(Filename), EUsdInitialLoadSet::LoadAll, false, true);
	if (!Stage)
	{
		const FString Why = UsdToUnreal::ConvertString(Errors.GetFirstCommentary());
		return Fail(Why.IsEmpty() ? FString(TEXT("it does not open as a USD stage.")) : Why);
	}
	FUsdMeshBuild Build;
	if (!BuildWholeStage(Stage.GetUsdStage(), static_cast<int32>(EUsdPurpose::Default | EUsdPurpose::Render), Build))
	{
		return Fail(TEXT("it holds no visible mesh with triangles."));
	}

	// One slot per bound material, named after it; its material instance carries the material's values and maps.
	UE::MeshImport::FMeshImportAssets Assets(InParent);
	// Loaded once for all slots. If it is missing the import still goes on, with named slots that
	// get no material here.
	UMaterialInterface* Parent = LoadObject<UMaterialInterface>(nullptr, PreviewSurfaceMaterial);
	const TArray<FName> SlotNames = UE::MeshImport::UniqueSlotNames(MaterialNames(Build.SlotNames));
	TMap<FName, FName> Renamed;
	TArray<UE::MeshImport::FImportedMeshSlot> Slots;
	for (int32 Index = 0; Index < Build.SlotNames.Num(); ++Index)
	{
		const FName Path = Build.SlotNames[Index];
		// Filled for the unbound slot too, under the None name, so RenameSlots finds an entry for
		// every group.
		Renamed.Add(Path, SlotNames[Index]);
		UE::MeshImport::FImportedMeshSlot& Slot = Slots.AddDefaulted_GetRef();
		Slot.Name = SlotNames[Index];
		// The slot has been added and named by now, so skipping the material keeps Slots in step
		// with SlotNames.
		if (Path.IsNone() || !Parent) { continue; }
		const pxr::UsdShadeMaterial Material(Stage.GetUsdStage()->GetPrimAtPath(pxr::SdfPath(Path.ToString().ToUtf8())));
		Slot.Material = Assets.SurfaceMaterial(Slot.Name.ToString(), Parent, ReadPreviewSurface(Material, Assets));
	}
	// The groups must carry the same names as Slots before the mesh is made, and the description
	// is moved out on the next statement.
	RenameSlots(Build.Description, Renamed);

	UStaticMesh* Mesh = Assets.StaticMesh(InParent, InName, Flags, MoveTemp(Build.Description), Slots, Filename);
	if (!Mesh) { return Fail(TEXT("the mesh asset could not be made.")); }
	// As the USD importer makes them by default: the triangles collide, no simple shapes are made.
	if (IsCollisionEnabled() && !Mesh->GetBodySetup())
	{
		Mesh->CreateBodySetup();
		if (UBodySetup* Body = Mesh->GetBodySetup()) { Body->CollisionTraceFlag = CTF_UseComplexAsSimple; }
	}
	// Only the textures and materials are listed here; the mesh itself is the return value.
	AdditionalImportedObjects = Assets.GetAssets();
	UE_LOG(LogUsd, Log, TEXT("Imported %s: %d triangles, %d material slots, %d textures and materials into %s."), *CleanName, Mesh->GetNumTriangles(0),
		Mesh->GetStaticMaterials().Num(), AdditionalImportedObjects.Num(), *Assets.GetFolder());
	return Mesh;
}
