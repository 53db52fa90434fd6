/*
 * Registers the properties of the shape, box, billboard, text, camera and instanced mesh
 * components, and supplies the collision defaults and bounds that several of them need. Changes to
 * a box's extent or to the instance list end in UpdateBounds, which calls the type's own
 * CalcBounds with the current world transform. The instanced mesh component stores its instance
 * transforms relative to itself, so moving the component carries them along. World-space input is
 * converted on the way in and world-space output on the way out, and the scene proxy receives the
 * stored relative values.
 */
#include "Camera/CameraComponent.h"
#include "Components/BillboardComponent.h"
#include "Components/BoxComponent.h"
#include "Components/InstancedStaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/CollisionProfile.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "PrimitiveSceneProxy.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UShapeComponent,
	Class.Property(TEXT("ShapeColor"), &ThisClass::ShapeColor, CPF_Edit);
	Class.Property(TEXT("LineThickness"), &ThisClass::LineThickness, CPF_Edit);
)

UShapeComponent::UShapeComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer)
{
	// Shapes start out overlapping other objects instead of blocking them.
	BodyInstance.SetCollisionProfileName(UCollisionProfile::OverlapAllDynamic_ProfileName);
}

struct FBoxComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UBoxComponent>& Class)
	{
		Class.Property(TEXT("BoxExtent"), &UBoxComponent::BoxExtent, CPF_Edit);
	}
};

IMPLEMENT_CLASS(UBoxComponent,
	FBoxComponentTable::Fill(Class);
)

void UBoxComponent::SetBoxExtent(FVector InBoxExtent, bool)
{
	BoxExtent = InBoxExtent;
	// Bounds are stored and not worked out on demand, so a new extent has to refresh them.
	UpdateBounds();
}

FBoxSphereBounds UBoxComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// BoxExtent is a half size: 50 on an axis spans -50 to 50, and under a scale of 2 it reaches
	// 100 each way. The result is aligned to the world's axes, so a rotated box gets larger bounds
	// than its own volume.
	return FBoxSphereBounds(FBox(-BoxExtent, BoxExtent).TransformBy(LocalToWorld));
}

IMPLEMENT_CLASS(UBillboardComponent,
	Class.Property(TEXT("Sprite"), &ThisClass::Sprite, CPF_Edit);
	Class.Property(TEXT("bIsScreenSizeScaled"), &ThisClass::bIsScreenSizeScaled, CPF_Edit);
	Class.Property(TEXT("ScreenSize"), &ThisClass::ScreenSize, CPF_Edit);
	Class.Property(TEXT("bIsEditorOnly"), &ThisClass::bIsEditorOnly);
)

UBillboardComponent::UBillboardComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer)
{
	// Sprites are for show only: they take no part in collision and cast no shadow.
	BodyInstance.SetCollisionProfileName(UCollisionProfile::NoCollision_ProfileName);
	CastShadow = false;
}

FBoxSphereBounds UBillboardComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// A sprite's box is about its on-screen size at a metre: a small cube at the location.
	const double Extent = 32.0 * LocalToWorld.GetMaximumAxisScale();
	return FBoxSphereBounds(LocalToWorld.GetLocation(), FVector(Extent), Extent * UE_SQRT_3);
}

IMPLEMENT_ENUM(EHorizTextAligment, TEXT("/Script/Engine"),
	{EHTA_Left, TEXT("EHTA_Left")},
	{EHTA_Center, TEXT("EHTA_Center")},
	{EHTA_Right, TEXT("EHTA_Right")})

IMPLEMENT_ENUM(EVerticalTextAligment, TEXT("/Script/Engine"),
	{EVRTA_TextTop, TEXT("EVRTA_TextTop")},
	{EVRTA_TextCenter, TEXT("EVRTA_TextCenter")},
	{EVRTA_TextBottom, TEXT("EVRTA_TextBottom")},
	{EVRTA_QuadTop, TEXT("EVRTA_QuadTop")})

IMPLEMENT_CLASS(UTextRenderComponent,
	Class.Property(TEXT("Text"), &ThisClass::Text, CPF_Edit);
	Class.Property(TEXT("TextRenderColor"), &ThisClass::TextRenderColor, CPF_Edit);
	Class.Property(TEXT("WorldSize"), &ThisClass::WorldSize, CPF_Edit);
	Class.Property(TEXT("XScale"), &ThisClass::XScale, CPF_Edit);
	Class.Property(TEXT("YScale"), &ThisClass::YScale, CPF_Edit);
	Class.Property(TEXT("HorizontalAlignment"), &ThisClass::HorizontalAlignment, CPF_Edit);
	Class.Property(TEXT("VerticalAlignment"), &ThisClass::VerticalAlignment, CPF_Edit);
)

UTextRenderComponent::UTextRenderComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer)
{
	BodyInstance.SetCollisionProfileName(UCollisionProfile::NoCollision_ProfileName);
}

IMPLEMENT_ENUM(ECameraProjectionModeType, TEXT("/Script/Engine"),
	{ECameraProjectionMode::Perspective, TEXT("Perspective")},
	{ECameraProjectionMode::Orthographic, TEXT("Orthographic")})

IMPLEMENT_CLASS(UCameraComponent,
	Class.Property(TEXT("FieldOfView"), &ThisClass::FieldOfView, CPF_Edit);
	Class.Property(TEXT("AspectRatio"), &ThisClass::AspectRatio, CPF_Edit);
	Class.Property(TEXT("OrthoWidth"), &ThisClass::OrthoWidth, CPF_Edit);
	Class.Property(TEXT("bConstrainAspectRatio"), &ThisClass::bConstrainAspectRatio, CPF_Edit);
	Class.Property(TEXT("bUsePawnControlRotation"), &ThisClass::bUsePawnControlRotation, CPF_Edit);
	Class.Property(TEXT("ProjectionMode"), &ThisClass::ProjectionMode, CPF_Edit);
)

IMPLEMENT_STRUCT(FInstancedStaticMeshInstanceData, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Transform"), &ThisStruct::Transform);
)

IMPLEMENT_CLASS(UInstancedStaticMeshComponent,
	Class.Property(TEXT("PerInstanceSMData"), &ThisClass::PerInstanceSMData);
)

int32 UInstancedStaticMeshComponent::AddInstance(const FTransform& InstanceTransform, bool bWorldSpace)
{
	// World-space input is made relative to the component. For an unrotated, unscaled component at
	// X 100, an instance wanted at X 130 is stored at X 30.
	const FTransform Relative = bWorldSpace ? InstanceTransform.GetRelativeTransform(GetComponentTransform()) : InstanceTransform;
	const int32 Index = PerInstanceSMData.Add(FInstancedStaticMeshInstanceData(Relative));
	UpdateBounds();
	return Index;
}

TArray<int32> UInstancedStaticMeshComponent::AddInstances(const TArray<FTransform>& InstanceTransforms, bool bShouldReturnIndices, bool bWorldSpace)
{
	TArray<int32> Indices;
	for (const FTransform& Transform : InstanceTransforms)
	{
		// Each item goes through AddInstance, so the bounds are rebuilt after every addition. The
		// returned array stays empty when indices were not asked for.
		const int32 Index = AddInstance(Transform, bWorldSpace);
		if (bShouldReturnIndices) { Indices.Add(Index); }
	}
	return Indices;
}

bool UInstancedStaticMeshComponent::RemoveInstance(int32 InstanceIndex)
{
	if (!PerInstanceSMData.IsValidIndex(InstanceIndex)) { return false; }
	// Later instances move down by one: after removing index 1 of four, the former 2 and 3 answer
	// to 1 and 2. Indices held by a caller must be adjusted.
	PerInstanceSMData.RemoveAt(InstanceIndex);
	UpdateBounds();
	return true;
}

void UInstancedStaticMeshComponent::ClearInstances()
{
	PerInstanceSMData.Reset();
	// With no instances left the bounds shrink to a point at the component.
	UpdateBounds();
}

bool UInstancedStaticMeshComponent::GetInstanceTransform(int32 InstanceIndex, FTransform& OutInstanceTransform, bool bWorldSpace) const
{
	// On a bad index the output is left untouched, so callers must check the result before using
	// it.
	if (!PerInstanceSMData.IsValidIndex(InstanceIndex)) { return false; }
	OutInstanceTransform = PerInstanceSMData[InstanceIndex].Transform;
	// Stored transforms are relative, so the component's transform is applied second, as for an
	// attached child.
	if (bWorldSpace) { OutInstanceTransform = OutInstanceTransform * GetComponentTransform(); }
	return true;
}

bool UInstancedStaticMeshComponent::UpdateInstanceTransform(int32 InstanceIndex, const FTransform& NewInstanceTransform, bool bWorldSpace, bool, bool)
{
	if (!PerInstanceSMData.IsValidIndex(InstanceIndex)) { return false; }
	// The same conversion as in AddInstance, so that every stored transform stays relative to the
	// component.
	PerInstanceSMData[InstanceIndex].Transform = bWorldSpace ? NewInstanceTransform.GetRelativeTransform(GetComponentTransform()) : NewInstanceTransform;
	UpdateBounds();
	return true;
}

TUniquePtr<FPrimitiveSceneProxy> UInstancedStaticMeshComponent::CreateSceneProxy() const
{
	TUniquePtr<FPrimitiveSceneProxy> Proxy = UStaticMeshComponent::CreateSceneProxy();
	// The base gives no proxy in some cases, and then there is nothing to add instances to.
	if (!Proxy) { return nullptr; }
	Proxy->bInstanced = true;
	// A copy of the list as it is now. Later changes to the instances do not reach a proxy already
	// made.
	for (const FInstancedStaticMeshInstanceData& Instance : PerInstanceSMData) { Proxy->InstanceTransforms.Add(Instance.Transform); }
	return Proxy;
}

FBoxSphereBounds UInstancedStaticMeshComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	const UStaticMesh* Mesh = GetStaticMesh();
	// Goes straight to the scene component's point bounds. The static mesh version would measure
	// one mesh at the component itself, where there may be no instance.
	if (!Mesh || PerInstanceSMData.IsEmpty()) { return USceneComponent::CalcBounds(LocalToWorld); }
	// Starts as an invalid, empty box, so the first instance sets it and the world's origin is not
	// drawn in.
	FBox Box(ForceInit);
	// Instance first, then component: each mesh box is placed relative to the component and then
	// carried into the world.
	for (const FInstancedStaticMeshInstanceData& Instance : PerInstanceSMData) { Box += Mesh->GetBoundingBox().TransformBy(Instance.Transform * LocalToWorld); }
	return FBoxSphereBounds(Box);
}
