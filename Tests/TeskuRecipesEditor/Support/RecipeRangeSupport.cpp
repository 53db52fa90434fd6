/*
 * Fills the recipe content folder with box meshes and the data that goes with them, and looks up
 * actors in a world, as free functions that need no fixture. MakeRecipeMeshes has to run before
 * MakeRecipeExtras, which loads some of those meshes by short name to attach records. FindByLabel
 * searches the list that PlacedActors gathers. The ASSERT checks leave only the helper they stand
 * in, so a calling test carries on unless it checks for a fatal failure itself.
 */
#include "RecipeRangeSupport.h"

#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Misc/PackageName.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuAssetUserData.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipesContentLibrary.h"
#include "TeskuRecipesSettings.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace RecipeRangeTesting
{
	const TArray<FString>& RecipeMeshNames()
	{
		// MakeRecipeExtras loads Block_Glass, Block_Oak, Block_Steel and Ball_Rubber by these same
		// names, so a rename has to be made in both places.
		static const TArray<FString> Names = {TEXT("Floor_Stone"), TEXT("Floor_Wood"), TEXT("Floor_Metal"), TEXT("Floor_Fabric"),
			TEXT("Floor_Organic"), TEXT("Block_Oak"), TEXT("Block_Steel"), TEXT("Block_Glass"), TEXT("Ball_Rubber")};
		return Names;
	}

	UStaticMesh* NewBoxMesh(const FString& PackageName, const FVector3f& Min, const FVector3f& Size)
	{
		UPackage* Package = CreatePackage(*PackageName);
		if (!Package) { return nullptr; }
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
		*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(Min, Min + Size, TEXT("Body"));
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, FName(TEXT("Body")), FName(TEXT("Body"))));
		Mesh->CommitMeshDescription(0);
		Mesh->CreateBodySetup();
		FKBoxElem Box(Size.X, Size.Y, Size.Z);
		// The collision box is placed by its centre, the mesh by its corner. With Min (0, 0, 0)
		// and Size (100, 200, 50) the centre is (50, 100, 25); without this line the collision
		// would sit around the origin.
		Box.Center = FVector(Min + Size * 0.5f);
		Mesh->GetBodySetup()->AggGeom.BoxElems.Add(Box);
		Mesh->Build(true);
		Package->MarkPackageDirty();
		return Mesh;
	}

	void MakeRecipeMeshes(bool bSave, const TArray<FString>& Skip)
	{
		// Packages are gathered first and saved in one call; with bSave false they stay in memory,
		// marked dirty.
		TArray<UPackage*> Packages;
		for (const FString& Name : RecipeMeshNames())
		{
			if (Skip.Contains(Name)) { continue; }
			// The engine's 100 cm basic shapes, centred on their origin.
			UStaticMesh* Mesh = NewBoxMesh(FString::Printf(TEXT("%s/Meshes/SM_Tesku_%s"), UTeskuRecipesContentLibrary::Root, *Name),
				FVector3f(-50.0f), FVector3f(100.0f));
			ASSERT_NE(Mesh, nullptr);
			Packages.Add(Mesh->GetOutermost());
		}
		if (bSave) { ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages(Packages, false)); }
	}

	void MakeRecipeExtras()
	{
		struct FRecord
		{
			const TCHAR* Mesh;
			const TCHAR* Class;
			float Density;
		};
		const FRecord Records[] = {{TEXT("Block_Glass"), TEXT("glass"), 2500.0f}, {TEXT("Block_Oak"), TEXT("wood"), 700.0f},
			{TEXT("Block_Steel"), TEXT("metal"), 7850.0f}, {TEXT("Ball_Rubber"), TEXT("rubber"), 1100.0f}};
		for (const FRecord& Entry : Records)
		{
			UStaticMesh* Mesh = UTeskuRecipesContentLibrary::LoadRecipeMesh(Entry.Mesh);
			// Fails when the mesh was put in Skip or MakeRecipeMeshes has not run; the profile and
			// the collection below are then not made.
			ASSERT_NE(Mesh, nullptr) << TCHAR_TO_UTF8(Entry.Mesh);
			UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh);
			FTeskuMaterialInfo Info;
			Info.MaterialClass.Token = Entry.Class;
			Record->Materials.Add(Info);
			Record->Physics.DensityKgM3 = Entry.Density;
			Mesh->AddAssetUserData(Record);
		}

		const FString ProfilePath = FPackageName::ObjectPathToPackageName(UTeskuRecipesSettings::PluginDefaultProfilePath);
		UTeskuImpactProfile* Profile = NewObject<UTeskuImpactProfile>(CreatePackage(*ProfilePath), FName(*FPackageName::GetShortName(ProfilePath)),
			RF_Public | RF_Standalone);
		auto Row = [](const TCHAR* Name, const TCHAR* Class, float BreakSpeed) {
			FTeskuImpactEffect Effect;
			Effect.Name = FName(Name);
			Effect.MaterialClasses = {FName(Class)};
			Effect.BreakSpeed = BreakSpeed;
			return Effect;
		};
		// Wood and rubber have no row here, although Block_Oak and Ball_Rubber carry those
		// classes. The numbers differ from FRecipeCommandsTest::InstallDefaultProfile, where glass
		// breaks at 300 and not 250, so expected speeds depend on which helper a test uses.
		Profile->Rows = {Row(TEXT("Glass"), TEXT("glass"), 250.0f), Row(TEXT("Ceramic"), TEXT("ceramic"), 500.0f), Row(TEXT("Metal"), TEXT("metal"), 0.0f),
			Row(TEXT("Stone"), TEXT("stone"), 900.0f)};

		UGeometryCollection* Pieces = NewObject<UGeometryCollection>(CreatePackage(TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass")),
			FName(TEXT("GC_Tesku_Block_Glass")), RF_Public | RF_Standalone);
		// Adds bare transforms only; no mesh is cut and no geometry is filled in.
		Pieces->GetGeometryCollection()->AddElements(10, FTransformCollection::TransformGroup);
	}

	TArray<AActor*> PlacedActors(UWorld* World)
	{
		TArray<AActor*> Actors;
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			// A world has its settings actor from the start, so counting it would make an empty
			// level look populated.
			if (!Cast<AWorldSettings>(*It)) { Actors.Add(*It); }
		}
		return Actors;
	}

	AActor* FindByLabel(UWorld* World, const FString& Label)
	{
		AActor* Found = nullptr;
		for (AActor* Actor : PlacedActors(World))
		{
			if (!Actor->GetActorLabel().Equals(Label, ESearchCase::CaseSensitive)) { continue; }
			// Labels need not be unique in the editor. A second match gives null, so a test can't
			// silently go on with whichever actor came first.
			if (Found) { return nullptr; }
			Found = Actor;
		}
		return Found;
	}
}
