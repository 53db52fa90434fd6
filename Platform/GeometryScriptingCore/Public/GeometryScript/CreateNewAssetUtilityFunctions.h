// UGeometryScriptLibrary_CreateNewAssetFunctions: new Static Mesh assets made from dynamic meshes.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "Engine/NaniteSettings.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class UStaticMesh;
struct FMeshDescription;
namespace UE::Geometry { class FDynamicMesh3; }

struct FGeometryScriptCreateNewStaticMeshAssetOptions
{
	bool bEnableRecomputeNormals = false;
	bool bEnableRecomputeTangents = false;
	bool bEnableNanite = false;
	FMeshNaniteSettings NaniteSettings;
	bool bEnableCollision = true;
	ECollisionTraceFlag CollisionMode = CTF_UseDefault;
	bool bUseOriginalVertexOrder = false;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_CreateNewAssetFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_CreateNewAssetFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/**
	 * A new Static Mesh in a new package at the path (/Game/Folder/Name): one section and one
	 * material slot per material id from 0 to the largest, built, its package dirty and unsaved.
	 * Fails for a path that is taken, not a package name or on a read-only root.
	 */
	static UStaticMesh* CreateNewStaticMeshAssetFromMesh(UDynamicMesh* FromDynamicMesh, FString AssetPathAndName,
		FGeometryScriptCreateNewStaticMeshAssetOptions Options, EGeometryScriptOutcomePins& Outcome, UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** The description CreateNewStaticMeshAssetFromMesh gives the asset (into an empty one) and its
	 *  number of material slots; any thread. */
	GEOMETRYSCRIPTINGCORE_API int32 MakeStaticMeshDescription(const FDynamicMesh3& Source, FMeshDescription& Out);
	/** CreateNewStaticMeshAssetFromMesh with the description made already: it becomes the asset's; game thread. */
	GEOMETRYSCRIPTINGCORE_API UStaticMesh* CreateNewStaticMeshAssetFromDescription(FMeshDescription&& Description, int32 Slots, const FString& AssetPathAndName,
		const FGeometryScriptCreateNewStaticMeshAssetOptions& Options, EGeometryScriptOutcomePins& Outcome, UGeometryScriptDebug* Debug = nullptr);
}
