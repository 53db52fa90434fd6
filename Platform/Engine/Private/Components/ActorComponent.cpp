#include "Components/ActorComponent.h"

#include "Engine/AssetUserData.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "UObject/PropertyTable.h"

/** The private members' table entries. */
struct FActorComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UActorComponent>& Class)
	{
		Class.Property(TEXT("bIsActive"), &UActorComponent::bIsActive);
	}
};

IMPLEMENT_CLASS(UActorComponent,
	Class.Property(TEXT("ComponentTags"), &ThisClass::ComponentTags, CPF_Edit);
	Class.Property(TEXT("CreationMethod"), &ThisClass::CreationMethod);
	Class.Property(TEXT("bAutoActivate"), &ThisClass::bAutoActivate, CPF_Edit);
	Class.Property(TEXT("AssetUserData"), &ThisClass::AssetUserData, CPF_Edit);
	FActorComponentTable::Fill(Class);
)

AActor* UActorComponent::GetOwner() const
{
	return GetTypedOuter<AActor>();
}

UWorld* UActorComponent::GetWorld() const
{
	const AActor* Owner = GetOwner();
	return Owner ? Owner->GetWorld() : nullptr;
}

void UActorComponent::PostInitProperties()
{
	Super::PostInitProperties();
	// Components of a placed actor are recorded by the editor's undo like their actor.
	if (AActor* Owner = GetOwner(); Owner && Owner->HasAnyFlags(RF_Transactional)) { SetFlags(RF_Transactional); }
}

void UActorComponent::RegisterComponent()
{
	if (bRegistered || !IsValid(this)) { return; }
	bRegistered = true;
	OnRegister();
	if (bAutoActivate && !bIsActive) { Activate(); }
	// A component added to an actor that is already playing joins play at once.
	const AActor* Owner = GetOwner();
	if (!bHasBegunPlay && Owner && Owner->HasActorBegunPlay()) { BeginPlay(); }
}

void UActorComponent::MarkRenderStateDirty()
{
	// An unregistered component has no render state to make again.
	if (bRegistered) { bRenderStateDirty = true; }
}

void UActorComponent::RegisterComponentWithWorld(UWorld* InWorld)
{
	if (!InWorld || GetWorld() != InWorld) { return; }
	RegisterComponent();
}

void UActorComponent::BeginPlay()
{
	bHasBegunPlay = true;
}

void UActorComponent::EndPlay(const EEndPlayReason::Type)
{
	bHasBegunPlay = false;
}

void UActorComponent::UnregisterComponent()
{
	if (!bRegistered) { return; }
	OnUnregister();
	bRegistered = false;
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	if (!IsValid(this)) { return; }
	Modify();
	if (bHasBegunPlay) { EndPlay(EEndPlayReason::Destroyed); }
	UnregisterComponent();
	OnComponentDestroyed(true);
	if (AActor* Owner = GetOwner()) { Owner->RemoveOwnedComponent(this); }
	MarkAsGarbage();
}

void UActorComponent::Activate(bool bReset)
{
	bIsActive = true;
}

void UActorComponent::Deactivate()
{
	bIsActive = false;
}

void UActorComponent::SetActive(bool bNewActive, bool bReset)
{
	if (bNewActive) { Activate(bReset); }
	else { Deactivate(); }
}

bool UActorComponent::Modify(bool bAlwaysMarkDirty)
{
	return Super::Modify(bAlwaysMarkDirty);
}

void UActorComponent::PostEditUndo()
{
	Super::PostEditUndo();
	// A component brought back by undo takes part in its world again; one undone away, or whose owner a
	// redo destroyed again, leaves it, as the forward destroy did.
	const AActor* Owner = GetOwner();
	if (IsValid(this) && Owner && IsValid(Owner) && Owner->GetWorld()) { RegisterComponent(); }
	else if (!IsValid(this) || (Owner && !IsValid(Owner))) { UnregisterComponent(); }
}
