// UGeometryCollectionComponent: shows a geometry collection and, once dynamic and simulating,
// its pieces. Nothing is simulated: releasing clusters and the impulses are recorded as state.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

class UGeometryCollection;

UENUM()
enum class EObjectStateTypeEnum : uint8
{
	Chaos_NONE = 0,
	Chaos_Object_Sleeping = 1,
	Chaos_Object_Kinematic = 2,
	Chaos_Object_Static = 3,
	Chaos_Object_Dynamic = 4,
	Chaos_Object_UserDefined = 100,
};

/** The physics side of a registered collection with a rest collection. */
class GEOMETRYCOLLECTIONENGINE_API FGeometryCollectionPhysicsProxy
{
};

UCLASS()
class GEOMETRYCOLLECTIONENGINE_API UGeometryCollectionComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryCollectionComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryCollectionEngine"),
		GEOMETRYCOLLECTIONENGINE_API)

public:
	UGeometryCollectionComponent() = default;
	explicit UGeometryCollectionComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer) {}

	void SetRestCollection(const UGeometryCollection* RestCollectionIn, bool bApplyAssetDefaults = true);
	const UGeometryCollection* GetRestCollection() const { return RestCollection; }
	/** Elements of the rest collection's group; 0 without one. */
	int32 GetNumElements(FName Group) const;
	bool GetIsObjectDynamic() const { return ObjectType == EObjectStateTypeEnum::Chaos_Object_Dynamic; }
	/** Releases every active cluster into its pieces: the root breaks. */
	void CrumbleActiveClusters();
	bool IsRootBroken() const { return bRootBroken; }
	/** Where the root stood when the collection was set, and where it stands now. */
	FTransform GetRootInitialTransform() const { return RootInitialTransform; }
	FTransform GetRootCurrentTransform() const { return GetComponentTransform(); }
	/** Null until registered with a rest collection. */
	FGeometryCollectionPhysicsProxy* GetPhysicsProxy() const { return PhysicsProxy.Get(); }
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;
	/** The rest collection's visible faces, each piece where its bone puts it, one section per material. */
	TUniquePtr<FPrimitiveSceneProxy> CreateSceneProxy() const override;

	EObjectStateTypeEnum ObjectType = EObjectStateTypeEnum::Chaos_Object_Dynamic;
	int32 CrumbleCount = 0;

protected:
	void OnRegister() override;
	void OnUnregister() override;

private:
	UGeometryCollection* RestCollection = nullptr;
	bool bRootBroken = false;
	FTransform RootInitialTransform = FTransform::Identity;
	TUniquePtr<FGeometryCollectionPhysicsProxy> PhysicsProxy;
};
