// UActorComponent: a part of an actor (its outer). Registered components take part in the world.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Interfaces/Interface_AssetUserData.h"
#include "UObject/Object.h"

class AActor;
class UAssetUserData;
class UWorld;

UCLASS(abstract)
class ENGINE_API UActorComponent : public UObject, public IInterface_AssetUserData
{
	GENERATED_BODY()
	DECLARE_CLASS(UActorComponent, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UActorComponent() = default;
	explicit UActorComponent(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The actor the component belongs to: its nearest actor outer. */
	AActor* GetOwner() const;
	UWorld* GetWorld() const override;

	/** Makes the component part of its owner's world; does nothing outside a world's actor. */
	void RegisterComponent();
	void UnregisterComponent();
	bool IsRegistered() const { return bRegistered; }
	/** Unregisters, leaves the owner's lists and marks the component garbage. */
	virtual void DestroyComponent(bool bPromoteChildren = false);
	bool IsBeingDestroyed() const { return !IsValid(this); }

	/** Play starts for the component: with its owner's, or at once when registered after it. */
	virtual void BeginPlay();
	/** Play ends for the component: with its owner's, or when it is destroyed during play. */
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	bool HasBegunPlay() const { return bHasBegunPlay; }
	/** Runs when PrimaryComponentTick can tick and is enabled, after the owner's tick in the same group. */
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) {}
	void SetComponentTickEnabled(bool bEnabled) { PrimaryComponentTick.SetTickFunctionEnable(bEnabled); }
	bool IsComponentTickEnabled() const { return PrimaryComponentTick.IsTickFunctionEnabled(); }
	/** Registers the component in the world's play: for a component whose owner is the world's own actor. */
	void RegisterComponentWithWorld(UWorld* InWorld);

	virtual void Activate(bool bReset = false);
	virtual void Deactivate();
	void SetActive(bool bNewActive, bool bReset = false);
	bool IsActive() const { return bIsActive; }
	bool ComponentHasTag(FName Tag) const { return !Tag.IsNone() && ComponentTags.Contains(Tag); }
	/** An editor helper (an arrow, a gizmo) that is not part of what the actor shows. */
	bool IsVisualizationComponent() const { return bIsVisualizationComponent; }
	void SetIsVisualizationComponent(bool bInIsVisualizationComponent) { bIsVisualizationComponent = bInIsVisualizationComponent; }

	/** What the component shows changed: its render state is made again at the end of the frame (DoDeferredRenderUpdates_Concurrent). */
	void MarkRenderStateDirty();
	bool IsRenderStateDirty() const { return bRenderStateDirty; }
	/** Makes the render state again when it was marked dirty; the frame's end does this for every component. */
	void DoDeferredRenderUpdates_Concurrent() { bRenderStateDirty = false; }
	/** Makes the component's physics state again from what it collides with now (its body setup and bounds). */
	virtual void RecreatePhysicsState() {}

	/** Marks the component (and its owner's package) as changed. */
	bool Modify(bool bAlwaysMarkDirty = true) override;
	void PostInitProperties() override;
	void PostEditUndo() override;

	FActorComponentTickFunction PrimaryComponentTick;
	TArray<FName> ComponentTags;
	EComponentCreationMethod CreationMethod = EComponentCreationMethod::Native;
	bool bAutoActivate = false;
	TArray<UAssetUserData*> AssetUserData;

protected:
	virtual void OnRegister() {}
	virtual void OnUnregister() {}
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) {}
	TArray<UAssetUserData*>& GetAssetUserDataStorage() override { return AssetUserData; }

	bool bIsActive = false;

private:
	friend struct FActorComponentTable;
	bool bRegistered = false;
	bool bIsVisualizationComponent = false;
	bool bHasBegunPlay = false;
	bool bRenderStateDirty = false;
};
