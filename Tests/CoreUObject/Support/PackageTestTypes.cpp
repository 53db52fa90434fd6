#include "Support/PackageTestTypes.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_ENUM(ETestLegacyKind, TEXT("/Script/CoreUObjectTests"),
	{TestKind_None, TEXT("TestKind_None")},
	{TestKind_Wood, TEXT("TestKind_Wood")},
	{TestKind_Stone, TEXT("TestKind_Stone")})

IMPLEMENT_STRUCT(FTestNested, TEXT("/Script/CoreUObjectTests"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("Points"), &ThisStruct::Points);
	Struct.Property(TEXT("Scores"), &ThisStruct::Scores);
	Struct.Property(TEXT("Inner"), &ThisStruct::Inner);
)

IMPLEMENT_CLASS(UTestRecord,
	Class.Property(TEXT("bFlag"), &ThisClass::bFlag);
	Class.Property(TEXT("Int8"), &ThisClass::Int8);
	Class.Property(TEXT("Int16"), &ThisClass::Int16);
	Class.Property(TEXT("Int32"), &ThisClass::Int32);
	Class.Property(TEXT("Int64"), &ThisClass::Int64);
	Class.Property(TEXT("UInt8"), &ThisClass::UInt8);
	Class.Property(TEXT("UInt16"), &ThisClass::UInt16);
	Class.Property(TEXT("UInt32"), &ThisClass::UInt32);
	Class.Property(TEXT("UInt64"), &ThisClass::UInt64);
	Class.Property(TEXT("Float"), &ThisClass::Float);
	Class.Property(TEXT("Double"), &ThisClass::Double);
	Class.Property(TEXT("Str"), &ThisClass::Str);
	Class.Property(TEXT("Name"), &ThisClass::Name);
	Class.Property(TEXT("Text"), &ThisClass::Text);
	Class.Property(TEXT("Shape"), &ThisClass::Shape);
	Class.Property(TEXT("LegacyKind"), &ThisClass::LegacyKind);
	Class.Property(TEXT("Point"), &ThisClass::Point);
	Class.Property(TEXT("Nested"), &ThisClass::Nested);
	Class.Property(TEXT("Ints"), &ThisClass::Ints);
	Class.Property(TEXT("Strings"), &ThisClass::Strings);
	Class.Property(TEXT("Points"), &ThisClass::Points);
	Class.Property(TEXT("Words"), &ThisClass::Words);
	Class.Property(TEXT("Numbers"), &ThisClass::Numbers);
	Class.Property(TEXT("Counts"), &ThisClass::Counts);
	Class.Property(TEXT("PointsByName"), &ThisClass::PointsByName);
	Class.Property(TEXT("Inner"), &ThisClass::Inner);
	Class.Property(TEXT("Other"), &ThisClass::Other);
	Class.Property(TEXT("Things"), &ThisClass::Things);
	Class.Property(TEXT("ThingsByName"), &ThisClass::ThingsByName);
	Class.Property(TEXT("SoftThing"), &ThisClass::SoftThing);
	Class.Property(TEXT("SoftClass"), &ThisClass::SoftClass);
	Class.Property(TEXT("Path"), &ThisClass::Path);
	Class.Property(TEXT("Location"), &ThisClass::Location);
	Class.Property(TEXT("Rotation"), &ThisClass::Rotation);
	Class.Property(TEXT("Quat"), &ThisClass::Quat);
	Class.Property(TEXT("Transform"), &ThisClass::Transform);
	Class.Property(TEXT("Linear"), &ThisClass::Linear);
	Class.Property(TEXT("Color"), &ThisClass::Color);
	Class.Property(TEXT("Bounds"), &ThisClass::Bounds);
	Class.Property(TEXT("UV"), &ThisClass::UV);
	Class.Property(TEXT("Cell"), &ThisClass::Cell);
	Class.Property(TEXT("Path3D"), &ThisClass::Path3D);
	Class.Property(TEXT("Tag"), &ThisClass::Tag, CPF_AssetRegistrySearchable);
	Class.Property(TEXT("Blob"), &ThisClass::Blob);
	Class.Property(TEXT("NotStored"), &ThisClass::NotStored, CPF_Transient);
)
