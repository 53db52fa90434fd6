// The main panel's header row: mark and title, the version button (checks for an update), the
// credits chip (opens the top-up page), the agent connection indicator, the links menu and the
// settings button.
#include "UI/Main/STeskuPanel.h"

#include "Commands/TeskuAccountState.h"
#include "ISettingsModule.h"
#include "Misc/DateTime.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuRelayClient.h"
#include "Server/TeskuServers.h"
#include "Settings/TeskuSettings.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "TeskuVersion.h"
#include "UI/Kit/TeskuLinksMenu.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SSpacer.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

// Builds the header row and works out the short texts and colours in it. The parts that change are
// lambdas that read the account state, the relay client, the servers or the settings anew, so the
// row holds no copies to keep in step. IndicatorColor and IndicatorText reduce the relay and the
// local servers to one dot and a few words; the button around them flips bShowConnection, which
// opens the panel with the details. The version button runs a command, while the credits chip and
// the settings button act directly.
#define LOCTEXT_NAMESPACE "STeskuPanel"

namespace Tesku::Private::PanelHeader
{
	// The same two states get the danger colour in RelayColor, so the header's dot and the
	// connection panel's line turn to it together. Keep the two in step.
	bool IsDisconnectedHard(ETeskuRelayState State) { return State == ETeskuRelayState::Replaced || State == ETeskuRelayState::Refused; }

	/** The chips' texts are small so a balance of eight digits still fits a 420 px dock. */
	FSlateFontInfo ChipFont() { return FAppStyle::GetFontStyle(TEXT("SmallFont")); }

	// The order decides: a connected relay wins, then a lost one, and only then do the local
	// servers count. Refused with the servers running gives the danger colour; Connecting with the
	// servers stopped gives the muted one.
	FSlateColor IndicatorColor()
	{
		const ETeskuRelayState State = FTeskuRelayClient::Get().GetStatus().State;
		if (State == ETeskuRelayState::Connected) { return FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Ok")); }
		if (IsDisconnectedHard(State)) { return FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Danger")); }
		return FTeskuStyle::Get().GetSlateColor(FTeskuServers::IsRunning() ? TEXT("Tesku.Colors.Warn") : TEXT("Tesku.Colors.Muted"));
	}

	// A connected relay is named first. In the other relay states the servers alone decide, so
	// Retrying with the servers running reads "Agents ready".
	FText IndicatorText()
	{
		if (FTeskuRelayClient::Get().GetStatus().State == ETeskuRelayState::Connected) { return LOCTEXT("ConnTesku", "Agents connected"); }
		return FTeskuServers::IsRunning() ? LOCTEXT("ConnLocal", "Agents ready") : LOCTEXT("ConnOff", "Agents off");
	}
}

FText STeskuPanel::CreditsText()
{
	const int64 Balance = FTeskuAccountState::Balance();
	// A negative balance stands for an unknown one, so 0 is a real figure and shows as 0. AsNumber
	// groups the digits by the user's locale: 1234567 becomes 1,234,567 in English.
	return Balance >= 0 ? FText::AsNumber(Balance) : LOCTEXT("CreditsUnknown", "Credits");
}

FText STeskuPanel::VersionTooltip()
{
	FString Note;
	FDateTime CheckedAt;
	{
		// The note and its time are copied under one lock, so a writer that takes the lock cannot
		// change one between the two reads. The inner block lets the lock go before the texts are
		// formatted.
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		Note = Account.UpdateNote;
		CheckedAt = Account.UpdateCheckedAt;
	}
	const FText Base = FText::Format(LOCTEXT("VersionFmt", "Tesku for Unreal {0}, built for Unreal Engine {1}."), FText::FromString(FTeskuVersion::Get()),
		FText::FromString(FTeskuVersion::EngineMinor()));
	// Without a note CheckedAt is left unused, and the tooltip only invites a check.
	if (Note.IsEmpty())
	{
		return FText::Format(LOCTEXT("VersionTipNone", "{0}\nClick to check for a newer version (check_update)."), Base);
	}
	// The difference to UtcNow treats CheckedAt as UTC, and adding it to the local clock turns it
	// into local time. Checked at 12:00 UTC and read at 12:30 UTC, where the local clock says
	// 14:30, it gives 14:30 minus 30 minutes: 14:00.
	const FDateTime LocalCheck = FDateTime::Now() + (CheckedAt - FDateTime::UtcNow());
	return FText::Format(LOCTEXT("VersionTipChecked", "{0}\n{1} Checked at {2}. Click to check again (check_update)."), Base, FText::FromString(Note),
		FText::FromString(LocalCheck.ToString(TEXT("%H:%M"))));
}

// The mark, title and version sit at the left; the empty slot with FillWidth takes the spare width
// and so pushes the other controls to the right edge.
TSharedRef<SWidget> STeskuPanel::MakeHeader()
{
	using namespace Tesku::Private::PanelHeader;
	// The buttons keep this pointer and no copy, so the style must outlive them, as one owned by
	// the application's style set does.
	const FButtonStyle* Simple = &FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton"));
	return TeskuUi::Tag(SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Header")))
		.Padding(FMargin(10.0f, 8.0f, 10.0f, 8.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
			[
				SNew(SImage).Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Mark")))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(LOCTEXT("Title", "Tesku")).Font(FAppStyle::GetFontStyle(TEXT("HeadingExtraSmall")))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Bottom).Padding(FMargin(2.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(Simple)
					.ContentPadding(FMargin(4.0f, 1.0f, 4.0f, 1.0f))
					.ToolTipText_Lambda([]() { return VersionTooltip(); })
					.OnClicked_Lambda([this]() { RunCommand(TEXT("check_update"), nullptr); return FReply::Handled(); })
					[
						SNew(STextBlock)
						.Text(FText::FromString(FTeskuVersion::Get()))
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.ColorAndOpacity(FSlateColor::UseSubduedForeground())
					], TEXT("Header.CheckUpdate"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SSpacer)]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 4.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(Simple)
					.ContentPadding(FMargin(8.0f, 3.0f, 8.0f, 3.0f))
					.Visibility_Lambda([]()
					{
						// Missing settings count as showing the chip. The null test comes first,
						// so the flag is read only from settings that exist.
						const UTeskuSettings* Settings = UTeskuSettings::Get();
						return !Settings || Settings->bShowCreditsInHeader ? EVisibility::Visible : EVisibility::Collapsed;
					})
					.ToolTipText_Lambda([]()
					{
						return FText::Format(LOCTEXT("CreditsTip", "{0} Tesku credits. Click to buy more on {1}."), CreditsText(), FText::FromString(TeskuUi::WebSite));
					})
					.OnClicked_Lambda([]() { TeskuUi::OpenTopUp(); return FReply::Handled(); })
					[
						SNew(SHorizontalBox)
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 5.0f, 0.0f))
						[
							SNew(SImage)
							.Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.create_coin")))
							.ColorAndOpacity(FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Warn")))
						]
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(STextBlock).Font(ChipFont()).Text_Lambda([]() { return CreditsText(); })]
					], TEXT("Header.Credits"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 4.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(Simple)
					.ContentPadding(FMargin(8.0f, 3.0f, 8.0f, 3.0f))
					.ToolTipText_Lambda([]()
					{
						// Both lines come from the functions the connection panel uses, so the
						// tooltip and the panel word a state alike.
						return FText::Format(LOCTEXT("ConnTip", "{0}\n{1}\nClick for the details."), FText::FromString(FTeskuServers::StatusLine()),
							RelayText(FTeskuRelayClient::Get().GetStatus()));
					})
					.OnClicked_Lambda([this]() { bShowConnection = !bShowConnection; return FReply::Handled(); })
					[
						SNew(SHorizontalBox)
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
						[
							SNew(SImage)
							.Image(FAppStyle::GetBrush(TEXT("Icons.FilledCircle")))
							.DesiredSizeOverride(FVector2D(8.0, 8.0))
							.ColorAndOpacity_Lambda([]() { return IndicatorColor(); })
						]
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(STextBlock).Font(ChipFont()).Text_Lambda([]() { return IndicatorText(); })]
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
						[
							SNew(SImage)
							.Image_Lambda([this]() { return FAppStyle::GetBrush(bShowConnection ? TEXT("Icons.ChevronUp") : TEXT("Icons.ChevronDown")); })
							.ColorAndOpacity(FSlateColor::UseSubduedForeground())
						]
					], TEXT("Header.Connection"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SComboButton)
					.ComboButtonStyle(&FAppStyle::GetWidgetStyle<FComboButtonStyle>(TEXT("SimpleComboButton")))
					.HasDownArrow(false)
					.ContentPadding(FMargin(4.0f))
					.OnGetMenuContent_Lambda([]() { return TeskuUi::MakeLinksBlock(); })
					.ButtonContent()
					[
						SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Help"))).ColorAndOpacity(FSlateColor::UseForeground())
					], TEXT("Header.Links"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(Simple)
					.ContentPadding(FMargin(4.0f))
					.ToolTipText(LOCTEXT("SettingsTip", "API key, folders, import and server settings (Editor Preferences > Plugins > Tesku)"))
					.OnClicked(this, &STeskuPanel::OnSettingsClicked)
					[
						SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Settings"))).ColorAndOpacity(FSlateColor::UseForeground())
					], TEXT("Header.Settings"))
			]
		], TEXT("Header.State"));
}

FReply STeskuPanel::OnSettingsClicked()
{
	// GetModulePtr finds a loaded module and does not load one; on null the click is used up and
	// nothing opens.
	if (ISettingsModule* Settings = FModuleManager::GetModulePtr<ISettingsModule>(TEXT("Settings")))
	{
		// Container, category and section must match the names the settings are registered under,
		// or the viewer has no such section to open.
		Settings->ShowViewer(TEXT("Editor"), TEXT("Plugins"), TEXT("Tesku"));
	}
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
