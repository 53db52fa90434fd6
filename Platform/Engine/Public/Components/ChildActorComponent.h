// UChildActorComponent: a component that owns an actor of its own, spawned in the owner's world
// and attached to the component; the owner's bounds include the child actor's components.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"

class AActor;

UCLASS()
class ENGINE_API UChildActorComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UChildActorComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UChildActorComponent() = default;
	explicit UChildActorComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	/** Sets the class and, when the component is registered, replaces the child actor by one of it. */
	void SetChildActorClass(TSubclassOf<AActor> InClass);
	TSubclassOf<AActor> GetChildActorClass() const { return ChildActorClass; }
	AActor* GetChildActor() const { return ChildActor; }

	/** Spawns the child actor (destroying an earlier one) and attaches it here; nothing without a class or a world. */
	void CreateChildActor();
	void DestroyChildActor();

	void DestroyComponent(bool bPromoteChildren = false) override;

private:
	friend struct FChildActorComponentTable;
	UClass* ChildActorClass = nullptr;
	AActor* ChildActor = nullptr;
};
