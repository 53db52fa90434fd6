/*
 * Gives a prompt box two drop-down buttons, one for earlier prompts and one for style words.
 * Construct stores the host's keys and delegates and builds the buttons; opening one calls
 * MakeRecentMenu or MakeStyleMenu, and a picked entry ends in UsePrompt or UseStyle. UsePrompt
 * replaces the host's text outright, while UseStyle reads the current text first and writes back
 * the combined one.
 */
#include "UI/Kit/STeskuPromptTools.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "History/TeskuHistory.h"
#include "History/TeskuStylePresets.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuPromptTools"

namespace Tesku::Private::PromptTools
{
	// Falls back to the plain "ComboButton" style when the current app style has no
	// "SimpleComboButton". It returns a reference into the style set, not a copy, because the
	// buttons keep its address.
	const FComboButtonStyle& MenuButtonStyle()
	{
		static const FName Simple(TEXT("SimpleComboButton"));
		return FAppStyle::Get().HasWidgetStyle<FComboButtonStyle>(Simple) ? FAppStyle::GetWidgetStyle<FComboButtonStyle>(Simple)
																		  : FAppStyle::GetWidgetStyle<FComboButtonStyle>(TEXT("ComboButton"));
	}
}

void STeskuPromptTools::Construct(const FArguments& InArgs)
{
	using namespace Tesku::Private::PromptTools;
	// Stored before the widgets are built because the tags below use IdPrefix; PromptKey and the
	// delegates are first needed when a menu opens or an entry is picked.
	IdPrefix = InArgs._IdPrefix;
	PromptKey = InArgs._PromptKey;
	OnGetPrompt = InArgs._OnGetPrompt;
	OnSetPrompt = InArgs._OnSetPrompt;

	const FSlateFontInfo Small = FAppStyle::GetFontStyle(TEXT("SmallFont"));
	ChildSlot
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(0.0f, 0.0f, 6.0f, 0.0f)
		[
			TeskuUi::Tag(SNew(SComboButton)
				.ComboButtonStyle(&MenuButtonStyle())
				.ToolTipText(LOCTEXT("RecentTip", "Prompts you used here before, newest first: pick one to use it again"))
				.OnGetMenuContent(this, &STeskuPromptTools::MakeRecentMenu)
				.ButtonContent()[SNew(STextBlock).Text(LOCTEXT("Recent", "Recent prompts")).Font(Small)],
				IdPrefix + TEXT(".RecentPrompts"))
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			TeskuUi::Tag(SNew(SComboButton)
				.ComboButtonStyle(&MenuButtonStyle())
				.ToolTipText(LOCTEXT("StyleTip", "Add a style's words to the prompt. Your team's own styles are in Project Settings > Tesku > Prompts."))
				.OnGetMenuContent(this, &STeskuPromptTools::MakeStyleMenu)
				.ButtonContent()[SNew(STextBlock).Text(LOCTEXT("Style", "Style")).Font(Small)],
				IdPrefix + TEXT(".Style"))
		]
	];
}

FString STeskuPromptTools::RecentLabel(const FString& Prompt)
{
	if (Prompt.Len() <= MaxLabelLength) { return Prompt; }
	// Leaves room for the three dots: a 91-character prompt keeps 87 characters and comes to 90
	// again. If the 87th is the first half of a pair, 86 are kept and the label is 89 long.
	int32 Keep = MaxLabelLength - 3;
	// Half of a surrogate pair would show as a broken character.
	if (FChar::IsHighSurrogate(Prompt[Keep - 1])) { --Keep; }
	return Prompt.Left(Keep) + TEXT("...");
}

TSharedRef<SWidget> STeskuPromptTools::MakeRecentMenu()
{
	// True closes the menu once an entry is picked. No command list is needed, as the entries
	// carry their own actions.
	FMenuBuilder Menu(true, nullptr);
	const TArray<FString> Prompts = FTeskuHistory::Get().Prompts(PromptKey);
	if (Prompts.IsEmpty())
	{
		// A placeholder whose CanExecute returns false, so it shows as a greyed line that can't be
		// picked.
		Menu.AddMenuEntry(LOCTEXT("NoneYet", "No prompts yet: the ones you run show here"), FText::GetEmpty(), FSlateIcon(),
			FUIAction(FExecuteAction(), FCanExecuteAction::CreateLambda([]() { return false; })));
		return Menu.MakeWidget();
	}
	for (const FString& Prompt : Prompts)
	{
		// Only the label is shortened: the tooltip and the bound argument carry the whole prompt.
		// CreateSP holds the widget weakly, so an entry does nothing once the widget is gone.
		Menu.AddMenuEntry(FText::FromString(RecentLabel(Prompt)), FText::FromString(Prompt), FSlateIcon(),
			FUIAction(FExecuteAction::CreateSP(this, &STeskuPromptTools::UsePrompt, Prompt)));
	}
	return Menu.MakeWidget();
}

TSharedRef<SWidget> STeskuPromptTools::MakeStyleMenu()
{
	FMenuBuilder Menu(true, nullptr);
	for (const FTeskuStylePreset& Preset : StylePresets())
	{
		Menu.AddMenuEntry(FText::FromString(Preset.Name), FText::FromString(Preset.Text), FSlateIcon(),
			FUIAction(FExecuteAction::CreateSP(this, &STeskuPromptTools::UseStyle, Preset.Text)));
	}
	return Menu.MakeWidget();
}

void STeskuPromptTools::UsePrompt(FString Prompt) const
{
	OnSetPrompt.ExecuteIfBound(Prompt);
}

void STeskuPromptTools::UseStyle(FString Words) const
{
	// An unbound getter counts as an empty prompt, so the style is then applied to empty text.
	const FString Current = OnGetPrompt.IsBound() ? OnGetPrompt.Execute() : FString();
	OnSetPrompt.ExecuteIfBound(ApplyStylePreset(Current, Words));
}

#undef LOCTEXT_NAMESPACE
