// The agent connection panel against the fake hosted endpoint and real local servers on
// loopback: the relay's line, colour and tooltip in each state, the buttons that follow the
// relay's thread, the indicator and key notice on a refusal, Start and Stop, and the
// Connect-an-agent window with the port the host really listens on.
#include "MainPanelTest.h"

#include "FakeService.h"
#include "Relay/FakeRelay.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuRelayClient.h"
#include "Server/TeskuRelayStatus.h"
#include "Settings/TeskuSettings.h"
#include "Styling/ISlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Windows/STeskuConnectAgent.h"

namespace
{
	// Runs the real relay client against a fake service on loopback. The client and the
	// configuration overrides are shared by the whole process, so SetUp puts them in a known state
	// and TearDown undoes it.
	class FMainPanelConnectionTest : public FMainPanelTest
	{
	protected:
		void SetUp() override
		{
			FMainPanelTest::SetUp();
			ASSERT_NE(Service.Start(), 0);
			// The client is a singleton, so a connection left by an earlier test has to end before
			// the endpoint and key change.
			FTeskuRelayClient::Get().Stop();
			// One wait of 600 seconds, far beyond the 30 that Until allows. After a failed attempt
			// the client therefore stays in Retrying long enough to be examined, instead of
			// reconnecting in the middle of the checks.
			FTeskuRelayClient::Get().SetBackoffSeconds({600.0});
			Relay.SetApiKey("relay-test-key");
			// The editor's key equals the one the fake relay accepts, so connecting succeeds
			// unless a test changes one side.
			FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("relay-test-key")}, {TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});
			UTeskuSettings::Get()->bRelayEnabled = false;
			UTeskuSettings::Get()->RelayEndpoint = FString(Service.Origin().c_str());
		}

		void TearDown() override
		{
			// The client stops first, while the service it talks to is still up. The service goes
			// down after that.
			FTeskuRelayClient::Get().Stop();
			// Without this the 600-second wait would carry over to later tests through the
			// singleton.
			FTeskuRelayClient::Get().SetBackoffSeconds({2.0, 5.0, 10.0, 30.0, 60.0});
			Relay.Release();
			Service.Stop();
			FTeskuConfig::ClearRuntimeOverrides();
			FMainPanelTest::TearDown();
		}

		static ETeskuRelayState RelayState() { return FTeskuRelayClient::Get().GetStatus().State; }
		// Pumps the engine loop while waiting, for 30 seconds at most, because the relay's state
		// changes on another thread.
		static bool Until(TFunctionRef<bool()> Condition) { return UE::Testing::PumpUntil(Condition, 30.0); }

		/** The relay's line under "Tesku agents". */
		TSharedPtr<STextBlock> RelayLine() const
		{
			// Finds the line by the exact text expected for the present status. If the panel shows
			// anything else, the result is null, which callers check with IsValid.
			const TSharedPtr<SWidget> Found = FSlateTesting::FindText(Find(TEXT("Header.ConnectionPanel")).ToSharedRef(), STeskuPanel::RelayText(FTeskuRelayClient::Get().GetStatus()).ToString());
			return StaticCastSharedPtr<STextBlock>(Found);
		}

		static FLinearColor Colour(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }

		FFakeService Service;
		// Built on Service, so it must be declared after it: members are constructed in this order
		// and destroyed in reverse.
		FFakeRelay Relay{Service};
	};
}

TEST_F(FMainPanelConnectionTest, TheRelayLineFollowsEachStateOfTheHostedEndpoint)
{
	MakePanel();
	Panel->bShowConnection = true;
	Layout();
	// Arrange prepares the fake service while the client is stopped. A null Colour means the
	// subdued foreground, and bRunning says which of the two buttons must show.
	struct FCase
	{
		const char* Name;
		TFunction<void()> Arrange;
		ETeskuRelayState State;
		const char* Text;
		const TCHAR* Colour;
		bool bRunning;
		const char* Indicator;
	};
	// The order matters, because the fake relay keeps its key from one case to the next. "refused"
	// changes the key, "replaced" sets it back, and "retrying" relies on that. The queued 409 and
	// 500 answer the next connect request in place of the relay's own reply. Retrying counts as
	// running although the indicator says "Agents off".
	const FCase Cases[] = {
		{"off", [] {}, ETeskuRelayState::Off, "Off: chat agents signed in to your Tesku account cannot reach this editor", nullptr, false, "Agents off"},
		{"connected with an account", [this] { Relay.SetAccount("artist@tesku.example"); }, ETeskuRelayState::Connected,
			"Connected as artist@tesku.example: chat agents signed in to Tesku can use this editor", TEXT("Tesku.Colors.Ok"), true, "Agents connected"},
		{"connected without one", [this] { Relay.SetAccount(""); }, ETeskuRelayState::Connected,
			"Connected: chat agents signed in to your Tesku account can use this editor", TEXT("Tesku.Colors.Ok"), true, "Agents connected"},
		{"refused", [this] { Relay.SetApiKey("another-key"); }, ETeskuRelayState::Refused, "Tesku refused the API key", TEXT("Tesku.Colors.Danger"), false, "Agents off"},
		{"replaced", [this] { Relay.SetApiKey("relay-test-key"); Service.Enqueue("POST", "/app/connect", FFakeResponse::Json(409, R"({"error":"replaced"})")); },
			ETeskuRelayState::Replaced, "Another Unreal editor took over the connection", TEXT("Tesku.Colors.Danger"), false, "Agents off"},
		{"retrying", [this] { Service.Enqueue("POST", "/app/connect", FFakeResponse::Error(500, "busy", "Upstream busy")); }, ETeskuRelayState::Retrying,
			"Reconnecting...", TEXT("Tesku.Colors.Warn"), true, "Agents off"},
	};
	for (const FCase& Case : Cases)
	{
		// Returns to Off before each case. Otherwise the second of the two Connected cases would
		// meet its condition at once, with the old account, and the Connect button would still be
		// hidden from the case before.
		FTeskuRelayClient::Get().Stop();
		Case.Arrange();
		if (Case.State != ETeskuRelayState::Off)
		{
			// The buttons' visibility follows the client, so the layout has to catch up with the
			// stop before Connect can be pressed.
			Layout();
			ASSERT_TRUE(Press(TEXT("Header.RelayConnect"))) << Case.Name;
			ASSERT_TRUE(Until([&Case]() { return RelayState() == Case.State; })) << Case.Name << ": " << (int32)RelayState();
		}
		// The state has changed since the last layout. The line, its colour and the buttons are
		// read after this one.
		Layout();
		const TSharedPtr<STextBlock> Line = RelayLine();
		ASSERT_TRUE(Line.IsValid()) << Case.Name;
		EXPECT_EQ(Utf8(Line->GetText().ToString()), Case.Text) << Case.Name;
		const FSlateColor Expected = Case.Colour ? FSlateColor(Colour(Case.Colour)) : FSlateColor::UseSubduedForeground();
		EXPECT_TRUE(Line->GetColorAndOpacity() == Expected) << Case.Name;
		EXPECT_EQ(Shows(TEXT("Header.RelayDisconnect")), Case.bRunning) << Case.Name << ": the buttons follow the thread";
		EXPECT_EQ(Shows(TEXT("Header.RelayConnect")), !Case.bRunning) << Case.Name;
		EXPECT_EQ(Utf8(TextsUnder(TEXT("Header.Connection"))), Case.Indicator) << Case.Name;
		// A key is configured throughout, so the notice can appear here only because the service
		// refused it.
		EXPECT_EQ(Shows(TEXT("Header.SetKey")), Case.State == ETeskuRelayState::Refused) << Case.Name << ": the key notice";
		const FTeskuRelayStatus Status = FTeskuRelayClient::Get().GetStatus();
		// Rebuilds the tooltip from the live status: the general sentence while there is no
		// message, otherwise the message with the two counts on a second line.
		const FString Tip = Status.Message.IsEmpty()
			? FString(TEXT("Chat agents signed in to Tesku can use this editor while connected. Nothing listens on this computer."))
			: Status.Message + FString::Printf(TEXT("\n%d request(s) handled, %d refused."), Status.HandledCount, Status.RefusedCount);
		EXPECT_EQ(Utf8(Line->GetToolTipText().ToString()), Utf8(Tip)) << Case.Name;
	}
}

TEST_F(FMainPanelConnectionTest, TheTooltipCarriesTheMessageAndTheCounts)
{
	FTeskuRelayStatus Status;
	// A fresh status has an empty message, which selects the general sentence and leaves out the
	// counts.
	EXPECT_EQ(Utf8(STeskuPanel::RelayTooltip(Status).ToString()), "Chat agents signed in to Tesku can use this editor while connected. Nothing listens on this computer.");
	Status.Message = TEXT("Connected. Agents signed in to Tesku can use this Unreal Editor.");
	Status.HandledCount = 1;
	EXPECT_EQ(Utf8(STeskuPanel::RelayTooltip(Status).ToString()), "Connected. Agents signed in to Tesku can use this Unreal Editor.\n1 request(s) handled, 0 refused.");
	// Set by hand, so the test does not have to catch a live client in the short moment of
	// connecting.
	Status.State = ETeskuRelayState::Connecting;
	EXPECT_EQ(Utf8(STeskuPanel::RelayText(Status).ToString()), "Connecting...");
	EXPECT_TRUE(STeskuPanel::RelayColor(Status) == FSlateColor(Colour(TEXT("Tesku.Colors.Warn"))));
}

TEST_F(FMainPanelConnectionTest, ConnectAndDisconnectSendTheirCommandsWithNoParameters)
{
	MakePanel();
	Panel->bShowConnection = true;
	RecordCommands();
	ASSERT_TRUE(Press(TEXT("Header.RelayConnect")));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), "relay_connect {}");

	// A refusal is notified with the command's own message.
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	// With the recorder gone the press runs the real command, and the empty key makes it fail
	// before any connection is tried.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	ASSERT_TRUE(Press(TEXT("Header.RelayConnect")));
	ASSERT_EQ(Notes.Num(), 1);
	// A recorded note is a number, a colon and the text, so this checks the kind of notification
	// along with its words.
	EXPECT_EQ(Utf8(Notes[0]), "2:Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("relay-test-key")}, {TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});

	ASSERT_TRUE(Press(TEXT("Header.RelayConnect")));
	// Disconnect shows only while the client's thread runs, so the next press has to wait for it.
	ASSERT_TRUE(Until([]() { return FTeskuRelayClient::Get().IsRunning(); }));
	// Drops the connect command recorded earlier, so that the list holds the disconnect alone.
	Ran.Reset();
	RecordCommands();
	ASSERT_TRUE(Press(TEXT("Header.RelayDisconnect")));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), "relay_disconnect {}");
}

TEST_F(FMainPanelConnectionTest, StartAndStopTheLocalServersAndAFailedStartIsNotified)
{
	MakePanel();
	Panel->bShowConnection = true;
	// Asks for the configured port and every fallback after it, because the second half of the
	// test occupies them all. Zero means no such run of ports was found.
	const uint16_t First = FindFreePorts(FTeskuServers::FallbackPorts + 1);
	ASSERT_NE(First, 0);
	UsePort(First);
	// The same button starts and stops the servers. Its label is read after each press to show
	// that it follows the real state.
	ASSERT_TRUE(Press(TEXT("Header.Servers")));
	EXPECT_TRUE(FTeskuServers::IsRunning());
	EXPECT_EQ(TextsUnder(TEXT("Header.Servers")), TEXT("Stop"));
	EXPECT_TRUE(FSlateTesting::FindText(Panel.ToSharedRef(), FTeskuServers::StatusLine()).IsValid());
	ASSERT_TRUE(Press(TEXT("Header.Servers")));
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_EQ(TextsUnder(TEXT("Header.Servers")), TEXT("Start"));
	EXPECT_TRUE(Notes.IsEmpty());

	// Every port it may try is taken by another program.
	TArray<TUniquePtr<FPortHolder>> Holders;
	// The bound is inclusive: with two fallback ports, offsets 0, 1 and 2 are held. Leaving one
	// free would let the servers start there. The holders keep the ports until the test ends.
	for (int32 Offset = 0; Offset <= FTeskuServers::FallbackPorts; ++Offset)
	{
		Holders.Add(MakeUnique<FPortHolder>((uint16_t)(First + Offset)));
		ASSERT_TRUE(Holders.Last()->IsHolding());
	}
	ASSERT_TRUE(Press(TEXT("Header.Servers")));
	EXPECT_FALSE(FTeskuServers::IsRunning());
	ASSERT_EQ(Notes.Num(), 1);
	EXPECT_TRUE(Notes[0].StartsWith(TEXT("2:"))) << Utf8(Notes[0]);
	EXPECT_EQ(TextsUnder(TEXT("Header.Servers")), TEXT("Start"));
}

TEST_F(FMainPanelConnectionTest, ConnectAnAgentStartsTheServersAndOpensAWindowForThePortTheyListenOn)
{
	MakePanel();
	Panel->bShowConnection = true;
	// Two neighbouring ports: the first is occupied below, and the second is where the servers
	// must end up.
	const uint16_t First = FindFreePorts(2);
	ASSERT_NE(First, 0);
	UsePort(First);
	FPortHolder Taken(First);
	ASSERT_TRUE(Taken.IsHolding());
	// Windows are counted against this figure, because the panel's own and others may already be
	// open.
	const int32 WindowsBefore = FSlateApplication::Get().GetTopLevelWindows().Num();

	ASSERT_TRUE(Press(TEXT("Header.ConnectAgent")));
	ASSERT_TRUE(FTeskuServers::IsRunning());
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), First + 1) << "the configured port is taken";
	const TArray<TSharedRef<SWindow>> Windows = FSlateApplication::Get().GetTopLevelWindows();
	ASSERT_EQ(Windows.Num(), WindowsBefore + 1);
	const TSharedRef<SWindow> Opened = Windows.Last();
	EXPECT_EQ(Utf8(Opened->GetTitle().ToString()), "Connect an agent to Tesku for Unreal");
	EXPECT_EQ(Opened->GetClientSizeInScreen(), FVector2D(720.0, 360.0));
	EXPECT_FALSE(Opened->HasMaximizeBox());
	EXPECT_FALSE(Opened->HasMinimizeBox());
	EXPECT_FALSE(Opened->GetParentWindow().IsValid());
	// The cast is unchecked and relies on the dialog being the window's direct content.
	const FString Config = StaticCastSharedRef<STeskuConnectAgent>(Opened->GetContent())->GetConfigText().ToString();
	EXPECT_NE(Config.Find(FString::Printf(TEXT("http://127.0.0.1:%d/mcp"), First + 1)), INDEX_NONE) << Utf8(Config);
	EXPECT_NE(Config.Find(FTeskuServers::Token()), INDEX_NONE);

	ASSERT_TRUE(Press(TEXT("Header.ConnectAgent")));
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), WindowsBefore + 2) << "each press opens another window";

	// Servers that cannot start: the window still opens, for the configured port.
	FTeskuServers::StopAll();
	// The test counts on the servers not starting on this port. The dialog then falls back to the
	// configured number, so 80 appears in its address.
	UsePort(80);
	ASSERT_TRUE(Press(TEXT("Header.ConnectAgent")));
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_TRUE(Notes.IsEmpty()) << "a failed start before the window says nothing";
	const FString Fallback = StaticCastSharedRef<STeskuConnectAgent>(FSlateApplication::Get().GetTopLevelWindows().Last()->GetContent())->GetConfigText().ToString();
	EXPECT_NE(Fallback.Find(TEXT("http://127.0.0.1:80/mcp")), INDEX_NONE) << Utf8(Fallback);
	for (const TSharedRef<SWindow>& Extra : FSlateApplication::Get().GetTopLevelWindows())
	{
		// These windows have no parent and would outlast the panel. The type check spares the
		// windows that other code opened.
		if (Extra->GetContent()->GetTypeAsString() == TEXT("STeskuConnectAgent")) { Extra->RequestDestroyWindow(); }
	}
}
