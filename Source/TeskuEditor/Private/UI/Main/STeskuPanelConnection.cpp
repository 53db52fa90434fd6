// The main panel's agent connection panel: the local agent servers (status, Connect an agent...,
// Start/Stop) and the hosted agents' relay (status, Connect/Disconnect), and the window that
// shows an agent application how to reach this editor.
#include "UI/Main/STeskuPanel.h"

#include "Framework/Application/SlateApplication.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuRelayClient.h"
#include "Server/TeskuRelayStatus.h"
#include "Server/TeskuServers.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "UI/Windows/STeskuConnectAgent.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

// Builds the collapsible agent panel and the window that gives an agent application its settings.
// The local row reads and switches FTeskuServers directly, while the hosted row runs relay_connect
// or relay_disconnect through RunCommand and reads the state back from FTeskuRelayClient. The
// static Relay functions turn one FTeskuRelayStatus into a text, a colour and a tooltip without
// touching the panel. OpenConnectWindow tries to have the servers running before it picks the port
// and token to show.
#define LOCTEXT_NAMESPACE "STeskuPanel"

// Works from the status alone, so the header's tooltip can show the same sentence as the panel. A
// state with no case of its own reads as Off.
FText STeskuPanel::RelayText(const FTeskuRelayStatus& Status)
{
	switch (Status.State)
	{
	case ETeskuRelayState::Connecting: return LOCTEXT("RelayConnecting", "Connecting...");
	case ETeskuRelayState::Connected:
		// The account name is an argument of the format and not part of its pattern, so braces in
		// a name are shown as they are. Without a name the general sentence below is used.
		if (!Status.Account.IsEmpty())
		{
			return FText::Format(LOCTEXT("RelayOnAccount", "Connected as {0}: chat agents signed in to Tesku can use this editor"), FText::FromString(Status.Account));
		}
		return LOCTEXT("RelayOn", "Connected: chat agents signed in to your Tesku account can use this editor");
	case ETeskuRelayState::Retrying: return LOCTEXT("RelayRetrying", "Reconnecting...");
	case ETeskuRelayState::Replaced: return LOCTEXT("RelayReplaced", "Another Unreal editor took over the connection");
	case ETeskuRelayState::Refused: return LOCTEXT("RelayRefused", "Tesku refused the API key");
	default: return LOCTEXT("RelayOff", "Off: chat agents signed in to your Tesku account cannot reach this editor");
	}
}

// Connecting and Retrying share the warning colour, Replaced and Refused the danger colour. A new
// state needs a case here and in RelayText, or it looks and reads like Off.
FSlateColor STeskuPanel::RelayColor(const FTeskuRelayStatus& Status)
{
	switch (Status.State)
	{
	case ETeskuRelayState::Connecting:
	case ETeskuRelayState::Retrying: return FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Warn"));
	case ETeskuRelayState::Connected: return FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Ok"));
	case ETeskuRelayState::Replaced:
	case ETeskuRelayState::Refused: return FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Danger"));
	default: return FSlateColor::UseSubduedForeground();
	}
}

// An empty Message gives the fixed explanation and leaves the counts out. Otherwise the message
// comes first and the counts get a line of their own: 12 handled and 1 refused end the tooltip
// with "12 request(s) handled, 1 refused."
FText STeskuPanel::RelayTooltip(const FTeskuRelayStatus& Status)
{
	if (Status.Message.IsEmpty())
	{
		return FText::FromString(TEXT("Chat agents signed in to Tesku can use this editor while connected. Nothing listens on this computer."));
	}
	return FText::FromString(FString::Printf(TEXT("%s\n%s request(s) handled, %s refused."), *Status.Message, *TeskuUi::Number(Status.HandledCount), *TeskuUi::Number(Status.RefusedCount)));
}

// Builds the widgets once; later changes come through the lambdas, so nothing here has to be told
// when a server or the relay changes. Some lambdas hold a plain this, so the tree must not outlive
// the panel.
TSharedRef<SWidget> STeskuPanel::MakeConnectionPanel()
{
	// Shared by the Connect and Disconnect buttons with opposite results, so one of the two is
	// shown at a time. It asks IsRunning, while the line beside the buttons follows GetStatus.
	auto RelayRunning = []() { return FTeskuRelayClient::Get().IsRunning(); };
	return TeskuUi::Tag(SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
		.Padding(FMargin(12.0f, 8.0f, 12.0f, 8.0f))
		.Visibility_Lambda([this]() { return bShowConnection ? EVisibility::Visible : EVisibility::Collapsed; })
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(LOCTEXT("LocalAgents", "Agents on this computer"))]
					+ SVerticalBox::Slot().AutoHeight()
					[
						SNew(STextBlock)
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.ColorAndOpacity(FSlateColor::UseSubduedForeground())
						.Text_Lambda([]() { return FText::FromString(FTeskuServers::StatusLine()); })
					]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 4.0f, 0.0f))
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("ConnectAgent", "Connect an agent..."))
						.ToolTipText(LOCTEXT("ConnectAgentTip", "The settings to paste into Claude Code, Cursor or Claude Desktop"))
						.OnClicked(this, &STeskuPanel::OnConnectAgentClicked), TEXT("Header.ConnectAgent"))
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					TeskuUi::Tag(SNew(SButton)
						.Text_Lambda([]() { return FTeskuServers::IsRunning() ? LOCTEXT("Stop", "Stop") : LOCTEXT("Start", "Start"); })
						.ToolTipText(LOCTEXT("ServersTip", "Start or stop the local MCP server agents on this computer connect to"))
						.OnClicked(this, &STeskuPanel::OnServersClicked), TEXT("Header.Servers"))
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(LOCTEXT("TeskuAgents", "Tesku agents"))]
					+ SVerticalBox::Slot().AutoHeight()
					[
						SNew(STextBlock)
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.AutoWrapText(true)
						.Text_Lambda([]() { return RelayText(FTeskuRelayClient::Get().GetStatus()); })
						.ColorAndOpacity_Lambda([]() { return RelayColor(FTeskuRelayClient::Get().GetStatus()); })
						.ToolTipText_Lambda([]() { return RelayTooltip(FTeskuRelayClient::Get().GetStatus()); })
					]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("RelayConnect", "Connect"))
						.ToolTipText(LOCTEXT("RelayConnectTip", "Let chat agents signed in to your Tesku account use this editor (relay_connect)"))
						.Visibility_Lambda([RelayRunning]() { return RelayRunning() ? EVisibility::Collapsed : EVisibility::Visible; })
						.OnClicked_Lambda([this]() { RunCommand(TEXT("relay_connect"), nullptr); return FReply::Handled(); }), TEXT("Header.RelayConnect"))
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("RelayDisconnect", "Disconnect"))
						.ToolTipText(LOCTEXT("RelayDisconnectTip", "Stop chat agents using this editor (relay_disconnect)"))
						.Visibility_Lambda([RelayRunning]() { return RelayRunning() ? EVisibility::Visible : EVisibility::Collapsed; })
						.OnClicked_Lambda([this]() { RunCommand(TEXT("relay_disconnect"), nullptr); return FReply::Handled(); }), TEXT("Header.RelayDisconnect"))
				]
			]
		], TEXT("Header.ConnectionPanel"));
}

// One button does both jobs. The running state is asked again at the click, so the click acts on
// the present state even if the label was drawn earlier.
FReply STeskuPanel::OnServersClicked()
{
	if (FTeskuServers::IsRunning())
	{
		FTeskuServers::StopAll();
		return FReply::Handled();
	}
	// Only a failed start is notified; a good one shows through the button's label and the status
	// line, which ask FTeskuServers themselves.
	const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
	if (Started.HasError()) { TeskuUi::Notify(FText::FromString(Started.GetError().Message), ETeskuNotifyKind::Failure); }
	return FReply::Handled();
}

FReply STeskuPanel::OnConnectAgentClicked()
{
	OpenConnectWindow();
	return FReply::Handled();
}

TSharedRef<SWindow> STeskuPanel::OpenConnectWindow()
{
	// A failed start still opens the window: it then shows the configured port.
	if (!FTeskuServers::IsRunning()) { (void)FTeskuServers::StartFromSettings(); }
	const FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	// The port a running host reports goes before the configured one, as that is where an agent
	// can reach it.
	const int32 Port = Host.IsRunning() ? Host.Port() : FTeskuServers::Port();
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(LOCTEXT("ConnectTitle", "Connect an agent to Tesku for Unreal"))
		.ClientSize(FVector2D(720.0, 360.0))
		.SupportsMaximize(false)
		.SupportsMinimize(false)
		[
			SNew(STeskuConnectAgent).Port(Port).Token(FTeskuServers::Token())
		];
	// Without a Slate application there is nothing to add the window to; it is still built and
	// returned, just not shown.
	if (FSlateApplication::IsInitialized()) { FSlateApplication::Get().AddWindow(Window); }
	return Window;
}

#undef LOCTEXT_NAMESPACE
