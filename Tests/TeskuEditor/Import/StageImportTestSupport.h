// The fixture of the stage-import suites: a project of its own, packages written as text, binary
// or .usdz, stages opened privately, and the engine importer run as the backend runs it.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "PackageProjectTest.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UnrealUSDWrapper.h"
#include "UsdFixtureFiles.h"
#include "UsdMemory.h"

/** A box mesh prim of the given corners (stage units), right-handed faces pointing out. */
std::string StageImportBoxMesh(const std::string& Name, double X0, double Y0, double Z0, double X1, double Y1, double Z1,
	const std::string& Extra = std::string());

/** A translate op and its order, for the body of an Xform. */
std::string StageImportTranslate(double X, double Y, double Z);

class FStageImportTest : public FPackageProjectTest
{
protected:
	/** Writes the package; its full path. */
	FString WritePackage(const std::string& Usda, EUsdFixtureForm Form = EUsdFixtureForm::Text, const TCHAR* Stem = TEXT("package"));
	/** Opens a package privately, as the import does. */
	UE::FUsdStage Open(const FString& Path);
	/** Runs the engine's importer on an open stage into a staging folder of its own. */
	TArray<UStaticMesh*> RunEngineImporter(const UE::FUsdStage& Stage, const FString& Path, bool bCollapse, const FString& ObjectName = TEXT("SM_Test"));
	/** A static mesh of a box made by hand, with the prim paths an importer would record. */
	UStaticMesh* NewBoxMesh(const TCHAR* Name, const FBox& Box, const TArray<FString>& PrimPaths, const TArray<FName>& Slots = {TEXT("Slot")});

	int32 Runs = 0;
};
