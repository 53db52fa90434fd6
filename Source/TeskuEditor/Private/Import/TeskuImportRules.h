// FTeskuImportRules: the decisions an import takes before it builds: the mesh a re-import updates,
// the asset's name and folder, a name held by another service asset, a look already merged, an
// earlier import to reuse, and the existing mesh a staged mesh replaces. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

class UStaticMesh;
struct FTeskuImportContext;
struct FTeskuImportedMesh;

class TESKUEDITOR_API FTeskuImportRules
{
public:
	/** InvalidParams unless the root is a long package path on a writable mount with no empty or ".." segment. */
	static TValueOrError<void, FTeskuError> CheckImportRoot(const FString& Root);
	/** True when the mesh an import of that name would become in the folder belongs to another service asset. */
	static bool IsNameTakenByOtherAsset(const FString& Folder, const FString& Name, const FString& AssetId);
	/** The Static Mesh of that name in the folder, loading its package when needed; null when none. */
	static UStaticMesh* FindStaticMeshInFolder(const FString& Folder, const FString& Name);

	/** The re-import target and the option fields its record fills; fails for a given target that holds no Static Mesh. */
	static TValueOrError<void, FTeskuError> ResolveReimportTarget(FTeskuImportContext& Context);
	/** Display name, project folder, asset name and folder, the look holder or the name-clash loop, mesh name and path. */
	static void ResolveNames(FTeskuImportContext& Context);
	/** The earlier import to reuse unchanged: one mesh, or the meshes of an entity or parts import; empty when none. */
	static TArray<FTeskuImportedMesh> FindReusable(FTeskuImportContext& Context);
	/** The meshes of an earlier entity or parts import in the asset's folder. */
	static TArray<FTeskuImportedMesh> FindEarlierEntityMeshes(const FTeskuImportContext& Context);
	/** The existing mesh a staged mesh of the final name replaces in a re-import; null otherwise. */
	static UStaticMesh* ReplacedMeshFor(const FTeskuImportContext& Context, const FString& FinalName);
	static bool IsAssemblyPackage(const FTeskuImportContext& Context);
};
