// The stage importer's fixture: a project of its own, fixtures written as text, and an import run
// with given options that hands back the static meshes it made.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "PackageProjectTest.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UsdAssetUserData.h"
#include "UsdFixtureFiles.h"
#include "USDStageImportContext.h"
#include "USDStageImportOptions.h"
#include "USDStageImporter.h"

/** A box mesh prim of the given corners (stage units), right-handed faces pointing out. */
inline std::string UsdBoxMesh(const std::string& Name, double X0, double Y0, double Z0, double X1, double Y1, double Z1, const std::string& Extra = std::string())
{
	// std::to_string writes six decimals, so differences below a millionth of a unit are lost.
	auto N = [](double V) { std::string S = std::to_string(V); return S; };
	// Corners 0 to 3 go round the Z0 side and 4 to 7 round the Z1 side in the same order. The face
	// indices below depend on this: 0, 3, 2, 1 runs along +Y and then +X, which gives a normal of
	// -Z, out of the box.
	const std::string P[8] = {
		"(" + N(X0) + ", " + N(Y0) + ", " + N(Z0) + ")", "(" + N(X1) + ", " + N(Y0) + ", " + N(Z0) + ")",
		"(" + N(X1) + ", " + N(Y1) + ", " + N(Z0) + ")", "(" + N(X0) + ", " + N(Y1) + ", " + N(Z0) + ")",
		"(" + N(X0) + ", " + N(Y0) + ", " + N(Z1) + ")", "(" + N(X1) + ", " + N(Y0) + ", " + N(Z1) + ")",
		"(" + N(X1) + ", " + N(Y1) + ", " + N(Z1) + ")", "(" + N(X0) + ", " + N(Y1) + ", " + N(Z1) + ")"};
	std::string Points;
	for (int I = 0; I < 8; ++I) { Points += (I ? ", " : "") + P[I]; }
	// Extra is pasted inside the prim's braces as it is, so it must be whole lines of USD text
	// ending in a newline.
	return "def Mesh \"" + Name + "\"\n{\n"
		"    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
		"    int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
		"    point3f[] points = [" + Points + "]\n" + Extra + "}\n";
}

// Takes a stage from text to static meshes: Import writes the text into the project the base class
// provides, runs the importer and filters its assets, and the static helpers read back what the
// importer recorded on a mesh. The fixture file name is the same for each call, so tests that
// import repeatedly vary the content folder through FRun.
class FUsdImportTest : public FPackageProjectTest
{
protected:
	struct FRun
	{
		bool bCollapse = true;
		bool bMaterials = false;
		FString ObjectName;
		FString Folder = TEXT("/Game/_Staging/Test");
		// A bit mask; proxy and guide geometry is left out unless a test adds it.
		int32 Purposes = static_cast<int32>(EUsdPurpose::Default | EUsdPurpose::Render);
		TArray<FString> PrimsToImport = {TEXT("/")};
		UWorld* World = nullptr;
	};

	/** Imports the text as a .usda file; the meshes made, in the importer's order. */
	TArray<UStaticMesh*> Import(const std::string& Usda, const FRun& Run, FUsdStageImportContext* OutContext = nullptr)
	{
		const FString Path = WriteUsdFixture(Project.Path(), TEXT("fixture"), Usda, EUsdFixtureForm::Text);
		// ASSERT_ macros need a function returning void, so a failed write is recorded here and
		// the import still goes ahead.
		EXPECT_FALSE(Path.IsEmpty());
		UUsdStageImportOptions* Options = NewObject<UUsdStageImportOptions>(GetTransientPackage());
		Options->bImportActors = false;
		Options->bImportMaterials = Run.bMaterials;
		Options->bUsePrimKindsForCollapsing = Run.bCollapse;
		// Prims of these kinds are merged with the meshes below them when bCollapse is on, which
		// is how a stage with several mesh prims can yield one static mesh.
		Options->KindsToCollapse = static_cast<int32>(EUsdDefaultKind::Component | EUsdDefaultKind::Subcomponent);
		Options->PurposesToLoad = Run.Purposes;
		Options->PrimsToImport = Run.PrimsToImport;
		FUsdStageImportContext Context;
		Context.Init(Run.ObjectName, Path, Run.Folder, RF_Public | RF_Standalone | RF_Transactional, true);
		Context.ImportOptions = Options;
		Context.World = Run.World;
		UUsdStageImporter* Importer = NewObject<UUsdStageImporter>(GetTransientPackage());
		Importer->ImportFromFile(Context);
		TArray<UStaticMesh*> Meshes;
		for (UObject* Asset : Context.ImportedAssets)
		{
			// With materials on, the assets can be of other classes too; the cast drops them and
			// keeps the order of the rest.
			if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset)) { Meshes.Add(Mesh); }
		}
		// The context is local, so a caller who wants more than the meshes gets a copy.
		if (OutContext) { *OutContext = Context; }
		return Meshes;
	}

	static TArray<FString> PrimPathsOf(UStaticMesh* Mesh)
	{
		const UUsdAssetUserData* UserData = Mesh->GetAssetUserData<UUsdAssetUserData>();
		// A mesh without user data gives an empty list, the same as one with no recorded paths.
		return UserData ? UserData->PrimPaths : TArray<FString>();
	}

	static TArray<FString> SlotNamesOf(UStaticMesh* Mesh)
	{
		TArray<FString> Names;
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.ImportedMaterialSlotName.ToString()); }
		return Names;
	}

};
