// The relay's connection to a fake hosted agent endpoint: the connect with the key, the status it
// shows, a request served in the remote scope, the settings that start, keep or stop it, and
// render uploads over the channel.
#include <fstream>
#include <thread>
#include <gtest/gtest.h>

#include "HAL/PlatformProcess.h"
#include "Misc/App.h"
#include "Relay/RelayTestSupport.h"
#include "Settings/TeskuSettings.h"
#include "TeskuVersion.h"

using namespace RelayTest;

namespace
{
	const char* const ConnectedMessage = "Connected. Agents signed in to Tesku can use this Unreal Editor.";
	const char* const NoKeyMessage = "Set your Tesku API key in Editor Preferences > Plugins > Tesku.";
}

TEST_F(FRelayTest, ConnectsWithTheKeyAndServesARequestInTheRemoteScope)
{
	StartConnected();

	const std::vector<FFakeRequest> Connects = Service->Requests("POST", "/app/connect");
	ASSERT_EQ(Connects.size(), 1u);
	const FFakeRequest& Connect = Connects[0];
	EXPECT_EQ(Connect.Header("Authorization"), "Bearer relay-test-key");
	EXPECT_EQ(Connect.Header("Content-Type"), "application/json");
	EXPECT_EQ(Connect.Header("Accept"), "application/json");
	EXPECT_EQ(Connect.Header("User-Agent"), Utf8(FTeskuVersion::UserAgent()));
	const std::string Label = Utf8(FString::Printf(TEXT("%s on %s"), FApp::GetProjectName(), FPlatformProcess::ComputerName()).Left(120));
	EXPECT_EQ(Connect.Body, "{\"protocol\":1,\"app\":\"unreal\",\"addon_version\":\"" + Utf8(FTeskuVersion::Get()) + "\",\"app_version\":\""
		+ Utf8(FTeskuVersion::Engine()) + "\",\"label\":\"" + Label + "\"}");

	const FTeskuRelayStatus Status = Client().GetStatus();
	EXPECT_EQ(Status.State, ETeskuRelayState::Connected);
	EXPECT_EQ(Utf8(Status.Message), ConnectedMessage);
	EXPECT_EQ(Utf8(Status.Account), "artist@tesku.example");
	EXPECT_EQ(Utf8(Status.SessionId), "session-1");
	EXPECT_EQ(Utf8(Status.Endpoint), Service->Origin());
	EXPECT_EQ(Status.ConnectCount, 1);
	EXPECT_TRUE(Client().IsRunning());

	Relay->Push(R"({"id":"r1","command":"get_asset_info","params":{"name":"Chair"}})");
	ASSERT_TRUE(Until([this]() { return Relay->ResultCount() == 1; }));
	const FFakeRequest Result = Relay->Results()[0];
	EXPECT_EQ(Result.Header("Authorization"), "Bearer channel-1");
	EXPECT_EQ(Result.Header("Content-Type"), "application/json");
	// The remote scope: the local path key is withheld and the absolute path shrinks to its file name.
	EXPECT_EQ(Result.Body,
		R"({"id":"r1","status":200,"payload":{"ok":true,"result":{"echo":{"name":"Chair"},"asset_path":"/Game/Tesku/Chair","preview":"preview.png"}}})");
	EXPECT_EQ(Client().GetStatus().HandledCount, 1);

	const FFakeRequest Poll = Service->Requests("GET", "/app/poll")[0];
	EXPECT_EQ(Poll.Target, "/app/poll?wait=25");
	EXPECT_EQ(Poll.Header("Authorization"), "Bearer channel-1");
	EXPECT_FALSE(Poll.HasHeader("Content-Type"));
	EXPECT_EQ(Poll.Header("User-Agent"), Utf8(FTeskuVersion::UserAgent()));
}

TEST_F(FRelayTest, TheStatusObjectListsItsNineKeysInOrder)
{
	StartConnected();
	const TSharedPtr<FJsonObject> Json = Client().GetStatus().ToJson();
	std::vector<std::string> Keys;
	for (const auto& Pair : Json->Values) { Keys.push_back(Utf8(Pair.Key)); }
	EXPECT_EQ(Keys, (std::vector<std::string>{"state", "message", "account", "endpoint", "session_id", "since", "handled", "refused", "connects"}));
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("state"))), "connected");
	EXPECT_EQ(Json->GetNumberField(TEXT("connects")), 1);
	FDateTime Since;
	EXPECT_TRUE(FDateTime::ParseIso8601(*Json->GetStringField(TEXT("since")), Since));

	EXPECT_EQ(Utf8(FTeskuRelayStatus::StateToken((ETeskuRelayState)9)), "off");
	EXPECT_EQ(Utf8(FTeskuRelayStatus::StateToken(ETeskuRelayState::Retrying)), "retrying");
}

TEST_F(FRelayTest, StartRefusesABlankKeyOrABadEndpointAndChangesNothing)
{
	StartConnected();
	const std::string Before = Condensed(Client().GetStatus().ToJson());

	for (const TCHAR* Key : {TEXT(""), TEXT("   ")})
	{
		const TValueOrError<void, FTeskuError> Started = Client().Start(Endpoint(), Key);
		ASSERT_TRUE(Started.HasError());
		EXPECT_EQ(Utf8(Started.GetError().Code), "auth");
		EXPECT_EQ(Started.GetError().Kind, ETeskuErrorKind::Auth);
		EXPECT_EQ(Started.GetError().Status, 0);
		EXPECT_EQ(Utf8(Started.GetError().Message), NoKeyMessage);
	}
	const TValueOrError<void, FTeskuError> Bad = Client().Start(TEXT("http://evil.example"), FString(ApiKey()));
	ASSERT_TRUE(Bad.HasError());
	EXPECT_EQ(Utf8(Bad.GetError().Code), "invalid_params");

	EXPECT_EQ(Condensed(Client().GetStatus().ToJson()), Before);
	EXPECT_TRUE(Client().IsConnected());
	EXPECT_EQ(Count("POST", "/app/connect"), 1u);
}

TEST_F(FRelayTest, ApplySettingsFollowsTheSwitchTheEndpointAndTheKey)
{
	UTeskuSettings* Settings = UTeskuSettings::Get();
	ASSERT_NE(Settings, nullptr);
	Settings->RelayEndpoint = Endpoint();

	// Off: nothing runs.
	Settings->bRelayEnabled = false;
	EXPECT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	EXPECT_FALSE(Client().IsRunning());

	// On, but no key anywhere.
	Settings->bRelayEnabled = true;
	TValueOrError<void, FTeskuError> Applied = FTeskuRelayClient::ApplySettings();
	ASSERT_TRUE(Applied.HasError());
	EXPECT_EQ(Applied.GetError().Kind, ETeskuErrorKind::Auth);
	EXPECT_EQ(Applied.GetError().Status, 0);
	EXPECT_EQ(Client().GetStatus().State, ETeskuRelayState::Off);
	EXPECT_EQ(Utf8(Client().GetStatus().Message), NoKeyMessage);
	EXPECT_FALSE(Client().IsRunning());

	// A key: it starts; applied again unchanged, it keeps its connection.
	setenv("TESKU_API_KEY", ApiKey(), 1);
	ASSERT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	ASSERT_TRUE(Until([]() { return Client().IsConnected(); }));
	ASSERT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	EXPECT_EQ(Client().GetStatus().ConnectCount, 1);
	EXPECT_EQ(Count("POST", "/app/connect"), 1u);

	// A key that differs only in letter case is another key: the connection starts again with it.
	Relay->SetApiKey("RELAY-TEST-KEY");
	setenv("TESKU_API_KEY", "RELAY-TEST-KEY", 1);
	ASSERT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	ASSERT_TRUE(Until([this]() { return Count("POST", "/app/connect") == 2 && Client().IsConnected(); }));
	EXPECT_EQ(Service->Requests("POST", "/app/connect")[1].Header("Authorization"), "Bearer RELAY-TEST-KEY");

	// An endpoint that would carry the key in clear to another host stops the relay.
	Settings->RelayEndpoint = TEXT("http://localhost:1@evil.example");
	Applied = FTeskuRelayClient::ApplySettings();
	ASSERT_TRUE(Applied.HasError());
	EXPECT_EQ(Utf8(Applied.GetError().Code), "invalid_params");
	EXPECT_FALSE(Client().IsRunning());
	EXPECT_EQ(Client().GetStatus().State, ETeskuRelayState::Off);
	EXPECT_EQ(Utf8(Client().GetStatus().Message), Utf8(Applied.GetError().Message));

	// Switched off again: stopped.
	Settings->RelayEndpoint = Endpoint();
	ASSERT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	ASSERT_TRUE(Until([]() { return Client().IsConnected(); }));
	Settings->bRelayEnabled = false;
	EXPECT_TRUE(FTeskuRelayClient::ApplySettings().HasValue());
	EXPECT_FALSE(Client().IsRunning());
	EXPECT_EQ(Utf8(Client().GetStatus().Message), "Disconnected.");
}

TEST_F(FRelayTest, RenderUploadsGoOverTheChannel)
{
	const FString File = FString((Root / "render.png").string());
	std::ofstream(Root / "render.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\nbytes", 13);

	// Upload blocks, so it refuses the game thread.
	auto Upload = [](const FString& Path, const FString& Name)
	{
		TOptional<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>> Answer;
		std::thread Worker([&]() { Answer.Emplace(Client().Upload(Path, Name, 30.0)); });
		Worker.join();
		return Answer.GetValue();
	};

	auto NotConnected = Upload(File, TEXT("shot"));
	ASSERT_TRUE(NotConnected.HasError());
	EXPECT_EQ(Utf8(NotConnected.GetError().Code), "relay_not_connected");
	EXPECT_EQ(NotConnected.GetError().Kind, ETeskuErrorKind::Service);

	StartConnected();
	auto Missing = Upload(FString((Root / "gone.png").string()), TEXT("shot"));
	ASSERT_TRUE(Missing.HasError());
	EXPECT_EQ(Utf8(Missing.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Missing.GetError().Message), "The render file is gone.");

	const FString LongName = FString(TEXT("Kitchen & hall/")) + FString::ChrN(200, TEXT('n'));
	auto Sent = Upload(File, LongName);
	ASSERT_TRUE(Sent.HasValue()) << Utf8(Sent.GetError().Message);
	EXPECT_EQ(Utf8(Sent.GetValue()->GetStringField(TEXT("url"))), "https://share.tesku.example/r/1");
	const FFakeRequest Render = Service->Requests("POST", "/app/render")[0];
	EXPECT_EQ(Render.Header("Authorization"), "Bearer channel-1");
	EXPECT_EQ(Render.Header("Content-Type"), "application/octet-stream");
	EXPECT_EQ(Render.Body, std::string("\x89PNG\r\n\x1a\nbytes", 13));
	EXPECT_EQ(Render.QueryParam("name"), Utf8(LongName.Left(120)));
	EXPECT_EQ(Render.Query.rfind("name=Kitchen%20%26%20hall%2F", 0), 0u) << Render.Query;

	Service->Enqueue("POST", "/app/render", FFakeResponse::Error(507, "storage_full", "No room"));
	auto Refused = Upload(File, TEXT("shot"));
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Refused.GetError().Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Refused.GetError().Status, 507);
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Tesku answered 507: No room.");
}
