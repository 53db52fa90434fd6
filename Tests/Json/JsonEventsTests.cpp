/*
 * Holds the event reader of JSON to the behaviour of the tree reader. FRecorder turns the
 * callbacks into one line of words, and can ask for containers from a given depth on to be
 * skipped; the tests compare that line with the expected one, or compare success and error text
 * with what ParseDocumentUtf8 says of the same bytes. Skipping must change what is reported but
 * not which documents are accepted. The inputs go from hand-picked faults, through edge cases in
 * containers and numbers, to documents changed at random from a fixed seed.
 */
#include "CoreMinimal.h"

#include <random>
#include <string>
#include <gtest/gtest.h>
#include "JsonTestHelpers.h"
#include "Serialization/JsonEvents.h"
#include "TeskuTestHelpers.h"

using namespace JsonTest;

namespace
{
	/** Writes each event down as a short word; stops the read at a key named "stop". */
	class FRecorder final : public UE::Json::Private::IJsonEvents
	{
	public:
		bool OnStartObject() override { return Enter("{"); }
		bool OnEndObject() override { return Leave("}"); }
		bool OnStartArray() override { return Enter("["); }
		bool OnEndArray() override { return Leave("]"); }
		bool OnKey(const char* Utf8Text, int32 Length) override
		{
			const FString Key = UE::Json::Private::TextOfUtf8(Utf8Text, Length);
			// The key is noted before the comparison, so the word for "stop" is still in the
			// record when the false result ends the read.
			return Note("k:" + Utf8(Key)) && Key != TEXT("stop");
		}
		bool OnString(const char* Utf8Text, int32 Length) override { return Note("s:" + Utf8(UE::Json::Private::TextOfUtf8(Utf8Text, Length))); }
		// Records the spelling next to the value, so 1.50 becomes "n:1.50=1.500000". The text is
		// taken by its length and not up to a terminator.
		bool OnNumber(double Number, const char* Text, int32 Length) override { return Note("n:" + std::string(Text, (size_t)Length) + "=" + std::to_string(Number)); }
		bool OnBool(bool bValue) override { return Note(bValue ? "true" : "false"); }
		bool OnNull() override { return Note("null"); }

		std::string Events;
		/** Containers opened at this depth and deeper are skipped (0: none). */
		int32 SkipFromDepth = 0;

	private:
		// Counts the container in, then sets bSkipContainer to tell the reader whether to skip it.
		// With SkipFromDepth 2 the root is depth 1 and is reported; an array inside it reaches 2,
		// is skipped, and Depth goes back to 1, ready for the next sibling.
		bool Enter(const char* Event)
		{
			++Depth;
			bSkipContainer = SkipFromDepth > 0 && Depth >= SkipFromDepth;
			// A skipped container's end is not reported: it is left here already.
			if (bSkipContainer) { --Depth; }
			// The opening bracket is noted for a skipped container too, so in the record such a
			// container is a bracket that is never closed.
			return Note(Event);
		}
		bool Leave(const char* Event)
		{
			--Depth;
			return Note(Event);
		}
		int32 Depth = 0;

		bool Note(const std::string& Event)
		{
			// Words are separated by one space, with none before the first.
			Events += (Events.empty() ? "" : " ") + Event;
			return true;
		}
	};

	// The length comes from the string, so a text may contain zero bytes.
	bool Read(const std::string& Text, FRecorder& Recorder, FString& OutError)
	{
		return UE::Json::Private::ReadDocumentEventsUtf8(Text.data(), (int64)Text.size(), Recorder, OutError);
	}

	/** The tree reader and the events (skipping containers from the depth given) both refuse the text, in the same words. */
	void ExpectRefusedByBoth(const std::string& Text, int32 SkipFromDepth)
	{
		// Shortened because some of the texts are nested to the depth limit.
		SCOPED_TRACE(Text.substr(0, 40));
		TSharedPtr<FJsonValue> Value;
		FString TreeError;
		EXPECT_FALSE(UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, Value, TreeError));
		FRecorder Recorder;
		Recorder.SkipFromDepth = SkipFromDepth;
		FString Error;
		EXPECT_FALSE(Read(Text, Recorder, Error));
		EXPECT_EQ(Utf8(Error), Utf8(TreeError));
	}
}

TEST(FJsonEvents, EachValueIsReportedInDocumentOrder)
{
	FRecorder Recorder;
	FString Error;
	ASSERT_TRUE(Read(R"( {"a": [1.50, "t\u00e9", true, null], "b": {}, "a": false} )", Recorder, Error)) << Utf8(Error);
	EXPECT_EQ(Recorder.Events, "{ k:a [ n:1.50=1.500000 s:t\xc3\xa9 true null ] k:b { } k:a false }");

	FRecorder Stopped;
	// A stop and a fault both return false; the empty error is what tells them apart.
	EXPECT_FALSE(Read(R"({"a": 1, "stop": 2, "c": 3})", Stopped, Error));
	EXPECT_TRUE(Error.IsEmpty()) << "a stop is no fault of the document";
	EXPECT_EQ(Stopped.Events, "{ k:a n:1=1.000000 k:stop");
}

TEST(FJsonEvents, ADocumentIsRefusedForTheTreeReadersFaultsWithItsMessage)
{
	// Among these are a number too large for a double, a leading zero, half of a surrogate pair as
	// an escape and as raw bytes, broken UTF-8, a mismatched bracket, a control character, a
	// second root, and texts without a value.
	const std::string Cases[] = {
		"[1e999]",
		"{\"a\":01}",
		R"(["\udc00"])",
		R"({"\ud800":1})",
		"[\"\xff\"]",
		"{\"\xc3\":1}",
		"\"\xed\xa0\x80\"",
		"{\"a\":[1,2}",
		"\"a\x01\"",
		"[1] [2]",
		"",
		"   ",
		NestedArrays(UE::Json::MaxNestingDepth + 1),
	};
	// Depth 0 skips nothing, so these go through the reporting path; the next test repeats such
	// faults inside skipped containers.
	for (const std::string& Text : Cases) { ExpectRefusedByBoth(Text, 0); }
	// The deepest nesting allowed passes both.
	const std::string AtTheCap = NestedArrays(UE::Json::MaxNestingDepth);
	TSharedPtr<FJsonValue> Value;
	FString Error;
	EXPECT_TRUE(UE::Json::Private::ParseDocumentUtf8(AtTheCap.data(), (int64)AtTheCap.size(), false, Value, Error)) << Utf8(Error);
	FRecorder Recorder;
	EXPECT_TRUE(Read(AtTheCap, Recorder, Error)) << Utf8(Error);
	FRecorder Scalar;
	EXPECT_TRUE(Read(" 7 ", Scalar, Error)) << "a scalar is a whole document";
	EXPECT_EQ(Scalar.Events, "n:7=7.000000");
}

TEST(FJsonEvents, ASkippedContainerIsCheckedWhollyAndReportsNothing)
{
	FRecorder Recorder;
	Recorder.SkipFromDepth = 2;
	FString Error;
	ASSERT_TRUE(Read(R"({"a": [1, {"b": "x"}, [true]], "c": 2, "d": {"e": null}})", Recorder, Error)) << Utf8(Error);
	// The contents of "a" and "d" leave no trace beyond the opening bracket, while the keys and
	// values around them are still reported.
	EXPECT_EQ(Recorder.Events, "{ k:a [ k:c n:2=2.000000 k:d { }");
	FRecorder Root;
	// Here the root itself is skipped, so its opening bracket is the whole record.
	Root.SkipFromDepth = 1;
	ASSERT_TRUE(Read(R"([1, [2, [3]], {"x": 4}])", Root, Error)) << Utf8(Error);
	EXPECT_EQ(Root.Events, "[");

	// Inside a skipped container the same faults refuse the document, with the tree reader's words.
	const std::string Faults[] = {
		R"({"a": [1e999]})",
		R"({"a": [1, -1e400]})",
		R"({"a": {"b": 01}})",
		R"({"a": ["\udc00"]})",
		R"({"a": {"\ud800": 1}})",
		"{\"a\": [\"\xff\"]}",
		"{\"a\": {\"\xc3\": 1}}",
		"{\"a\": [\"\xed\xa0\x80\"]}",
		"{\"a\": [\"ok\", \"t\xc3\xa9\xed\xbf\xbf\"]}",
		"{\"a\": [\"a\x01\"]}",
		R"({"a": [1, 2}})",
		R"({"a": [1, 2]] })",
		"{\"a\": " + NestedArrays(UE::Json::MaxNestingDepth) + "}",
	};
	// With depth 2 the container under "a" is skipped, and the fault lies there. In the last text
	// the object adds a level to arrays already at the cap, so skipped levels have to count from
	// the document's root.
	for (const std::string& Text : Faults) { ExpectRefusedByBoth(Text, 2); }
}

TEST(FJsonEvents, SkippedContainersOfEveryShapeAreReadOrRefusedAsTheTreeReaderDoes)
{
	// Well formed and broken alike, at the edges of what a skipped container holds: empty ones, commas,
	// the three words, numbers at and past the plain forms, strings of 15 to 17 bytes, raw bytes,
	// escapes, control characters, and nesting up to and past the cap.
	const std::string Inner = std::string(UE::Json::MaxNestingDepth - 3, '[') + std::string(UE::Json::MaxNestingDepth - 3, ']');
	// The last three cases step over the cap. Inner is 3 levels short of it, and the text around
	// the container adds one more, so they reach one below the cap, the cap, and one above. The
	// two strings with a zero byte need their lengths given, or they would end at that byte.
	const std::string Cases[] = {
		"[]", "{}", "[[], {}, [[]], {\"a\": {}}]", " [ 1 , 2 ] ", "[\t\r\n1\t]", "{ \"a\" : 1 , \"b\" : [ ] }",
		"[1,]", "[,1]", "[,]", "{,}", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}", "{\"a\":}", "{1:2}", "[1 2]", "[1,,2]", "{\"a\":1 \"b\":2}",
		"[true, false, null]", "[tru]", "[nul]", "[falsey]", "[True]", "[nulll]",
		"[0, -0, 7, -7.25, 0.5, 10.0001]", "[-]", "[-a]", "[01]", "[-01]", "[1.]", "[.5]", "[1.5.2]", "[+1]", "[1e5]", "[1E-5]", "[2.5e+3]",
		"[" + std::string(100, '9') + "]", "[" + std::string(101, '9') + "]", "[" + std::string(400, '9') + ".5]", "[0." + std::string(400, '1') + "]",
		"[\"123456789012345\"]", "[\"1234567890123456\"]", "[\"12345678901234567\"]", "[\"\"]", "{\"\": \"\"}",
		"[\"caf\xc3\xa9 au lait, \xe2\x82\xac and \xf0\x9f\x98\x80\"]", "[\"\xc3\"]", "[\"\xe2\x82\"]", "[\"\xed\xa0\x80\"]", "[\"\xf8\x88\x80\x80\x80\"]",
		"[\"a\\\"b\"]", "[\"\\u00e9\"]", "[\"\\ud83d\\ude00\"]", "[\"\\udc00\"]", "[\"\\q\"]", "{\"k\\n\": 1}",
		"[\"a\x1f\"]", "[\"a\tb\"]", "[\"no end]", "[\"a\"", "[1", "{\"a\":[1}", "[1]]", "[}", "{]",
		std::string("[\"a\0b\"]", 7), std::string("[1, \0]", 6),
		"[" + Inner + "]", "[[" + Inner + "]]", "[[[" + Inner + "]]]",
	};
	for (const std::string& Container : Cases)
	{
		// The container is tried as an object member and as an array element, at depth 2 both
		// times, with something after it so that the reader has to find the right place to go on.
		for (const std::string& Text : {"{\"a\": " + Container + ", \"b\": 1}", "[" + Container + ", 2]"})
		{
			SCOPED_TRACE(Text.substr(0, 60));
			TSharedPtr<FJsonValue> Value;
			FString TreeError;
			// The tree reader's verdict is the reference, so the cases above need no note on
			// whether they are valid.
			const bool bTree = UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, Value, TreeError);
			// 0 skips nothing, 1 the whole document, 2 the container under test, and 3 just the
			// containers inside it.
			for (const int32 SkipFromDepth : {0, 1, 2, 3})
			{
				FRecorder Recorder;
				Recorder.SkipFromDepth = SkipFromDepth;
				FString Error;
				EXPECT_EQ(Read(Text, Recorder, Error), bTree) << SkipFromDepth;
				EXPECT_EQ(Utf8(Error), Utf8(TreeError)) << SkipFromDepth;
			}
		}
	}
	// What follows a skipped container is reported as before.
	FRecorder Recorder;
	Recorder.SkipFromDepth = 2;
	FString Error;
	ASSERT_TRUE(Read("{\"a\": [[1, \"x\"], {\"y\": [true, null]}], \"b\": \"after\", \"c\": []}", Recorder, Error)) << Utf8(Error);
	EXPECT_EQ(Recorder.Events, "{ k:a [ k:b s:after k:c [ }");
}

TEST(FJsonEvents, ANumberReadsOrIsRefusedAlikeSkippedOrNot)
{
	// 308 nines and a 1 with 308 zeros both still fit a double, whose largest value is about
	// 1.8e308, while 400 nines do not. The number of digits alone therefore cannot settle the
	// matter near the limit.
	const std::string Digits308(308, '9');
	const std::string Digits309 = "1" + std::string(308, '0');
	const std::string Cases[] = {
		"0", "-0", "12", "-12.5", "0.0001", "1e3", "1E+3", "-2.5e-3", "1e308", "1.7976931348623157e308", "1.8e308", "1e309", "-1e309",
		"1e-400", "-1e-400", "0." + std::string(400, '0') + "1", Digits308, Digits308 + ".999", "-" + Digits308, Digits309, "-" + Digits309,
		std::string(400, '9'), "0e999", "0.0e-999", "123456789012345678901234567890", "1.5e00000000000000000000000000000001",
	};
	for (const std::string& Number : Cases)
	{
		SCOPED_TRACE(Number.substr(0, 40));
		// Two arrays put the number at depth 2, so SkipFromDepth 2 takes it through the skipping
		// path.
		const std::string Text = "[[" + Number + "]]";
		FRecorder Reported;
		FString ReportedError;
		const bool bReported = Read(Text, Reported, ReportedError);
		FRecorder Skipping;
		Skipping.SkipFromDepth = 2;
		FString SkippedError;
		EXPECT_EQ(Read(Text, Skipping, SkippedError), bReported);
		EXPECT_EQ(Utf8(SkippedError), Utf8(ReportedError));
		TSharedPtr<FJsonValue> Value;
		FString TreeError;
		EXPECT_EQ(UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, Value, TreeError), bReported);
	}
}

TEST(FJsonEvents, ChangedDocumentsAreReadOrRefusedAlikeByBothReadersWhateverIsSkipped)
{
	// Small documents changed byte by byte from a fixed seed: every change is read or refused by the
	// tree reader and the events alike, reported or skipped at any depth, in the same words.
	const std::string Seeds[] = {
		R"({"version": 2, "objects": [{"name": "A", "properties": {"X": {"type": "float", "value": 1.5e3}, "S": ["a\u00e9", "\ud83d\ude00"]}}], "m": {}})",
		R"([[1, -0.25, true, false, null], {"k": "v", "n": [[], {}]}, "t\n\"q\""])",
		"{\"a\": [\"caf\xc3\xa9\", 12345678901234567890, 1E-5, {\"b\": {\"c\": [0]}}]}",
	};
	// Characters with a meaning in JSON, a control character, and single bytes of UTF-8 sequences,
	// so that a change tends to hit the syntax or the encoding.
	const char Inserted[] = {'"', '\\', '{', '}', '[', ']', ',', ':', 'e', '-', '.', '0', '9', 'u', 'n', ' ', '\x01', '\x7f', '\xc3', '\xed', '\xa0', '\xff'};
	// The seed is fixed and the standard defines this generator's sequence, so a failing round
	// comes back on the next run.
	std::mt19937 Random(20261217u);
	// This counter hides the helper function Read, which is why the reader is called by its full
	// name below.
	int32 Read = 0;
	for (int32 Round = 0; Round < 3000; ++Round)
	{
		std::string Text = Seeds[Round % UE_ARRAY_COUNT(Seeds)];
		// Makes one to three changes; their number is drawn once, before the loop. It stops early
		// on an empty text, as the position is taken modulo the size.
		for (int32 Change = 0, Changes = 1 + (int32)(Random() % 3); Change < Changes && !Text.empty(); ++Change)
		{
			const size_t At = Random() % Text.size();
			switch (Random() % 3)
			{
			// Replace, insert or delete one byte. Indexing by sizeof works because the elements
			// are single chars.
			case 0: Text[At] = Inserted[Random() % sizeof(Inserted)]; break;
			case 1: Text.insert(At, 1, Inserted[Random() % sizeof(Inserted)]); break;
			default: Text.erase(At, 1); break;
			}
		}
		SCOPED_TRACE(Text);
		TSharedPtr<FJsonValue> Value;
		FString TreeError;
		const bool bTree = UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, Value, TreeError);
		Read += bTree ? 1 : 0;
		for (const int32 SkipFromDepth : {0, 1, 2, 3})
		{
			FRecorder Recorder;
			Recorder.SkipFromDepth = SkipFromDepth;
			FString Error;
			// Asserts, so the first difference ends the test with the changed document in the
			// trace, instead of thousands of rounds going on after it.
			ASSERT_EQ(UE::Json::Private::ReadDocumentEventsUtf8(Text.data(), (int64)Text.size(), Recorder, Error), bTree) << SkipFromDepth;
			ASSERT_EQ(Utf8(Error), Utf8(TreeError));
		}
	}
	// Both kinds of outcome were met often enough to mean something.
	EXPECT_GT(Read, 100);
	// If nearly all documents were refused, or nearly all read, the agreement of the two readers
	// would say little about the other outcome.
	EXPECT_LT(Read, 2900);
}
