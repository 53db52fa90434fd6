// The relay commands through the registry against the fake hosted endpoint on loopback: the state
// before and after a start, connecting with and without a key, the addresses a command may use,
// remembering the choice, refusals over the relay, and share_render's look-ups, previews and upload.
#include "Physics/SimReadyToolTest.h"

#include <thread>
#include "Commands/TeskuCoreCommands.h"
#include "CoreGlobals.h"
#include "FakeService.h"
#include "HAL/PlatformMisc.h"
#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Base64.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Relay/FakeRelay.h"
#include "Server/TeskuRelayClient.h"
#include "Services/TeskuSessionRenders.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuSettings.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"

// Drives the relay commands through the command registry and reads the outcome in three places:
// the command's answer, the relay client's status and the requests that reached the fake service.
// The client, the settings, the runtime overrides and the list of session renders are shared by
// the whole process, so SetUp puts them into a known state before a test and TearDown stops the
// client before the fake it talks to. A connection comes up in the background, so a test that
// needs it first pumps the game thread with Until. The share_render tests feed the session's list
// through Render and compare paths, previews and uploaded bytes.
class FRelayToolsTest : public FSimReadyToolTest
{
protected:
	void SetUp() override
	{
		FSimReadyToolTest::SetUp();
		ASSERT_NE(Service.Start(), 0);
		// The client is a singleton, so one left running by an earlier test would still hold its
		// state and counters here.
		FTeskuRelayClient::Get().Stop();
		FTeskuSessionRenders::Reset();
		FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("relay-test-key")}, {TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});
		UTeskuSettings* Settings = UTeskuSettings::Get();
		Settings->bRelayEnabled = false;
		// A recognisable address that no test connects to: finding it unchanged later proves that
		// a command did not write the setting.
		Settings->RelayEndpoint = TEXT("https://stored.example/mcp");
		FTeskuCoreCommands::RegisterAll();
	}

	void TearDown() override
	{
		// The client goes first, while the fake can still answer it; stopping the service first
		// would leave a running client polling a closed port.
		FTeskuRelayClient::Get().Stop();
		Relay.Release();
		Service.Stop();
		FTeskuSessionRenders::Reset();
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuCoreCommands::RemoveStateProvider(TEXT("relay"));
		FSimReadyToolTest::TearDown();
	}

	FString Endpoint() const { return FString(Service.Origin().c_str()); }

	// Pumps the game thread until the condition holds and returns whether it did, so callers wrap
	// it in ASSERT_TRUE: the steps after it make no sense without the awaited state.
	static bool Until(TFunctionRef<bool()> Condition) { return UE::Testing::PumpUntil(Condition, 20.0); }

	static TSharedPtr<FJsonObject> State() { return Result(TEXT("relay_state"), "{}"); }

	// Reads the state straight from the client rather than through relay_state, so polling for it
	// in Until runs no command.
	static std::string StateToken() { return Utf8(FTeskuRelayStatus::StateToken(FTeskuRelayClient::Get().GetStatus().State)); }

	/** An image of Width x Height written under Saved/Tesku/Renders as this session's render. */
	static FString Render(const FString& FileName, int32 Width, int32 Height, bool bOfThisSession = true)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(200, 10, 10, 128), Width * Height);
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Width, Height, Pixels, Png);
		const FString Path = FPaths::ConvertRelativePathToFull(FTeskuSessionRenders::Dir() / FileName);
		// The whole tree is made because FileName may carry a subfolder, as in Later/Shot.PNG.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Png, *Path));
		// Only this call makes the file a render of this session. With false the file lies in the
		// same folder but stays unlisted, which is how the tests get a stranger's file.
		if (bOfThisSession) { FTeskuSessionRenders::Add(Path); }
		return Path;
	}

	// Decodes a preview and returns its real pixel size. Bad Base64 or bytes that are not a PNG
	// give (-1, -1), which matches no expected size, so the comparison in the test fails instead
	// of the helper.
	static FIntPoint PngSize(const FString& Base64)
	{
		TArray<uint8> Bytes;
		if (!FBase64::Decode(Base64, Bytes)) { return FIntPoint(-1, -1); }
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Wrapper = Module.CreateImageWrapper(EImageFormat::PNG);
		if (!Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num())) { return FIntPoint(-1, -1); }
		return FIntPoint(Wrapper->GetWidth(), Wrapper->GetHeight());
	}

	/** Runs a command the way a worker thread would (the game thread keeps ticking meanwhile). */
	static FTeskuEnvelope RunOffGameThread(const TCHAR* Command, const std::string& Params)
	{
		// Parsed before the thread starts, so the worker only reads the finished object.
		const TSharedPtr<FJsonObject> Object = Json(Params);
		FTeskuEnvelope Answer;
		std::atomic<bool> bDone{false};
		// The captures by reference hold because the worker is joined before these locals go out
		// of scope. Answer is written before bDone is set, so whoever sees bDone true also sees
		// the complete answer.
		std::thread Worker([&]() {
			Answer = FTeskuCommandRegistry::Get().Execute(FName(Command), Object, ETeskuScope::Local, 10.0);
			bDone = true;
		});
		// Pumping instead of joining at once keeps the game thread free for work the command may
		// hand to it; a bare join could leave both threads waiting for each other.
		UE::Testing::PumpUntil([&bDone]() { return bDone.load(); }, 30.0);
		Worker.join();
		return Answer;
	}

	// Relay is built from Service, so Service has to be declared first; members are also destroyed
	// in reverse order, which lets Relay go before the service it refers to.
	FFakeService Service;
	FFakeRelay Relay{Service};
};

TEST_F(FRelayToolsTest, StateBeforeAnyStartAndTheGetStateBlock)
{
	const TSharedPtr<FJsonObject> Off = State();
	EXPECT_EQ(Utf8(Off->GetStringField(TEXT("state"))), "off");
	EXPECT_FALSE(Off->GetBoolField(TEXT("running")));
	EXPECT_FALSE(Off->GetBoolField(TEXT("enabled")));
	EXPECT_EQ(Utf8(Off->GetStringField(TEXT("app"))), "unreal");
	TArray<FString> Keys;
	Off->Values.GetKeys(Keys);
	// Pins the order of the fields as well as their names, since the keys are joined in the order
	// the object holds them. A field added or moved in the relay state has to be changed here too.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))), "state,message,account,endpoint,session_id,since,handled,refused,connects,enabled,running,app");
	UTeskuSettings::Get()->bRelayEnabled = true;
	// enabled follows the stored setting and running follows the client: switching the setting on
	// changes the first without starting anything.
	EXPECT_TRUE(State()->GetBoolField(TEXT("enabled")));

	// get_state carries the same state under the relay key; TearDown removes the provider of that
	// name again.
	const TSharedPtr<FJsonObject> Whole = Result(TEXT("get_state"), "{}");
	ASSERT_TRUE(Whole->HasField(TEXT("relay")));
	EXPECT_EQ(Utf8(Whole->GetObjectField(TEXT("relay"))->GetStringField(TEXT("state"))), "off");
}

TEST_F(FRelayToolsTest, ConnectNeedsTheKeyAndChangesNoSettingWhenRefused)
{
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	// The endpoint is a usable one and remember is set, so a command that saved its choice before
	// checking the key would show up in the two settings checked below.
	const FTeskuEnvelope Answer = Run(TEXT("relay_connect"), "{\"endpoint\": \"" + Utf8(Endpoint()) + "\", \"remember\": true}");
	EXPECT_EQ(Utf8(Answer.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"))), "Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	EXPECT_EQ(Utf8(Answer.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "auth");
	EXPECT_FALSE(UTeskuSettings::Get()->bRelayEnabled);
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->RelayEndpoint), "https://stored.example/mcp");
	EXPECT_FALSE(FTeskuRelayClient::Get().IsRunning());
}

TEST_F(FRelayToolsTest, TheAddressesACommandMayUse)
{
	struct FCase
	{
		std::string Endpoint;
		const char* Code;
	};
	// The fake's port differs from run to run, so the loopback cases are put together here.
	const std::string Port = std::to_string(Service.Port());
	const FCase Cases[] = {
		{"http://127.0.0.1:" + Port, ""},
		{"http://localhost:" + Port + "/", ""},
		{"http://[::1]:1", ""},
		// The API's own host (the fake's) over https passes the check; the start then makes it https only.
		{"http://api.elsewhere.example:" + Port, "endpoint_not_allowed"},
		{"https://attacker.example/mcp", "endpoint_not_allowed"},
		{"http://user@attacker.example", "endpoint_not_allowed"},
		{"ftp://127.0.0.1/", "invalid_params"},
		{"127.0.0.1:" + Port, "invalid_params"},
	};
	// The two refusals differ in kind. A known scheme with a host that is not permitted gives
	// endpoint_not_allowed, while ftp or an address without a scheme gives invalid_params. Plain
	// http passes for the three loopback spellings, but not for another host on the very same
	// port.
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Answer = Run(TEXT("relay_connect"), "{\"endpoint\": \"" + Case.Endpoint + "\"}");
		// An accepted address has no error object to read, so a 200 is turned into the empty code
		// that the table uses for it.
		const std::string Code = Answer.StatusCode == 200 ? std::string() : Utf8(Answer.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")));
		EXPECT_EQ(Code, Case.Code) << Case.Endpoint << " " << Utf8(Answer.ToString(false));
		// An accepted case leaves the client running; stopping it keeps that start from reaching
		// into the next case.
		FTeskuRelayClient::Get().Stop();
	}
	EXPECT_FALSE(UTeskuSettings::Get()->bRelayEnabled) << "nothing remembered without remember";
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->RelayEndpoint), "https://stored.example/mcp");
}

TEST_F(FRelayToolsTest, RememberStoresTheEndpointAsGivenAndTheFlag)
{
	const std::string Given = Utf8(Endpoint()) + "/";
	const TSharedPtr<FJsonObject> Started = Result(TEXT("relay_connect"), "{\"endpoint\": \"" + Given + "\", \"remember\": true}");
	EXPECT_TRUE(Started->GetBoolField(TEXT("enabled")));
	EXPECT_TRUE(Started->GetBoolField(TEXT("running")));
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->RelayEndpoint), Given) << "stored as given, not normalised";
	EXPECT_EQ(Utf8(Started->GetStringField(TEXT("endpoint"))), Utf8(Endpoint())) << "the client uses it without the slash";
	// relay_connect answers before the link is up, so running is already true above while the
	// account can only be read once the state is connected.
	ASSERT_TRUE(Until([]() { return StateToken() == "connected"; }));
	EXPECT_EQ(Utf8(State()->GetStringField(TEXT("account"))), "artist@tesku.example");

	// Without an endpoint only the flag is written; the stored address is used.
	Result(TEXT("relay_disconnect"), R"({"remember": true})");
	// With remember, a disconnect clears the stored flag but leaves the address alone, which is
	// what lets the next connect do without an endpoint.
	EXPECT_FALSE(UTeskuSettings::Get()->bRelayEnabled);
	const TSharedPtr<FJsonObject> Again = Result(TEXT("relay_connect"), R"({"remember": true})");
	EXPECT_TRUE(UTeskuSettings::Get()->bRelayEnabled);
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->RelayEndpoint), Given);
}

TEST_F(FRelayToolsTest, OverTheRelayTheControlsAreRefusedAndAReconnectStartsAfresh)
{
	Result(TEXT("relay_connect"), "{\"endpoint\": \"" + Utf8(Endpoint()) + "\"}");
	ASSERT_TRUE(Until([]() { return StateToken() == "connected"; }));
	// Two commands that control the connection and one that only reads it. A refused command still
	// posts a result, so the wait below counts three results and not one.
	Relay.Push(R"({"id":"r1","command":"relay_disconnect","params":{}})");
	Relay.Push(R"({"id":"r2","command":"relay_connect","params":{}})");
	Relay.Push(R"({"id":"r3","command":"relay_state","params":{}})");
	ASSERT_TRUE(Until([this]() { return Relay.ResultCount() >= 3; }));
	std::string Posted;
	for (const FFakeRequest& Request : Relay.Results()) { Posted += Request.Body + "\n"; }
	EXPECT_NE(Posted.find("not_allowed_remotely"), std::string::npos) << Posted;
	EXPECT_EQ(StateToken(), "connected") << "the connection stays up";
	const TSharedPtr<FJsonObject> Counted = State();
	// relay_disconnect and relay_connect count as refused, relay_state as handled. The two
	// counters are separate: a refusal does not add to handled.
	EXPECT_EQ(Counted->GetIntegerField(TEXT("refused")), 2);
	EXPECT_EQ(Counted->GetIntegerField(TEXT("handled")), 1);

	// A connect from this side replaces the running connection even for the same address. Its
	// counters begin again at 0, and ConnectCount ends at 1 rather than 2.
	const TSharedPtr<FJsonObject> Fresh = Result(TEXT("relay_connect"), "{\"endpoint\": \"" + Utf8(Endpoint()) + "\"}");
	EXPECT_EQ(Fresh->GetIntegerField(TEXT("handled")), 0);
	EXPECT_EQ(Fresh->GetIntegerField(TEXT("refused")), 0);
	ASSERT_TRUE(Until([]() { return FTeskuRelayClient::Get().GetStatus().ConnectCount == 1; }));
}

TEST_F(FRelayToolsTest, DisconnectKeepsReplaced)
{
	Result(TEXT("relay_connect"), "{\"endpoint\": \"" + Utf8(Endpoint()) + "\"}");
	ASSERT_TRUE(Until([]() { return StateToken() == "connected"; }));
	// Queued before the release, so that the 409 is already waiting when the client polls again.
	// In the other order the client could start another ordinary poll first.
	Service.Enqueue("GET", "/app/poll", FFakeResponse::Json(409, R"({"error":"replaced"})"));
	Relay.Release();
	ASSERT_TRUE(Until([]() { return StateToken() == "replaced"; }));
	// Being replaced ends the client's run; it does not try to win the connection back.
	EXPECT_FALSE(State()->GetBoolField(TEXT("running")));
	// Disconnecting a client that was replaced must not turn the state into off, or the reason the
	// connection ended would be lost.
	EXPECT_EQ(Utf8(Result(TEXT("relay_disconnect"), "{}")->GetStringField(TEXT("state"))), "replaced");
}

TEST_F(FRelayToolsTest, ShareRenderFindsOnlyThisSessionsRenders)
{
	// Has to run before the first Render call, because this message is given only while the
	// session's list is empty.
	EXPECT_EQ(Failure(TEXT("share_render"), "{}"),
		R"({"ok":false,"error":{"code":"not_found","message":"This session has rendered nothing yet: run render_image (or viewport_screenshot with a name) first."}})");
	const FString Old = Render(TEXT("shot.png"), 8, 8);
	// Same name as shot.png apart from case and folder, and added later, so that a look-up by name
	// has two candidates to choose between.
	const FString Newer = Render(TEXT("Later/Shot.PNG"), 6, 6);
	const FString Stranger = Render(TEXT("stranger.png"), 8, 8, false);
	const FString Other = Render(TEXT("other.png"), 8, 8);

	const TSharedPtr<FJsonObject> FinishedJob = MakeShared<FJsonObject>();
	FinishedJob->SetStringField(TEXT("file_path"), Old);
	FinishedJob->SetStringField(TEXT("name"), TEXT("other"));
	const TSharedPtr<FJsonObject> StrangerJob = MakeShared<FJsonObject>();
	StrangerJob->SetStringField(TEXT("file_path"), Stranger);
	// Runs a real job that does nothing but return the given object, waits until it is finalized
	// and hands back its id. Answer is captured by value, so the job holds its own reference for
	// as long as it runs.
	auto JobWith = [](const TSharedPtr<FJsonObject>& Answer) {
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("render_image"), nullptr, NAME_None, FString(),
			TEXT("Rendering..."), [Answer](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> { return MakeValue(Answer); });
		EXPECT_TRUE(Started.HasValue());
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		EXPECT_TRUE(UE::Testing::PumpUntil([Job]() { return Job->bFinalized.load(); }, 20.0));
		return Utf8(Job->Id);
	};
	const std::string WithPath = JobWith(FinishedJob);
	const std::string WithStranger = JobWith(StrangerJob);

	struct FCase
	{
		std::string Params;
		FString Expected;
	};
	const FCase Cases[] = {
		{"{}", Other},
		{R"({"name": "SHOT"})", Newer},
		{R"({"name": "shot.png"})", Newer},
		{R"({"name": "other.PNG"})", Other},
		{"{\"job_id\": \"" + WithPath + "\", \"name\": \"other\"}", Old},
	};
	// With no parameters the last render added wins, here other.png. A name matches without regard
	// to case, with or without the extension, and the newest match wins: SHOT finds Later/Shot.PNG
	// and not shot.png. When a job_id is given too, the job's file_path decides and the name other
	// is ignored.
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Out = Result(TEXT("share_render"), Case.Params);
		EXPECT_EQ(Utf8(Out->GetStringField(TEXT("file_path"))), Utf8(Case.Expected)) << Case.Params;
		EXPECT_FALSE(Out->GetBoolField(TEXT("uploaded")));
		// The field is present and null when nothing was uploaded, so a reader can rely on finding
		// it.
		EXPECT_TRUE(Out->TryGetField(TEXT("share"))->IsNull());
	}
	EXPECT_EQ(Utf8(Result(TEXT("share_render"), R"({"name": "other"})")->GetStringField(TEXT("name"))), "other.png");

	EXPECT_EQ(Failure(TEXT("share_render"), R"({"name": "stranger"})"),
		R"({"ok":false,"error":{"code":"not_found","message":"No render called stranger from this session (share_render only sends what render_image or viewport_screenshot wrote to Saved/Tesku/Renders)."}})");
	// The path in a job's result is held against the session's list as well, so a finished job
	// cannot bring in an unlisted file. The message then names the job id in place of a render
	// name.
	EXPECT_NE(Failure(TEXT("share_render"), "{\"job_id\": \"" + WithStranger + "\"}").find("No render called " + WithStranger + " from this session"), std::string::npos);
	EXPECT_NE(Failure(TEXT("share_render"), R"({"job_id": "000000000000"})").find(R"("message":"No job 000000000000.")"), std::string::npos);
	// The entry stays in the session's list, so this shows that the look-up also checks the disk.
	IFileManager::Get().Delete(*Other);
	EXPECT_NE(Failure(TEXT("share_render"), R"({"name": "other"})").find(R"("code":"not_found")"), std::string::npos) << "a render whose file is gone";
}

TEST_F(FRelayToolsTest, PreviewsAreScaledDownNeverUp)
{
	Render(TEXT("eight.png"), 8, 8);
	const TSharedPtr<FJsonObject> Small = Result(TEXT("share_render"), R"({"preview_px": 4})");
	// width and height describe the render itself, 8 x 8, while the attached preview is reduced to
	// the 4 pixels asked for.
	EXPECT_EQ(Small->GetIntegerField(TEXT("width")), 8);
	EXPECT_EQ(Small->GetIntegerField(TEXT("height")), 8);
	EXPECT_EQ(Utf8(Small->GetObjectField(TEXT("_image"))->GetStringField(TEXT("mime"))), "image/png");
	EXPECT_EQ(PngSize(Small->GetObjectField(TEXT("_image"))->GetStringField(TEXT("base64"))), FIntPoint(4, 4));

	const TSharedPtr<FJsonObject> None = Result(TEXT("share_render"), R"({"preview_px": 0, "force": true})");
	// With preview_px 0 the size fields are left out altogether, unlike the undecodable file
	// further down, which reports a width of 0.
	EXPECT_FALSE(None->HasField(TEXT("width")));
	EXPECT_FALSE(None->HasField(TEXT("height")));
	EXPECT_FALSE(None->HasField(TEXT("_image")));
	EXPECT_GT(None->GetIntegerField(TEXT("bytes")), 0);

	// A limit above the image's size changes nothing: 2048 asked for on an 8 x 8 render gives 8 x
	// 8.
	EXPECT_EQ(PngSize(Result(TEXT("share_render"), R"({"preview_px": 2048})")->GetObjectField(TEXT("_image"))->GetStringField(TEXT("base64"))), FIntPoint(8, 8));

	// Not an image: the size is 0 and no preview is made.
	const FString Text = FPaths::ConvertRelativePathToFull(FTeskuSessionRenders::Dir() / TEXT("notes.png"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Text));
	FTeskuSessionRenders::Add(Text);
	const TSharedPtr<FJsonObject> Broken = Result(TEXT("share_render"), R"({"name": "notes"})");
	EXPECT_EQ(Broken->GetIntegerField(TEXT("width")), 0);
	EXPECT_FALSE(Broken->HasField(TEXT("_image")));
}

TEST_F(FRelayToolsTest, UploadsGoOverTheRelayAndNeverBlockTheGameThread)
{
	const FString Path = Render(TEXT("hero.png"), 8, 8);
	// The test body runs on the game thread and the relay is stopped at this point. The answer is
	// wrong_thread and not relay_not_connected, so the thread is checked before the connection.
	EXPECT_EQ(Utf8(Run(TEXT("share_render"), R"({"upload": true})").Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "wrong_thread");
	EXPECT_EQ(Utf8(RunOffGameThread(TEXT("share_render"), R"({"upload": true})").Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))),
		"relay_not_connected");

	Result(TEXT("relay_connect"), "{\"endpoint\": \"" + Utf8(Endpoint()) + "\"}");
	ASSERT_TRUE(Until([]() { return StateToken() == "connected"; }));
	// Sent without a name, so it picks hero.png, the only render of this session.
	Relay.Push(R"({"id":"u1","command":"share_render","params":{"upload":true,"preview_px":0}})");
	ASSERT_TRUE(Until([this]() { return Relay.ResultCount() >= 1; }));
	const std::string Posted = Relay.Results()[0].Body;
	EXPECT_NE(Posted.find(R"("uploaded":true)"), std::string::npos) << Posted;
	EXPECT_NE(Posted.find(R"("share_id")"), std::string::npos) << Posted;
	EXPECT_EQ(Posted.find("file_path"), std::string::npos) << "no local path goes over the relay";
	const std::vector<FFakeRequest> Uploads = Service.Requests("POST", "/app/render");
	ASSERT_EQ(Uploads.size(), 1u);
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path));
	// The length is passed explicitly because PNG data contains zero bytes, at which a plain C
	// string would end.
	EXPECT_EQ(Uploads[0].Body, std::string((const char*)Bytes.GetData(), Bytes.Num())) << "exactly the file's bytes";

	// A failed upload fails the call.
	Service.Enqueue("POST", "/app/render", FFakeResponse::Json(500, R"({"error":"full"})"));
	// The link is still up here, so the failure comes from the queued 500 and not from a missing
	// connection.
	EXPECT_NE(RunOffGameThread(TEXT("share_render"), R"({"upload": true})").StatusCode, 200);
}

TEST_F(FRelayToolsTest, TheStartUpHookHonoursTestsAndCommandletsAndPreExitStops)
{
	UTeskuSettings::Get()->bRelayEnabled = true;
	UTeskuSettings::Get()->RelayEndpoint = Endpoint();
	// The variable belongs to the whole process, so each phase sets the value it needs and the
	// last line of the test puts 1 back for the tests that follow.
	FPlatformMisc::SetEnvironmentVar(TEXT("TESKU_TESTS"), TEXT("1"));
	FCoreDelegates::OnPostEngineInit.Broadcast();
	EXPECT_FALSE(FTeskuRelayClient::Get().IsRunning()) << "TESKU_TESTS=1";

	FPlatformMisc::SetEnvironmentVar(TEXT("TESKU_TESTS"), TEXT("0"));
	SetIsRunningCommandlet(true);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	// Cleared directly after the broadcast, because the flag is global to the engine and the next
	// phase depends on it being off.
	SetIsRunningCommandlet(false);
	EXPECT_FALSE(FTeskuRelayClient::Get().IsRunning()) << "a commandlet";

	// Same settings as in the two phases before, now with neither reason to hold back, which shows
	// that those reasons alone kept the client from starting.
	FCoreDelegates::OnPostEngineInit.Broadcast();
	EXPECT_TRUE(FTeskuRelayClient::Get().IsRunning());
	FCoreDelegates::OnPreExit.Broadcast();
	EXPECT_FALSE(FTeskuRelayClient::Get().IsRunning());

	// Registering again (an emptied registry filled anew) binds no second hook.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuEditorCommands::RegisterSimReadyPolish();
	FTeskuEditorCommands::RegisterSimReadyPolish();
	// An address that cannot start makes the number of hooks visible: each bound hook would log
	// its own warning, so a second one would raise the count below to 2.
	UTeskuSettings::Get()->RelayEndpoint = TEXT("ftp://nowhere");
	// Created just before the broadcast, so warnings from the earlier phases are not counted.
	FLogCapture Log;
	FCoreDelegates::OnPostEngineInit.Broadcast();
	EXPECT_TRUE(Log.Contains(TEXT("Tesku agent connection did not start: The agent connection only uses https")));
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
	FPlatformMisc::SetEnvironmentVar(TEXT("TESKU_TESTS"), TEXT("1"));
}
