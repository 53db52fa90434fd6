/*
 * Compares the text a JSON writer produces with exact expected strings, both for trees passed to
 * FJsonSerializer and for a writer driven call by call. Several trees come from the reader, and
 * several outputs are read back, so reader and writer are held to the same rules. Strings go
 * through Utf8 before a comparison, which makes it one of bytes. The tests share just the Sample
 * text and the two condensed aliases; each sets up its own trees, output strings and writers.
 */
#include "CoreMinimal.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "JsonTestHelpers.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

namespace
{
	// Already in condensed form, so it serves both as input and as the expected output. It holds
	// empty and filled arrays and objects, an object in an array and arrays in an array, since the
	// pretty layout differs between these.
	const TCHAR* const Sample = TEXT("{\"a\":1,\"b\":[1,\"x\"],\"c\":{\"d\":true},\"e\":[],\"f\":{},\"g\":[{\"h\":null}],\"i\":[[1],[]]}");

	using FCondensedWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
	using FCondensedFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
}

TEST(FJsonWriter, CondensedWritesNoWhiteSpace)
{
	// The same tree as Sample, with spaces, tabs, CR and LF between the tokens; none of them may
	// come through into the output.
	const TSharedPtr<FJsonObject> Object = ReadObject(TEXT(" {\n\t\"a\" : 1 , \"b\" : [ 1 , \"x\" ] , \"c\" : { \"d\" : true } ,\r\n \"e\" : [ ] ,"
		" \"f\" : { } , \"g\" : [ { \"h\" : null } ] , \"i\" : [ [ 1 ] , [ ] ] } "));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Utf8(Condensed(Object)), Utf8(Sample));
}

TEST(FJsonWriter, PrettyWritesOneMemberPerLineIndentedWithTabs)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(Sample);
	ASSERT_TRUE(Object.IsValid());
	// An object that is a member's value opens on a line of its own, while an array opens on the
	// line of its name. An empty array stays "[]" but an empty object still takes two lines. Line
	// ends are CR LF on every platform.
	const char* Expected =
		"{\r\n"
		"\t\"a\": 1,\r\n"
		"\t\"b\": [\r\n"
		"\t\t1,\r\n"
		"\t\t\"x\"\r\n"
		"\t],\r\n"
		"\t\"c\":\r\n"
		"\t{\r\n"
		"\t\t\"d\": true\r\n"
		"\t},\r\n"
		"\t\"e\": [],\r\n"
		"\t\"f\":\r\n"
		"\t{\r\n"
		"\t},\r\n"
		"\t\"g\": [\r\n"
		"\t\t{\r\n"
		"\t\t\t\"h\": null\r\n"
		"\t\t}\r\n"
		"\t],\r\n"
		"\t\"i\": [\r\n"
		"\t\t[\r\n"
		"\t\t\t1\r\n"
		"\t\t],\r\n"
		"\t\t[]\r\n"
		"\t]\r\n"
		"}";
	EXPECT_EQ(Utf8(Pretty(Object)), Expected);
	// Pretty text reads back to the same tree.
	EXPECT_EQ(Utf8(Condensed(ReadObject(Pretty(Object)))), Utf8(Sample));
	EXPECT_EQ(Utf8(Pretty(MakeShared<FJsonObject>())), "{\r\n}");
}

TEST(FJsonWriter, TopLevelArraysAndValues)
{
	TArray<TSharedPtr<FJsonValue>> Array;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[1,{\"a\":\"b\"},null]")), Array));
	FString Out;
	EXPECT_TRUE(FJsonSerializer::Serialize(Array, FCondensedFactory::Create(&Out)));
	EXPECT_EQ(Utf8(Out), "[1,{\"a\":\"b\"},null]");
	// The default print policy is the pretty one.
	EXPECT_TRUE(FJsonSerializer::Serialize(Array, TJsonWriterFactory<>::Create(&Out)));
	EXPECT_EQ(Utf8(Out), "[\r\n\t1,\r\n\t{\r\n\t\t\"a\": \"b\"\r\n\t},\r\n\tnull\r\n]");

	EXPECT_EQ(Utf8(CondensedValue(MakeShared<FJsonValueString>(TEXT("x")))), "\"x\"");
	EXPECT_EQ(Utf8(CondensedValue(MakeShared<FJsonValueNumber>(2.5))), "2.5");
	EXPECT_EQ(Utf8(CondensedValue(nullptr)), "null");

	// A null element set in code is written as null.
	Array.Add(nullptr);
	EXPECT_TRUE(FJsonSerializer::Serialize(Array, FCondensedFactory::Create(&Out)));
	EXPECT_EQ(Utf8(Out), "[1,{\"a\":\"b\"},null,null]");

	// The writer's string is replaced, not appended to.
	Out = TEXT("old text");
	EXPECT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonObject>(), FCondensedFactory::Create(&Out)));
	EXPECT_EQ(Utf8(Out), "{}");
	// A null object pointer makes the call fail, unlike a null FJsonValue, which is written as
	// null.
	EXPECT_FALSE(FJsonSerializer::Serialize(TSharedPtr<FJsonObject>(), FCondensedFactory::Create(&Out)));
}

TEST(FJsonWriter, ValueAsANamedMemberOfAnOpenObject)
{
	FString Out;
	const TSharedRef<FCondensedWriter> Writer = FCondensedFactory::Create(&Out);
	Writer->WriteObjectStart();
	// The last argument, false, leaves the writer open so that more members can follow in the same
	// object.
	EXPECT_TRUE(FJsonSerializer::Serialize(ReadValue(TEXT("[1,2]")), TEXT("list"), Writer, false));
	EXPECT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonValueBoolean>(false), TEXT("flag"), Writer, false));
	// Close refuses while the object is still open, yet does no harm to the writer: after
	// WriteObjectEnd the second Close succeeds and the text is whole.
	EXPECT_FALSE(Writer->Close());
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out), "{\"list\":[1,2],\"flag\":false}");
}

namespace
{
	struct FNumberCase
	{
		double Value;
		const char* Expected;
	};
}

TEST(FJsonWriter, WholeNumbersHaveNoFractionAndOthersTheShortestText)
{
	// From 2^53 on, doubles no longer hold every whole number; the next one up is 2^53 + 2, which
	// the table uses.
	const double TwoTo53 = 9007199254740992.0;
	// Negative zero loses its sign, and exponents carry a sign and at least two digits, as in
	// 1e-07 and 1e+21. 2^63 is written in full although it is one more than an int64 can hold.
	// Infinities and NaN have no form in JSON and become null.
	const FNumberCase Cases[] = {
		{1.0, "1"},
		{-1.0, "-1"},
		{0.0, "0"},
		{-0.0, "0"},
		{100.0, "100"},
		{0.1, "0.1"},
		{-2.5, "-2.5"},
		{1.0 / 3.0, "0.3333333333333333"},
		{2.0 / 3.0, "0.6666666666666666"},
		{123456.789, "123456.789"},
		{1e-7, "1e-07"},
		{5e-324, "5e-324"},
		{TwoTo53, "9007199254740992"},
		{-TwoTo53, "-9007199254740992"},
		{TwoTo53 + 2.0, "9007199254740994"},
		{9223372036854775808.0, "9223372036854775808"},
		{1e21, "1e+21"},
		{1.7976931348623157e308, "1.7976931348623157e+308"},
		{std::numeric_limits<double>::infinity(), "null"},
		{-std::numeric_limits<double>::infinity(), "null"},
		{std::numeric_limits<double>::quiet_NaN(), "null"},
	};
	for (const FNumberCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Expected);
		EXPECT_EQ(Utf8(CondensedValue(MakeShared<FJsonValueNumber>(Case.Value))), Case.Expected);
		// Whatever was written reads back as JSON, and finite numbers as the same double.
		const TSharedPtr<FJsonValue> Back = ReadValue(CondensedValue(MakeShared<FJsonValueNumber>(Case.Value)));
		ASSERT_TRUE(Back.IsValid());
		// Non-finite values came back as null, so there is no number to compare. Negative zero
		// passes because -0.0 == 0.0.
		if (std::isfinite(Case.Value)) { EXPECT_EQ(Back->AsNumber(), Case.Value); }
	}
}

TEST(FJsonWriter, WritesEachKindOfValueDirectly)
{
	FString Out;
	const TSharedRef<FCondensedWriter> Writer = FCondensedFactory::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("i32"), (int32)-5);
	Writer->WriteValue(TEXT("i64"), (int64)9223372036854775807LL);
	// The largest uint64 must not pass through a double on its way: 18446744073709551615 would
	// round to 18446744073709551616.
	Writer->WriteValue(TEXT("u64"), (uint64)18446744073709551615ULL);
	// A float needs the shortest text for a float. Widened to double first, 0.1f would print as
	// 0.10000000149011612.
	Writer->WriteValue(TEXT("f"), 0.1f);
	Writer->WriteValue(TEXT("d"), 0.1);
	Writer->WriteValue(TEXT("b"), true);
	Writer->WriteValue(TEXT("s"), FString(TEXT("str")));
	// In C++ a pointer converts to bool in preference to a class such as FString, so a literal
	// needs an overload of its own or it would come out as true.
	Writer->WriteValue(TEXT("t"), TEXT("literal"));
	Writer->WriteNull(TEXT("n"));
	Writer->WriteValue(TEXT("names"), TArray<FString>{TEXT("a"), TEXT("b")});
	Writer->WriteArrayStart(TEXT("arr"));
	Writer->WriteValue(1);
	Writer->WriteNull();
	Writer->WriteObjectStart();
	Writer->WriteObjectEnd();
	Writer->WriteArrayEnd();
	// Writes the name alone; the unnamed WriteObjectStart that follows supplies the value.
	Writer->WriteIdentifierPrefix(TEXT("prefixed"));
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("x"), 1);
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out),
		"{\"i32\":-5,\"i64\":9223372036854775807,\"u64\":18446744073709551615,\"f\":0.1,\"d\":0.1,\"b\":true,"
		"\"s\":\"str\",\"t\":\"literal\",\"n\":null,\"names\":[\"a\",\"b\"],\"arr\":[1,null,{}],\"prefixed\":{\"x\":1}}");
}

TEST(FJsonWriter, StringsEscapeQuotesBackslashesAndControlCharactersOnly)
{
	FString Text(TEXT("q\" b\\ s/ \b\f\n\r\t"));
	Text.AppendChar(0x01);
	Text.AppendChar(0x1F);
	Text.AppendChar(0x7F);
	Text += UTF8_TO_TCHAR(" é 😀 \u2028");
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("k\"ey"), Text);
	const FString Written = Condensed(Object);
	// The name is escaped like the value. In this literal the space after \x7f matters: a hex
	// digit there would be read as part of the escape.
	EXPECT_EQ(Utf8(Written), "{\"k\\\"ey\":\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f é 😀 \u2028\"}");
	const TSharedPtr<FJsonObject> Back = ReadObject(Written);
	ASSERT_TRUE(Back.IsValid());
	EXPECT_EQ(Utf8(Back->GetStringField(TEXT("k\"ey"))), Utf8(Text));
}

TEST(FJsonWriter, EveryCharacterThatNeedsAnEscapeIsFoundAtEveryPosition)
{
	// The writer tests several characters at once; a character to escape must be found wherever it
	// falls, and units that only look alike in one byte (0x2022, 0x5C00, 0x1F00) or but for the top
	// bit (0x8000, 0x801F) must pass as they are.
	const TCHAR Escaped[] = {TEXT('"'), TEXT('\\'), TEXT('\n'), 0x01, 0x1F, 0x00};
	// The ASCII units are close neighbours of those that need an escape: space is the first after
	// the controls, '!' and '#' surround the quote, '[' and ']' surround the backslash.
	const TCHAR Plain[] = {TEXT(' '), TEXT('!'), TEXT('#'), TEXT('['), TEXT(']'), 0x7F, 0x2022, 0x5C00, 0x1F00, 0x2200, 0xFFFF, 0x8000, 0x801F};
	// Builds the expected text one unit at a time, as a plain reference for the writer's
	// block-wise scan.
	const auto Expected = [](const FString& Text)
	{
		FString Out(TEXT("[\""));
		for (const TCHAR Char : Text.GetStdString())
		{
			switch (Char)
			{
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			default:
				if (Char < 0x20) { Out += FString::Printf(TEXT("\\u%04x"), (int32)Char); }
				else { Out.AppendChar(Char); }
			}
		}
		return Out + TEXT("\"]");
	};
	// 231 pairs of length and position, times six units to escape, make 1386 texts.
	for (int32 Length = 1; Length <= 21; ++Length)
	{
		for (int32 Position = 0; Position < Length; ++Position)
		{
			for (const TCHAR Special : Escaped)
			{
				FString Text;
				for (int32 Index = 0; Index < Length; ++Index)
				{
					// Adding Length shifts the filler, so the special unit gets other neighbours
					// at other lengths. With length 2 and position 0, index 1 takes Plain[3],
					// which is '['.
					Text.AppendChar(Index == Position ? Special : Plain[(Index + Length) % UE_ARRAY_COUNT(Plain)]);
				}
				FString Written;
				const TArray<TSharedPtr<FJsonValue>> Array = {MakeShared<FJsonValueString>(Text)};
				ASSERT_TRUE(FJsonSerializer::Serialize(Array, FCondensedFactory::Create(&Written)));
				ASSERT_EQ(Utf8(Written), Utf8(Expected(Text))) << "length " << Length << ", position " << Position << ", unit " << (int32)Special;
			}
		}
	}
}

TEST(FJsonWriter, NumberStringsThatAreNotJsonNumbersBecomeNull)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	// Number strings are written digit for digit: these 30 digits would not survive a double, and
	// -0.50 below keeps its last zero.
	Object->SetField(TEXT("exact"), MakeShared<FJsonValueNumberString>(TEXT("123456789012345678901234567890")));
	Object->SetField(TEXT("fraction"), MakeShared<FJsonValueNumberString>(TEXT("-0.50")));
	// Begins like a number, but copied as it stands it would add a second member, so the whole
	// string has to be checked.
	Object->SetField(TEXT("words"), MakeShared<FJsonValueNumberString>(TEXT("1,\"injected\":true")));
	Object->SetField(TEXT("leading"), MakeShared<FJsonValueNumberString>(TEXT("+1")));
	EXPECT_EQ(Utf8(Condensed(Object)), "{\"exact\":123456789012345678901234567890,\"fraction\":-0.50,\"words\":null,\"leading\":null}");
}

TEST(FJsonWriter, CyclesAndTooDeepTreesFailInsteadOfOverflowing)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetObjectField(TEXT("self"), Object);
	FString Out;
	EXPECT_FALSE(FJsonSerializer::Serialize(Object, FCondensedFactory::Create(&Out)));
	// Breaks the cycle of shared references; otherwise the object would keep itself alive after
	// the test.
	Object->RemoveField(TEXT("self"));

	// Exactly the reader's cap still writes.
	TSharedPtr<FJsonValue> Deep = ReadValue(TEXT("1"));
	for (int32 Depth = 0; Depth < UE::Json::MaxNestingDepth; ++Depth)
	{
		Deep = MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{Deep});
	}
	// Top adds a pair of brackets of its own, so the outermost array is taken off to end at
	// exactly MaxNestingDepth levels.
	TArray<TSharedPtr<FJsonValue>> Top = Deep->AsArray();
	EXPECT_TRUE(FJsonSerializer::Serialize(Top, FCondensedFactory::Create(&Out)));
	EXPECT_TRUE(ReadValue(Out).IsValid());
	// One level more than the cap.
	Top = {Deep};
	EXPECT_FALSE(FJsonSerializer::Serialize(Top, FCondensedFactory::Create(&Out)));
}

TEST(FJsonWriter, TheUtf8WriterWritesTheCondensedTextAndItsReaderReadsItBack)
{
	const FString Text = FString(TEXT("{\"plain\":\"abc\",\"escapes\":\"q\\\"b\\\\n\\nt\\tc\\u0001\",\"wide\":\"\u00e9\u4e2d\",\"pair\":\"\U0001F600\",")) +
		TEXT("\"numbers\":[0,-1.5,12345678901234567890,1e-7],\"nested\":{\"list\":[true,false,null,[]],\"empty\":{}}}");
	TSharedPtr<FJsonObject> Object;
	// Numbers kept as text come out as they were spelled. As a double, 1e-7 would be written as
	// 1e-07.
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object, FJsonSerializer::EFlags::StoreNumbersAsStrings));
	FString Condensed;
	ASSERT_TRUE(FJsonSerializer::Serialize(Object.ToSharedRef(), FCondensedFactory::Create(&Condensed)));
	Object->SetNumberField(TEXT("computed"), 0.1);
	// The closing brace is cut off and the new member added by hand, so the UTF-8 writer's text
	// for a real double is held against a fixed string.
	Condensed = Condensed.LeftChop(1) + TEXT(",\"computed\":0.1}");

	TArray<uint8> Bytes;
	ASSERT_TRUE(UE::Json::Private::WriteObjectUtf8(*Object, Bytes));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()), Utf8(Condensed)) << "the same text, in UTF-8";

	TSharedPtr<FJsonValue> Back;
	FString Error;
	ASSERT_TRUE(UE::Json::Private::ParseDocumentUtf8(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num(), true, Back, Error)) << Utf8(Error);
	EXPECT_EQ(Back->AsObject()->GetStringField(TEXT("wide")), FString(TEXT("\u00e9\u4e2d")));
	EXPECT_EQ(Back->AsObject()->GetStringField(TEXT("pair")), FString(TEXT("\U0001F600")));

	// Bytes from outside that are no UTF-8, or no JSON, are refused with a message.
	for (const std::string& Bad : {std::string("{\"a\":\"\xff\"}"), std::string("{\"a\":"), std::string("{} x")})
	{
		// The byte 0xFF occurs nowhere in UTF-8, the second text ends before its value, and the
		// third has text after a complete document.
		EXPECT_FALSE(UE::Json::Private::ParseDocumentUtf8(Bad.data(), (int64)Bad.size(), false, Back, Error)) << Bad;
		EXPECT_FALSE(Error.IsEmpty());
	}
}
