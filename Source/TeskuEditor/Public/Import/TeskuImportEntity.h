// FTeskuImportEntity: one entity (or kept part) of a package that holds several.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

/** One entity row of an import result. */
struct TESKUEDITOR_API FTeskuImportEntity
{
	FTeskuImportEntity();
	FTeskuImportEntity(const FTeskuImportEntity& Other);
	FTeskuImportEntity(FTeskuImportEntity&& Other);
	FTeskuImportEntity& operator=(const FTeskuImportEntity& Other);
	FTeskuImportEntity& operator=(FTeskuImportEntity&& Other);
	~FTeskuImportEntity();

	/** The entity's name in the package. */
	FString Name;
	/** Object path of its Static Mesh. */
	FString AssetPath;
	/** The root actor placed for it; empty when nothing was placed. */
	FString ActorPath;
	/** The actor that shows its mesh, attached to the root; empty when there is none. */
	FString GeometryActorPath;
	/** Location relative to the package's root, in metres. */
	FVector LocationM = FVector::ZeroVector;

	/** {"name", "asset_path", "actor_path", "geometry_actor_path", "location_m": [x, y, z]}. */
	TSharedRef<FJsonObject> ToJson() const;
};
