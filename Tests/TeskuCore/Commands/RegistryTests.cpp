/*
 * Exercises the command registry through its public calls: commands are registered with a builder,
 * then run with Execute or Call, and the tests check the status code, error code, message or JSON
 * that comes back. The expected results show the path of a call: look the name up, refuse what the
 * scope may not use, validate parameters, ask the interceptor, run the handler inside the undo
 * hook if the command is undoable, and redact the answer for remote callers. The registry is
 * shared state and a duplicate name stops the process, so each test depends on the fixture to
 * start it with no commands.
 */
#include "CoreMinimal.h"

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CommandTestHelpers.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuPolicy.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonValue.h"
#include "Testing/LogCapture.h"
#include "TeskuLog.h"

namespace
{
	// Handed to each Execute and Call in these tests. They are made on the test's own thread,
	// where a command runs inline, so the value is not a delay that a passing test sits through.
	constexpr double Timeout = 120.0;

	// Returns the very object it was given, so the result and the parameters share one JSON
	// object.
	FTeskuCommandResult Echo(const TSharedPtr<FJsonObject>& Params)
	{
		return MakeValue(Params);
	}


	// Registers a command that accepts any parameters, for tests that care about names, groups or
	// storage and not about validation. The handler is taken by value and then moved into the
	// builder.
	void Add(const TCHAR* Name, FTeskuCommandHandler Handler = &Echo, const TCHAR* Group = TEXT("session"))
	{
		FTeskuCommandBuilder(Name).Group(Group).Params(FTeskuSchema::AnyObject(TEXT(""))).Handler(MoveTemp(Handler)).Register();
	}

	// Reads error.code from a failure body. Use it on failed envelopes only: a success body
	// carries "result" where this expects "error".
	std::string Code(const FTeskuEnvelope& Envelope)
	{
		return Utf8(Envelope.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")));
	}

	// Same precondition as Code: the envelope must hold a failure.
	std::string Message(const FTeskuEnvelope& Envelope)
	{
		return Utf8(Envelope.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")));
	}

	// Turns names into std::string so that gtest can print them and compare them by exact case;
	// comparing FName values directly would treat "Alpha" and "alpha" as equal.
	std::vector<std::string> Texts(const TArray<FName>& Names)
	{
		std::vector<std::string> Out;
		for (const FName& Name : Names)
		{
			Out.push_back(Utf8(Name.ToString()));
		}
		return Out;
	}
}

using FTeskuCommandRegistryTest = FRegistryTest;

// The lookup comes before any scope check, so a remote caller also gets 404 for an unknown name
// and not the 403 given for a command it may not use.
TEST_F(FTeskuCommandRegistryTest, UnknownCommandInBothScopes)
{
	for (const ETeskuScope Scope : {ETeskuScope::Local, ETeskuScope::Remote})
	{
		const FTeskuEnvelope Envelope = Registry().Execute(FName(TEXT("no_such")), nullptr, Scope, Timeout);
		EXPECT_EQ(Envelope.StatusCode, 404);
		EXPECT_EQ(Code(Envelope), "unknown_command");
		EXPECT_EQ(Message(Envelope), "Unknown command: no_such");
	}
}

// Uses the Execute overload that takes text. Entries in the engine's name table are not released,
// so turning every unknown string from a caller into an FName would let the table grow without
// limit.
TEST_F(FTeskuCommandRegistryTest, NamesFromOutsideThatNobodyKnowsStayOutOfTheNameTable)
{
	// This text must not be made into an FName anywhere else in the test binary, or the check
	// below would find it.
	const FString Unseen = TEXT("never_registered_7f3a9c");
	for (const ETeskuScope Scope : {ETeskuScope::Local, ETeskuScope::Remote})
	{
		const FTeskuEnvelope Envelope = Registry().Execute(Unseen, nullptr, Scope, Timeout);
		EXPECT_EQ(Envelope.StatusCode, 404);
		EXPECT_EQ(Code(Envelope), "unknown_command");
		EXPECT_EQ(Message(Envelope), "Unknown command: never_registered_7f3a9c");
	}
	// FNAME_Find looks a name up without adding it and gives None when it is absent, so the check
	// does not itself create the entry it is looking for.
	EXPECT_TRUE(FName(*Unseen, FNAME_Find).IsNone());

	// The other half of the rule: text that matches a registered command still resolves, and
	// without regard to case, as FName comparison does. Empty text is reported under the name
	// "None".
	FTeskuCommandBuilder(TEXT("known_by_text")).Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); }).Register();
	EXPECT_TRUE(Registry().Execute(FString(TEXT("KNOWN_by_text")), nullptr, ETeskuScope::Local, Timeout).Ok());
	EXPECT_EQ(Message(Registry().Execute(FString(), nullptr, ETeskuScope::Local, Timeout)), "Unknown command: None");
}

// Separates three reasons for a 403 by their messages: marked local-only by the builder, made
// local-only by the policy's list, and simply absent from the remote allowlist. Only the last adds
// the hint about the panel and the local MCP, so the short text proves that the local-only check
// answered first.
TEST_F(FTeskuCommandRegistryTest, RemoteScopeRefusesLocalOnlyBeforeThePolicy)
{
	FTeskuCommandBuilder(TEXT("my_local")).LocalOnly(true).Handler(&Nothing).Register();
	FTeskuCommandBuilder(TEXT("configure")).Handler(&Nothing).Register();
	FTeskuCommandBuilder(TEXT("my_tool")).Handler(&Nothing).Register();

	const FTeskuEnvelope LocalOnly = Registry().Execute(FName(TEXT("my_local")), nullptr, ETeskuScope::Remote, Timeout);
	EXPECT_EQ(LocalOnly.StatusCode, 403);
	EXPECT_EQ(Code(LocalOnly), "not_allowed_remotely");
	EXPECT_EQ(Message(LocalOnly), "'my_local' is not available over the agent connection.");

	// "configure" was registered without LocalOnly, yet gets the short message. Registration
	// copies the policy's decision into the record, so Find and Describe report it too.
	const FTeskuEnvelope Listed = Registry().Execute(FName(TEXT("configure")), nullptr, ETeskuScope::Remote, Timeout);
	EXPECT_EQ(Message(Listed), "'configure' is not available over the agent connection.") << "stored local-only from the policy's list";
	EXPECT_TRUE(Registry().Find(FName(TEXT("configure")))->bLocalOnly);
	EXPECT_TRUE(Registry().Find(FName(TEXT("configure")))->Describe(false)->GetBoolField(TEXT("local_only")));

	// Remote access is by allowlist: a command that nobody marked in any way is still refused.
	const FTeskuEnvelope NotListed = Registry().Execute(FName(TEXT("my_tool")), nullptr, ETeskuScope::Remote, Timeout);
	EXPECT_EQ(NotListed.StatusCode, 403);
	EXPECT_EQ(Message(NotListed), "'my_tool' is not available over the agent connection. Use the Tesku panel or the local MCP for it.");

	// The same records run normally in local scope, so the refusals above come from the scope and
	// not from the commands.
	EXPECT_EQ(Registry().Execute(FName(TEXT("my_local")), nullptr, ETeskuScope::Local, Timeout).StatusCode, 200);
	EXPECT_EQ(Registry().Execute(FName(TEXT("my_tool")), nullptr, ETeskuScope::Local, Timeout).StatusCode, 200);
}

// Validation runs before the handler and gathers every problem into one message instead of
// stopping at the first. Runs counts handler calls to show that rejected parameters do not get
// that far.
TEST_F(FTeskuCommandRegistryTest, ValidatesParametersAgainstTheSchema)
{
	int32 Runs = 0;
	FTeskuCommandBuilder(TEXT("say"))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("text")), FTeskuSchema::String(TEXT("")))}, {TEXT("text")}))
		.Handler([&Runs](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
			{
				++Runs;
				TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
				Result->SetStringField(TEXT("said"), Params->GetStringField(TEXT("text")));
				return MakeValue(Result);
			})
		.Register();

	// "text" is present and nothing else is, so the handler runs and its object is wrapped under
	// "result".
	const FTeskuEnvelope Good = Registry().Execute(FName(TEXT("say")), JsonObject(R"({"text":"hi"})"), ETeskuScope::Local, Timeout);
	EXPECT_EQ(Good.StatusCode, 200);
	EXPECT_EQ(Utf8(Good.ToString(false)), R"({"ok":true,"result":{"said":"hi"}})");

	const FTeskuEnvelope Bad = Registry().Execute(FName(TEXT("say")), JsonObject(R"({"text":"hi","bogus":1})"), ETeskuScope::Local, Timeout);
	EXPECT_EQ(Bad.StatusCode, 400);
	EXPECT_EQ(Code(Bad), "invalid_params");
	EXPECT_EQ(Message(Bad), "params.bogus is not a known parameter");

	// Two faults in one call: the required "text" is missing and "bogus" is not in the schema.
	// Both appear, joined by "; ", with the missing one first.
	const FTeskuEnvelope Two = Registry().Execute(FName(TEXT("say")), JsonObject(R"({"bogus":1})"), ETeskuScope::Local, Timeout);
	EXPECT_EQ(Message(Two), "params.text is required; params.bogus is not a known parameter");
	// Three calls so far, but only the valid one reached the handler.
	EXPECT_EQ(Runs, 1);

	// Validate can be used alone and returns the list of problems without running anything. An
	// unknown command is itself one problem, and null parameters are checked like an empty object,
	// so "say" reports its missing "text".
	const TArray<FString> Unknown = Registry().Validate(FName(TEXT("nope")), nullptr);
	ASSERT_EQ(Unknown.Num(), 1);
	EXPECT_EQ(Utf8(Unknown[0]), "unknown command nope");
	ASSERT_EQ(Registry().Validate(FName(TEXT("say")), nullptr).Num(), 1);
	EXPECT_EQ(Utf8(Registry().Validate(FName(TEXT("say")), nullptr)[0]), "params.text is required");
}

// Covers what passes through the registry unchanged, such as a handler's own error code and
// message, and what it normalises: null parameters and a null result both become empty objects.
TEST_F(FTeskuCommandRegistryTest, HandlerErrorsPassThroughAndNullsBecomeEmpty)
{
	FTeskuCommandBuilder(TEXT("fails"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeError(FTeskuError::Service(TEXT("nope"), TEXT("custom_code"))); })
		.Register();
	// Holds a reference to the last parameters received, which keeps the object alive for the
	// pointer comparison below.
	TSharedPtr<FJsonObject> Seen;
	FTeskuCommandBuilder(TEXT("sees")).Params(FTeskuSchema::AnyObject(TEXT("")))
		.Handler([&Seen](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult { Seen = Params; return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();

	// A Service error maps to status 422, while its custom code reaches the caller as the handler
	// gave it.
	const FTeskuEnvelope Failed = Registry().Execute(FName(TEXT("fails")), nullptr, ETeskuScope::Local, Timeout);
	EXPECT_EQ(Failed.StatusCode, 422);
	EXPECT_EQ(Code(Failed), "custom_code");
	EXPECT_EQ(Message(Failed), "nope");

	// "sees" returns a null object as a success; the envelope still has to contain a "result", so
	// it is written as {}.
	const FTeskuEnvelope Empty = Registry().Execute(FName(TEXT("sees")), nullptr, ETeskuScope::Local, Timeout);
	ASSERT_TRUE(Seen.IsValid()) << "a null parameter object reaches the handler as an empty one";
	EXPECT_TRUE(Seen->Values.IsEmpty());
	EXPECT_EQ(Utf8(Empty.ToString(false)), R"({"ok":true,"result":{}})");

	// Parameters that are not null are passed on by pointer, so a handler that changed them would
	// change the caller's object. Call also replaces the handler's null result with an empty
	// object, before any envelope is built.
	const TSharedPtr<FJsonObject> Mine = JsonObject(R"({"a":1})");
	const FTeskuCommandResult Called = Registry().Call(FName(TEXT("sees")), Mine, ETeskuScope::Local, Timeout);
	EXPECT_EQ(Seen.Get(), Mine.Get()) << "the caller's object itself, not a copy";
	ASSERT_TRUE(Called.HasValue());
	ASSERT_TRUE(Called.GetValue().IsValid());
	EXPECT_EQ(Condensed(Called.GetValue()), "{}");
}

// Redaction depends on the scope alone: the same handler answer reaches a local caller whole. For
// a remote one "local_path" is dropped, "saved" shrinks from "/home/u/y.png" to "y.png", and
// "asset_path" stays, although it too begins with a slash.
TEST_F(FTeskuCommandRegistryTest, RemoteResultsAreRedacted)
{
	// The name matters: "get_state" is on the remote allowlist, and a name that is not would be
	// refused before there was a result to redact.
	FTeskuCommandBuilder(TEXT("get_state"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
			{ return MakeValue(JsonObject(R"({"local_path":"/home/u/x.usdz","asset_path":"/Game/X","saved":"/home/u/y.png"})")); })
		.Register();
	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Remote, Timeout).GetValue()),
		R"({"asset_path":"/Game/X","saved":"y.png"})");
	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Local, Timeout).GetValue()),
		R"({"local_path":"/home/u/x.usdz","asset_path":"/Game/X","saved":"/home/u/y.png"})");
}

// Registers out of order and with mixed case, then checks that Names, All and Capabilities list
// the commands in the same alphabetical order. The index checks further down depend on that order.
TEST_F(FTeskuCommandRegistryTest, RegistrationFillsTheSchemaAndListsSorted)
{
	// A null schema is replaced at registration by a closed empty object, so the command accepts
	// no parameters and later code can rely on Params being set.
	FTeskuCommandBuilder(TEXT("no_schema")).Params(nullptr).Handler(&Nothing).Register();
	Add(TEXT("zeta"), &Echo, TEXT("Tools"));
	Add(TEXT("Alpha"), &Echo, TEXT("library"));
	Add(TEXT("get_state"), &Echo, TEXT("tools"));
	FTeskuCommandBuilder(TEXT("beta")).Handler(&Nothing).Example(JsonObject(R"({"x":1})")).Register();

	EXPECT_EQ(Registry().Num(), 5);
	EXPECT_TRUE(Registry().Contains(FName(TEXT("ZETA"))));
	EXPECT_FALSE(Registry().Contains(FName(TEXT("omega"))));
	EXPECT_EQ(Condensed(Registry().Find(FName(TEXT("no_schema")))->Params), R"({"type":"object","properties":{},"additionalProperties":false})");

	const std::vector<std::string> Sorted = {"Alpha", "beta", "get_state", "no_schema", "zeta"};
	EXPECT_EQ(Texts(Registry().Names()), Sorted);
	std::vector<std::string> FromAll;
	for (const FTeskuCommand* Command : Registry().All())
	{
		FromAll.push_back(Utf8(Command->Name.ToString()));
	}
	EXPECT_EQ(FromAll, Sorted);

	// "Tools" and "tools" count as one group, and the commands built without a group fall under
	// "session", which leaves three groups for five commands.
	const TArray<FString> Groups = Registry().Groups();
	ASSERT_EQ(Groups.Num(), 3);
	EXPECT_EQ(Utf8(Groups[0]), "library");
	EXPECT_EQ(Utf8(Groups[1]), "session");
	// FString's == ignores case, so this passes whichever of the two spellings was kept. The other
	// groups are compared exactly.
	EXPECT_TRUE(Groups[2] == TEXT("tools"));

	const TSharedPtr<FJsonObject> Capabilities = Registry().Capabilities(TEXT("1.2.3"));
	const TArray<TSharedPtr<FJsonValue>>& Commands = Capabilities->GetArrayField(TEXT("commands"));
	ASSERT_EQ(Commands.Num(), 5);
	// The first 66 characters end inside the key "commands". That fixes the order and values of
	// the header fields without spelling out the whole listing.
	EXPECT_EQ(Condensed(Capabilities).substr(0, 66), R"({"name":"tesku","app":"unreal","version":"1.2.3","protocol":1,"com)");
	std::vector<std::string> Listed;
	for (const TSharedPtr<FJsonValue>& Command : Commands)
	{
		Listed.push_back(Utf8(Command->AsObject()->GetStringField(TEXT("name"))));
	}
	EXPECT_EQ(Listed, Sorted);
	// Positions follow the sorted list: 1 is beta, 2 is get_state and 4 is zeta.
	EXPECT_TRUE(Commands[2]->AsObject()->GetBoolField(TEXT("remote"))) << "get_state is on the remote allowlist";
	EXPECT_FALSE(Commands[4]->AsObject()->GetBoolField(TEXT("remote")));
	EXPECT_EQ(Condensed(Commands[1]->AsObject()->GetObjectField(TEXT("example"))), R"({"x":1})");
	// Compares pointers, not content: the listing refers to the record's own schema object, so
	// editing a listing would edit the command.
	EXPECT_EQ(Commands[4]->AsObject()->GetObjectField(TEXT("params")).Get(), Registry().Find(FName(TEXT("zeta")))->Params.Get())
		<< "listings share the schema";
}

// A pointer from Find must stay valid while the registry grows, since callers may hold it during
// later registrations. It does not own the record; code that needs the record past Reset has to
// hold the pointer from FindShared.
TEST_F(FTeskuCommandRegistryTest, RecordsStayPutWhileMoreAreRegistered)
{
	Add(TEXT("first"));
	const FTeskuCommand* First = Registry().Find(FName(TEXT("first")));
	// Enough additions to make the table grow several times, which would move the records if they
	// were stored in it by value.
	for (int32 Index = 0; Index < 500; ++Index)
	{
		Add(*FString::Printf(TEXT("more_%d"), Index));
	}
	EXPECT_EQ(Registry().Find(FName(TEXT("first"))), First);
	EXPECT_EQ(Utf8(First->Name.ToString()), "first");

	const TSharedPtr<const FTeskuCommand> Kept = Registry().FindShared(FName(TEXT("first")));
	Registry().Reset();
	EXPECT_EQ(Registry().Num(), 0);
	EXPECT_EQ(Utf8(Kept->Name.ToString()), "first") << "a shared record outlives Reset";
}

// An undoable command is handed to the undo hook as a title and a piece of work. The hook must
// call the work once and return its answer, because that answer is what the caller gets.
TEST_F(FTeskuCommandRegistryTest, UndoableCommandsRunOnceInsideOneTransaction)
{
	// Shared by the "move" and "look" handlers. The hook below compares it before and after the
	// work.
	int32 Runs = 0;
	FTeskuCommandBuilder(TEXT("move_thing")).Undoable(true)
		.Handler([&Runs](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { ++Runs; return MakeValue(JsonObject(R"({"moved":true})")); })
		.Register();
	FTeskuCommandBuilder(TEXT("look_thing"))
		.Handler([&Runs](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { ++Runs; return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();
	FTeskuCommandBuilder(TEXT("break_thing")).Undoable(true)
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeError(FTeskuError::Internal(TEXT("broke"))); })
		.Register();

	// Unbound: undoable commands simply run.
	EXPECT_EQ(Registry().Execute(FName(TEXT("move_thing")), nullptr, ETeskuScope::Local, Timeout).StatusCode, 200);
	EXPECT_EQ(Runs, 1);

	// A fake of the editor's transaction: records each title and whether the work ran inside it.
	TArray<FString> Titles;
	int32 RunsInside = 0;
	// The hook holds references to this test's locals, so it must not be called once the test has
	// ended.
	Registry().SetUndoHook([&](const FString& Title, FTeskuCommandRegistry::FWork Work) -> FTeskuCommandResult
		{
			Titles.Add(Title);
			// The difference across Work() shows that the handler ran inside the hook and not
			// before or after it.
			const int32 Before = Runs;
			FTeskuCommandResult Answer = Work();
			RunsInside += Runs - Before;
			return Answer;
		});
	EXPECT_TRUE(Registry().HasUndoHook());

	// Second run of the handler, first through the hook: Runs goes from 1 to 2 while RunsInside is
	// 1. The name is given in capitals to show that the title comes from the record, not from the
	// caller's text.
	EXPECT_EQ(Utf8(Registry().Execute(FName(TEXT("MOVE_THING")), nullptr, ETeskuScope::Local, Timeout).ToString(false)),
		R"({"ok":true,"result":{"moved":true}})");
	EXPECT_EQ(Runs, 2);
	EXPECT_EQ(RunsInside, 1);
	ASSERT_EQ(Titles.Num(), 1);
	EXPECT_EQ(Utf8(Titles[0]), "Tesku: move_thing") << "the name as the record holds it";

	Registry().Execute(FName(TEXT("look_thing")), nullptr, ETeskuScope::Local, Timeout);
	EXPECT_EQ(Titles.Num(), 1) << "commands that are not undoable make no transaction";

	// A failing command goes through the hook as well, hence the second title, and its error comes
	// out unchanged as a 500.
	const FTeskuEnvelope Broken = Registry().Execute(FName(TEXT("break_thing")), nullptr, ETeskuScope::Local, Timeout);
	EXPECT_EQ(Broken.StatusCode, 500);
	EXPECT_EQ(Message(Broken), "broke");
	EXPECT_EQ(Titles.Num(), 2);

	Registry().Reset();
	EXPECT_EQ(Registry().Num(), 0);
	EXPECT_TRUE(Registry().HasUndoHook()) << "Reset leaves the hooks bound";
}

// The interceptor is asked after validation and before the handler. Returning true makes OutAnswer
// the result and skips the handler; returning false lets the handler run as usual.
TEST_F(FTeskuCommandRegistryTest, InterceptorStandsInForTheHandler)
{
	int32 Runs = 0;
	FTeskuCommandBuilder(TEXT("get_state"))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("n")), FTeskuSchema::Integer(TEXT("")))}, {}))
		.Handler([&Runs](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { ++Runs; return MakeValue(JsonObject(R"({"from":"handler"})")); })
		.Register();

	TArray<FString> Seen;
	Registry().SetInterceptor([&Seen](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Seen.Add(Name.ToString());
			// Params can be used without a null check because a null argument has already become
			// an empty object. With no "n" the interceptor answers; with "n" equal to 0 it
			// declines.
			if (Params->HasField(TEXT("n")) && Params->GetIntegerField(TEXT("n")) == 0)
			{
				return false;
			}
			OutAnswer = MakeValue(JsonObject(R"({"from":"interceptor","local_path":"/home/u/a","file":"/home/u/b.png"})"));
			return true;
		});

	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Local, Timeout).GetValue()),
		R"({"from":"interceptor","local_path":"/home/u/a","file":"/home/u/b.png"})");
	// Standing in for the handler does not bypass redaction: "local_path" is dropped and "file"
	// becomes "b.png".
	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Remote, Timeout).GetValue()),
		R"({"from":"interceptor","file":"b.png"})") << "a remote caller sees an interceptor's answer redacted";
	EXPECT_EQ(Runs, 0);

	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), JsonObject(R"({"n":0})"), ETeskuScope::Local, Timeout).GetValue()),
		R"({"from":"handler"})");
	EXPECT_EQ(Runs, 1);

	// Three calls have been seen by now: one local, one remote and one with "n" equal to 0. The
	// next has a string where the schema wants an integer, so the count must not move.
	const int32 Asked = Seen.Num();
	EXPECT_EQ(Registry().Execute(FName(TEXT("get_state")), JsonObject(R"({"n":"x"})"), ETeskuScope::Local, Timeout).StatusCode, 400);
	EXPECT_EQ(Seen.Num(), Asked) << "invalid parameters never reach the interceptor";

	// An answer left as the null success it started as: null locally, {} on the wire.
	Registry().SetInterceptor([](FName, const TSharedPtr<FJsonObject>&, FTeskuCommandResult&) { return true; });
	// The new interceptor replaces the first. Its untouched answer stays null through a local
	// Call, unlike a null returned by a handler, which becomes an empty object. Execute and the
	// remote path both turn it into {}.
	const FTeskuCommandResult Untouched = Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Local, Timeout);
	ASSERT_TRUE(Untouched.HasValue());
	EXPECT_FALSE(Untouched.GetValue().IsValid());
	EXPECT_EQ(Utf8(Registry().Execute(FName(TEXT("get_state")), nullptr, ETeskuScope::Local, Timeout).ToString(false)), R"({"ok":true,"result":{}})");
	EXPECT_EQ(Condensed(Registry().Call(FName(TEXT("get_state")), nullptr, ETeskuScope::Remote, Timeout).GetValue()), "{}");
}

// Handler failures and unknown commands are logged at Verbose as "name failed: message (code)".
// Rejected parameters and remote refusals leave no such line.
TEST_F(FTeskuCommandRegistryTest, FailuresAreLoggedAtVerboseExceptRefusals)
{
	FTeskuCommandBuilder(TEXT("fails"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeError(FTeskuError::Busy(TEXT("in use"))); })
		.Register();
	FTeskuCommandBuilder(TEXT("strict")).Handler(&Nothing).Register();

	// The first run uses the default verbosity, so it has to come before the level is raised.
	FLogCapture Hidden;
	Registry().Execute(FName(TEXT("fails")), nullptr, ETeskuScope::Local, Timeout);
	EXPECT_FALSE(Hidden.Contains(TEXT("fails failed"))) << "hidden at the category's default verbosity";

	// The verbosity belongs to the whole process, so it is put back right after the calls and
	// before the checks; otherwise later tests would log at this level.
	LogTesku.SetVerbosity(ELogVerbosity::Verbose);
	FLogCapture Capture;
	Registry().Execute(FName(TEXT("fails")), nullptr, ETeskuScope::Local, Timeout);
	// "strict" declares no parameters, so "x" is rejected. The next call is refused for its scope,
	// and the one after that has an unknown name.
	Registry().Execute(FName(TEXT("strict")), JsonObject(R"({"x":1})"), ETeskuScope::Local, Timeout);
	Registry().Execute(FName(TEXT("strict")), nullptr, ETeskuScope::Remote, Timeout);
	Registry().Execute(FName(TEXT("gone")), nullptr, ETeskuScope::Local, Timeout);
	LogTesku.ResetToDefault();

	EXPECT_TRUE(Capture.Contains(TEXT("fails failed: in use (busy)")));
	EXPECT_TRUE(Capture.Contains(TEXT("gone failed: Unknown command: gone (unknown_command)")));
	EXPECT_FALSE(Capture.Contains(TEXT("strict failed")));
}

using FTeskuCommandRegistryDeathTest = FRegistryTest;

// Declaration mistakes are fatal at registration, so they show up at startup and not on the first
// call. EXPECT_DEATH runs its statement in a child process and matches the text against its error
// output; the registry in this process is not changed. A suite name ending in "DeathTest" makes
// gtest run it ahead of the others.
TEST_F(FTeskuCommandRegistryDeathTest, DeclarationFaultsStopTheProcess)
{
	// In this style the child starts the binary again and runs this test from its beginning, so
	// "once" is registered there too before the duplicate is tried.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Add(TEXT("once"));
	// Names are compared without case, so "ONCE" is a duplicate of "once".
	EXPECT_DEATH(Add(TEXT("ONCE")), "Duplicate Tesku command: ");
	// A contradiction between the builder and the policy: the command cannot be local-only and
	// allowed remotely at once.
	EXPECT_DEATH(FTeskuCommandBuilder(TEXT("get_state")).LocalOnly(true).Handler(&Nothing).Register(),
		"Command get_state is local-only but on the remote allowlist");
	EXPECT_DEATH(FTeskuCommandBuilder(TEXT("no_handler")).Register(), "Command no_handler has no handler");
}
