// Where a property finds its value: a member of a class's table lies at one distance from every
// object's start (learnt from the first object asked about), while a property whose accessor
// finds its value some other way is asked again for each container.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"
#include "UObject/PropertyTable.h"
#include "UObject/UnrealType.h"

/** Held before the object's own base, so the object's members do not start where its UObject part does. */
struct FPropertyAccessSideData
{
	int64 Padding[3] = {7, 8, 9};
};

UCLASS()
class UPropertyAccessThing : public FPropertyAccessSideData, public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UPropertyAccessThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	explicit UPropertyAccessThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}

	int32 Count = 0;
	FString Label;
	FTestPoint Point;
};

/** A class of its own below the first, with a member of its own after the inherited ones. */
UCLASS()
class UPropertyAccessMore : public UPropertyAccessThing
{
	GENERATED_BODY()
	DECLARE_CLASS(UPropertyAccessMore, UPropertyAccessThing, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	explicit UPropertyAccessMore(const FObjectInitializer& Initializer) : UPropertyAccessThing(Initializer) {}

	double Extra = 0.0;
};

IMPLEMENT_CLASS(UPropertyAccessThing,
	Class.Property(TEXT("Count"), &ThisClass::Count);
	Class.Property(TEXT("Label"), &ThisClass::Label);
	Class.Property(TEXT("Point"), &ThisClass::Point);
)

IMPLEMENT_CLASS(UPropertyAccessMore,
	Class.Property(TEXT("Extra"), &ThisClass::Extra);
)

namespace
{
	/** Finds each container's value in a table beside it, not inside it. */
	struct FSideTableAccessor final : UE::CoreUObject::FPropertyAccessor
	{
		TMap<const void*, int32>* Values = nullptr;
		void* Get(void* Container) const override { return Values->Find(Container); }
	};

	FProperty& Prop(const UStruct* Type, const TCHAR* Name)
	{
		FProperty* Property = Type->FindPropertyByName(FName(Name));
		check(Property);
		return *Property;
	}
}

using FPropertyAccess = FObjectTest;

TEST_F(FPropertyAccess, EachObjectsMembersAreFoundInItWhicheverClassIsAskedFirst)
{
	const struct
	{
		const char* Name;
		const TCHAR* Property;
		const void* (*Member)(const UPropertyAccessThing&);
	} Cases[] = {
		{"a number", TEXT("Count"), [](const UPropertyAccessThing& Thing) -> const void* { return &Thing.Count; }},
		{"a string", TEXT("Label"), [](const UPropertyAccessThing& Thing) -> const void* { return &Thing.Label; }},
		{"a struct", TEXT("Point"), [](const UPropertyAccessThing& Thing) -> const void* { return &Thing.Point; }},
		{"a member of the class below", TEXT("Extra"), [](const UPropertyAccessThing& Thing) -> const void* { return &static_cast<const UPropertyAccessMore&>(Thing).Extra; }},
	};
	// The class below is asked first: what is learnt from one of its objects holds for the other class's too.
	TArray<UPropertyAccessThing*> Objects;
	for (int32 Index = 0; Index < 6; ++Index)
	{
		UPropertyAccessThing* Object = Index % 2 == 0 ? NewObject<UPropertyAccessMore>() : NewObject<UPropertyAccessThing>();
		Object->Count = 10 + Index;
		Objects.Add(Object);
	}
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		for (int32 Round = 0; Round < 2; ++Round)
		{
			for (UPropertyAccessThing* Object : Objects)
			{
				if (!Object->IsA(Prop(UPropertyAccessMore::StaticClass(), Case.Property).GetOwnerClass())) { continue; }
				const FProperty& Property = Prop(Object->GetClass(), Case.Property);
				EXPECT_EQ(Property.ContainerPtrToValuePtr<void>(Object), Case.Member(*Object)) << Utf8(Object->GetName()) << " round " << Round;
			}
		}
	}
	const FProperty& Count = Prop(UPropertyAccessThing::StaticClass(), TEXT("Count"));
	for (int32 Index = 0; Index < Objects.Num(); ++Index) { EXPECT_EQ(*Count.ContainerPtrToValuePtr<int32>(Objects[Index]), 10 + Index); }
}

TEST_F(FPropertyAccess, AStructsFieldsAreFoundInEachValue)
{
	TArray<FTestPoint> Points;
	Points.SetNum(4);
	for (int32 Index = 0; Index < Points.Num(); ++Index) { Points[Index].X = 100 * Index; }
	const FProperty& X = Prop(FTestPoint::StaticStruct(), TEXT("X"));
	const FProperty& Steps = Prop(FTestPoint::StaticStruct(), TEXT("Steps"));
	for (int32 Round = 0; Round < 2; ++Round)
	{
		for (int32 Index = Points.Num() - 1; Index >= 0; --Index)
		{
			EXPECT_EQ(X.ContainerPtrToValuePtr<int32>(&Points[Index]), &Points[Index].X);
			EXPECT_EQ(*X.ContainerPtrToValuePtr<int32>(&Points[Index]), 100 * Index);
			EXPECT_EQ(Steps.ContainerPtrToValuePtr<TArray<int32>>(&Points[Index]), &Points[Index].Steps);
		}
	}
}

TEST_F(FPropertyAccess, AnAccessorOfItsOwnIsAskedForEveryContainerEvenAfterAMembersOffsetWasLearnt)
{
	UPropertyAccessThing* First = NewObject<UPropertyAccessThing>();
	UPropertyAccessThing* Second = NewObject<UPropertyAccessThing>();
	TMap<const void*, int32> Values;
	Values.Add(First, 1);
	Values.Add(Second, 2);

	const struct
	{
		const char* Name;
		/** Whether the property first finds its value as a member, learning its offset, before its accessor is replaced. */
		bool bMemberFirst;
	} Cases[] = {
		{"an accessor of its own from the start", false},
		{"an accessor of its own put in after a member's", true},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FIntProperty Property(FName(TEXT("Side")), CPF_None);
		if (Case.bMemberFirst)
		{
			Property.SetAccessor(MakeUnique<UE::CoreUObject::Private::TMemberAccessor<UPropertyAccessThing, int32, UPropertyAccessThing>>(&UPropertyAccessThing::Count));
			EXPECT_EQ(Property.ContainerPtrToValuePtr<int32>(First), &First->Count);
			EXPECT_EQ(Property.ContainerPtrToValuePtr<int32>(Second), &Second->Count);
		}
		TUniquePtr<FSideTableAccessor> Side = MakeUnique<FSideTableAccessor>();
		Side->Values = &Values;
		Property.SetAccessor(MoveTemp(Side));
		for (int32 Round = 0; Round < 2; ++Round)
		{
			EXPECT_EQ(Property.ContainerPtrToValuePtr<int32>(First), Values.Find(First)) << Round;
			EXPECT_EQ(Property.ContainerPtrToValuePtr<int32>(Second), Values.Find(Second)) << Round;
			EXPECT_EQ(*Property.ContainerPtrToValuePtr<int32>(Second), 2) << Round;
		}
	}
}
