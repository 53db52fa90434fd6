// The texture suites' fixture: the looks fixture's fresh project and headless editor, with the
// plug-in's content mounted (the master materials), the project settings as shipped, the Content
// Browser's module loaded with nothing selected, and a texture state of a new editor run.
#pragma once

#include "CoreMinimal.h"
#include "Looks/LooksTestSupport.h"

class UMaterial;
class UMaterialInstanceConstant;
class UTexture2D;

class FTextureFixture : public FLooksTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** A PNG of one colour. */
	static TArray<uint8> SolidPng(int32 Width, int32 Height, FColor Colour);
	/** A texture of one colour in a package of its own. */
	static UTexture2D* NewTexture(const TCHAR* PackageName, int32 Width, int32 Height, FColor Colour = FColor::White, bool bSrgb = true);
	/** A base material with a texture parameter "BaseColor" sampled into its base colour. */
	static UMaterial* NewBaseMaterial(const TCHAR* PackageName);
	/** An instance of the parent in a package of its own. */
	static UMaterialInstanceConstant* NewInstance(const TCHAR* PackageName, UMaterialInterface* Parent);
	/** An actor of its own object name with the label given, showing the mesh (no undo step). */
	static AStaticMeshActor* PlaceNamed(UStaticMesh* Mesh, const TCHAR* ObjectName, const TCHAR* Label);
	/** Selects exactly these actors in the level. */
	static void SelectActors(const TArray<AActor*>& Actors);
	/** Puts these assets in the Content Browser's selection. */
	static void SelectInContentBrowser(const TArray<UObject*>& Assets);
	/** Saves the packages and makes the registry see them. */
	static void SaveAll(const TArray<UObject*>& Assets);

	FString PluginContentDir() const;
};
