// AStaticMeshActor: a placed static mesh: one static mesh component as its root.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class UStaticMeshComponent;

UCLASS()
class ENGINE_API AStaticMeshActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AStaticMeshActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AStaticMeshActor() = default;
	explicit AStaticMeshActor(const FObjectInitializer& ObjectInitializer);

	UStaticMeshComponent* GetStaticMeshComponent() const { return StaticMeshComponent; }
	void SetMobility(EComponentMobility::Type InMobility);

	UStaticMeshComponent* StaticMeshComponent = nullptr;
};
