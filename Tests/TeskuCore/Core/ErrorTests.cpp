/*
 * Checks how errors are built and what they report. Each factory fills in a kind, a message, a
 * status and sometimes a code, and EnvelopeCode turns these into the text that names the error for
 * a caller. The remaining test covers default, partly filled, out of range and moved-from errors.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "TeskuError.h"
#include "TeskuTestHelpers.h"

TEST(FTeskuError, FactoriesSetKindCodeMessageAndStatus)
{
	struct FCase
	{
		FTeskuError Error;
		ETeskuErrorKind Kind;
		const char* WireCode;
		const char* Message;
		int32 Status;
	};
	// A code that is given wins, and an empty one falls back to the name for its kind: Policy with
	// "" reports "not_allowed". Plan sets status 403 by itself, and kinds without an HTTP answer
	// keep 0.
	const FCase Cases[] = {
		{FTeskuError::Api(TEXT("m"), 429, TEXT("")), ETeskuErrorKind::Api, "api_error", "m", 429},
		{FTeskuError::Api(TEXT("m"), 402, TEXT("INSUFFICIENT_CREDITS")), ETeskuErrorKind::Api, "INSUFFICIENT_CREDITS", "m", 402},
		{FTeskuError::Auth(TEXT("m"), 401), ETeskuErrorKind::Auth, "auth", "m", 401},
		{FTeskuError::Plan(TEXT("m")), ETeskuErrorKind::Plan, "PLAN_FEATURE_REQUIRED", "m", 403},
		{FTeskuError::Network(TEXT("m")), ETeskuErrorKind::Network, "network", "m", 0},
		{FTeskuError::Json(TEXT("m")), ETeskuErrorKind::Json, "json", "m", 0},
		{FTeskuError::Cancelled(), ETeskuErrorKind::Cancelled, "cancelled", "Cancelled.", 0},
		{FTeskuError::Busy(TEXT("m")), ETeskuErrorKind::Busy, "busy", "m", 0},
		{FTeskuError::Policy(TEXT("m"), TEXT("")), ETeskuErrorKind::Policy, "not_allowed", "m", 0},
		{FTeskuError::Policy(TEXT("m"), TEXT("not_allowed_remotely")), ETeskuErrorKind::Policy, "not_allowed_remotely", "m", 0},
		{FTeskuError::InvalidParams(TEXT("m")), ETeskuErrorKind::InvalidParams, "invalid_params", "m", 0},
		{FTeskuError::Service(TEXT("m"), TEXT("")), ETeskuErrorKind::Service, "service_error", "m", 0},
		{FTeskuError::Service(TEXT("m"), TEXT("unknown_command")), ETeskuErrorKind::Service, "unknown_command", "m", 0},
		{FTeskuError::Timeout(TEXT("m")), ETeskuErrorKind::Timeout, "timeout", "m", 0},
		{FTeskuError::Internal(TEXT("m")), ETeskuErrorKind::Internal, "internal_error", "m", 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Error.Kind, Case.Kind) << Case.WireCode;
		EXPECT_EQ(Utf8(Case.Error.EnvelopeCode()), Case.WireCode);
		EXPECT_EQ(Utf8(Case.Error.Message), Case.Message) << Case.WireCode;
		EXPECT_EQ(Case.Error.Status, Case.Status) << Case.WireCode;
		EXPECT_TRUE(Case.Error.IsSet()) << Case.WireCode;
	}
}

TEST(FTeskuError, DefaultsAndOddValues)
{
	// A default error already has the kind Internal, so Kind cannot tell whether anything went
	// wrong; IsSet can.
	const FTeskuError Default;
	EXPECT_FALSE(Default.IsSet());
	EXPECT_EQ(Default.Kind, ETeskuErrorKind::Internal);
	EXPECT_EQ(Utf8(Default.EnvelopeCode()), "internal_error");

	FTeskuError OnlyCode;
	// A code without a message is enough to count as an error.
	OnlyCode.Code = TEXT("x");
	EXPECT_TRUE(OnlyCode.IsSet());

	FTeskuError OutOfRange;
	// The cast makes a kind outside the enum, which must still give a usable code.
	OutOfRange.Kind = (ETeskuErrorKind)200;
	EXPECT_EQ(Utf8(OutOfRange.EnvelopeCode()), "internal_error");

	const FTeskuError Full(ETeskuErrorKind::Api, TEXT("the message"), TEXT("the_code"), 500);
	EXPECT_EQ(Utf8(Full.Message), "the message");
	EXPECT_EQ(Utf8(Full.Code), "the_code");

	// Moving empties the two strings of the source, while Kind and Status are plain values and
	// stay behind. The source then no longer holds the text it had.
	FTeskuError Source = FTeskuError::Auth(TEXT("gone"), 401);
	const FTeskuError Moved = MoveTemp(Source);
	EXPECT_EQ(Source.Kind, ETeskuErrorKind::Auth);
	EXPECT_EQ(Source.Status, 401);
	EXPECT_TRUE(Source.Message.IsEmpty());
	EXPECT_TRUE(Source.Code.IsEmpty());
	EXPECT_EQ(Utf8(Moved.Message), "gone");
}
