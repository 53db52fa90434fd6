/*
 * Checks the strict JSON readers, which give a value when the field has the type asked for and
 * otherwise report it as missing. One sample text with a field of each type is parsed, and each
 * key is put to all the single-value readers, so a reader that converts shows up as an extra
 * letter. The array readers are then run over a mixed list, and a null object is tried throughout.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuJsonRead.h"
#include "TeskuTestHelpers.h"

namespace JsonReadTests
{
	// One field of every JSON type, plus the texts the converting reads would take for another type.
	const TCHAR* const Sample = TEXT("{\"text\":\"stool\",\"digits\":\"12\",\"truth\":\"true\",\"number\":2.5,\"flag\":true,"
		"\"nothing\":null,\"object\":{\"a\":1},\"list\":[\"x\",3,{\"b\":2},null,\"y\",[1],{\"c\":3}]}");

	TSharedPtr<FJsonObject> Parse(const TCHAR* Text)
	{
		// Text that does not parse leaves this null, which is why the tests assert validity before
		// reading.
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object);
		return Object;
	}

	/** Which reader finds a value at each key: S string, N number, B boolean, O object, A array. */
	std::string Found(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		// Letters are added in a fixed order, so the result can be compared as text. If Number
		// converted "12", the key digits would give "SN" instead of "S". String has no separate
		// sign for a missing value, so an empty text would count as not found.
		std::string Out;
		if (!TeskuJsonRead::String(Object, Key).IsEmpty()) { Out += 'S'; }
		if (TeskuJsonRead::Number(Object, Key).IsSet()) { Out += 'N'; }
		if (TeskuJsonRead::Bool(Object, Key).IsSet()) { Out += 'B'; }
		if (TeskuJsonRead::ObjectField(Object, Key).IsValid()) { Out += 'O'; }
		if (TeskuJsonRead::ArrayField(Object, Key)) { Out += 'A'; }
		return Out;
	}
}

TEST(TeskuJsonRead, EachReaderTakesOnlyItsOwnJsonType)
{
	const TSharedPtr<FJsonObject> Object = JsonReadTests::Parse(JsonReadTests::Sample);
	ASSERT_TRUE(Object.IsValid());
	const struct
	{
		const TCHAR* Key;
		const char* Expected;
	} Cases[] = {
		{TEXT("text"), "S"},
		// Text that would convert to a number or a boolean stays text.
		{TEXT("digits"), "S"},
		{TEXT("truth"), "S"},
		{TEXT("number"), "N"},
		{TEXT("flag"), "B"},
		{TEXT("nothing"), ""},
		{TEXT("object"), "O"},
		{TEXT("list"), "A"},
		{TEXT("missing"), ""},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(JsonReadTests::Found(Object, Case.Key), Case.Expected) << Utf8(Case.Key);
		// Field ignores the type, so it tells a null field from a missing one: "nothing" is found
		// here although no typed reader takes it.
		EXPECT_EQ(TeskuJsonRead::Field(Object, Case.Key).IsValid(), FCString::Strcmp(Case.Key, TEXT("missing")) != 0) << Utf8(Case.Key);
	}
	EXPECT_EQ(Utf8(TeskuJsonRead::String(Object, TEXT("text"))), "stool");
	EXPECT_EQ(TeskuJsonRead::Number(Object, TEXT("number")).Get(0.0), 2.5);
	EXPECT_TRUE(TeskuJsonRead::Bool(Object, TEXT("flag")).Get(false));
	// This compares pointers: the reader returns the object held by its parent, not a copy.
	EXPECT_EQ(TeskuJsonRead::ObjectField(Object, TEXT("object")), Object->GetObjectField(TEXT("object")));
	// A null has to be asked for by its type to be found this way.
	EXPECT_TRUE(TeskuJsonRead::FieldOf(Object, TEXT("nothing"), EJson::Null).IsValid());
	EXPECT_FALSE(TeskuJsonRead::FieldOf(Object, TEXT("number"), EJson::String).IsValid());
}

TEST(TeskuJsonRead, ANullObjectReadsAsMissingEverywhere)
{
	const TSharedPtr<FJsonObject> Null;
	EXPECT_EQ(JsonReadTests::Found(Null, TEXT("text")), "");
	EXPECT_FALSE(TeskuJsonRead::Field(Null, TEXT("text")).IsValid());
	EXPECT_EQ(TeskuJsonRead::Elements(Null, TEXT("list")).Num(), 0);
	EXPECT_EQ(TeskuJsonRead::Objects(Null, TEXT("list")).Num(), 0);
	EXPECT_EQ(TeskuJsonRead::Strings(Null, TEXT("list")).Num(), 0);
	EXPECT_FALSE(TeskuJsonRead::AsObjectOrNull(nullptr).IsValid());
}

TEST(TeskuJsonRead, ArrayReadersKeepOrderAndSkipElementsOfAnotherType)
{
	const TSharedPtr<FJsonObject> Object = JsonReadTests::Parse(JsonReadTests::Sample);
	ASSERT_TRUE(Object.IsValid());
	// All elements count here, including the null and the nested array.
	EXPECT_EQ(TeskuJsonRead::Elements(Object, TEXT("list")).Num(), 7);

	// The number 3 is skipped, not turned into text. Positions shift as a result: "y" is at index
	// 4 in the list and at index 1 here, so an index in the result says nothing about the source.
	const TArray<FString> Strings = TeskuJsonRead::Strings(Object, TEXT("list"));
	ASSERT_EQ(Strings.Num(), 2);
	EXPECT_EQ(Utf8(Strings[0]), "x");
	EXPECT_EQ(Utf8(Strings[1]), "y");

	// Objects at 2 and 6 come out at 0 and 1; the nested array is skipped, not searched.
	const TArray<TSharedPtr<FJsonObject>> Objects = TeskuJsonRead::Objects(Object, TEXT("list"));
	ASSERT_EQ(Objects.Num(), 2);
	EXPECT_TRUE(Objects[0]->HasField(TEXT("b")));
	EXPECT_TRUE(Objects[1]->HasField(TEXT("c")));

	// A key that is not an array gives no elements, whatever it holds.
	for (const TCHAR* Key : {TEXT("text"), TEXT("object"), TEXT("nothing"), TEXT("missing")})
	{
		EXPECT_EQ(TeskuJsonRead::Elements(Object, Key).Num(), 0) << Utf8(Key);
		EXPECT_EQ(TeskuJsonRead::Objects(Object, Key).Num(), 0) << Utf8(Key);
		EXPECT_EQ(TeskuJsonRead::Strings(Object, Key).Num(), 0) << Utf8(Key);
	}
}
