/*
 * Sets up the demo range for tests built on the recipe command fixture, reusing its mesh, record
 * and profile helpers. MakeRecipeMeshes creates the boxes, and MakeRecipeExtras must follow it,
 * since it loads four of them to attach records and then cuts the glass one with the real fracture
 * code. PlacedActors and FindByLabel then inspect the level a test has filled.
 */
#include "RecipeRangeTest.h"

#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "Fracture/TeskuFracture.h"
#include "GameFramework/WorldSettings.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "TeskuAssetUserData.h"
#include "TeskuRecipesContentLibrary.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

const TArray<FString>& FRecipeRangeTest::RecipeMeshNames()
{
	static const TArray<FString> Names = {TEXT("Floor_Stone"), TEXT("Floor_Wood"), TEXT("Floor_Metal"), TEXT("Floor_Fabric"), TEXT("Floor_Organic"),
		TEXT("Block_Oak"), TEXT("Block_Steel"), TEXT("Block_Glass"), TEXT("Ball_Rubber")};
	return Names;
}

void FRecipeRangeTest::MakeRecipeMeshes(bool bSave, const TArray<FString>& Skip)
{
	TArray<UPackage*> Packages;
	for (const FString& Name : RecipeMeshNames())
	{
		if (Skip.Contains(Name)) { continue; }
		// Relies on the inherited helper's default size, a 100 cm box centred on the origin.
		UStaticMesh* Mesh = NewBoxMesh(FString::Printf(TEXT("%s/Meshes/SM_Tesku_%s"), UTeskuRecipesContentLibrary::Root, *Name));
		ASSERT_NE(Mesh, nullptr);
		Packages.Add(Mesh->GetOutermost());
	}
	if (bSave) { ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages(Packages, false)); }
}

void FRecipeRangeTest::MakeRecipeExtras()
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
		ASSERT_NE(Mesh, nullptr) << TCHAR_TO_UTF8(Entry.Mesh);
		// The empty text is the substrate. AddRecord also sets the asset id to the mesh's name,
		// such as SM_Tesku_Block_Oak.
		AddRecord(Mesh, Entry.Class, TEXT(""), Entry.Density);
	}
	// This profile has a wood row and breaks glass at 300.
	InstallDefaultProfile();
	// The content build cuts the pane beside its mesh.
	FString Error;
	// The cut needs the Block_Glass mesh, so that name must not be skipped in MakeRecipeMeshes.
	// Error is printed by the check below if no collection comes back.
	const UGeometryCollection* Pieces = TeskuFracture::MakeGeometryCollection(UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass")), 9, 7,
		FString(UTeskuRecipesContentLibrary::Root) / TEXT("Meshes"), Error);
	ASSERT_NE(Pieces, nullptr) << TCHAR_TO_UTF8(*Error);
	// Pins the folder and the name, SM_ turned into GC_, so that a change in the fracture code's
	// naming shows up here and not as a missing pane later.
	ASSERT_EQ(Pieces->GetPathName(), TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"));
}

TArray<AActor*> FRecipeRangeTest::PlacedActors(UWorld* World)
{
	TArray<AActor*> Actors;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		if (!Cast<AWorldSettings>(*It)) { Actors.Add(*It); }
	}
	return Actors;
}

AActor* FRecipeRangeTest::FindByLabel(UWorld* World, const FString& Label)
{
	AActor* Found = nullptr;
	for (AActor* Actor : PlacedActors(World))
	{
		// The match is case-sensitive: "Pane" does not find "pane".
		if (!Actor->GetActorLabel().Equals(Label, ESearchCase::CaseSensitive)) { continue; }
		if (Found) { return nullptr; }
		Found = Actor;
	}
	return Found;
}
