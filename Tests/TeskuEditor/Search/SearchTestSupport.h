// The search suites' fixture: the looks fixture's project and headless editor, the local library
// and re-indexer detached between tests, imported meshes saved with their search tags, and
// registry entries made by hand for the readers of the tags.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "Editor/EditorBoot.h"
#include "Looks/LooksTestSupport.h"

class UStaticMesh;
class UTeskuAssetUserData;
struct FTeskuTerm;
struct FTeskuMaterialInfo;

class FSearchTest : public FLooksTest
{
protected:
	void SetUp() override;
	void TearDown() override;
	/** The editor again in another boot mode, over the same project. */
	static void Reboot(EEditorBootMode Mode);

	/** A 50 cm box mesh with a record of the id and name, its tags written and its package saved (clean). */
	static UStaticMesh* SavedMesh(const TCHAR* PackageName, const TCHAR* AssetId, const TCHAR* Name);
	/** Removes the metadata values of the tags, as an older import left them, and saves. */
	static void MakeStale(UStaticMesh* Mesh, const TArray<const TCHAR*>& Tags);
};

namespace SearchTest
{
	FTeskuTerm Term(const TCHAR* Value, const TCHAR* Token = TEXT(""));
	FTeskuMaterialInfo Material(const FTeskuTerm& Class, const FTeskuTerm& Substrate, const FTeskuTerm& Finish);
	/** The brass desk lamp: every field the tags read, with dimensions 0.3 x 0.2 x 0.45 m. */
	void FillLamp(UTeskuAssetUserData& Record);
	/** A registry entry of a Static Mesh "/Game/Tesku/<Name>.<Name>" with the tags. */
	FAssetData Entry(const TCHAR* Name, const TMap<FName, FString>& Tags);
}
