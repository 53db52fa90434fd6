#include "Components/DynamicMeshComponent.h"

#include "UDynamicMesh.h"
#include "UObject/PropertyTable.h"

using UE::Geometry::FDynamicMesh3;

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
	if (!Mesh || Mesh->VertexCount() == 0) { return Super::CalcBounds(LocalToWorld); }
	const FBox Local = Mesh->GetBounds().ToFBox();
	return FBoxSphereBounds(Local.TransformBy(LocalToWorld));
}

void UDynamicMeshComponent::ApplyChange(const FMeshReplacementChange* Change, bool bRevert)
{
	if (!MeshObject) { return; }
	MeshObject->ApplyChange(Change, bRevert);
	NotifyMeshUpdated();
}
