// The lookups behind the texture commands' targets: the editor world, actors by name, Static Mesh
// assets by path or name, an actor's mesh component, the actors showing a mesh, the level and
// Content Browser selections, the resolution of a command's naming parameters into one target,
// and access to the asset record. Each scans afresh; game thread only.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuMeshTarget.h"

class AActor;
class UObject;
class UStaticMesh;
class UStaticMeshComponent;
class UTeskuAssetUserData;
class UWorld;

namespace TeskuTexture
{
	/** The world of the editor's world context; null without the editor. */
	TESKUEDITOR_API UWorld* EditorWorld();
	/** The actor's first own Static Mesh component (in its component order) whose mesh is set; null when none. */
	TESKUEDITOR_API UStaticMeshComponent* FindMeshComponent(AActor* Actor);
	/** The first actor labelled so, else the first whose path is so (whichever comes first), else the first of that object name; all without case. */
	TESKUEDITOR_API AActor* FindActorByName(const FString& Name);
	/** A path ("/...") is loaded; a name is looked for under /Game, as itself, then as "SM_" and itself. */
	TESKUEDITOR_API UStaticMesh* FindStaticMeshByName(const FString& Name);
	/** Every editor-world actor whose mesh component shows exactly this mesh, in the world's order. */
	TESKUEDITOR_API TArray<AActor*> ActorsShowingMesh(const UStaticMesh* Mesh);
	/** The level editor's selected actors, in selection order. */
	TESKUEDITOR_API TArray<AActor*> SelectedActors();
	/** The Content Browser's selected Static Mesh assets, loaded, in its order; empty while its module is not loaded. */
	TESKUEDITOR_API TArray<UStaticMesh*> SelectedStaticMeshAssets();
	/** The one target the parameters name: the asset path, else the actor name, else the object name, else (when allowed) the selection. */
	TESKUEDITOR_API TValueOrError<FTeskuMeshTarget, FTeskuError> ResolveMeshTarget(const FString& ObjectName, const FString& AssetPath, const FString& ActorName,
		bool bUseSelection);
	/** Names as messages quote them: each in single quotes, joined by ", ". */
	TESKUEDITOR_API FString QuotedNames(const TArray<FString>& Names);
	/** The object's asset record; with bCreate one is added (the object marked for undo) when it has none. Null for objects that carry none. */
	TESKUEDITOR_API UTeskuAssetUserData* FindOrAddAssetUserData(UObject* Object, bool bCreate);
}
