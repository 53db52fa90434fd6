/*
 * Implements the geometry collection asset, the component that shows it and the actor that carries
 * the component, and registers their properties. The asset owns the collection and tracks
 * freshness with a counter: each invalidation raises StateVersion, and building simulation or
 * render data stamps the current value. The component reads the asset through a shared pointer to
 * the same collection, using its stored bounding box for bounds and its faces for drawing. Code
 * that edits the collection therefore has to update the box and invalidate the asset itself.
 */
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PrimitiveSceneProxy.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_ENUM(EImplicitTypeEnum, TEXT("/Script/GeometryCollectionEngine"),
	{(int64)EImplicitTypeEnum::Chaos_Implicit_Box, TEXT("Chaos_Implicit_Box"), TEXT("Box")},
	{(int64)EImplicitTypeEnum::Chaos_Implicit_Sphere, TEXT("Chaos_Implicit_Sphere"), TEXT("Sphere")},
	{(int64)EImplicitTypeEnum::Chaos_Implicit_Capsule, TEXT("Chaos_Implicit_Capsule"), TEXT("Capsule")},
	{(int64)EImplicitTypeEnum::Chaos_Implicit_LevelSet, TEXT("Chaos_Implicit_LevelSet"), TEXT("Level Set")},
	{(int64)EImplicitTypeEnum::Chaos_Implicit_None, TEXT("Chaos_Implicit_None"), TEXT("None")},
	{(int64)EImplicitTypeEnum::Chaos_Implicit_Convex, TEXT("Chaos_Implicit_Convex"), TEXT("Convex")})
IMPLEMENT_ENUM(ECollisionTypeEnum, TEXT("/Script/GeometryCollectionEngine"),
	{(int64)ECollisionTypeEnum::Chaos_Volumetric, TEXT("Chaos_Volumetric"), TEXT("Implicit-Implicit")},
	{(int64)ECollisionTypeEnum::Chaos_Surface_Volumetric, TEXT("Chaos_Surface_Volumetric"), TEXT("Particle-Implicit")})

IMPLEMENT_STRUCT(FGeometryCollectionCollisionTypeData, TEXT("/Script/GeometryCollectionEngine"),
	Struct.Property(TEXT("CollisionType"), &ThisStruct::CollisionType);
	Struct.Property(TEXT("ImplicitType"), &ThisStruct::ImplicitType);
)
IMPLEMENT_STRUCT(FGeometryCollectionSizeSpecificData, TEXT("/Script/GeometryCollectionEngine"),
	Struct.Property(TEXT("MaxSize"), &ThisStruct::MaxSize);
	Struct.Property(TEXT("CollisionShapes"), &ThisStruct::CollisionShapes);
)

struct FGeometryCollectionTable
{
	// Lives in a struct of its own because the asset's header befriends that struct, which gives
	// it access to the private collection and version counters.
	static void Fill(UE::CoreUObject::TClassBuilder<UGeometryCollection>& Class)
	{
		Class.Property(TEXT("Collection"), &UGeometryCollection::Collection);
		Class.Property(TEXT("Materials"), &UGeometryCollection::Materials, CPF_Edit);
		Class.Property(TEXT("MaterialSectionFaces"), &UGeometryCollection::MaterialSectionFaces);
		Class.Property(TEXT("PhysicsMaterial"), &UGeometryCollection::PhysicsMaterial, CPF_Edit);
		Class.Property(TEXT("bDensityFromPhysicsMaterial"), &UGeometryCollection::bDensityFromPhysicsMaterial, CPF_Edit);
		Class.Property(TEXT("SizeSpecificData"), &UGeometryCollection::SizeSpecificData, CPF_Edit);
		Class.Property(TEXT("RenderTriangleCount"), &UGeometryCollection::RenderTriangleCount);
		// The three versions are registered together because freshness is judged by comparing
		// them; without one of them, a loaded asset could report the wrong state.
		Class.Property(TEXT("StateVersion"), &UGeometryCollection::StateVersion);
		Class.Property(TEXT("SimulationDataVersion"), &UGeometryCollection::SimulationDataVersion);
		Class.Property(TEXT("RenderDataVersion"), &UGeometryCollection::RenderDataVersion);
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

UGeometryCollection::UGeometryCollection()
{
	// Keeps the rule that entry 0 exists, which GetDefaultSizeSpecificData hands out.
	SizeSpecificData.AddDefaulted();
}

UGeometryCollection::UGeometryCollection(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer)
{
	SizeSpecificData.AddDefaulted();
}

void UGeometryCollection::Reset()
{
	Collection.Empty();
	Materials.Reset();
	MaterialSectionFaces.Reset();
	SizeSpecificData.Reset();
	SizeSpecificData.AddDefaulted();
	// Raising the version last marks simulation and render data made from the old contents as out
	// of date.
	InvalidateCollection();
}

// With two materials and face materials 0, 1 and 5, the 5 becomes 0 and the counts end as 2 and 1.
// With no materials, every face gets 0 and nothing is counted, since the count array is empty as
// well.
void UGeometryCollection::InitializeMaterials(bool)
{
	MaterialSectionFaces.Init(0, Materials.Num());
	for (int32& Material : Collection.MaterialID)
	{
		if (!Materials.IsValidIndex(Material)) { Material = 0; }
		if (MaterialSectionFaces.IsValidIndex(Material)) { ++MaterialSectionFaces[Material]; }
	}
}

void UGeometryCollection::InvalidateCollection()
{
	++StateVersion;
}

// Refreshes the bounding box from the collection, then stamps the version. HasSimulationData stays
// true until the next InvalidateCollection.
void UGeometryCollection::CreateSimulationData()
{
	Collection.UpdateBoundingBox();
	SimulationDataVersion = StateVersion;
}

void UGeometryCollection::RebuildRenderData()
{
	RenderTriangleCount = 0;
	// Counts set visibility flags, not entries of the index array: flags 1, 0, 1 give 2.
	for (const uint8 bVisible : Collection.Visible) { RenderTriangleCount += bVisible ? 1 : 0; }
	RenderDataVersion = StateVersion;
}

// SizeSpecificData is public and may have been emptied, so the default entry is put back when
// needed. The returned reference points into the array and does not survive a reallocation.
FGeometryCollectionSizeSpecificData& UGeometryCollection::GetDefaultSizeSpecificData()
{
	if (SizeSpecificData.IsEmpty()) { SizeSpecificData.AddDefaulted(); }
	return SizeSpecificData[0];
}

// The pointer aims at the Collection member while its reference count belongs to Lifetime, a
// separate small integer. Releasing the last reference thus frees the integer and never tries to
// delete the member. Holding the pointer does not keep the asset alive.
TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> UGeometryCollection::GetGeometryCollection() const
{
	// Shares the asset's own data, as the engine's asset hands out its collection.
	std::shared_ptr<FGeometryCollection> Aliased(Lifetime, const_cast<FGeometryCollection*>(&Collection));
	return UE::Core::Private::FSharedAccess::MakePtr<FGeometryCollection, ESPMode::ThreadSafe>(MoveTemp(Aliased));
}

// The collection is stored before UpdateBounds because CalcBounds reads it. A component that is
// not registered yet gets its physics proxy later, in OnRegister.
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
	// Changes recorded state only; the transforms of the pieces stay as they are.
	++CrumbleCount;
	bRootBroken = true;
}

FBoxSphereBounds UGeometryCollectionComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = RestCollection ? RestCollection->GetGeometryCollection() : nullptr;
	// Without a usable box the bounds shrink to a point at the component's location, so an empty
	// collection still has a defined position.
	if (!Collection || !Collection->BoundingBox.IsValid) { return FBoxSphereBounds(LocalToWorld.GetLocation(), FVector::ZeroVector, 0.0); }
	return FBoxSphereBounds(Collection->BoundingBox.TransformBy(LocalToWorld));
}

// Returns null when there is nothing to draw. Otherwise the proxy gets a callback that builds the
// mesh from the collection's state at the time it is called, so moved bones and hidden faces show
// up without a new proxy.
TUniquePtr<FPrimitiveSceneProxy> UGeometryCollectionComponent::CreateSceneProxy() const
{
	const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = RestCollection ? RestCollection->GetGeometryCollection() : nullptr;
	if (!Collection || Collection->Indices.IsEmpty()) { return nullptr; }
	TUniquePtr<FPrimitiveSceneProxy> Proxy = MakeUnique<FPrimitiveSceneProxy>();
	Proxy->Materials = RestCollection->Materials;
	// One null slot guarantees that NumSlots is at least 1, which the clamp and the slot array in
	// the callback depend on.
	if (Proxy->Materials.IsEmpty()) { Proxy->Materials.Add(nullptr); }
	Proxy->WireframeColor = FLinearColor(1.0f, 0.55f, 0.1f, 1.0f);
	// The collection is edited in place through its shared pointer, with nothing that versions it: taken again each frame.
	const int32 NumSlots = Proxy->Materials.Num();
	// Captures the shared pointer and the slot count by value, so the callback does not use the
	// component. The slot count stays fixed for the life of the proxy.
	Proxy->BuildMesh = [Collection, NumSlots](FPrimitiveMeshData& Out)
	{
		const FGeometryCollection& C = *Collection;
		TArray<FTransform> BoneTransforms;
		// Computed once per bone up front, as many vertices share a bone and each global transform
		// depends on the bone's place in the hierarchy.
		for (int32 Bone = 0; Bone < C.Transform.Num(); ++Bone) { BoneTransforms.Add(C.GlobalTransform(Bone)); }
		for (int32 Vertex = 0; Vertex < C.Vertex.Num(); ++Vertex)
		{
			const int32 Bone = C.BoneMap.IsValidIndex(Vertex) ? C.BoneMap[Vertex] : INDEX_NONE;
			const FVector Local(C.Vertex[Vertex]);
			// Every vertex is added, even one without a valid bone, which keeps its local
			// position. Output indices therefore equal the collection's vertex indices and the
			// faces can use them unchanged.
			Out.Positions.Add(FVector3f(BoneTransforms.IsValidIndex(Bone) ? BoneTransforms[Bone].TransformPosition(Local) : Local));
		}
		TArray<TArray<int32>> BySlot;
		BySlot.SetNum(NumSlots);
		for (int32 Face = 0; Face < C.Indices.Num(); ++Face)
		{
			// A face without a visibility entry counts as visible.
			if (C.Visible.IsValidIndex(Face) && !C.Visible[Face]) { continue; }
			const FIntVector& Corners = C.Indices[Face];
			if (!Out.Positions.IsValidIndex(Corners.X) || !Out.Positions.IsValidIndex(Corners.Y) || !Out.Positions.IsValidIndex(Corners.Z)) { continue; }
			// With two slots, material 5 lands in slot 1 and a face without a material lands in
			// slot 0. This differs from InitializeMaterials, which turns an out-of-range material
			// into 0.
			BySlot[FMath::Clamp(C.MaterialID.IsValidIndex(Face) ? C.MaterialID[Face] : 0, 0, NumSlots - 1)].Add(Face);
		}
		for (int32 Slot = 0; Slot < NumSlots; ++Slot)
		{
			// Called for each slot in order, including those without faces, with the slot number
			// as the material index.
			Out.AddSection(Slot, [&]
			{
				for (const int32 Face : BySlot[Slot])
				{
					const FIntVector& Corners = C.Indices[Face];
					Out.Indices.Append({(uint32)Corners.X, (uint32)Corners.Y, (uint32)Corners.Z});
				}
			});
		}
	};
	return Proxy;
}

void UGeometryCollectionComponent::OnRegister()
{
	UPrimitiveComponent::OnRegister();
	// Covers a collection that was set before registration; the null check keeps a proxy that
	// already exists.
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
	// As the root, the component's transform is the actor's transform.
	RootComponent = GeometryCollectionComponent;
}

IMPLEMENT_MODULE(FDefaultModuleImpl, GeometryCollectionEngine)
