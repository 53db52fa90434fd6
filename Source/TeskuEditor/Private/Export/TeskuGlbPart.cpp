#include "TeskuGlbPart.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"

FTeskuGlbPart::FTeskuGlbPart(UStaticMesh* InMesh, const UStaticMeshComponent* Component)
	: Mesh(InMesh)
{
	Name = InMesh ? InMesh->GetName() : FString();
	if (Component)
	{
		// Only the scale: the upload is centred on its own geometry, wherever it stands in the level.
		Transform = FTransform(FQuat::Identity, FVector::ZeroVector, Component->GetComponentTransform().GetScale3D());
		if (const AActor* Owner = Component->GetOwner()) { Name = Owner->GetActorLabel(true); }
	}
	if (InMesh)
	{
		for (int32 Index = 0; Index < InMesh->GetStaticMaterials().Num(); ++Index)
		{
			Materials.Add(Component ? Component->GetMaterial(Index) : InMesh->GetMaterial(Index));
		}
	}
}
