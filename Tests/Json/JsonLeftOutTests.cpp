/*
 * Checks reading a UTF-8 document while the values at a given key path are dropped from the
 * resulting tree. Both tests go through ReadLeavingOut, reading each text once with RecordsPath
 * and once with an empty path, so that the whole read serves as the yardstick. One test compares
 * the trees as condensed text; the other requires that a fault inside a dropped value is still
 * refused, with an equal message.
 */
#include "CoreMinimal.h"

#include <string>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "JsonTestHelpers.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

namespace
{
	// The path is matched from the root, and "*" stands for the elements of an array:
	// {"objects":{"properties":1}} keeps its member because "objects" is no array there.
	const TCHAR* const RecordsPath[] = {TEXT("objects"), TEXT("*"), TEXT("properties")};

	bool ReadLeavingOut(const std::string& Text, TConstArrayView<const TCHAR*> LeftOut, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
	{
		return UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, LeftOut, OutValue, OutError);
	}
}

TEST(FJsonLeftOut, OnlyTheValuesAtThePathAreLeftOut)
{
	struct FCase
	{
		const char* Why;
		std::string Text;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"each element's member, whatever its kind", R"({"objects":[{"name":"a","properties":{"x":[1,{"y":"z"}]}},{"name":"b","properties":3},{"properties":null,"name":"c"}]})",
			R"({"objects":[{"name":"a"},{"name":"b"},{"name":"c"}]})"},
		{"the same key elsewhere stays", R"({"properties":{"k":1},"objects":[{"inner":{"properties":2}}],"other":[{"properties":4}]})",
			R"({"properties":{"k":1},"objects":[{"inner":{"properties":2}}],"other":[{"properties":4}]})"},
		{"a repeated key is left out both times", R"({"objects":[{"properties":1,"name":"a","properties":[2]}]})", R"({"objects":[{"name":"a"}]})"},
		{"no such path", R"({"objects":{"properties":1}})", R"({"objects":{"properties":1}})"},
		{"the members after a left-out one keep their keys", R"({"objects":[{"properties":{"deep":{"a":[[]]}},"after":"kept"}],"last":true})",
			R"({"objects":[{"after":"kept"}],"last":true})"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		TSharedPtr<FJsonValue> Value;
		FString Error;
		ASSERT_TRUE(ReadLeavingOut(Case.Text, RecordsPath, Value, Error)) << Utf8(Error);
		EXPECT_EQ(Utf8(CondensedValue(Value)), Case.Expected);
		TSharedPtr<FJsonValue> Whole;
		ASSERT_TRUE(ReadLeavingOut(Case.Text, {}, Whole, Error)) << "without a path nothing is left out";
		// With an empty path the byte reader must build the same tree as ReadValue, which goes
		// through TJsonReader.
		EXPECT_EQ(Utf8(CondensedValue(Whole)), Utf8(CondensedValue(ReadValue(FString(UTF8_TO_TCHAR(Case.Text.c_str()))))));
	}
}

TEST(FJsonLeftOut, WhatIsLeftOutIsRefusedForTheSameFaultsWithTheSameMessage)
{
	struct FCase
	{
		const char* Why;
		// Held as raw bytes, since some rows are invalid UTF-8 that an FString could not carry
		// unchanged.
		std::string Value;
	};
	// The value sits inside three open containers: object, array, object. With MaxNestingDepth - 2
	// arrays the total is one over the cap, and with MaxNestingDepth - 3, further down, it is
	// exactly at the cap.
	const FCase Cases[] = {
		{"number too large for a double", "[1e999]"},
		{"leading zero", "{\"a\":01}"},
		{"escaped lone surrogate in a string", R"(["\udc00"])"},
		{"escaped lone surrogate in a key", R"({"\ud800":1})"},
		{"invalid UTF-8 in a string", "[\"\xff\"]"},
		{"invalid UTF-8 in a key", "{\"\xc3\":1}"},
		{"encoded surrogate in a string", "\"\xed\xa0\x80\""},
		{"unclosed", "{\"a\":[1,2}"},
		{"raw control character", "\"a\x01\""},
		{"nesting over the cap with what is outside", NestedArrays(UE::Json::MaxNestingDepth - 2)},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		const std::string Text = R"({"objects":[{"name":"a","properties":)" + Case.Value + "}]}";
		TSharedPtr<FJsonValue> Value;
		FString WholeError;
		EXPECT_FALSE(ReadLeavingOut(Text, {}, Value, WholeError)) << "the fault is one when read whole";
		FString Error;
		EXPECT_FALSE(ReadLeavingOut(Text, RecordsPath, Value, Error));
		EXPECT_EQ(Utf8(Error), Utf8(WholeError));
	}
	// The deepest nesting allowed counts the left-out levels too, and passes.
	const std::string AtTheCap = R"({"objects":[{"properties":)" + NestedArrays(UE::Json::MaxNestingDepth - 3) + "}]}";
	TSharedPtr<FJsonValue> Value;
	FString Error;
	EXPECT_TRUE(ReadLeavingOut(AtTheCap, {}, Value, Error)) << Utf8(Error);
	EXPECT_TRUE(ReadLeavingOut(AtTheCap, RecordsPath, Value, Error)) << Utf8(Error);
}
