// FTeskuCommandTarget: one object a command acts on, a Static Mesh asset or a level actor (with the
// mesh it shows). It owns neither and lives only as long as one command call.
#pragma once

#include "CoreMinimal.h"

class AActor;
class FJsonObject;
class UStaticMesh;

struct TESKUEDITOR_API FTeskuCommandTarget
{
	/** The mesh asset; for an actor target the mesh the actor shows, or null when it shows none. */
	UStaticMesh* Mesh = nullptr;
	/** The level actor; null for an asset target. */
	AActor* Actor = nullptr;

	/** "actor" when Actor is set, else "asset". */
	FString KindName() const;
	/** The actor's label, else the mesh's object name, else empty. */
	FString DisplayName() const;
	/** {"kind", "actor", "actor_path", "asset_path"}, the last three null when absent or empty. */
	TSharedPtr<FJsonObject> ToJson() const;

	bool operator==(const FTeskuCommandTarget& Other) const { return Mesh == Other.Mesh && Actor == Other.Actor; }
	bool operator!=(const FTeskuCommandTarget& Other) const { return !(*this == Other); }
};
