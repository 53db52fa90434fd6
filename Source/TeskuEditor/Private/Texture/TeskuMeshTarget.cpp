/*
 * Builds mesh targets and answers questions about them from weak references. The references may go
 * stale at different times, so each method reads them anew and settles for what is left: the
 * component first, where it still lives, then the mesh. LiveComponent is the one test of whether
 * the component can be used, and the other methods go through it instead of reading the field.
 */
#include "Texture/TeskuMeshTarget.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "TeskuAssetUserData.h"
#include "Texture/TeskuMaterialFingerprint.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"

FTeskuMeshTarget FTeskuMeshTarget::FromActor(AActor* InActor)
{
	FTeskuMeshTarget Target;
	if (UStaticMeshComponent* Found = TeskuTexture::FindMeshComponent(InActor))
	{
		Target.Actor = InActor;
		Target.Component = Found;
		Target.Mesh = Found->GetStaticMesh();
	}
	return Target;
}

FTeskuMeshTarget FTeskuMeshTarget::FromMesh(UStaticMesh* InMesh)
{
	FTeskuMeshTarget Target;
	Target.Mesh = InMesh;
	return Target;
}

UStaticMeshComponent* FTeskuMeshTarget::LiveComponent() const
{
	UStaticMeshComponent* Live = Component.Get();
	const AActor* Owner = Live ? Live->GetOwner() : nullptr;
	// A component without an owner counts as live; one whose owner is being destroyed does not,
	// even if its own pointer still resolves.
	return Live && (!Owner || IsValid(Owner)) ? Live : nullptr;
}

UObject* FTeskuMeshTarget::MaterialHolder(bool bPreferComponent) const
{
	if (bPreferComponent)
	{
		if (UStaticMeshComponent* Live = LiveComponent()) { return Live; }
	}
	// Once the component is gone the change lands on the asset, where it shows on every component
	// that does not override the slot.
	return Mesh.Get();
}

TArray<UMaterialInterface*> FTeskuMeshTarget::CurrentMaterials() const
{
	TArray<UMaterialInterface*> Materials;
	const UStaticMesh* Live = Mesh.Get();
	if (!Live) { return Materials; }
	const UStaticMeshComponent* Shown = LiveComponent();
	// Counted on the mesh and not on the component, so the array matches the mesh's slots one for
	// one; an entry may be null.
	const int32 Slots = Live->GetStaticMaterials().Num();
	Materials.Reserve(Slots);
	for (int32 Slot = 0; Slot < Slots; ++Slot) { Materials.Add(Shown ? Shown->GetMaterial(Slot) : Live->GetMaterial(Slot)); }
	return Materials;
}

FString FTeskuMeshTarget::Label() const
{
	if (const AActor* Live = Actor.Get()) { return Live->GetActorLabel(); }
	if (const UStaticMesh* Live = Mesh.Get()) { return Live->GetName(); }
	return FString();
}

UTeskuAssetUserData* FTeskuMeshTarget::LineageRecord() const
{
	if (UStaticMeshComponent* Live = LiveComponent())
	{
		UTeskuAssetUserData* Own = TeskuTexture::FindOrAddAssetUserData(Live, false);
		// A component's record without a project id does not hide the mesh's record.
		if (Own && !Own->Lineage.ProjectId.IsEmpty()) { return Own; }
	}
	return TeskuTexture::FindOrAddAssetUserData(Mesh.Get(), false);
}

TSharedRef<FJsonObject> FTeskuMeshTarget::ToJson() const
{
	const AActor* LiveActor = Actor.Get();
	const UStaticMesh* LiveMesh = Mesh.Get();
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	// An actor without a live component gives "asset" here, although its label and path are still
	// written below.
	Json->SetStringField(TEXT("kind"), LiveActor && LiveComponent() ? TEXT("actor") : TEXT("asset"));
	Json->SetField(TEXT("actor"), TeskuTexture::JsonStringOrNull(LiveActor ? LiveActor->GetActorLabel() : FString()));
	Json->SetField(TEXT("actor_path"), TeskuTexture::JsonStringOrNull(LiveActor ? LiveActor->GetPathName() : FString()));
	Json->SetField(TEXT("asset_path"), TeskuTexture::JsonStringOrNull(LiveMesh ? LiveMesh->GetPathName() : FString()));
	return Json;
}

FString FTeskuMeshTarget::MaterialFingerprint() const
{
	UStaticMesh* Live = Mesh.Get();
	return Live ? TeskuTexture::MaterialFingerprintOf(Live, CurrentMaterials()) : FString();
}

bool FTeskuMeshTarget::MatchesKeptFingerprint(const FString& Kept) const
{
	const UStaticMesh* Live = Mesh.Get();
	return Live && TeskuTexture::MatchesKeptFingerprint(Kept, Live, CurrentMaterials());
}
