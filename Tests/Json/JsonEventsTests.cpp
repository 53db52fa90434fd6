#include "CoreMinimal.h"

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
		bool OnStartObject() override { return Note("{"); }
		bool OnEndObject() override { return Note("}"); }
		bool OnStartArray() override { return Note("["); }
		bool OnEndArray() override { return Note("]"); }
		bool OnKey(const char* Utf8Text, int32 Length) override
		{
			const FString Key = UE::Json::Private::TextOfUtf8(Utf8Text, Length);
			return Note("k:" + Utf8(Key)) && Key != TEXT("stop");
		}
		bool OnString(const char* Utf8Text, int32 Length) override { return Note("s:" + Utf8(UE::Json::Private::TextOfUtf8(Utf8Text, Length))); }
		bool OnNumber(double Number, const char* Text, int32 Length) override { return Note("n:" + std::string(Text, (size_t)Length) + "=" + std::to_string(Number)); }
		bool OnBool(bool bValue) override { return Note(bValue ? "true" : "false"); }
		bool OnNull() override { return Note("null"); }

		std::string Events;

	private:
		bool Note(const std::string& Event)
		{
			Events += (Events.empty() ? "" : " ") + Event;
			return true;
		}
	};

	bool Read(const std::string& Text, FRecorder& Recorder, FString& OutError)
	{
		return UE::Json::Private::ReadDocumentEventsUtf8(Text.data(), (int64)Text.size(), Recorder, OutError);
	}
}

TEST(FJsonEvents, EachValueIsReportedInDocumentOrder)
{
	FRecorder Recorder;
	FString Error;
	ASSERT_TRUE(Read(R"( {"a": [1.50, "t\u00e9", true, null], "b": {}, "a": false} )", Recorder, Error)) << Utf8(Error);
	EXPECT_EQ(Recorder.Events, "{ k:a [ n:1.50=1.500000 s:t\xc3\xa9 true null ] k:b { } k:a false }");

	FRecorder Stopped;
	EXPECT_FALSE(Read(R"({"a": 1, "stop": 2, "c": 3})", Stopped, Error));
	EXPECT_TRUE(Error.IsEmpty()) << "a stop is no fault of the document";
	EXPECT_EQ(Stopped.Events, "{ k:a n:1=1.000000 k:stop");
}

TEST(FJsonEvents, ADocumentIsRefusedForTheTreeReadersFaultsWithItsMessage)
{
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
	for (const std::string& Text : Cases)
	{
		SCOPED_TRACE(Text.substr(0, 40));
		TSharedPtr<FJsonValue> Value;
		FString TreeError;
		EXPECT_FALSE(UE::Json::Private::ParseDocumentUtf8(Text.data(), (int64)Text.size(), false, Value, TreeError));
		FRecorder Recorder;
		FString Error;
		EXPECT_FALSE(Read(Text, Recorder, Error));
		EXPECT_EQ(Utf8(Error), Utf8(TreeError));
	}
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
