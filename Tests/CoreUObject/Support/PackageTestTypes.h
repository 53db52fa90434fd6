// A record class with every kind of stored member, and the fixture of the object and package suites.
#pragma once

#include "CoreMinimal.h"
#include "Misc/PackageName.h"
#include "ObjectTestEnvironment.h"
#include "Testing/PathsTesting.h"
#include "ObjectTestTypes.h"
#include "Serialization/Archive.h"
#include "Serialization/BulkData.h"
#include "UObject/ObjectPtr.h"
#include "UObject/Package.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"

/** An old-style enum, stored in one byte as TEnumAsByte. */
enum ETestLegacyKind : int
{
	TestKind_None,
	TestKind_Wood,
	TestKind_Stone = 200,
};
DECLARE_ENUM(ETestLegacyKind, )

USTRUCT()
struct FTestNested
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTestNested)

	FString Name;
	TArray<FTestPoint> Points;
	TMap<FName, int32> Scores;
	FTestPoint Inner;
};

/** Every stored type, each member away from its default in the tests. */
UCLASS()
class UTestRecord : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestRecord, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	explicit UTestRecord(const FObjectInitializer& Initializer) : UObject(Initializer) {}

	bool bFlag = false;
	int8 Int8 = 0;
	int16 Int16 = 0;
	int32 Int32 = 7;
	int64 Int64 = 0;
	uint8 UInt8 = 0;
	uint16 UInt16 = 0;
	uint32 UInt32 = 0;
	uint64 UInt64 = 0;
	float Float = 0.f;
	double Double = 0.0;
	FString Str = TEXT("start");
	FName Name;
	FText Text;
	ETestShape Shape = ETestShape::Square;
	TEnumAsByte<ETestLegacyKind> LegacyKind = TestKind_Wood;
	FTestPoint Point;
	FTestNested Nested;
	TArray<int32> Ints;
	TArray<FString> Strings;
	TArray<FTestPoint> Points;
	TSet<FString> Words;
	TSet<int32> Numbers;
	TMap<FString, int32> Counts;
	TMap<FName, FTestPoint> PointsByName;
	TObjectPtr<UTestThing> Inner;
	UTestThing* Other = nullptr;
	TArray<TObjectPtr<UTestThing>> Things;
	TMap<FName, TObjectPtr<UTestThing>> ThingsByName;
	TSoftObjectPtr<UTestThing> SoftThing;
	TSoftClassPtr<UTestThing> SoftClass;
	FSoftObjectPath Path;
	FVector Location = FVector::ZeroVector;
	FRotator Rotation;
	FQuat Quat = FQuat::Identity;
	FTransform Transform;
	FLinearColor Linear;
	FColor Color;
	FBox Bounds;
	FVector2D UV;
	FIntPoint Cell;
	TArray<FVector> Path3D;
	FString Tag;
	FByteBulkData Blob;
	FString NotStored = TEXT("default");
	int32 Unlisted = 0;
};

/** Sets every stored member of the record away from its default; its references are to an inner thing and to Other. */
void FillEveryMember(UTestRecord* Record, UTestThing* Other);

/** Each test gets its own project folder; packages and /Temp documents of a test are gone afterwards. */
class FPackageTest : public FObjectTest
{
protected:
	void SetUp() override
	{
		FObjectTest::SetUp();
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
	}

	void TearDown() override
	{
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		FObjectTest::TearDown();
	}

	/** A new package holding one record asset of the package's short name. */
	static UTestRecord* NewRecord(const TCHAR* PackageName)
	{
		UPackage* Package = CreatePackage(PackageName);
		return NewObject<UTestRecord>(Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	}

	static bool Save(UObject* Asset)
	{
		FSavePackageArgs Args;
		return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
	}

	/** A pending producer that writes the bytes it holds. */
	static FByteBulkData::FProducer WriteBytesFrom(const TSharedRef<const TArray<uint8>>& From)
	{
		return [From](FArchive& Ar) {
			Ar.Serialize(const_cast<uint8*>(From->GetData()), From->Num());
			return true;
		};
	}
};
