/*
 * Pins the JSON bodies and status codes that FTeskuEnvelope makes from results and errors, and the
 * descriptions that FTeskuCommand gives of itself. Bodies are compared as exact condensed text, so
 * member order, omitted fields and default codes all count as part of the contract. The command
 * tests build records through FTeskuCommandBuilder and also compare pointers, to show where
 * schemas and examples are shared and not copied.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "CommandTestHelpers.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuSchema.h"
#include "TeskuError.h"

TEST(FTeskuEnvelope, OneTableGivesStatusCodeAndStatusCodeField)
{
	FTeskuError OutOfRange;
	// 42 matches none of the kinds used below; the last row expects such a value to fall back to
	// 422 and "internal_error".
	OutOfRange.Kind = (ETeskuErrorKind)42;
	struct FCase
	{
		FTeskuError Error;
		int32 Status;
		const char* Body;
	};
	// Status is the envelope's own code, while status_code in the body is the one the error
	// carries: a 429 from the API is answered with 422 and keeps 429 inside. Errors without such a
	// status leave the field out. An empty code falls back to one for the kind, such as
	// "api_error" or "not_allowed", and unknown_command gives 404 in either letter case.
	const FCase Cases[] = {
		{FTeskuError::Api(TEXT("slow down"), 429, TEXT("")), 422, R"({"ok":false,"error":{"code":"api_error","message":"slow down","status_code":429}})"},
		{FTeskuError::Api(TEXT("m"), 402, TEXT("INSUFFICIENT_CREDITS")), 422, R"({"ok":false,"error":{"code":"INSUFFICIENT_CREDITS","message":"m","status_code":402}})"},
		{FTeskuError::Auth(TEXT("m"), 401), 422, R"({"ok":false,"error":{"code":"auth","message":"m","status_code":401}})"},
		{FTeskuError::Plan(TEXT("m")), 422, R"({"ok":false,"error":{"code":"PLAN_FEATURE_REQUIRED","message":"m","status_code":403}})"},
		{FTeskuError::Network(TEXT("m")), 422, R"({"ok":false,"error":{"code":"network","message":"m"}})"},
		{FTeskuError::Json(TEXT("m")), 500, R"({"ok":false,"error":{"code":"json","message":"m"}})"},
		{FTeskuError::Cancelled(), 422, R"({"ok":false,"error":{"code":"cancelled","message":"Cancelled."}})"},
		{FTeskuError::Busy(TEXT("m")), 409, R"({"ok":false,"error":{"code":"busy","message":"m"}})"},
		{FTeskuError::Policy(TEXT("m"), TEXT("not_allowed_remotely")), 403, R"({"ok":false,"error":{"code":"not_allowed_remotely","message":"m"}})"},
		{FTeskuError::Policy(TEXT("m"), TEXT("")), 403, R"({"ok":false,"error":{"code":"not_allowed","message":"m"}})"},
		{FTeskuError::InvalidParams(TEXT("m")), 400, R"({"ok":false,"error":{"code":"invalid_params","message":"m"}})"},
		{FTeskuError::Service(TEXT("m"), TEXT("unknown_command")), 404, R"({"ok":false,"error":{"code":"unknown_command","message":"m"}})"},
		{FTeskuError::Service(TEXT("m"), TEXT("UNKNOWN_COMMAND")), 404, R"({"ok":false,"error":{"code":"UNKNOWN_COMMAND","message":"m"}})"},
		{FTeskuError::Service(TEXT("nope"), TEXT("custom_code")), 422, R"({"ok":false,"error":{"code":"custom_code","message":"nope"}})"},
		{FTeskuError::Service(TEXT("m"), TEXT("")), 422, R"({"ok":false,"error":{"code":"service_error","message":"m"}})"},
		{FTeskuError::Timeout(TEXT("m")), 504, R"({"ok":false,"error":{"code":"timeout","message":"m"}})"},
		{FTeskuError::Internal(TEXT("m")), 500, R"({"ok":false,"error":{"code":"internal_error","message":"m"}})"},
		{OutOfRange, 422, R"({"ok":false,"error":{"code":"internal_error","message":""}})"},
	};
	for (const FCase& Case : Cases)
	{
		// StatusFor is asked directly as well as through Failure, so the two cannot drift apart
		// unnoticed.
		EXPECT_EQ(FTeskuEnvelope::StatusFor(Case.Error), Case.Status) << Case.Body;
		const FTeskuEnvelope Envelope = FTeskuEnvelope::Failure(Case.Error);
		EXPECT_EQ(Envelope.StatusCode, Case.Status) << Case.Body;
		EXPECT_EQ(Utf8(Envelope.ToString(false)), Case.Body);
		EXPECT_FALSE(Envelope.Ok()) << Case.Body;
	}
}

TEST(FTeskuEnvelope, SuccessOfNothingIsExactlyOkAndAnEmptyResult)
{
	// A null result still has to produce a "result" member, so clients can read it without a
	// check.
	const FTeskuEnvelope Envelope = FTeskuEnvelope::Success(nullptr);
	EXPECT_EQ(Envelope.StatusCode, 200);
	EXPECT_TRUE(Envelope.Ok());
	EXPECT_EQ(Utf8(Envelope.ToString(false)), R"({"ok":true,"result":{}})");
}

TEST(FTeskuEnvelope, SuccessSharesTheResultObject)
{
	const TSharedPtr<FJsonObject> Result = JsonObject(R"({"b":1,"a":2})");
	const FTeskuEnvelope Envelope = FTeskuEnvelope::Success(Result);
	// The field is added after the envelope was made and must still show up in its text, which
	// proves that the object is held and not copied.
	Result->SetStringField(TEXT("later"), TEXT("x"));
	EXPECT_EQ(Utf8(Envelope.ToString(false)), R"({"ok":true,"result":{"b":1,"a":2,"later":"x"}})");
	// The engine's pretty layout: tab indents, CRLF line ends, an object value on a line of its own.
	EXPECT_EQ(Utf8(Envelope.ToString(true)),
		"{\r\n\t\"ok\": true,\r\n\t\"result\":\r\n\t{\r\n\t\t\"b\": 1,\r\n\t\t\"a\": 2,\r\n\t\t\"later\": \"x\"\r\n\t}\r\n}");
}

TEST(FTeskuEnvelope, DefaultHasNoBody)
{
	// Neither a result nor an error has been set, so Ok() is false even though the status is 200.
	const FTeskuEnvelope Envelope;
	EXPECT_EQ(Envelope.StatusCode, 200);
	EXPECT_FALSE(Envelope.Ok());
	EXPECT_EQ(Utf8(Envelope.ToString(false)), "{}");
	EXPECT_EQ(Utf8(Envelope.ToString(true)), "{}");
}

TEST(FTeskuCommand, BuilderDefaultsAndDescription)
{
	FTeskuCommandBuilder PlainBuilder(TEXT("do_it"));
	PlainBuilder.Handler(&Nothing);
	const FTeskuCommand& Plain = PlainBuilder.GetCommand();
	EXPECT_EQ(Utf8(Plain.Group), "session");
	EXPECT_TRUE(Plain.bMainThread);
	EXPECT_FALSE(Plain.bReturnsJob || Plain.bLocalOnly || Plain.bUndoable);
	EXPECT_EQ(Condensed(Plain.Describe(false)),
		R"({"name":"do_it","description":"","group":"session","params":{"type":"object","properties":{},"additionalProperties":false},)"
		R"("returns_job":false,"remote":false,"local_only":false,"undoable":false})");
	// The argument of Describe ends up in "remote" when the command is not local-only.
	EXPECT_TRUE(Plain.Describe(true)->GetBoolField(TEXT("remote")));

	// The empty description and the empty list of required names leave no trace in the expected
	// schema: "n" is just {"type":"integer"}.
	const TSharedPtr<FJsonObject> Schema = FTeskuSchema::Object({MakeTuple(FString(TEXT("n")), FTeskuSchema::Integer(TEXT("")))}, {});
	FTeskuCommandBuilder Builder(TEXT("full"));
	Builder.Desc(TEXT("Does all.")).Group(TEXT("tools")).Params(Schema).Example(JsonObject(R"({"n":1})"))
		.MainThread(false).ReturnsJob(true).LocalOnly(true).Undoable(true).Handler(&Nothing);
	const FTeskuCommand& Full = Builder.GetCommand();
	EXPECT_FALSE(Full.bMainThread);
	EXPECT_EQ(Full.Params.Get(), Schema.Get());
	// Describe(true) still says "remote":false here, because LocalOnly(true) wins over the
	// argument.
	EXPECT_EQ(Condensed(Full.Describe(true)),
		R"({"name":"full","description":"Does all.","group":"tools","params":{"type":"object","properties":{"n":{"type":"integer"}},"additionalProperties":false},)"
		R"("returns_job":true,"remote":false,"local_only":true,"undoable":true,"example":{"n":1}})");

	// Copies share the schema and the example.
	const FTeskuCommand Copy = Full;
	EXPECT_EQ(Copy.Params.Get(), Full.Params.Get());
	EXPECT_EQ(Copy.Example.Get(), Full.Example.Get());
	// The description holds the schema object itself, so whoever edits the described params edits
	// the command's schema too.
	EXPECT_EQ(Copy.Describe(false)->GetObjectField(TEXT("params")).Get(), Schema.Get());
}

TEST(FTeskuCommand, DefaultRecordDescribesTheEmptySchema)
{
	const FTeskuCommand Record;
	// Params stays null in the record; Describe puts the empty schema in its place.
	EXPECT_FALSE(Record.Params.IsValid());
	EXPECT_TRUE(Record.bMainThread);
	EXPECT_EQ(Condensed(Record.Describe(false)->GetObjectField(TEXT("params"))), R"({"type":"object","properties":{},"additionalProperties":false})");
	EXPECT_FALSE(Record.Describe(false)->HasField(TEXT("example")));
}
