/*
 * Builds meshes that look imported and replays an editor restart within one test process.
 */
#include "ImportedTestSupport.h"

#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

UStaticMesh* FImportedTest::ImportedMesh(const TCHAR* PackageName, const TCHAR* AssetId, bool bTag, const FLooksShape& Shape, const TArray<FName>& Slots)
{
	UStaticMesh* Mesh = NewMesh(PackageName, Shape, Slots);
	AddRecord(Mesh)->AssetId = AssetId;
	if (bTag) { FTeskuSearchIndex::WriteTags(Mesh); }
	return Mesh;
}

void FImportedTest::Restart()
{
	// Shutdown comes before the unload and Boot last, so the new session starts with nothing
	// loaded. Object pointers taken before this call must be looked up again.
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
}

bool FImportedTest::IsLoaded(const TCHAR* PackageName)
{
	return FindPackage(nullptr, PackageName) != nullptr;
}
