#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

struct FGeometryCollectionTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UGeometryCollection>& Class)
	{
		Class.Property(TEXT("Collection"), &UGeometryCollection::Collection);
	}
};

IMPLEMENT_CLASS(UGeometryCollection,
	FGeometryCollectionTable::Fill(Class);
)
IMPLEMENT_CLASS(UGeometryCollectionComponent,
	Class.Property(TEXT("RestCollection"), &ThisClass::RestCollection, CPF_Edit);
)
IMPLEMENT_CLASS(AGeometryCollectionActor,
	Class.Property(TEXT("GeometryCollectionComponent"), &ThisClass::GeometryCollectionComponent);
)

TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> UGeometryCollection::GetGeometryCollection() const
{
	// Shares the asset's own data, as the engine's asset hands out its collection.
	std::shared_ptr<FGeometryCollection> Aliased(Lifetime, const_cast<FGeometryCollection*>(&Collection));
	return UE::Core::Private::FSharedAccess::MakePtr<FGeometryCollection, ESPMode::ThreadSafe>(MoveTemp(Aliased));
}

void UGeometryCollectionComponent::SetRestCollection(const UGeometryCollection* RestCollectionIn, bool)
{
	RestCollection = const_cast<UGeometryCollection*>(RestCollectionIn);
	RootInitialTransform = GetComponentTransform();
	if (IsRegistered() && RestCollection && !PhysicsProxy) { PhysicsProxy = MakeUnique<FGeometryCollectionPhysicsProxy>(); }
	UpdateBounds();
}

int32 UGeometryCollectionComponent::GetNumElements(FName Group) const
{
	return RestCollection ? RestCollection->NumElements(Group) : 0;
}

void UGeometryCollectionComponent::CrumbleActiveClusters()
{
	++CrumbleCount;
	bRootBroken = true;
}

FBoxSphereBounds UGeometryCollectionComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = RestCollection ? RestCollection->GetGeometryCollection() : nullptr;
	if (!Collection || !Collection->BoundingBox.IsValid) { return FBoxSphereBounds(LocalToWorld.GetLocation(), FVector::ZeroVector, 0.0); }
	return FBoxSphereBounds(Collection->BoundingBox.TransformBy(LocalToWorld));
}

void UGeometryCollectionComponent::OnRegister()
{
	UPrimitiveComponent::OnRegister();
	if (RestCollection && !PhysicsProxy) { PhysicsProxy = MakeUnique<FGeometryCollectionPhysicsProxy>(); }
}

void UGeometryCollectionComponent::OnUnregister()
{
	PhysicsProxy.Reset();
	UPrimitiveComponent::OnUnregister();
}

AGeometryCollectionActor::AGeometryCollectionActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	GeometryCollectionComponent = CreateDefaultSubobject<UGeometryCollectionComponent>(TEXT("GeometryCollectionComponent0"));
	RootComponent = GeometryCollectionComponent;
}

IMPLEMENT_MODULE(FDefaultModuleImpl, GeometryCollectionEngine)
