// FTeskuMeshTarget: the mesh a texture command or job works on, held by weak references to the
// Static Mesh, the level actor showing it and that actor's component, so a holder tests them
// again before each use. Copied freely; followed on the game thread only.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class FJsonObject;
class UMaterialInterface;
class UObject;
class UStaticMesh;
class UStaticMeshComponent;
class UTeskuAssetUserData;

struct TESKUEDITOR_API FTeskuMeshTarget
{
	TWeakObjectPtr<UStaticMesh> Mesh;
	TWeakObjectPtr<AActor> Actor;
	TWeakObjectPtr<UStaticMeshComponent> Component;

	/** The actor's first Static Mesh component with a mesh, the actor and the mesh; nothing set when there is none. */
	static FTeskuMeshTarget FromActor(AActor* InActor);
	/** Only the mesh set (nothing for null). */
	static FTeskuMeshTarget FromMesh(UStaticMesh* InMesh);

	/** The component while it and the actor it belongs to live (a destroyed actor takes its components along). */
	UStaticMeshComponent* LiveComponent() const;
	/** Where a material change goes: the live component when preferred, else the mesh (null without one). */
	UObject* MaterialHolder(bool bPreferComponent) const;
	/** One material per mesh slot, in slot order: the component's (override, else the mesh's) while it lives, else the mesh's. */
	TArray<UMaterialInterface*> CurrentMaterials() const;
	/** The live actor's label, else the mesh's object name, else empty. */
	FString Label() const;
	/** The live component's own record when it carries a lineage project, else the mesh's record; never created. */
	UTeskuAssetUserData* LineageRecord() const;
	/** {"kind": "actor" while actor and component live, else "asset"; "actor", "actor_path", "asset_path", null when gone}. */
	TSharedRef<FJsonObject> ToJson() const;
	/** The material fingerprint of the mesh with the materials the target shows; empty without a mesh. */
	FString MaterialFingerprint() const;
	/** True when a kept fingerprint still names the mesh and materials the target shows (see TeskuTexture::MatchesKeptFingerprint). */
	bool MatchesKeptFingerprint(const FString& Kept) const;
};
