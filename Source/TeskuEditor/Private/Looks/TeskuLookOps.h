// FTeskuLookOps: the editor operations on an imported mesh's looks: list and describe them, show
// one on the asset or on one placed component, rename and delete them, and the two helpers of the
// code that adds looks. Game thread only; every change is one undo step.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

struct FTeskuLook;
class UStaticMesh;
class UStaticMeshComponent;
class UTeskuAssetUserData;

class TESKUEDITOR_API FTeskuLookOps
{
public:
	/** "Original", then every look's name in the order they were added; empty for a mesh without record. */
	static TArray<FString> Names(const UStaticMesh* Mesh);
	/** The mesh's looks as JSON (with what the component shows when one is given); an empty object without record. */
	static TSharedPtr<FJsonObject> Describe(const UStaticMesh* Mesh, const UStaticMeshComponent* Component);
	/** The content folder that holds the look's first material; empty for a look without material paths. */
	static FString FolderOf(const FTeskuLook& Look);
	/**
	 * Records the mesh's own materials (once), its body's physical material and mass override while
	 * the asset shows the original. Callers have opened the transaction and modified the record.
	 */
	static void KeepOriginal(UStaticMesh* Mesh, UTeskuAssetUserData& Record);

	/** Shows the look ("Original" or empty: the mesh's own) on the mesh asset and its body. */
	static TValueOrError<void, FTeskuError> SetAssetLook(UStaticMesh* Mesh, const FString& LookName);
	/** Shows the look on one placed component only, as its override materials. */
	static TValueOrError<void, FTeskuError> SetComponentLook(UStaticMeshComponent* Component, const FString& LookName);
	/** Renames the look; its folder and materials stay where they are. */
	static TValueOrError<void, FTeskuError> RenameLook(UStaticMesh* Mesh, const FString& LookName, const FString& NewName);
	/**
	 * Removes the look, first putting the actors and the asset that show it back to the original,
	 * and deletes its folder under the mesh's "Looks" folder when nothing else uses what is in it.
	 */
	static TValueOrError<void, FTeskuError> DeleteLook(UStaticMesh* Mesh, const FString& LookName);

	/** Replaces the asset's switch back to the original inside DeleteLook; an unset function restores it. */
	static void SetSwitchBackForTesting(TFunction<TValueOrError<void, FTeskuError>(UStaticMesh*)> SwitchBack);
};
