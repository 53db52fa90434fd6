/*
 * Pins down how FJsonObject stores and reads fields, using objects filled in code and objects
 * parsed by ReadObject. Storage is judged mainly through Keys and Condensed, which show the order
 * and spelling of the fields; reads are judged by their return value and by what is left in the
 * output variable. The Get reads answer a default when a field is missing or does not convert,
 * while the TryGet reads report failure.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "JsonTestHelpers.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

TEST(FJsonObject, FieldNamesIgnoreCase)
{
	FJsonObject Object;
	Object.SetStringField(TEXT("AssetId"), TEXT("abc"));
	EXPECT_TRUE(Object.HasField(TEXT("assetid")));
	EXPECT_TRUE(Object.HasTypedField<EJson::String>(TEXT("ASSETID")));
	// The name matches, so the false answer comes from the kind of the stored value, which is a
	// string.
	EXPECT_FALSE(Object.HasTypedField<EJson::Number>(TEXT("assetid")));
	EXPECT_EQ(Utf8(Object.GetStringField(TEXT("ASSETID"))), "abc");

	// Setting under another spelling replaces the value and keeps the first spelling.
	Object.SetStringField(TEXT("ASSETID"), TEXT("def"));
	ASSERT_EQ(Object.Values.Num(), 1);
	EXPECT_EQ(Utf8(Keys(Object)), "AssetId");
	EXPECT_EQ(Utf8(Object.GetStringField(TEXT("assetId"))), "def");

	Object.RemoveField(TEXT("ASSETID"));
	EXPECT_FALSE(Object.HasField(TEXT("AssetId")));
}

TEST(FJsonObject, FieldsKeepInsertionOrderThroughReplaceAndRemove)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("a"), TEXT("1"));
	Object->SetNumberField(TEXT("b"), 2);
	Object->SetBoolField(TEXT("c"), true);
	EXPECT_EQ(Utf8(Keys(*Object)), "a,b,c");

	// The new value has another kind, yet it stays in the first place under the key "a", because
	// replacing reuses the existing entry.
	Object->SetNumberField(TEXT("A"), 10);
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"a\":10,\"b\":2,\"c\":true}");

	// The removed field's slot is taken by the next new field.
	Object->RemoveField(TEXT("a"));
	EXPECT_EQ(Utf8(Keys(*Object)), "b,c");
	Object->SetStringField(TEXT("d"), TEXT("x"));
	EXPECT_EQ(Utf8(Keys(*Object)), "d,b,c");
	Object->SetStringField(TEXT("e"), TEXT("y"));
	// "d" filled the only free slot, so "e" has none to take and goes to the end.
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"d\":\"x\",\"b\":2,\"c\":true,\"e\":\"y\"}");
}

TEST(FJsonObject, TypedReadsOfMissingOrMistypedFieldsGiveDefaults)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(TEXT("{\"s\":\"text\",\"n\":4.5,\"b\":true,\"nul\":null,\"arr\":[1],\"obj\":{\"k\":1}}"));
	ASSERT_TRUE(Object.IsValid());

	EXPECT_EQ(Object->GetNumberField(TEXT("missing")), 0.0);
	EXPECT_EQ(Object->GetNumberField(TEXT("s")), 0.0);
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("missing"))), "");
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("nul"))), "");
	// This is a conversion, not a default: a parsed number gives the characters it was read from.
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("n"))), "4.5");
	EXPECT_FALSE(Object->GetBoolField(TEXT("missing")));
	EXPECT_TRUE(Object->GetArrayField(TEXT("missing")).IsEmpty());
	EXPECT_TRUE(Object->GetArrayField(TEXT("obj")).IsEmpty());
	EXPECT_EQ(Object->GetArrayField(TEXT("arr")).Num(), 1);

	double Number = -1;
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("missing"), Number));
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("nul"), Number));
	// Still the starting -1, since neither failed read wrote to its output.
	EXPECT_EQ(Number, -1);
	FString Text;
	EXPECT_FALSE(Object->TryGetStringField(TEXT("arr"), Text));
	EXPECT_FALSE(Object->TryGetStringField(TEXT("obj"), Text));
	const TSharedPtr<FJsonObject>* Inner = nullptr;
	EXPECT_FALSE(Object->TryGetObjectField(TEXT("arr"), Inner));
	ASSERT_TRUE(Object->TryGetObjectField(TEXT("obj"), Inner));
	EXPECT_EQ((*Inner)->GetIntegerField(TEXT("k")), 1);
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	EXPECT_FALSE(Object->TryGetArrayField(TEXT("obj"), Array));

	// GetField of the wrong type answers a JSON null rather than nothing.
	const TSharedPtr<FJsonValue> Wrong = Object->GetField<EJson::Array>(TEXT("s"));
	ASSERT_TRUE(Wrong.IsValid());
	EXPECT_EQ(Wrong->Type, EJson::Null);
	// A missing field gives a null pointer here, unlike the JSON null value above, so the pointer
	// must be tested before use.
	EXPECT_FALSE(Object->TryGetField(TEXT("missing")).IsValid());
}

TEST(FJsonObject, ObjectOfAMissingFieldIsAFreshEmptyObjectEachTime)
{
	const FJsonObject Object;
	const TSharedPtr<FJsonObject> First = Object.GetObjectField(TEXT("missing"));
	ASSERT_TRUE(First.IsValid());
	// Writing into the first answer shows whether it is shared: a common default object would
	// carry "leak" into the second read, whose count would then be 1.
	First->SetStringField(TEXT("leak"), TEXT("x"));
	const TSharedPtr<FJsonObject> Second = Object.GetObjectField(TEXT("missing"));
	ASSERT_TRUE(Second.IsValid());
	EXPECT_EQ(Second->Values.Num(), 0);
}

TEST(FJsonObject, NullObjectIsStoredAsJsonNull)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetObjectField(TEXT("child"), nullptr);
	// The null object pointer was turned into a value of kind Null, so the field exists.
	EXPECT_TRUE(Object->HasTypedField<EJson::Null>(TEXT("child")));
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"child\":null}");

	// A field holding a null pointer (set in code) reads as absent and writes as null.
	Object->SetField(TEXT("raw"), nullptr);
	EXPECT_FALSE(Object->HasField(TEXT("raw")));
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"child\":null,\"raw\":null}");
}

TEST(FJsonObject, StringArrayFieldStopsAtTheFirstElementThatIsNotText)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(TEXT("{\"all\":[\"a\",\"b\"],\"mixed\":[\"a\",2,null,\"c\"],\"none\":\"a\"}"));
	ASSERT_TRUE(Object.IsValid());

	TArray<FString> All;
	EXPECT_TRUE(Object->TryGetStringArrayField(TEXT("all"), All));
	EXPECT_EQ(All, (TArray<FString>{TEXT("a"), TEXT("b")}));

	// Numbers read as text, null does not.
	TArray<FString> Mixed;
	EXPECT_FALSE(Object->TryGetStringArrayField(TEXT("mixed"), Mixed));
	// The elements before the null stay in the output although the read failed, and "c" after it
	// is not reached.
	EXPECT_EQ(Mixed, (TArray<FString>{TEXT("a"), TEXT("2")}));

	TArray<FString> None;
	EXPECT_FALSE(Object->TryGetStringArrayField(TEXT("none"), None));
	EXPECT_FALSE(Object->TryGetStringArrayField(TEXT("missing"), None));
	EXPECT_TRUE(None.IsEmpty());
}

TEST(FJsonObject, IntegerFieldCutsTowardZeroAndHoldsToInt32)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(
		TEXT("{\"a\":2.9,\"b\":-2.9,\"big\":1e20,\"small\":-1e20,\"max\":2147483647,\"text\":\"12\"}"));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Object->GetIntegerField(TEXT("a")), 2);
	EXPECT_EQ(Object->GetIntegerField(TEXT("b")), -2);
	// 1e20 and -1e20 lie outside int32, and this read holds them to the nearest limit instead of
	// failing.
	EXPECT_EQ(Object->GetIntegerField(TEXT("big")), MAX_int32);
	EXPECT_EQ(Object->GetIntegerField(TEXT("small")), MIN_int32);
	EXPECT_EQ(Object->GetIntegerField(TEXT("max")), MAX_int32);
	EXPECT_EQ(Object->GetIntegerField(TEXT("text")), 12);
	EXPECT_EQ(Object->GetIntegerField(TEXT("missing")), 0);

	// The typed read rounds instead, and refuses what does not fit.
	int32 Rounded = 0;
	EXPECT_TRUE(Object->TryGetNumberField(TEXT("a"), Rounded));
	// 2.9 rounds to 3 here, where GetIntegerField gave 2. The refusal of 1e20 that follows leaves
	// this 3 in place.
	EXPECT_EQ(Rounded, 3);
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("big"), Rounded));
	EXPECT_EQ(Rounded, 3);
}

TEST(FJsonObject, ArrayAndObjectFieldsShareTheirContent)
{
	const TSharedRef<FJsonObject> Child = MakeShared<FJsonObject>();
	FJsonObject Parent;
	Parent.SetObjectField(TEXT("child"), Child);
	Parent.SetArrayField(TEXT("list"), {MakeShared<FJsonValueNumber>(1), MakeShared<FJsonValueString>(TEXT("two"))});

	TSharedPtr<FJsonObject> Read;
	ASSERT_TRUE(Parent.TryGetObjectField(TEXT("child"), Read));
	// Comparing addresses proves that the field holds the same object and not a copy, so a change
	// made through Read shows in Child.
	EXPECT_EQ(Read.Get(), &Child.Get());

	TArray<TSharedPtr<FJsonValue>> List;
	ASSERT_TRUE(Parent.TryGetArrayField(TEXT("list"), List));
	ASSERT_EQ(List.Num(), 2);
	EXPECT_EQ(Utf8(List[1]->AsString()), "two");
}
