// The lookups the recipe commands share: the editor world, level actors by label, name or path,
// content paths, meshes by path or service asset id, the impact profile parameter, the hit material
// and label of what a command acts on, and the geometry collection and breakable of a mesh or actor.
// Game thread only, inside a command handler; none keeps state between calls, and loads are quiet.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "TeskuImpactTypes.h"

class AActor;
class FJsonObject;
class FJsonValue;
class UActorComponent;
class UClass;
class UGeometryCollection;
class UPrimitiveComponent;
class UStaticMesh;
class UTeskuBreakableComponent;
class UTeskuImpactProfile;
class UWorld;

namespace TeskuRecipes
{
	/** The world of the editor's world context; null without an editor engine or a world. */
	UWorld* GetEditorWorld();

	/**
	 * The one actor the target names: its label (without case; more than one is ambiguous), else its
	 * object name or full path name. Null, with OutMessage set, when it names none or several.
	 */
	AActor* FindLevelActor(UWorld* World, const FString& Target, FString& OutMessage);

	/** The profile of the "profile" parameter; null when none is given; invalid_params or not_found otherwise. */
	TValueOrError<UTeskuImpactProfile*, FTeskuError> ReadProfileParam(const TSharedPtr<FJsonObject>& Params);

	/** Starts with "/", holds no ":", backslash or "..", at most 250 characters. */
	bool IsContentPath(const FString& Text);

	/** "/Game/A/SM_B" becomes "/Game/A/SM_B.SM_B"; a path holding a "." stays as it is. */
	FString ToObjectPath(const FString& Path);

	/**
	 * Each entry (a content path, or a service asset id of an imported mesh) loaded as a Static Mesh
	 * and appended to OutMeshes once, in order of first mention; the first failure ends the walk.
	 */
	TValueOrError<void, FTeskuError> ResolveMeshList(const TArray<FString>& Entries, TArray<UStaticMesh*>& OutMeshes);

	/** Every Static Mesh under /Game that carries a service asset id tag, in the asset registry's order. */
	TArray<UStaticMesh*> FindImportedMeshes();

	/** The class token of the first material of the mesh's metadata record; empty without one. */
	FString MeshClassToken(const UStaticMesh* Mesh);

	/** What a hit without face, bone or physical material resolves to on the component. */
	FTeskuHitMaterial HitMaterialOf(UPrimitiveComponent* Component);

	/** The outliner label (the made-up one when unset); empty for no actor. */
	FString ActorLabelOf(const AActor* Actor);

	/**
	 * The mesh's geometry collection: the one already saved at its path unless bRebuild, else cut now.
	 * Null, with OutMessage set to the fracture's message, when it cannot be had.
	 */
	UGeometryCollection* EnsureGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, bool bRebuild, FString& OutMessage);

	/**
	 * The actor's first component of the class, else a new transactional instance component (the
	 * actor marked modified first), registered; bOutCreated says which. Null only for a null actor or class.
	 */
	UActorComponent* FindOrAddComponent(AActor* Actor, UClass* ComponentClass, bool& bOutCreated);

	/** FindOrAddComponent of the breakable component; never null for an actor. */
	UTeskuBreakableComponent* FindOrAddBreakable(AActor* Actor, bool& bOutCreated);

	/** A Service error with the code "not_found". */
	FTeskuError NotFoundError(const FString& Message);

	/** The texts as JSON string values, in order. */
	TArray<TSharedPtr<FJsonValue>> ToJsonStrings(const TArray<FString>& Texts);
}
