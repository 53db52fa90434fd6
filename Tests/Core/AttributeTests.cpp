// Attributes: fixed values, getters read again on every access, weak bindings and defaults.
#include <gtest/gtest.h>

#include "Misc/Attribute.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Deriving from TSharedFromThis is what lets an attribute be bound from a plain pointer to the
	// object, as ByThis does below.
	struct FAttributeSource : TSharedFromThis<FAttributeSource>
	{
		int32 Count = 0;
		int32 GetCount() const { return Count; }
		FString GetLabel() const { return FString::Printf(TEXT("n=%d"), Count); }
	};
}

TEST(Attribute, FixedValuesAndUnsetDefaults)
{
	const TAttribute<int32> Unset;
	EXPECT_FALSE(Unset.IsSet());
	EXPECT_EQ(Unset.Get(), 0);
	EXPECT_EQ(Unset.Get(7), 7) << "an unset attribute gives the caller's default";

	const TAttribute<FString> Fixed(FString(TEXT("fixed")));
	EXPECT_TRUE(Fixed.IsSet());
	EXPECT_FALSE(Fixed.IsBound());
	EXPECT_EQ(Utf8(Fixed.Get(TEXT("other"))), "fixed");

	// C++ allows only one implicit user-defined conversion here, so going from float through
	// TOptional to TAttribute works only if the attribute's constructor accepts the float itself.
	const TAttribute<TOptional<float>> Percent = 0.5f;
	ASSERT_TRUE(Percent.Get().IsSet()) << "converts from what the value type converts from";
	EXPECT_FLOAT_EQ(Percent.Get().GetValue(), 0.5f);
}

TEST(Attribute, BoundGettersAreReadOnEveryAccess)
{
	TSharedRef<FAttributeSource> Source = MakeShared<FAttributeSource>();
	int32 Backing = 1;
	// The bindings are made while Backing is 1 and Count is 0. The later reads of 2, 20 and 5
	// therefore show that no value was captured at binding time.
	const TAttribute<int32> ByLambda = TAttribute<int32>::CreateLambda([&Backing]() { return Backing; });
	const TAttribute<int32> BySharedRef(Source, &FAttributeSource::GetCount);
	const TAttribute<FString> ByThis(&Source.Get(), &FAttributeSource::GetLabel);
	const TAttribute<int32> ByFunction = TAttribute<int32>::Create(TFunction<int32()>([&Backing]() { return Backing * 10; }));
	const TAttribute<int32> ByMake = MakeAttributeSP(Source, &FAttributeSource::GetCount);

	Backing = 2;
	Source->Count = 5;
	EXPECT_EQ(ByLambda.Get(), 2);
	EXPECT_EQ(ByFunction.Get(), 20);
	EXPECT_EQ(BySharedRef.Get(), 5);
	EXPECT_EQ(ByMake.Get(), 5);
	EXPECT_EQ(Utf8(ByThis.Get()), "n=5");

	Backing = 3;
	Source->Count = 6;
	EXPECT_EQ(ByLambda.Get(99), 3) << "a bound attribute ignores the default";
	EXPECT_EQ(BySharedRef.Get(), 6);
	EXPECT_EQ(Utf8(ByThis.Get()), "n=6");
}

TEST(Attribute, AWeakBindingKeepsTheLastValueOnceItsObjectIsGone)
{
	TSharedPtr<FAttributeSource> Source = MakeShared<FAttributeSource>();
	Source->Count = 4;
	TAttribute<int32> Count(Source.ToSharedRef(), &FAttributeSource::GetCount);
	EXPECT_EQ(Count.Get(), 4);
	// This was the only strong reference, so the object is destroyed here. The attribute is then
	// no longer bound but still set, and gives the 4 from the last Get().
	Source.Reset();
	EXPECT_FALSE(Count.IsBound());
	EXPECT_EQ(Count.Get(), 4);
	EXPECT_TRUE(Count.IsSet());
}

TEST(Attribute, SetAndBindReplaceEachOtherAndIdentityFollowsTheBinding)
{
	int32 Backing = 8;
	TAttribute<int32> Value = 1;
	Value.BindLambda([&Backing]() { return Backing; });
	EXPECT_EQ(Value.Get(), 8);
	// The copy keeps the getter after Value.Set(2) below, which is why the two stop being
	// identical.
	const TAttribute<int32> SameBinding = Value;
	EXPECT_TRUE(Value.IdenticalTo(SameBinding));
	Value.Set(2);
	EXPECT_FALSE(Value.IsBound());
	Backing = 9;
	EXPECT_EQ(Value.Get(), 2) << "a set value drops the getter";
	// Fixed attributes are compared by value: 2 matches another 2 but not 3.
	EXPECT_TRUE(Value.IdenticalTo(TAttribute<int32>(2)));
	EXPECT_FALSE(Value.IdenticalTo(TAttribute<int32>(3)));
	EXPECT_FALSE(Value.IdenticalTo(SameBinding));
	EXPECT_TRUE(TAttribute<int32>().IdenticalTo(TAttribute<int32>()));
}
