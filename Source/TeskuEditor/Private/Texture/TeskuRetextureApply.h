// The last step of a retexture: the downloaded maps made into materials and shown as a new look on
// the mesh asset, one actor (and its selected copies) or every part of an agent-built asset, with
// the look and the mesh's service lineage recorded. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuLookMaps.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class FJsonObject;
class UObject;
struct FTeskuBuiltLook;
struct FTeskuGraphRef;
struct FTeskuMeshTarget;
struct FTeskuRetextureRequest;

namespace TeskuTexture
{
	/** A run's result, in one undo step "Tesku: Retexture %s"; {"materials", "warnings"}. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ApplyRetextureResult(const FTeskuRetextureRequest& Request, const FMapBytes& Maps,
		const FString& PbrAssetId, const FTeskuGraphRef& Graph, const FString& EditNodeId, const FString& EditMeshAssetId);
	/** The look on a mesh target (and, for an actor look, its copies); opens no transaction. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ApplyLookToTarget(const FTeskuMeshTarget& Target, bool bApplyToActor,
		const TArray<TWeakObjectPtr<AActor>>& CopyActors, const FMapBytes& Maps, const FString& PbrAssetId, const FTeskuGraphRef& Graph,
		const FString& EditNodeId, const FString& EditMeshAssetId, const FString& LookName);
	/** Appends the look to the object's asset record (made when missing); nothing for an object that carries none.
	 *  On a mesh asset, which then shows the look, it becomes the asset's default look. */
	TESKUEDITOR_API void RecordLook(UObject* Object, const FTeskuBuiltLook& Look);
}
