// The core commands' registration, get_state with its providers, and the configuration commands.
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "CoreCommandTestSupport.h"
#include "CoreGlobals.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "TeskuVersion.h"

using namespace JobTest;

TEST_F(FTeskuCoreCommandsTest, RegisterAllRegistersElevenCommandsOnceWithTheirFlags)
{
	// SetUp has registered the commands once already, so these are the second and third calls. A
	// count still at 11 shows that repeated registration neither adds nor drops entries.
	FTeskuCoreCommands::RegisterAll();
	FTeskuCoreCommands::RegisterAll();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), 11);

	// The flags that differ between commands have a column here. bUndoable has none because it is
	// expected to be false for all eleven, and the loop checks that directly.
	struct FRow
	{
		const TCHAR* Name;
		const char* Group;
		bool bMainThread;
		bool bReturnsJob;
		bool bLocalOnly;
	};
	const FRow Rows[] = {
		{TEXT("get_state"), "session", true, false, false},
		{TEXT("get_configuration"), "session", false, false, false},
		{TEXT("configure"), "session", true, false, true},
		{TEXT("check_update"), "session", true, true, false},
		{TEXT("refresh_credits"), "session", true, true, false},
		{TEXT("refresh_pricing"), "session", true, true, false},
		{TEXT("list_jobs"), "jobs", false, false, false},
		{TEXT("get_job"), "jobs", false, false, false},
		{TEXT("wait_job"), "jobs", false, false, false},
		{TEXT("cancel_job"), "jobs", true, false, false},
		{TEXT("list_failures"), "jobs", false, false, false},
	};
	for (const FRow& Row : Rows)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Row.Name));
		// Fatal, because the lines below dereference Command.
		ASSERT_NE(Command, nullptr) << Utf8(Row.Name);
		EXPECT_EQ(Utf8(Command->Group), Row.Group) << Utf8(Row.Name);
		EXPECT_EQ(Command->bMainThread, Row.bMainThread) << Utf8(Row.Name);
		EXPECT_EQ(Command->bReturnsJob, Row.bReturnsJob) << Utf8(Row.Name);
		EXPECT_EQ(Command->bLocalOnly, Row.bLocalOnly) << Utf8(Row.Name);
		EXPECT_FALSE(Command->bUndoable) << Utf8(Row.Name);
		EXPECT_FALSE(Command->Description.IsEmpty()) << Utf8(Row.Name);
	}
	// These texts are compared word for word, so rewording either description means changing it
	// here as well.
	EXPECT_EQ(Utf8(FTeskuCommandRegistry::Get().Find(FName(TEXT("get_state")))->Description),
		"Everything about the session at once: configuration, account, servers, running jobs, the open level and selection. Call this first.");
	EXPECT_EQ(Utf8(FTeskuCommandRegistry::Get().Find(FName(TEXT("cancel_job")))->Description),
		"Ask a running job to stop. Cloud runs already submitted keep going on Tesku's side.");
}

TEST_F(FTeskuCoreCommandsTest, ParametersOutsideTheSchemaNeverReachAHandler)
{
	// The rows cover unknown fields, missing or empty ids, and numbers just outside their range:
	// 3600.5 and -1 for the timeout, 0 and 201 for the limit. No job is called abc, yet the
	// expected code is invalid_params and not unknown_job, which shows that the parameters are
	// checked before the job is looked up.
	const char* const Refused[][2] = {
		{"get_state", R"({"x":1})"},
		{"configure", R"({"api_key":"qoj_test_x","colour":"red"})"},
		{"wait_job", R"({"job_id":"abc","timeout":3600.5})"},
		{"wait_job", R"({"job_id":"abc","timeout":-1})"},
		{"get_job", R"({"job_id":""})"},
		{"get_job", R"({})"},
		{"cancel_job", R"({})"},
		{"list_failures", R"({"limit":0})"},
		{"list_failures", R"({"limit":201})"},
	};
	for (const auto& [Name, Params] : Refused)
	{
		// The temporary FString lives until the end of this statement, long enough for Run to make
		// its FName from the pointer.
		const FTeskuEnvelope Envelope = Run(*FString(UTF8_TO_TCHAR(Name)), Params);
		EXPECT_FALSE(Envelope.Ok()) << Name << " " << Params;
		EXPECT_EQ(ErrorCode(Envelope), "invalid_params") << Name << " " << Params;
	}
}

TEST_F(FTeskuCoreCommandsTest, GetStateHasItsBlocksInOrder)
{
	const TSharedPtr<FJsonObject> State = Result(TEXT("get_state"));
	// Comparing the whole list checks the order and also that nothing extra is there. A state
	// provider left behind by another test would show up as a key after commands.
	EXPECT_EQ(Keys(State), (std::vector<std::string>{"version", "app", "unreal_version", "background", "configuration", "account", "prices", "servers",
							   "running_jobs", "busy", "commands"}));
	EXPECT_EQ(State->GetStringField(TEXT("version")), FTeskuVersion::Get());
	EXPECT_EQ(Utf8(State->GetStringField(TEXT("app"))), "unreal");
	EXPECT_EQ(State->GetStringField(TEXT("unreal_version")), FTeskuVersion::Engine());
	EXPECT_FALSE(State->GetBoolField(TEXT("background")));
	EXPECT_TRUE(State->GetObjectField(TEXT("configuration"))->GetBoolField(TEXT("api_key_set")));
	// With no server running the block is still complete, with port 0 and an empty address, so
	// readers need not test for missing fields.
	EXPECT_EQ(Condensed(State->GetObjectField(TEXT("servers"))), R"({"running":false,"port":0,"mcp_url":""})");
	EXPECT_TRUE(State->GetArrayField(TEXT("running_jobs")).IsEmpty());
	EXPECT_EQ(Condensed(State->GetObjectField(TEXT("busy"))), "{}");
	EXPECT_EQ(State->GetNumberField(TEXT("commands")), FTeskuCommandRegistry::Get().Num());
	// The extras are an object even though SetUp has just emptied the account state. Other prices
	// depend on fetched pricing: single_mesh is null without it, as the test on dropping the
	// cached account checks.
	EXPECT_TRUE(State->GetObjectField(TEXT("prices"))->HasTypedField<EJson::Object>(TEXT("image_pbr_extras")));
}

TEST_F(FTeskuCoreCommandsTest, GetStateListsRunningJobsAndTheKeysTheyHold)
{
	// Both jobs hold until Release is set, so the state is read while they are certainly running.
	// They are released and waited for at the end, before this local goes out of scope.
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Keyed = StartJob(TEXT("state_keyed"), WaitsFor(Release), FName(TEXT("generate")));
	const TSharedRef<FTeskuJob> Plain = StartJob(TEXT("state_plain"), WaitsFor(Release));

	const TSharedPtr<FJsonObject> State = Result(TEXT("get_state"));
	const TArray<TSharedPtr<FJsonValue>>& Running = State->GetArrayField(TEXT("running_jobs"));
	ASSERT_EQ(Running.Num(), 2);
	EXPECT_EQ(Running[0]->AsObject()->GetStringField(TEXT("id")), Keyed->Id);
	EXPECT_TRUE(Running[0]->AsObject()->GetArrayField(TEXT("log")).IsEmpty());
	EXPECT_EQ(Running[1]->AsObject()->GetStringField(TEXT("id")), Plain->Id);
	// Only the job started with a key appears, as the key mapped to the job's id. The plain job is
	// listed as running but keeps nothing busy.
	EXPECT_EQ(Condensed(State->GetObjectField(TEXT("busy"))), "{\"generate\":\"" + Utf8(Keyed->Id) + "\"}");

	Release = true;
	ASSERT_TRUE(WaitFinalized(Keyed));
	ASSERT_TRUE(WaitFinalized(Plain));
}

TEST_F(FTeskuCoreCommandsTest, ACommandletThatMayNotRenderIsABackgroundEditor)
{
	// The flag is global to the process. Both answers are copied into locals and the flag is put
	// back before anything is expected, so a failed expectation cannot leave later tests running
	// as a commandlet.
	SetIsRunningCommandlet(true);
	const bool bBackground = Result(TEXT("get_state"))->GetBoolField(TEXT("background"));
	const bool bDescribed = Result(TEXT("get_configuration"))->GetBoolField(TEXT("background"));
	SetIsRunningCommandlet(false);
	EXPECT_TRUE(bBackground);
	EXPECT_TRUE(bDescribed);
	EXPECT_FALSE(FTeskuCoreCommands::IsBackgroundEditor());
}

TEST_F(FTeskuCoreCommandsTest, StateProvidersWriteAfterTheCoreBlocksInTheirOrder)
{
	FTeskuCoreCommands::AddStateProvider(TEXT("library"), [](FJsonObject& State) { State.SetNumberField(TEXT("library"), 1); });
	FTeskuCoreCommands::AddStateProvider(TEXT("generate"), [](FJsonObject& State)
		{
			State.SetNumberField(TEXT("generate"), 2);
			State.SetNumberField(TEXT("queue"), 3);
		});
	// A provider without a function may be added; BuildState passes over it and writes no field
	// for it.
	FTeskuCoreCommands::AddStateProvider(TEXT("unbound"), nullptr);
	// Another letter case replaces the writer in its place.
	FTeskuCoreCommands::AddStateProvider(TEXT("LIBRARY"), [](FJsonObject& State) { State.SetNumberField(TEXT("library"), 10); });

	TSharedPtr<FJsonObject> State = FTeskuCoreCommands::BuildState();
	std::vector<std::string> Names = Keys(State);
	// Names are matched without regard to case, so LIBRARY takes over the entry of library and
	// keeps its first place, although it was added last. The value is therefore 10 and not 1, and
	// the key still comes before generate and queue. One provider may write several fields, as
	// generate does.
	EXPECT_EQ(std::vector<std::string>(Names.end() - 3, Names.end()), (std::vector<std::string>{"library", "generate", "queue"}));
	EXPECT_EQ(State->GetNumberField(TEXT("library")), 10);
	EXPECT_FALSE(State->HasField(TEXT("unbound")));

	// Removal ignores case as well, and removing a name that was never added does nothing.
	FTeskuCoreCommands::RemoveStateProvider(TEXT("Library"));
	FTeskuCoreCommands::RemoveStateProvider(TEXT("never_added"));
	State = FTeskuCoreCommands::BuildState();
	EXPECT_FALSE(State->HasField(TEXT("library")));
	EXPECT_TRUE(State->HasField(TEXT("queue")));
	// Neither SetUp nor TearDown removes providers by name, so the test takes out what it added.
	// The last expectation confirms that the state ends with the core blocks again.
	FTeskuCoreCommands::RemoveStateProvider(TEXT("generate"));
	FTeskuCoreCommands::RemoveStateProvider(TEXT("unbound"));
	EXPECT_EQ(Keys(FTeskuCoreCommands::BuildState()).back(), "commands");
}

TEST_F(FTeskuCoreCommandsTest, GetConfigurationNeverCarriesTheKey)
{
	const TSharedPtr<FJsonObject> Configuration = Result(TEXT("get_configuration"));
	EXPECT_TRUE(Configuration->GetBoolField(TEXT("api_key_set")));
	EXPECT_EQ(Configuration->GetStringField(TEXT("api_endpoint")), FString(Service.ApiRoot()));
	// The search runs over the whole serialized reply, so the key would be found under any field
	// name and at any depth.
	EXPECT_EQ(Condensed(Configuration).find(Utf8(TestKey)), std::string::npos);
}

TEST_F(FTeskuCoreCommandsTest, ConfigureAnswersTheNewConfigurationAndItsErrors)
{
	const FString Folder = TempDir(TEXT("configured-cache"));
	// The path is put into the JSON as it stands, without escaping, so it must contain no quotes
	// or backslashes.
	const std::string Body = R"({"cache_dir":")" + Utf8(Folder) + R"("})";
	const TSharedPtr<FJsonObject> Configured = Result(TEXT("configure"), Body.c_str());
	EXPECT_EQ(Utf8(Configured->GetStringField(TEXT("cache_dir"))), Utf8(Folder));
	// Reading it back through a second command shows that the setting took effect and was not
	// merely echoed in the reply.
	EXPECT_EQ(Utf8(Result(TEXT("get_configuration"))->GetStringField(TEXT("cache_dir"))), Utf8(Folder));

	// Plain http to another computer would carry the key in the clear.
	const FTeskuEnvelope Refused = Run(TEXT("configure"), R"({"api_endpoint":"http://service.example/api/public/v1"})");
	EXPECT_FALSE(Refused.Ok());
	// A refused configure leaves the previous address in force.
	EXPECT_EQ(Result(TEXT("get_configuration"))->GetStringField(TEXT("api_endpoint")), FString(Service.ApiRoot()));
}

TEST_F(FTeskuCoreCommandsTest, ConfiguringAnotherKeyOrEndpointDropsTheCachedAccount)
{
	// Puts known credits and prices straight into the account state, under its lock, so the test
	// needs no refresh job. Balance then reads 500 from total_credits.
	auto Fill = []()
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		State.Credits = JsonObject(R"({"total_credits":500})");
		State.Pricing = JsonObject(R"({"execution_costs":{"mesh_to_pbr":30}})");
		State.StudioPricing = JsonObject(R"({"execution_costs":{"image_generation":10}})");
		State.CreditsAt = FDateTime::UtcNow();
	};

	Fill();
	// The same key again is the same account.
	Result(TEXT("configure"), (R"({"api_key":")" + Utf8(TestKey) + R"("})").c_str());
	EXPECT_EQ(FTeskuAccountState::Balance(), 500);

	Result(TEXT("configure"), R"({"api_key":"qoj_test_ffffffffffffffffffffffffffffffff"})");
	// A balance of -1 means that no credits are known, which keeps it distinct from an account
	// that has 0.
	EXPECT_EQ(FTeskuAccountState::Balance(), -1);
	const TSharedPtr<FJsonObject> Account = FTeskuAccountState::Get().ToJson();
	// The fields stay in the JSON as nulls after the drop. Were one missing, TryGetField would
	// return an invalid pointer and the dereference would crash.
	EXPECT_EQ(Account->TryGetField(TEXT("credits"))->Type, EJson::Null);
	EXPECT_EQ(Account->TryGetField(TEXT("pricing"))->Type, EJson::Null);
	EXPECT_EQ(Account->TryGetField(TEXT("studio_pricing"))->Type, EJson::Null);
	EXPECT_EQ(Utf8(Account->GetStringField(TEXT("credits_at"))), "");
	EXPECT_EQ(FTeskuAccountState::Get().Prices()->TryGetField(TEXT("single_mesh"))->Type, EJson::Null);

	Fill();
	const std::string OtherRoot = Service.Origin() + "/api/other/v1";
	// The address is sent together with a key because configure refuses a new address on its own,
	// as the next test shows.
	Result(TEXT("configure"), (R"({"api_endpoint":")" + OtherRoot + R"(","api_key":")" + Utf8(TestKey) + R"("})").c_str());
	EXPECT_EQ(FTeskuAccountState::Balance(), -1);
}

TEST_F(FTeskuCoreCommandsTest, AnAgentMovesTheServiceAddressOnlyTogetherWithAKey)
{
	// Otherwise a caller could point the address at a listener of its own and have the stored key
	// sent there by the next request.
	const std::string OtherRoot = Service.Origin() + "/api/other/v1";
	// A new address alone is refused, and a key made only of spaces counts as no key. The current
	// address with a slash added is accepted without a key because it is still the same address,
	// and so is an empty one. The last row moves the address and brings a key of its own.
	const struct
	{
		std::string Params;
		bool bOk;
	} Cases[] = {
		{R"({"api_endpoint":")" + OtherRoot + R"("})", false},
		{R"({"api_endpoint":")" + OtherRoot + R"(","api_key":"  "})", false},
		{R"({"api_endpoint":")" + Service.ApiRoot() + R"(/"})", true},
		{R"({"api_endpoint":""})", true},
		{R"({"api_endpoint":")" + OtherRoot + R"(","api_key":"qoj_test_eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"})", true},
	};
	for (const auto& Case : Cases)
	{
		// Accepted rows may change the address, so each round starts again from the fake
		// service's. The refused rows can then check that it is unchanged.
		FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), FString(Service.ApiRoot())}});
		const FTeskuEnvelope Envelope = Run(TEXT("configure"), Case.Params.c_str());
		EXPECT_EQ(Envelope.Ok(), Case.bOk) << Case.Params;
		if (!Case.bOk)
		{
			EXPECT_EQ(ErrorCode(Envelope), "invalid_params") << Case.Params;
			EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), Service.ApiRoot()) << Case.Params;
		}
	}

	// An address libcurl would read as another host is refused whatever else comes with it.
	const FTeskuEnvelope Tricked = Run(TEXT("configure"), R"({"api_endpoint":"http://127.0.0.1\\@otherhost/api","api_key":"qoj_test_eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"})");
	// The two backslashes in the raw string are one after JSON decoding. A key is given here, so
	// the rule about moving the address without one does not apply; the message is checked to make
	// sure that the address itself was the reason.
	EXPECT_FALSE(Tricked.Ok());
	EXPECT_NE(ErrorMessage(Tricked).find("must be a plain address"), std::string::npos);
}
