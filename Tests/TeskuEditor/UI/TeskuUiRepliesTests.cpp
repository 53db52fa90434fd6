// The error message the panels read of a command's reply, and what they get when there is none.
#include <gtest/gtest.h>

#include "Commands/TeskuEnvelope.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuError.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiReplies.h"

namespace
{
	// Makes the reply that the message is read from. A null Body leaves the envelope without a
	// JSON body, which is not the same as an empty object.
	FTeskuEnvelope Reply(const char* Body)
	{
		FTeskuEnvelope Envelope;
		if (Body) { Envelope.Body = FTeskuToolCalls::Json(Body); }
		return Envelope;
	}

	TEST(FTeskuUiRepliesTest, ReadsTheErrorsMessageOrGivesTheFallback)
	{
		struct FCase
		{
			const char* Body;
			const char* Expected;
		};
		// The fallback stands for a missing message, not for an empty one: "" is returned as it
		// is. An error that is plain text rather than an object, or a message under "result", does
		// not count.
		const FCase Cases[] = {
			{R"({"ok": false, "error": {"code": "busy", "message": "Another run holds the scene"}})", "Another run holds the scene"},
			{R"({"ok": false, "error": {"code": "busy", "message": ""}})", ""},
			{R"({"ok": false, "error": {"code": "busy"}})", "fallback"},
			{R"({"ok": false, "error": "busy"})", "fallback"},
			{R"({"ok": true, "result": {"message": "done"}})", "fallback"},
			{nullptr, "fallback"},
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(Reply(Case.Body), TEXT("fallback"))), Case.Expected) << (Case.Body ? Case.Body : "no body");
		}
	}

	TEST(FTeskuUiRepliesTest, AFailureMadeByTheRegistryReadsBackItsMessage)
	{
		const FTeskuEnvelope Failed = FTeskuEnvelope::Failure(FTeskuError::InvalidParams(TEXT("asset_id is required")));
		EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(Failed)), "asset_id is required");
		// No fallback is passed and a success has no error, so the default fallback, an empty
		// text, comes back.
		EXPECT_EQ(Utf8(TeskuUi::ErrorMessage(FTeskuEnvelope::Success(nullptr))), "");
	}
}
