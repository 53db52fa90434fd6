/*
 * Ties a mesh object to the scene. Edits, swaps and undo steps change MeshObject and then pass
 * through NotifyMeshUpdated, which counts the change and refreshes the bounds. CalcBounds and
 * CreateSceneProxy read the same mesh back through GetMesh. Code that edits through the pointer
 * from GetMesh has to call NotifyMeshUpdated itself, or the bounds keep their old values.
 */
#include "Components/DynamicMeshComponent.h"

#include "PrimitiveSceneProxy.h"
#include "UDynamicMesh.h"
#include "UObject/PropertyTable.h"

using UE::Geometry::FDynamicMesh3;

// MeshObject is private, and this struct is the friend allowed to take its member pointer, so its
// registration sits here.
struct FDynamicMeshComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UDynamicMeshComponent>& Class)
	{
		Class.Property(TEXT("MeshObject"), &UDynamicMeshComponent::MeshObject);
	}
};

IMPLEMENT_CLASS(UDynamicMeshComponent,
	FDynamicMeshComponentTable::Fill(Class);
	Class.Property(TEXT("bEnableComplexCollision"), &ThisClass::bEnableComplexCollision, CPF_Edit);
	Class.Property(TEXT("bUseComplexAsSimpleCollision"), &ThisClass::bUseComplexAsSimpleCollision, CPF_Edit);
)

UDynamicMeshComponent::UDynamicMeshComponent(const FObjectInitializer& ObjectInitializer) : UBaseDynamicMeshComponent(ObjectInitializer)
{
	MeshObject = CreateDefaultSubobject<UDynamicMesh>(TEXT("DynamicMesh"));
}

void UDynamicMeshComponent::SetDynamicMesh(UDynamicMesh* NewMesh)
{
	// Null is ignored, so a component can't lose its mesh this way; setting the current mesh again
	// triggers no update.
	if (!NewMesh || NewMesh == MeshObject) { return; }
	MeshObject = NewMesh;
	NotifyMeshUpdated();
}

FDynamicMesh3* UDynamicMeshComponent::GetMesh()
{
	return MeshObject ? MeshObject->GetMeshPtr() : nullptr;
}

const FDynamicMesh3* UDynamicMeshComponent::GetMesh() const
{
	return MeshObject ? &MeshObject->GetMeshRef() : nullptr;
}

void UDynamicMeshComponent::ProcessMesh(TFunctionRef<void(const FDynamicMesh3&)> ProcessFunc) const
{
	if (MeshObject) { MeshObject->ProcessMesh(ProcessFunc); }
}

void UDynamicMeshComponent::EditMesh(TFunctionRef<void(FDynamicMesh3&)> EditFunc)
{
	if (!MeshObject) { return; }
	// The mesh object tells its own listeners inside this call, so they run before the component's
	// bounds are refreshed.
	MeshObject->EditMesh(EditFunc);
	NotifyMeshUpdated();
}

void UDynamicMeshComponent::NotifyMeshUpdated()
{
	++MeshUpdateCount;
	UpdateBounds();
}

void UDynamicMeshComponent::SetComplexAsSimpleCollisionEnabled(bool bEnabled, bool bImmediateUpdate)
{
	bEnableComplexCollision = bEnabled;
	bUseComplexAsSimpleCollision = bEnabled;
}

FBoxSphereBounds UDynamicMeshComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	const FDynamicMesh3* Mesh = GetMesh();
	// An empty mesh has no box to transform, so the base class answers instead.
	if (!Mesh || Mesh->VertexCount() == 0) { return Super::CalcBounds(LocalToWorld); }
	const FBox Local = Mesh->GetBounds().ToFBox();
	return FBoxSphereBounds(Local.TransformBy(LocalToWorld));
}

TUniquePtr<FPrimitiveSceneProxy> UDynamicMeshComponent::CreateSceneProxy() const
{
	const FDynamicMesh3* Mesh = GetMesh();
	if (!Mesh || Mesh->TriangleCount() == 0) { return nullptr; }
	TUniquePtr<FPrimitiveSceneProxy> Proxy = MakeUnique<FPrimitiveSceneProxy>();
	Proxy->Materials = BaseMaterials;
	// At least one slot must exist: with none, the clamp below would have an upper limit of -1 and
	// BySlot no entry to fill.
	if (Proxy->Materials.IsEmpty()) { Proxy->Materials.Add(nullptr); }
	Proxy->WireframeColor = FLinearColor(0.6f, 1.0f, 0.3f, 1.0f);
	// Edits reach the mesh in many ways that keep no version: it is taken again every frame.
	const int32 NumSlots = Proxy->Materials.Num();
	// Captures the mesh by pointer, so the mesh has to outlive the callback; the slot count is
	// fixed when the proxy is made.
	Proxy->BuildMesh = [Mesh, NumSlots](FPrimitiveMeshData& Out)
	{
		const UE::Geometry::FDynamicMeshAttributeSet* Attributes = Mesh->Attributes();
		const UE::Geometry::FDynamicMeshNormalOverlay* Normals = Attributes ? Attributes->PrimaryNormals() : nullptr;
		const UE::Geometry::FDynamicMeshUVOverlay* UVs = Attributes ? Attributes->PrimaryUV() : nullptr;
		const UE::Geometry::FDynamicMeshMaterialAttribute* MaterialIDs = Attributes ? Attributes->GetMaterialID() : nullptr;
		TArray<TArray<int32>> BySlot;
		BySlot.SetNum(NumSlots);
		// Ids can have gaps where triangles were removed, hence the IsTriangle test rather than a
		// plain count.
		for (int32 Triangle = 0; Triangle < Mesh->MaxTriangleID(); ++Triangle)
		{
			if (!Mesh->IsTriangle(Triangle)) { continue; }
			// With 3 slots, id 7 lands in slot 2 and id -1 in slot 0.
			const int32 Slot = MaterialIDs ? FMath::Clamp(MaterialIDs->GetValue(Triangle), 0, NumSlots - 1) : 0;
			BySlot[Slot].Add(Triangle);
		}
		for (int32 Slot = 0; Slot < NumSlots; ++Slot)
		{
			Out.AddSection(Slot, [&]
			{
				for (const int32 Triangle : BySlot[Slot])
				{
					const UE::Geometry::FIndex3i Corners = Mesh->GetTriangle(Triangle);
					// A triangle unset in the overlay gets InvalidID at its corners, which the
					// IsElement tests below turn into zero vectors.
					const UE::Geometry::FIndex3i NormalCorners = Normals && Normals->IsSetTriangle(Triangle) ? Normals->GetTriangle(Triangle) : UE::Geometry::FIndex3i::Invalid();
					const UE::Geometry::FIndex3i UVCorners = UVs && UVs->IsSetTriangle(Triangle) ? UVs->GetTriangle(Triangle) : UE::Geometry::FIndex3i::Invalid();
					// Each corner its own render vertex; B and C swap into the engine's winding.
					for (const int32 Corner : {0, 2, 1})
					{
						// Add returns the new position's index. Positions, Normals and UVs must
						// each grow by one per corner to stay aligned.
						Out.Indices.Add((uint32)Out.Positions.Add(FVector3f(Mesh->GetVertex(Corners[Corner]))));
						const int32 NormalElement = NormalCorners[Corner];
						Out.Normals.Add(Normals && Normals->IsElement(NormalElement) ? Normals->GetElement(NormalElement) : FVector3f::ZeroVector);
						const int32 UVElement = UVCorners[Corner];
						Out.UVs.Add(UVs && UVs->IsElement(UVElement) ? UVs->GetElement(UVElement) : FVector2f::ZeroVector);
					}
				}
			});
		}
	};
	return Proxy;
}

void UDynamicMeshComponent::ApplyChange(const FMeshReplacementChange* Change, bool bRevert)
{
	if (!MeshObject) { return; }
	MeshObject->ApplyChange(Change, bRevert);
	NotifyMeshUpdated();
}
