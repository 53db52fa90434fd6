// ADynamicMeshActor: a placed editable mesh: one dynamic mesh component as its root.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class UDynamicMeshComponent;

UCLASS()
class GEOMETRYFRAMEWORK_API ADynamicMeshActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ADynamicMeshActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryFramework"), GEOMETRYFRAMEWORK_API)

public:
	ADynamicMeshActor() = default;
	explicit ADynamicMeshActor(const FObjectInitializer& ObjectInitializer);

	UDynamicMeshComponent* GetDynamicMeshComponent() const { return DynamicMeshComponent; }

	UDynamicMeshComponent* DynamicMeshComponent = nullptr;
};
