/*
 * Covers how single JSON values convert to other kinds, narrow to smaller number types and compare
 * with each other. The larger tests walk a table whose rows hold a value, or text that ReadValue
 * turns into one, along with the results expected of it. Conversions are checked in two forms: the
 * As reads, which answer a default when a kind does not convert, and the TryGet reads, which
 * return false. The closing tests run CompareEqual in both argument orders and on objects that
 * contain themselves.
 */
#include "CoreMinimal.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "JsonTestHelpers.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

namespace
{
	/** What one value reads as in each other kind; nullptr / NAN for "does not read". */
	struct FConversionCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		const TCHAR* Text;
		double Number;
		int32 Bool; // -1: does not read as a boolean
	};

	// Lets a table row hold a value read from text. Text that is not valid JSON gives a null
	// pointer, which the callers' ASSERT_TRUE stops at before it is used.
	TSharedPtr<FJsonValue> Parsed(const TCHAR* Json)
	{
		return ReadValue(Json);
	}
}

TEST(FJsonValue, ConvertsBetweenKindsAsTheEngineDoes)
{
	const double No = std::numeric_limits<double>::quiet_NaN();
	// The three readings are independent of each other: the strings "1e3" and " 1" do not read as
	// numbers, yet both are true as booleans. An exponent is fine in a parsed number, where 2E+2
	// gives 200. The number 0.25 is true, so it is not cut to a whole number before the test for
	// zero.
	const FConversionCase Cases[] = {
		{"numeric string", MakeShared<FJsonValueString>(TEXT("12.5")), TEXT("12.5"), 12.5, 1},
		{"negative numeric string", MakeShared<FJsonValueString>(TEXT("-3")), TEXT("-3"), -3, 1},
		{"string with exponent", MakeShared<FJsonValueString>(TEXT("1e3")), TEXT("1e3"), No, 1},
		{"string with spaces", MakeShared<FJsonValueString>(TEXT(" 1")), TEXT(" 1"), No, 1},
		{"word", MakeShared<FJsonValueString>(TEXT("abc")), TEXT("abc"), No, 0},
		{"empty string", MakeShared<FJsonValueString>(TEXT("")), TEXT(""), No, 0},
		{"true", MakeShared<FJsonValueString>(TEXT("TRUE")), TEXT("TRUE"), No, 1},
		{"yes", MakeShared<FJsonValueString>(TEXT("Yes")), TEXT("Yes"), No, 1},
		{"on", MakeShared<FJsonValueString>(TEXT("on")), TEXT("on"), No, 1},
		{"one", MakeShared<FJsonValueString>(TEXT("1")), TEXT("1"), 1, 1},
		{"zero", MakeShared<FJsonValueString>(TEXT("0")), TEXT("0"), 0, 0},
		{"false", MakeShared<FJsonValueString>(TEXT("false")), TEXT("false"), No, 0},
		{"off", MakeShared<FJsonValueString>(TEXT("off")), TEXT("off"), No, 0},
		{"parsed number keeps its text", Parsed(TEXT("1.50")), TEXT("1.50"), 1.5, 1},
		{"parsed exponent keeps its text", Parsed(TEXT("2E+2")), TEXT("2E+2"), 200, 1},
		{"parsed zero", Parsed(TEXT("-0")), TEXT("-0"), 0, 0},
		{"number made in code", MakeShared<FJsonValueNumber>(0.25), TEXT("0.25"), 0.25, 1},
		{"whole number made in code", MakeShared<FJsonValueNumber>(3.0), TEXT("3"), 3, 1},
		{"number string", MakeShared<FJsonValueNumberString>(TEXT("12345678901234567890")), TEXT("12345678901234567890"), 12345678901234567890.0, 1},
		{"boolean true", MakeShared<FJsonValueBoolean>(true), TEXT("true"), 1, 1},
		{"boolean false", MakeShared<FJsonValueBoolean>(false), TEXT("false"), 0, 0},
		{"null", MakeShared<FJsonValueNull>(), nullptr, No, -1},
		{"array", Parsed(TEXT("[\"1\"]")), nullptr, No, -1},
		{"object", Parsed(TEXT("{\"a\":1}")), nullptr, No, -1},
	};
	for (const FConversionCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Case.Value.IsValid());
		FString Text;
		// An empty string still reads as text: its row expects "", and nullptr stands only where
		// the read must fail.
		EXPECT_EQ(Case.Value->TryGetString(Text), Case.Text != nullptr);
		EXPECT_EQ(Utf8(Case.Value->AsString()), Case.Text ? Utf8(Case.Text) : "");
		if (Case.Text) { EXPECT_EQ(Utf8(Text), Utf8(Case.Text)); }

		double Number = -99;
		// NaN equals nothing, itself included, so the "does not read" marker has to be tested with
		// isnan.
		EXPECT_EQ(Case.Value->TryGetNumber(Number), !std::isnan(Case.Number));
		if (!std::isnan(Case.Number)) { EXPECT_EQ(Number, Case.Number); }
		EXPECT_EQ(Case.Value->AsNumber(), std::isnan(Case.Number) ? 0.0 : Case.Number);

		bool bValue = false;
		EXPECT_EQ(Case.Value->TryGetBool(bValue), Case.Bool >= 0);
		if (Case.Bool >= 0) { EXPECT_EQ(bValue, Case.Bool == 1); }
		EXPECT_EQ(Case.Value->AsBool(), Case.Bool == 1);
	}
}

TEST(FJsonValue, ContainersReadOnlyAsThemselves)
{
	const TSharedPtr<FJsonValue> Array = Parsed(TEXT("[1,2]"));
	const TSharedPtr<FJsonValue> Object = Parsed(TEXT("{\"k\":true}"));
	const TSharedPtr<FJsonValue> Text = Parsed(TEXT("\"[1,2]\""));
	ASSERT_TRUE(Array && Object && Text);

	EXPECT_EQ(Array->AsArray().Num(), 2);
	EXPECT_TRUE(Object->AsArray().IsEmpty());
	EXPECT_TRUE(Text->AsArray().IsEmpty());
	EXPECT_TRUE(Object->AsObject()->GetBoolField(TEXT("k")));
	// AsObject on an array gives an empty object and not a null pointer, so Values can be reached
	// here without a check.
	EXPECT_TRUE(Array->AsObject()->Values.IsEmpty());

	const TSharedPtr<FJsonObject>* ObjectOut = nullptr;
	const TArray<TSharedPtr<FJsonValue>>* ArrayOut = nullptr;
	EXPECT_FALSE(Text->TryGetObject(ObjectOut));
	EXPECT_FALSE(Text->TryGetArray(ArrayOut));
	EXPECT_FALSE(Array->TryGetObject(ObjectOut));
	EXPECT_FALSE(Object->TryGetArray(ArrayOut));
	EXPECT_TRUE(MakeShared<FJsonValueNull>()->IsNull());
	EXPECT_FALSE(Array->IsNull());
}

namespace
{
	struct FWholeNumberCase
	{
		const TCHAR* Json;
		bool bReads;
		int32 Expected;
	};
}

TEST(FJsonValue, WholeNumberReadsRoundHalfAwayFromZeroAndRefuseOutOfRange)
{
	// 2.5 giving 3 next to 1.5 giving 2 tells rounding away from zero from rounding to even, which
	// would give 2 for both. A fraction just past the limit does not by itself cause a refusal:
	// 2147483647.4 rounds down to 2147483647 and is accepted.
	const FWholeNumberCase Cases[] = {
		{TEXT("2"), true, 2},
		{TEXT("2.4"), true, 2},
		{TEXT("2.5"), true, 3},
		{TEXT("1.5"), true, 2},
		{TEXT("-1.5"), true, -2},
		{TEXT("-2.4"), true, -2},
		{TEXT("2147483647"), true, MAX_int32},
		{TEXT("-2147483648"), true, MIN_int32},
		{TEXT("2147483647.4"), true, MAX_int32},
		{TEXT("2147483648"), false, 0},
		{TEXT("-2147483649"), false, 0},
		{TEXT("1e300"), false, 0},
		{TEXT("\"42\""), true, 42},
		{TEXT("\"4.6\""), true, 5},
		{TEXT("\"x\""), false, 0},
		{TEXT("true"), true, 1},
		{TEXT("null"), false, 0},
	};
	for (const FWholeNumberCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Json));
		const TSharedPtr<FJsonValue> Value = ReadValue(Case.Json);
		ASSERT_TRUE(Value.IsValid());
		int32 Number = -7;
		EXPECT_EQ(Value->TryGetNumber(Number), Case.bReads);
		// No row expects -7, so finding it after a refused read shows that the output was left
		// alone.
		EXPECT_EQ(Number, Case.bReads ? Case.Expected : -7);
	}

	int32 Number = -7;
	// Neither NaN nor infinity can be written in JSON text, so these values are made directly.
	EXPECT_FALSE(FJsonValueNumber(std::numeric_limits<double>::quiet_NaN()).TryGetNumber(Number));
	EXPECT_FALSE(FJsonValueNumber(std::numeric_limits<double>::infinity()).TryGetNumber(Number));
	uint32 Unsigned = 7;
	EXPECT_FALSE(FJsonValueNumber(-1).TryGetNumber(Unsigned));
	EXPECT_TRUE(FJsonValueNumber(4294967295.0).TryGetNumber(Unsigned));
	EXPECT_EQ(Unsigned, 4294967295u);
	uint8 Byte = 0;
	EXPECT_FALSE(FJsonValueNumber(256).TryGetNumber(Byte));
	int16 Short = 0;
	EXPECT_TRUE(FJsonValueNumber(-32768).TryGetNumber(Short));
	EXPECT_EQ(Short, -32768);
	float Single = 0;
	EXPECT_TRUE(FJsonValueNumber(0.1).TryGetNumber(Single));
	// 0.1 as a double has no exact float, so this read rounds to the nearest float and does not
	// refuse the loss of precision.
	EXPECT_EQ(Single, 0.1f);
}

TEST(FJsonValue, LargeWholeNumbersReadExactlyFromTheirText)
{
	int64 Signed = 0;
	uint64 Unsigned = 0;
	// 2^53 + 1 is not a double; its text still reads exactly.
	ASSERT_TRUE(ReadValue(TEXT("9007199254740993"))->TryGetNumber(Signed));
	EXPECT_EQ(Signed, 9007199254740993LL);
	ASSERT_TRUE(ReadValue(TEXT("-9223372036854775808"))->TryGetNumber(Signed));
	EXPECT_EQ(Signed, std::numeric_limits<int64>::min());
	ASSERT_TRUE(ReadValue(TEXT("18446744073709551615"))->TryGetNumber(Unsigned));
	EXPECT_EQ(Unsigned, std::numeric_limits<uint64>::max());
	ASSERT_TRUE(ReadValue(TEXT("\"9007199254740993\""))->TryGetNumber(Signed));
	EXPECT_EQ(Signed, 9007199254740993LL);
	ASSERT_TRUE(FJsonValueNumberString(TEXT("9007199254740995")).TryGetNumber(Signed));
	EXPECT_EQ(Signed, 9007199254740995LL);

	// Out of range stays refused, whichever way it is reached.
	Signed = 5;
	EXPECT_FALSE(ReadValue(TEXT("9223372036854775808"))->TryGetNumber(Signed));
	// The literal rounds up to 2^63 when it becomes a double, one past the largest int64, so it
	// has to be refused.
	EXPECT_FALSE(FJsonValueNumber(9223372036854775807.0).TryGetNumber(Signed));
	EXPECT_FALSE(ReadValue(TEXT("-1"))->TryGetNumber(Unsigned));
	EXPECT_EQ(Signed, 5);

	// A fraction goes through the double and rounds.
	ASSERT_TRUE(ReadValue(TEXT("10.5"))->TryGetNumber(Signed));
	EXPECT_EQ(Signed, 11);
}

TEST(FJsonValue, CompareEqualMatchesKindAndContent)
{
	struct FCase
	{
		const TCHAR* A;
		const TCHAR* B;
		bool bEqual;
	};
	// Strings compare without case, numbers by value and not by text, arrays by position, and
	// objects by key, whatever the order or case of the keys. The kinds must agree as well: 1 and
	// "1" differ, and so do {} and [].
	const FCase Cases[] = {
		{TEXT("null"), TEXT("null"), true},
		{TEXT("\"Abc\""), TEXT("\"aBC\""), true},
		{TEXT("\"abc\""), TEXT("\"abcd\""), false},
		{TEXT("1"), TEXT("1.0"), true},
		{TEXT("1"), TEXT("\"1\""), false},
		{TEXT("true"), TEXT("1"), false},
		{TEXT("false"), TEXT("false"), true},
		{TEXT("[1,[2]]"), TEXT("[1.0,[2]]"), true},
		{TEXT("[1,2]"), TEXT("[2,1]"), false},
		{TEXT("[1]"), TEXT("[1,1]"), false},
		{TEXT("{\"a\":1,\"b\":{\"c\":null}}"), TEXT("{\"B\":{\"c\":null},\"a\":1}"), true},
		{TEXT("{\"a\":1}"), TEXT("{\"a\":1,\"b\":2}"), false},
		{TEXT("{\"a\":1}"), TEXT("{\"b\":1}"), false},
		{TEXT("{}"), TEXT("[]"), false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.A) + " vs " + Utf8(Case.B));
		const TSharedPtr<FJsonValue> A = ReadValue(Case.A);
		const TSharedPtr<FJsonValue> B = ReadValue(Case.B);
		ASSERT_TRUE(A && B);
		EXPECT_EQ(FJsonValue::CompareEqual(*A, *B), Case.bEqual);
		// Run the other way round too, because a comparison that walked only the first operand's
		// members would call {"a":1} equal to {"a":1,"b":2} in one order.
		EXPECT_EQ(FJsonValue::CompareEqual(*B, *A), Case.bEqual);
	}
}

TEST(FJsonValue, CompareEqualOfACycleEndsWithoutOverflow)
{
	const TSharedRef<FJsonObject> A = MakeShared<FJsonObject>();
	const TSharedRef<FJsonObject> B = MakeShared<FJsonObject>();
	A->SetObjectField(TEXT("self"), A);
	B->SetObjectField(TEXT("self"), B);
	// The two have the same shape at every depth, so no difference ever turns up to end the walk.
	// The comparison has to stop by itself, and its answer is then false.
	EXPECT_FALSE(FJsonValue::CompareEqual(FJsonValueObject(A), FJsonValueObject(B)));
	// Break the cycles so the objects are freed.
	A->RemoveField(TEXT("self"));
	B->RemoveField(TEXT("self"));
}
