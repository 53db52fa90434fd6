// UInstancedStaticMeshComponent: one static mesh shown many times, each instance with its own
// transform relative to the component.
#pragma once

#include "Components/StaticMeshComponent.h"
#include "CoreMinimal.h"

// Shows one mesh many times by keeping an array with one transform per instance, on top of what
// the static mesh component already holds. An instance is known only by its position in that
// array, which the methods take as InstanceIndex. Callers choose with bWorldSpace whether a
// transform is meant in the world or relative to the component.
USTRUCT()
struct ENGINE_API FInstancedStaticMeshInstanceData
{
	GENERATED_BODY()
	DECLARE_STRUCT(FInstancedStaticMeshInstanceData)

	FInstancedStaticMeshInstanceData() = default;
	// Explicit, so a bare FTransform doesn't turn into instance data unnoticed.
	explicit FInstancedStaticMeshInstanceData(const FTransform& InTransform) : Transform(InTransform) {}

	// Relative to the component, so moving the component carries the instances along without
	// touching this value.
	FTransform Transform;
};

UCLASS()
class ENGINE_API UInstancedStaticMeshComponent : public UStaticMeshComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UInstancedStaticMeshComponent, UStaticMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UInstancedStaticMeshComponent() = default;
	explicit UInstancedStaticMeshComponent(const FObjectInitializer& ObjectInitializer) : UStaticMeshComponent(ObjectInitializer) {}

	/** Adds an instance (relative to the component unless bWorldSpace); answers its index. */
	int32 AddInstance(const FTransform& InstanceTransform, bool bWorldSpace = false);
	TArray<int32> AddInstances(const TArray<FTransform>& InstanceTransforms, bool bShouldReturnIndices, bool bWorldSpace = false);
	bool RemoveInstance(int32 InstanceIndex);
	void ClearInstances();
	int32 GetInstanceCount() const { return PerInstanceSMData.Num(); }
	bool GetInstanceTransform(int32 InstanceIndex, FTransform& OutInstanceTransform, bool bWorldSpace = false) const;
	bool UpdateInstanceTransform(int32 InstanceIndex, const FTransform& NewInstanceTransform, bool bWorldSpace = false, bool bMarkRenderStateDirty = false,
		bool bTeleport = false);
	// Refuses negative indices and those from GetInstanceCount() up: with three instances, 0 to 2
	// pass and 3 fails.
	bool IsValidInstance(int32 InstanceIndex) const { return PerInstanceSMData.IsValidIndex(InstanceIndex); }
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;
	/** The mesh once per instance. */
	TUniquePtr<FPrimitiveSceneProxy> CreateSceneProxy() const override;

	// The array's length is the instance count; no separate counter has to be kept in step with
	// it.
	TArray<FInstancedStaticMeshInstanceData> PerInstanceSMData;
};
