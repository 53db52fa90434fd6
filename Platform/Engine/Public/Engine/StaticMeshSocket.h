// UStaticMeshSocket: a named place on a static mesh that things attach to.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UStaticMeshComponent;

UCLASS()
class ENGINE_API UStaticMeshSocket : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UStaticMeshSocket, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMeshSocket() = default;
	explicit UStaticMeshSocket(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	FTransform GetRelativeTransform() const { return FTransform(RelativeRotation, RelativeLocation, RelativeScale); }
	/** The socket in world space on the component; false without one. */
	bool GetSocketTransform(FTransform& OutTransform, const UStaticMeshComponent* MeshComp) const;

	FName SocketName;
	FVector RelativeLocation = FVector::ZeroVector;
	FRotator RelativeRotation = FRotator::ZeroRotator;
	FVector RelativeScale = FVector::OneVector;
	FString Tag;
};
