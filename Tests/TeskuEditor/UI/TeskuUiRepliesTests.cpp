// The error message the panels read of a command's reply, and what they get when there is none.
#include <gtest/gtest.h>

#include "Commands/TeskuEnvelope.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuError.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiReplies.h"

namespace
{
	FTeskuEnvelope Reply(const TCHAR* Body)
	{
		FTeskuEnvelope Envelope;
		if (Body)
		{
			TSharedPtr<FJsonObject> Object;
			EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Body), Object)) << Utf8(Body);
			Envelope.Body = Object;
		}
		return Envelope;
	}

	TEST(FTeskuUiRepliesTest, ReadsTheErrorsMessageOrGivesTheFallback)
	{
		struct FCase
		{
			const TCHAR* Body;
			const char* Expected;
		};
		const FCase Cases[] = {
			{TEXT(R"({"ok": false, "error": {"code": "busy", "message": "Another run holds the scene"}})"), "Another run holds the scene"},
			{TEXT(R"({"ok": false, "error": {"code": "busy", "message": ""}})"), ""},
			{TEXT(R"({"ok": false, "error": {"code": "busy"}})"), "fallback"},
			{TEXT(R"({"ok": false, "error": "busy"})"), "fallback"},
			{TEXT(R"({"ok": true, "result": {"message": "done"}})"), "fallback"},
			{nullptr, "fallback"},
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(Reply(Case.Body), TEXT("fallback"))), Case.Expected) << (Case.Body ? Utf8(Case.Body) : "no body");
		}
	}

	TEST(FTeskuUiRepliesTest, AFailureMadeByTheRegistryReadsBackItsMessage)
	{
		const FTeskuEnvelope Failed = FTeskuEnvelope::Failure(FTeskuError::InvalidParams(TEXT("asset_id is required")));
		EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(Failed)), "asset_id is required");
		EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(FTeskuEnvelope::Success(nullptr))), "");
	}
}
