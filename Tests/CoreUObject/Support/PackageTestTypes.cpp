/*
 * Registers the record class that the package tests save and load, and fills a record with values
 * chosen to expose a lossy round trip. A member takes part in reflection through its
 * Class.Property line, so a new one needs a line there and a value in FillEveryMember. Tag is
 * marked as searchable in the asset registry, and NotStored is transient. Unlisted is left out of
 * the registration, which makes it a plain C++ member that reflection does not see.
 */
#include "Support/PackageTestTypes.h"

#include "UObject/PropertyTable.h"

// The values are not consecutive: Stone is 200 while its place in the list is 2, so mixing up
// value and index shows. 200 fits an unsigned byte but not a signed one.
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

void FillEveryMember(UTestRecord* Record, UTestThing* Other)
{
	// Record must not be null. The scalars below differ from their initial values in the class, so
	// a member that was skipped on saving or loading stands out.
	Record->bFlag = true;
	Record->Int8 = -100;
	Record->Int16 = -30000;
	Record->Int32 = -2000000000;
	// Too large for a double to hold exactly, so a detour through floating point would change it.
	Record->Int64 = -9000000000000000123ll;
	// The unsigned values lie above the range of the signed type of the same width: 250 is over
	// 127 and 65000 over 32767. The 64-bit one is five below its maximum, so reading any of them
	// as signed gives a negative number.
	Record->UInt8 = 250;
	Record->UInt16 = 65000;
	Record->UInt32 = 4000000000u;
	Record->UInt64 = 18446744073709551610ull;
	Record->Float = 0.1f;
	Record->Double = 1.0 / 3.0;
	// Holds a line break, quotes, a character from Latin-1 and one beyond it, so neither plain
	// ASCII nor one byte per character is enough.
	Record->Str = TEXT("Line one\nand \"quoted\" \u00e9\u4e2d");
	Record->Name = TEXT("Some_Name_7");
	Record->Text = FText::FromString(TEXT("Shown text"));
	Record->Shape = ETestShape::Spiky;
	Record->LegacyKind = TestKind_Stone;
	Record->Point = FTestPoint{TEXT("P"), 4, TEXT("Tagged"), {1, 2, 3}};
	Record->Nested.Name = TEXT("nested");
	// One point has no steps and the other has one, which puts an empty and a filled array inside
	// structs of an array inside a struct.
	Record->Nested.Points = {FTestPoint{TEXT("a"), 1, TEXT("A"), {}}, FTestPoint{TEXT("b"), 2, TEXT("B"), {9}}};
	Record->Nested.Scores = {{TEXT("High"), 10}, {TEXT("Low"), -1}};
	Record->Nested.Inner = FTestPoint{TEXT("deep"), 8, TEXT("D"), {5}};
	Record->Ints = {3, 1, 2};
	// The empty string in the middle must keep its place: dropping it would leave two elements and
	// move "z".
	Record->Strings = {TEXT("x"), TEXT(""), TEXT("z")};
	Record->Points = {FTestPoint{TEXT("only"), 6, TEXT("O"), {}}};
	Record->Words = {TEXT("red"), TEXT("green")};
	Record->Numbers = {7, 11};
	// The value of "pears" is zero, the default of an int32, yet its entry has to survive.
	Record->Counts = {{TEXT("apples"), 3}, {TEXT("pears"), 0}};
	Record->PointsByName = {{TEXT("Left"), FTestPoint{TEXT("l"), 1, TEXT("L"), {}}}};
	// The record is the outer, so this thing belongs to the record's own package, while Other
	// lives wherever the caller made it.
	Record->Inner = NewObject<UTestThing>(Record, FName(TEXT("InnerThing")));
	Record->Inner->Value = 99;
	Record->Other = Other;
	// The inner thing is referenced from Inner, Things and ThingsByName, and all three must lead
	// to one object after loading. The null slot has to be kept as well.
	Record->Things = {Record->Inner, Other, nullptr};
	Record->ThingsByName = {{TEXT("Mine"), Record->Inner}, {TEXT("Theirs"), Other}};
	Record->SoftThing = TSoftObjectPtr<UTestThing>(FSoftObjectPath(Other));
	Record->SoftClass = TSoftClassPtr<UTestThing>(UTestDerivedThing::StaticClass());
	// A path written as text with a part after the colon; no object is made for it here.
	Record->Path = FSoftObjectPath(TEXT("/Game/Records/Elsewhere.Elsewhere:Part"));
	Record->Location = FVector(1.5, -2.25, 1e10);
	Record->Rotation = FRotator(10.0, -170.5, 0.1);
	Record->Quat = FRotator(30.0, 45.0, 60.0).Quaternion();
	Record->Transform = FTransform(FRotator(0.0, 90.0, 0.0), FVector(100.0, 0.0, -5.0), FVector(2.0, 2.0, 0.5));
	Record->Linear = FLinearColor(0.25f, 0.5f, 0.75f, 1.0f);
	Record->Color = FColor(10, 20, 30, 255);
	Record->Bounds = FBox(FVector(-1.0, -2.0, -3.0), FVector(1.0, 2.0, 3.0));
	Record->UV = FVector2D(0.125, 0.875);
	Record->Cell = FIntPoint(-4, 9);
	Record->Path3D = {FVector(0.0, 0.0, 0.0), FVector(1.0 / 3.0, 2.0, 3.0)};
	Record->Tag = TEXT("tag value");
	// Differs from the initial "default", so a loaded record shows whether the transient value was
	// wrongly stored.
	Record->NotStored = TEXT("changed");
	// The initial value is 0; a record loaded from a package should not bring this 5 back.
	Record->Unlisted = 5;
}
