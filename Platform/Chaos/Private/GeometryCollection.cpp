#include "GeometryCollection/GeometryCollection.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

const FName FTransformCollection::TransformGroup(TEXT("Transform"));
const FName FGeometryCollection::GeometryGroup(TEXT("Geometry"));
const FName FGeometryCollection::VerticesGroup(TEXT("Vertices"));
const FName FGeometryCollection::FacesGroup(TEXT("Faces"));

IMPLEMENT_STRUCT(FGeometryCollection, TEXT("/Script/Chaos"),
	Struct.Property(TEXT("Transform"), &ThisStruct::Transform);
	Struct.Property(TEXT("Parent"), &ThisStruct::Parent);
	Struct.Property(TEXT("BoneName"), &ThisStruct::BoneName);
	Struct.Property(TEXT("BoundingBox"), &ThisStruct::BoundingBox);
)

int32 FGeometryCollection::NumElements(FName Group) const
{
	return Group == TransformGroup ? Transform.Num() : 0;
}

int32 FGeometryCollection::AddElements(int32 NumberElements, FName Group)
{
	if (Group != TransformGroup || NumberElements <= 0) { return INDEX_NONE; }
	const int32 First = Transform.Num();
	for (int32 Index = 0; Index < NumberElements; ++Index)
	{
		Transform.Add(FTransform::Identity);
		Parent.Add(INDEX_NONE);
		BoneName.Add(FString());
	}
	return First;
}

void FGeometryCollection::Empty()
{
	Transform.Reset();
	Parent.Reset();
	BoneName.Reset();
	BoundingBox = FBox(ForceInit);
}

IMPLEMENT_MODULE(FDefaultModuleImpl, Chaos)
