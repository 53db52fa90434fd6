// The fixture of the imported-asset suites: the looks fixture's project and headless editor, with
// imported meshes (a record with a service id, tagged as the import tags them) and a restart that
// keeps the saved packages, as a new editor session finds them.
#pragma once

#include "Looks/LooksTestSupport.h"

class UStaticMesh;

class FImportedTest : public FLooksTest
{
protected:
	/** A mesh of the shape with a record of the id; its search tags written unless bTag is off. */
	static UStaticMesh* ImportedMesh(const TCHAR* PackageName, const TCHAR* AssetId, bool bTag = true,
		const FLooksShape& Shape = FLooksShape::Box(FVector3f(50, 50, 50)), const TArray<FName>& Slots = {TEXT("Body")});
	/** The editor shut down, every package unloaded and the registry scanned again; files on disk kept. */
	static void Restart();
	/** True while the package is in memory. */
	static bool IsLoaded(const TCHAR* PackageName);
};
