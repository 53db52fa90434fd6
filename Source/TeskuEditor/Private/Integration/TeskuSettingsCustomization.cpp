/*
 * Builds the Account category of the settings page: a box for the API key with its buttons, three
 * status lines and the links. A key that is pasted, confirmed with Enter or saved with the button
 * ends up in OnSave, which stores it and has FTeskuKeyCheck test it. Nothing pushes the outcome
 * back to the page: the status lines are bound to functions that read the configuration, the
 * shared check and Message again whenever Slate asks. Message holds the page's own news and hides
 * the check's text until it is emptied.
 */
#include "Integration/TeskuSettingsCustomization.h"

#include "DetailCategoryBuilder.h"
#include "DetailLayoutBuilder.h"
#include "DetailWidgetRow.h"
#include "Integration/TeskuKeyCheck.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuSecretStore.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "UI/Kit/TeskuLinksMenu.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "TeskuSettingsCustomization"

namespace Tesku::Private::SettingsPage
{
	constexpr float ValueWidth = 420.0f;
	const TCHAR* const FontName = TEXT("PropertyWindow.NormalFont");

	FSlateFontInfo Font() { return FAppStyle::GetFontStyle(FontName); }

	EVisibility ShownWhenSet(const FText& Text) { return Text.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; }
}

TSharedRef<IDetailCustomization> FTeskuSettingsCustomization::MakeInstance()
{
	return MakeShared<FTeskuSettingsCustomization>();
}

void FTeskuSettingsCustomization::CustomizeDetails(IDetailLayoutBuilder& DetailBuilder)
{
	using namespace Tesku::Private::SettingsPage;
	// The stored key is never shown, not even masked.
	DetailBuilder.HideProperty(TEXT("ApiKeyEntry"));
	IDetailCategoryBuilder& Account = DetailBuilder.EditCategory(TEXT("Account"), LOCTEXT("Account", "Account"), ECategoryPriority::Important);
	// AsShared needs the page to be owned by a shared pointer already, as MakeInstance makes it.
	// The weak copy does not keep the page alive, so a button clicked after the page is gone finds
	// a null Page and does nothing.
	const TWeakPtr<FTeskuSettingsCustomization> Weak = StaticCastSharedRef<FTeskuSettingsCustomization>(AsShared());
	auto Button = [Weak](const FText& Label, const FText& Tip, FReply (FTeskuSettingsCustomization::*Handler)())
	{
		return SNew(SButton).Text(Label).ToolTipText(Tip).OnClicked_Lambda([Weak, Handler]
			{
				const TSharedPtr<FTeskuSettingsCustomization> Page = Weak.Pin();
				return Page.IsValid() ? ((*Page).*Handler)() : FReply::Handled();
			});
	};

	// Enter and the Save button share OnSave; losing focus commits the text too, but the lambda
	// ignores it, so a half-typed key is not stored by clicking elsewhere.
	Account.AddCustomRow(LOCTEXT("ApiKeyFilter", "API key"))
		.NameContent()[SNew(STextBlock).Text(LOCTEXT("ApiKey", "API key")).Font(Font())]
		.ValueContent()
		.MinDesiredWidth(ValueWidth)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				SAssignNew(KeyBox, SEditableTextBox)
				.IsPassword(true)
				.HintText(LOCTEXT("KeyHint", "qoj_live_... (from tesku.example > Dashboard > API keys)"))
				.OnTextChanged_Raw(this, &FTeskuSettingsCustomization::OnKeyTextChanged)
				.OnTextCommitted_Lambda([this](const FText&, ETextCommit::Type How) { if (How == ETextCommit::OnEnter) { OnSave(); } })
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				Button(LOCTEXT("Save", "Save"), FText::GetEmpty(), &FTeskuSettingsCustomization::OnSave)
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				Button(LOCTEXT("Clear", "Clear"), FText::GetEmpty(), &FTeskuSettingsCustomization::OnClear)
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				Button(LOCTEXT("Test", "Test connection"),
					LOCTEXT("TestTip", "Check the key again: fetches your credit balance from Tesku. A pasted or saved key is checked by itself."),
					&FTeskuSettingsCustomization::OnTestConnection)
			]
		];

	Account.AddCustomRow(LOCTEXT("StatusFilter", "Status"))
		.WholeRowContent()
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).AutoWrapText(true).Font(Font())
				.Text_Raw(this, &FTeskuSettingsCustomization::KeyLineText)
				.ToolTipText_Raw(this, &FTeskuSettingsCustomization::KeyLineTooltip)
				.ColorAndOpacity_Raw(this, &FTeskuSettingsCustomization::KeyLineColor)
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).AutoWrapText(true).Font(Font())
				.Text_Raw(this, &FTeskuSettingsCustomization::CheckLineText)
				.ColorAndOpacity_Lambda([] { return FTeskuKeyCheck::Get().StatusColor(); })
				.Visibility_Lambda([this] { return ShownWhenSet(CheckLineText()); })
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).AutoWrapText(true).Font(Font())
				.Text_Lambda([] { return FText::FromString(FTeskuKeyCheck::Get().UpdateNote); })
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.Visibility_Lambda([] { return FTeskuKeyCheck::Get().UpdateNote.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
			]
		];

	// The filter text is what the page's search box matches, so this row is also found by a word
	// such as bug that no button shows.
	Account.AddCustomRow(LOCTEXT("LinksFilter", "Links API key top up credits tesku.example bug"))
		.NameContent()[SNew(STextBlock).Text(LOCTEXT("Links", "On tesku.example")).Font(Font())]
		.ValueContent()
		.MinDesiredWidth(ValueWidth)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SNew(SButton)
				.Text(LOCTEXT("LinkKey", "Get an API key"))
				.ToolTipText(LOCTEXT("LinkKeyTip", "Make or copy your key on tesku.example, then paste it above and press Save"))
				.OnClicked_Lambda([] { TeskuUi::OpenUrl(*TeskuUi::ApiKeyPageUrl()); return FReply::Handled(); })
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				SNew(SButton)
				.Text(LOCTEXT("LinkTopUp", "Top up credits"))
				.ToolTipText(LOCTEXT("LinkTopUpTip", "Buy credits on tesku.example. The balance is fetched again when you come back to the editor."))
				.OnClicked_Lambda([] { TeskuUi::OpenTopUp(); return FReply::Handled(); })
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				SNew(SButton)
				.Text(LOCTEXT("LinkSite", "Open tesku.example"))
				.OnClicked_Lambda([] { TeskuUi::OpenUrl(TeskuUi::WebSite); return FReply::Handled(); })
			]
		];

	// The page may be built many times in a session; bStarted in the check keeps this to one
	// automatic start.
	FTeskuKeyCheck::Get().StartIfNeeded();
}

void FTeskuSettingsCustomization::OnKeyTextChanged(const FText& Text)
{
	// Only a paste (several characters in one change) of a whole key saves by itself: a key typed
	// by hand waits for Enter or Save, so it is never cut at the length the form needs.
	const int32 Length = Text.ToString().Len();
	// Typing takes the length from 10 to 11, a difference of 1, and does not count; pasting 40
	// characters into the empty box gives 40 and does. Shrinking text gives a negative number, so
	// the emptying in OnSave cannot set off another save.
	const bool bPasted = Length - LastKeyLength > 1;
	// Set before OnSave, which puts it back to 0 with the emptied box. Set afterwards, it would
	// keep the old 40, and the next 40-character paste would look like no change.
	LastKeyLength = Length;
	if (bPasted && FTeskuKeyCheck::LooksLikeKey(Text.ToString())) { OnSave(); }
}

FReply FTeskuSettingsCustomization::OnSave()
{
	const FString Key = KeyBox.IsValid() ? KeyBox->GetText().ToString().TrimStartAndEnd() : FString();
	// An empty box leaves the stored key as it is; removing it is left to OnClear.
	if (Key.IsEmpty()) { return FReply::Handled(); }
	if (!FTeskuSecretStore::Set(Key))
	{
		Message = TEXT("Could not save the key.");
		return FReply::Handled();
	}
	KeyBox->SetText(FText::GetEmpty());
	LastKeyLength = 0;
	Message.Empty();
	// A check still running for the old key must not answer for the new one.
	FTeskuKeyCheck::Get().Reset();
	// Start returns at once while State is Checking; the Reset above has set it to Idle, so the
	// new key does get its check.
	FTeskuKeyCheck::Get().Start();
	return FReply::Handled();
}

FReply FTeskuSettingsCustomization::OnClear()
{
	FTeskuSecretStore::Clear();
	FTeskuKeyCheck::Get().Reset();
	// Stays on the check line until a save or a test empties Message; Reset has already blanked
	// the text beneath it.
	Message = TEXT("Key cleared.");
	return FReply::Handled();
}

FReply FTeskuSettingsCustomization::OnTestConnection()
{
	// Emptied first, or an old message would hide the result. No Reset here: pressing the button
	// during a running check leaves that check alone.
	Message.Empty();
	FTeskuKeyCheck::Get().Start();
	return FReply::Handled();
}

FText FTeskuSettingsCustomization::KeyLineText() const
{
	const FTeskuEffectiveSettings Settings = FTeskuConfig::Effective();
	if (!Settings.HasKey()) { return LOCTEXT("NoKey", "No API key yet. Paste your key above: it is saved and checked straight away."); }
	if (Settings.KeySource.Equals(TEXT("env"), ESearchCase::IgnoreCase)) { return LOCTEXT("KeyEnv", "API key: from the TESKU_API_KEY environment variable."); }
	if (Settings.KeySource.Equals(TEXT("override"), ESearchCase::IgnoreCase)) { return LOCTEXT("KeyOverride", "API key: set for this session only."); }
	return LOCTEXT("KeySaved", "API key saved.");
}

FText FTeskuSettingsCustomization::KeyLineTooltip() const
{
	if (!FTeskuConfig::Effective().HasKey()) { return FText::GetEmpty(); }
	return FText::Format(LOCTEXT("KeySavedTip", "Stored with Windows DPAPI outside the project: {0}"), FText::FromString(FTeskuSecretStore::FilePath()));
}

// The Ok colour says a key is present, not that it was accepted: it also shows before and during a
// check. Only a failed check turns the line to the danger colour.
FSlateColor FTeskuSettingsCustomization::KeyLineColor() const
{
	if (!FTeskuConfig::Effective().HasKey()) { return FSlateColor::UseSubduedForeground(); }
	if (FTeskuKeyCheck::Get().State == ETeskuKeyCheckState::Failed) { return FTeskuKeyCheck::Get().StatusColor(); }
	return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Ok"))) : FSlateColor::UseForeground();
}

FText FTeskuSettingsCustomization::CheckLineText() const
{
	return FText::FromString(Message.IsEmpty() ? FTeskuKeyCheck::Get().StatusText : Message);
}

#undef LOCTEXT_NAMESPACE
