/*
 * Exercises the JSON reader from text to tree: which documents it refuses or accepts, how deep it
 * goes, what its messages say and how numbers and strings come through. Many tests call ReadValue
 * or ReadObject, which return null on failure; others call FJsonSerializer::Deserialize directly
 * to pass flags, to keep hold of the reader or to start from an output that already holds
 * something. Nested and WithCodeUnits build texts that are awkward to write as literals. Several
 * tests write the tree back with Condensed to check its whole shape in one comparison.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "JsonTestHelpers.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

namespace
{
	struct FBadDocument
	{
		const char* Why;
		FString Text;
	};

	// Writes all the openers, then all the closers, so a Depth of 2 with "[" and "]" gives "[[]]".
	// A Depth of 0 gives an empty text.
	FString Nested(int32 Depth, const TCHAR* Open, const TCHAR* Close)
	{
		FString Text;
		for (int32 Index = 0; Index < Depth; ++Index) { Text += Open; }
		for (int32 Index = 0; Index < Depth; ++Index) { Text += Close; }
		return Text;
	}

	// Units are appended one at a time, so that a lone surrogate or a NUL enters the string as it
	// is. The "NUL inside a string" row becomes six units: bracket, quote, a, NUL, quote, bracket.
	// Built from a plain literal, the text would end at the NUL.
	FString WithCodeUnits(const TCHAR* Before, std::initializer_list<TCHAR> Units, const TCHAR* After)
	{
		FString Text(Before);
		for (const TCHAR Unit : Units) { Text.AppendChar(Unit); }
		return Text + After;
	}
}

TEST(FJsonSerializer, RefusesWhatStrictJsonRefuses)
{
	// The rows with a NUL hold the reader to the string's length: one that stopped at the first
	// NUL would take "{}", NUL, "{}" as a complete object. The white space rows hold it to space,
	// tab, line feed and carriage return.
	const FBadDocument Cases[] = {
		{"empty", TEXT("")},
		{"blank", TEXT(" \r\n\t")},
		{"unclosed object", TEXT("{\"a\":1")},
		{"unclosed array", TEXT("[1,2")},
		{"unclosed string", TEXT("[\"abc]")},
		{"trailing text", TEXT("{} x")},
		{"two documents", TEXT("{}{}")},
		{"trailing comma in array", TEXT("[1,]")},
		{"trailing comma in object", TEXT("{\"a\":1,}")},
		{"missing comma", TEXT("[1 2]")},
		{"missing colon", TEXT("{\"a\" 1}")},
		{"unquoted key", TEXT("{a:1}")},
		{"single quotes", TEXT("{'a':1}")},
		{"comment", TEXT("/* c */ {}")},
		{"line comment", TEXT("{} // c")},
		{"leading zero", TEXT("[01]")},
		{"negative leading zero", TEXT("[-01]")},
		{"double zero", TEXT("00")},
		{"dot without fraction", TEXT("[1.]")},
		{"fraction without integer", TEXT("[.5]")},
		{"plus sign", TEXT("[+1]")},
		{"lone minus", TEXT("[-]")},
		{"exponent without digits", TEXT("[1e]")},
		{"exponent sign without digits", TEXT("[1e+]")},
		{"hex number", TEXT("[0x10]")},
		{"NaN", TEXT("[NaN]")},
		{"Infinity", TEXT("[Infinity]")},
		{"minus Infinity", TEXT("[-Infinity]")},
		{"number too large for a double", TEXT("[1e999]")},
		{"truncated true", TEXT("[tru]")},
		{"capital True", TEXT("[True]")},
		{"truncated null", TEXT("[nul]")},
		{"unknown escape", TEXT("[\"\\x\"]")},
		{"capital U escape", TEXT("[\"\\U0041\"]")},
		{"short unicode escape", TEXT("[\"\\u12\"]")},
		{"non-hex unicode escape", TEXT("[\"\\u12G4\"]")},
		{"escaped lone high surrogate", TEXT("[\"\\ud800\"]")},
		{"escaped lone low surrogate", TEXT("[\"\\udc00\"]")},
		{"escaped high surrogate then letter", TEXT("[\"\\ud800\\u0041\"]")},
		{"escaped surrogates reversed", TEXT("[\"\\ude00\\ud83d\"]")},
		{"raw lone high surrogate", WithCodeUnits(TEXT("[\""), {0xD800}, TEXT("\"]"))},
		{"raw lone low surrogate", WithCodeUnits(TEXT("[\""), {0xDC00, TEXT('a')}, TEXT("\"]"))},
		{"raw control character", WithCodeUnits(TEXT("[\"a"), {0x01}, TEXT("\"]"))},
		{"raw line feed in string", TEXT("[\"a\nb\"]")},
		{"raw tab in string", TEXT("[\"a\tb\"]")},
		{"NUL inside a string", WithCodeUnits(TEXT("[\"a"), {0}, TEXT("\"]"))},
		{"text after a NUL", WithCodeUnits(TEXT("{}"), {0}, TEXT("{}"))},
		{"form feed as white space", WithCodeUnits(TEXT("["), {0x0C}, TEXT("1]"))},
		{"non-breaking space as white space", WithCodeUnits(TEXT("["), {0x00A0}, TEXT("1]"))},
		{"nesting over the cap", Nested(UE::Json::MaxNestingDepth + 1, TEXT("["), TEXT("]"))},
	};
	for (const FBadDocument& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		FString Error;
		EXPECT_FALSE(ReadValue(Case.Text, &Error).IsValid());
		EXPECT_FALSE(Error.IsEmpty());
	}
}

TEST(FJsonSerializer, AcceptsEveryKindOfValueAtTheTop)
{
	// Includes the edges of what is refused: the control characters JSON bars from strings end at
	// U+001F, so U+007F passes, and "1e-400" underflows to 0 where "1e999" is an error.
	const TCHAR* Cases[] = {
		TEXT("0"), TEXT("-0"), TEXT("1E+2"), TEXT("-1.25e-3"), TEXT("\"text\""), TEXT("true"), TEXT("false"),
		TEXT("null"), TEXT(" [ ] "), TEXT("\t{\r\n}\n"), TEXT("[\"\x7f\"]"), TEXT("1e-400"),
	};
	for (const TCHAR* Text : Cases)
	{
		SCOPED_TRACE(Utf8(Text));
		FString Error;
		EXPECT_TRUE(ReadValue(Text, &Error).IsValid()) << Utf8(Error);
	}
	EXPECT_EQ(ReadValue(TEXT("1e-400"))->AsNumber(), 0.0);
	// The document null gives a valid pointer to a value of kind Null; a null pointer would mean
	// that the read failed.
	EXPECT_EQ(ReadValue(TEXT("null"))->Type, EJson::Null);
}

TEST(FJsonSerializer, ObjectAndArrayReadsRequireThatKind)
{
	TSharedPtr<FJsonObject> Object;
	TArray<TSharedPtr<FJsonValue>> Array;
	// The reader is kept in a variable so that its message can be read after the failure. "[1]" is
	// valid JSON, and only its kind is wrong for an object output.
	const TSharedRef<TJsonReader<>> ArrayText = TJsonReaderFactory<>::Create(TEXT("[1]"));
	EXPECT_FALSE(FJsonSerializer::Deserialize(ArrayText, Object));
	EXPECT_FALSE(ArrayText->GetErrorMessage().IsEmpty());
	EXPECT_FALSE(Object.IsValid());
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("\"x\"")), Object));
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{}")), Array));

	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[1,\"a\",null]")), Array));
	ASSERT_EQ(Array.Num(), 3);
	EXPECT_EQ(Array[2]->Type, EJson::Null);

	// A failed read leaves what the caller held.
	Object = MakeShared<FJsonObject>();
	Object->SetBoolField(TEXT("kept"), true);
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{\"a\":")), Object));
	EXPECT_TRUE(Object->GetBoolField(TEXT("kept")));
}

TEST(FJsonSerializer, NestingUpToTheCapIsReadAndDeeperFailsCleanly)
{
	const int32 Cap = UE::Json::MaxNestingDepth;
	EXPECT_TRUE(ReadValue(Nested(Cap, TEXT("["), TEXT("]"))).IsValid());

	FString Objects;
	// Builds {"a":{"a": and so on, Cap objects deep. The number in the middle does not count as a
	// level, so this text is read, while the same text with one more wrapper is refused below.
	for (int32 Index = 0; Index < Cap; ++Index) { Objects += TEXT("{\"a\":"); }
	Objects += TEXT("1");
	for (int32 Index = 0; Index < Cap; ++Index) { Objects += TEXT("}"); }
	EXPECT_TRUE(ReadObject(Objects).IsValid());
	EXPECT_FALSE(ReadObject(TEXT("{\"a\":") + Objects + TEXT("}")).IsValid());

	FString Error;
	EXPECT_FALSE(ReadValue(Nested(Cap + 1, TEXT("["), TEXT("]")), &Error).IsValid());
	EXPECT_TRUE(Error.Contains(TEXT("Nesting"))) << Utf8(Error);

	// Far deeper than any stack would take if the reader recursed.
	EXPECT_FALSE(ReadValue(Nested(200000, TEXT("["), TEXT("]"))).IsValid());
	EXPECT_FALSE(ReadValue(FString::ChrN(200000, TEXT('['))).IsValid());
}

TEST(FJsonSerializer, ErrorsNameTheLineAndColumn)
{
	FString Error;
	EXPECT_FALSE(ReadValue(TEXT("{\n  \"a\": x\n}"), &Error).IsValid());
	// Lines and columns count from 1: on the second line two spaces, the quoted key, the colon and
	// a space fill columns 1 to 7, which puts x at 8.
	EXPECT_TRUE(Error.Contains(TEXT("Line: 2 Ch: 8"))) << Utf8(Error);

	EXPECT_FALSE(ReadValue(WithCodeUnits(TEXT("[\"ab"), {0x02}, TEXT("\"]")), &Error).IsValid());
	EXPECT_TRUE(Error.Contains(TEXT("control character"))) << Utf8(Error);

	// A good read clears the message of a bad one.
	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(TEXT("{}"));
	Reader->SetErrorMessage(TEXT("old"));
	TSharedPtr<FJsonObject> Object;
	EXPECT_TRUE(FJsonSerializer::Deserialize(Reader, Object));
	EXPECT_TRUE(Reader->GetErrorMessage().IsEmpty());
}

TEST(FJsonSerializer, RepeatedKeyTakesTheLastValueInTheFirstPlace)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(TEXT("{\"id\":1,\"name\":\"x\",\"ID\":2}"));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Utf8(Keys(*Object)), "id,name");
	// "ID" matches "id" without regard to case, so the first one's place and spelling remain and
	// only the value is replaced.
	EXPECT_EQ(Object->GetNumberField(TEXT("id")), 2);
}

TEST(FJsonSerializer, NestedContainersKeepTheirOwnMembersAndKeys)
{
	// Members and elements of open containers wait together while the inner ones are read.
	const FString Text = TEXT("{\"a\":[{\"b\":1,\"c\":[2,{\"d\":3,\"D\":4},[]],\"e\":{}},5],\"f\":{\"g\":{\"h\":[6]}},\"i\":7}");
	const TSharedPtr<FJsonObject> Object = ReadObject(Text);
	ASSERT_TRUE(Object.IsValid());
	// "d" and "D" merge within the innermost object, where the last value, 4, wins. "e" must land
	// in the object that holds "b", and 5 in the outer array, although other containers were
	// opened and closed in between.
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"a\":[{\"b\":1,\"c\":[2,{\"d\":4},[]],\"e\":{}},5],\"f\":{\"g\":{\"h\":[6]}},\"i\":7}");
}

TEST(FJsonSerializer, NumbersKeepTheTextTheyWereReadFrom)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(TEXT("{\"a\":1.0,\"b\":1e2,\"c\":-0.50,\"d\":12345678901234567890123}"));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("a"))), "1.0");
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("b"))), "1e2");
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("c"))), "-0.50");
	// These 23 digits are more than a double can hold, so only the text is exact; the written form
	// below shows the rounded value.
	EXPECT_EQ(Utf8(Object->GetStringField(TEXT("d"))), "12345678901234567890123");
	EXPECT_EQ(Object->GetNumberField(TEXT("b")), 100.0);
	EXPECT_EQ(Object->GetNumberField(TEXT("c")), -0.5);

	// Written back, numbers take the writer's form of their value.
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"a\":1,\"b\":100,\"c\":-0.5,\"d\":1.2345678901234568e+22}");
}

// Found by the JSON fuzzer: number text longer than the reader's working stack made the library
// read it back from memory it had just given up.
TEST(FJsonSerializer, LongNumbersReadTheirValueAndText)
{
	struct FLongNumber
	{
		const char* Why;
		FString Text;
		double Value;
	};
	// Each value follows from its text: the 1 after 150 zeros is in decimal place 151, which gives
	// 1e-151. In the last row 300 ones are about 1.11e299, and the exponent brings that to about
	// 1.11e-101; applying e-400 on its own first would give 0, as the text "1e-400" does.
	const FLongNumber Cases[] = {
		{"fraction of 150 zeros", TEXT("0.") + FString::ChrN(150, TEXT('0')) + TEXT("1"), 1e-151},
		{"fraction of 5,000 digits", TEXT("1.") + FString::ChrN(5000, TEXT('5')), 1.5555555555555556},
		{"integer of 300 digits", TEXT("1") + FString::ChrN(299, TEXT('0')), 1e299},
		{"exponent after 300 digits", TEXT("-") + FString::ChrN(300, TEXT('1')) + TEXT("e-400"), -1.1111111111111111e-101},
	};
	for (const FLongNumber& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		// Both ways of storing a number must give the same value and the same text.
		for (const FJsonSerializer::EFlags Flags : {FJsonSerializer::EFlags::None, FJsonSerializer::EFlags::StoreNumbersAsStrings})
		{
			// Deep in a document too, where the stack already holds the open containers.
			const FString Text = TEXT("{\"a\":[[{\"b\":") + Case.Text + TEXT("}]]}");
			TSharedPtr<FJsonObject> Object;
			const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
			ASSERT_TRUE(FJsonSerializer::Deserialize(Reader, Object, Flags)) << Utf8(Reader->GetErrorMessage());
			const TSharedPtr<FJsonObject> Inner = Object->GetArrayField(TEXT("a"))[0]->AsArray()[0]->AsObject();
			EXPECT_DOUBLE_EQ(Inner->GetNumberField(TEXT("b")), Case.Value);
			EXPECT_EQ(Utf8(Inner->GetStringField(TEXT("b"))), Utf8(Case.Text));
		}
	}
}

TEST(FJsonSerializer, NumbersAsStringsAreWrittenBackAsTheirText)
{
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{\"a\":1.0,\"b\":18446744073709551615}")), Object,
		FJsonSerializer::EFlags::StoreNumbersAsStrings));
	EXPECT_TRUE(Object->HasTypedField<EJson::Number>(TEXT("a")));
	// The flag keeps the text through writing: "1.0" stays, where a plain read writes 1, and
	// 18446744073709551615 stays exact though no double equals it.
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"a\":1.0,\"b\":18446744073709551615}");
	uint64 Big = 0;
	ASSERT_TRUE(Object->TryGetNumberField(TEXT("b"), Big));
	EXPECT_EQ(Big, 18446744073709551615ULL);
}

TEST(FJsonSerializer, EscapesAndSurrogatePairsReadAsUtf16)
{
	const TSharedPtr<FJsonValue> Value = ReadValue(TEXT("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83d\\ude00\""));
	ASSERT_TRUE(Value.IsValid());
	const FString Text = Value->AsString();
	// Twelve UTF-16 units with no terminator, so the element count can be compared with Len. The
	// last two are the surrogate pair of U+1F600.
	const TCHAR Expected[] = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t', 'A', 0x00E9, 0xD83D, 0xDE00};
	ASSERT_EQ(Text.Len(), (int32)UE_ARRAY_COUNT(Expected));
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		EXPECT_EQ((uint32)Text[Index], (uint32)Expected[Index]) << "at " << Index;
	}
}

TEST(FJsonSerializer, NonBmpTextRoundTripsThroughUtf8)
{
	const FString Source = UTF8_TO_TCHAR("{\"名前\":\"🎲 dice \\ud83d\\ude00\",\"emoji\":[\"𝄞\"]}");
	const TSharedPtr<FJsonObject> Object = ReadObject(Source);
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Utf8(Object->GetStringField(UTF8_TO_TCHAR("名前"))), "🎲 dice 😀");
	// Ten units: the first and the last character take two each, and " dice " between them takes
	// six.
	EXPECT_EQ(Object->GetStringField(UTF8_TO_TCHAR("名前")).Len(), 10);
	const FString Written = Condensed(Object);
	// The last character was read from an escape and the first from raw text, and the writer puts
	// out both as raw characters.
	EXPECT_EQ(Utf8(Written), "{\"名前\":\"🎲 dice 😀\",\"emoji\":[\"𝄞\"]}");
	EXPECT_TRUE(FJsonValue::CompareEqual(FJsonValueObject(Object), FJsonValueObject(ReadObject(Written))));
}

TEST(FJsonSerializer, ReaderFactoryTakesTextByCopyOrMove)
{
	FString Text(TEXT("[1]"));
	const TSharedRef<TJsonReader<>> Copy = TJsonReaderFactory<>::Create(Text);
	const TSharedRef<TJsonReader<>> Moved = TJsonReaderFactory<>::Create(MoveTemp(Text));
	const TSharedRef<TJsonReader<>> Literal = TJsonReaderFactory<>::Create(TEXT("[2]"));
	TArray<TSharedPtr<FJsonValue>> A, B, C;
	EXPECT_TRUE(FJsonSerializer::Deserialize(Copy, A));
	EXPECT_TRUE(FJsonSerializer::Deserialize(Moved, B));
	EXPECT_TRUE(FJsonSerializer::Deserialize(Literal, C));
	ASSERT_EQ(C.Num(), 1);
	EXPECT_EQ(C[0]->AsNumber(), 2);
}

TEST(FJsonSerializer, ReadsEveryCharacterBackAtEveryPositionOfAString)
{
	// Plain runs are converted many units at a time: a character of one, two, three or four UTF-8
	// bytes, or an escape, at each position of strings around those block sizes must come back as
	// it was, as a value and as a key.
	const FString Specials[] = {
		TEXT("\u00e9"), TEXT("\u91d1"), FString(TEXT("\U0001F600")), TEXT("\\n"), TEXT("\\u00e9"), TEXT("\\ud83d\\ude00"), TEXT("\\\""),
	};
	// Kept in step with Specials by index: Specials holds what is written into the document,
	// Expected what must come back. Two rows may expect the same text, as the raw and the escaped
	// form of U+00E9 do.
	const FString Expected[] = {
		TEXT("\u00e9"), TEXT("\u91d1"), FString(TEXT("\U0001F600")), TEXT("\n"), TEXT("\u00e9"), FString(TEXT("\U0001F600")), TEXT("\""),
	};
	for (int32 Kind = 0; Kind < (int32)UE_ARRAY_COUNT(Specials); ++Kind)
	{
		// Length counts the plain characters around the special one, and At says how many of them
		// come first: Length 3 and At 2 give "aa", the special character, then "b". Length 0 is
		// the special character alone.
		for (int32 Length = 0; Length <= 40; ++Length)
		{
			for (int32 At = 0; At <= Length; ++At)
			{
				const FString Before = FString::ChrN(At, TEXT('a'));
				const FString After = FString::ChrN(Length - At, TEXT('b'));
				const FString Text = FString::Printf(TEXT("{\"%s%s%s\":\"%s%s%s\"}"), *Before, *Specials[Kind], *After, *Before, *Specials[Kind], *After);
				const TSharedPtr<FJsonObject> Object = ReadObject(Text);
				ASSERT_TRUE(Object.IsValid()) << Utf8(Text);
				ASSERT_EQ(Object->Values.Num(), 1);
				const FString Want = Before + Expected[Kind] + After;
				for (const auto& Pair : Object->Values)
				{
					ASSERT_TRUE(Pair.Key.Equals(Want, ESearchCase::CaseSensitive)) << Utf8(Text);
					ASSERT_TRUE(Pair.Value->AsString().Equals(Want, ESearchCase::CaseSensitive)) << Utf8(Text);
				}
			}
		}
	}
}

TEST(FJsonSerializer, ErrorColumnsCountTheTextsOwnUnitsAfterWideCharacters)
{
	// The column is of the text as given (UTF-16 units), whatever the characters before it.
	struct FCase
	{
		FString Text;
		const TCHAR* Where;
	};
	// In the first row x is the eighth UTF-16 unit; counted in UTF-8 bytes it would be the
	// eleventh, since U+00E9 takes two bytes and U+91D1 three. In the second row the one character
	// between the quotes is two units, so x is again at 8.
	const FCase Cases[] = {
		{TEXT("[\"\u00e9\u91d1\", x]"), TEXT("Line: 1 Ch: 8")},
		{FString(TEXT("[\"\U0001F600\", x]")), TEXT("Line: 1 Ch: 8")},
		{FString(TEXT("{\"\U0001F600\":1,\n\"\u00e9\":}")), TEXT("Line: 2 Ch: 5")},
		{FString(TEXT("[\"\U0001F600\"] x")), TEXT("Line: 1 Ch: 8")},
	};
	for (const FCase& Case : Cases)
	{
		FString Error;
		EXPECT_FALSE(ReadValue(Case.Text, &Error).IsValid()) << Utf8(Case.Text);
		EXPECT_TRUE(Error.Contains(Case.Where)) << Utf8(Case.Text) << ": " << Utf8(Error);
	}
}
