// STeskuPromptTools: the two menus under a panel's prompt box. "Recent prompts" puts an earlier
// prompt of the host's kind back; "Style" adds a style's words to the prompt. The host's prompt is
// read and written only through the two delegates; both lists are read afresh each time a menu opens.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class TESKUEDITOR_API STeskuPromptTools : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_RetVal(FString, FOnGetPrompt);
	DECLARE_DELEGATE_OneParam(FOnSetPrompt, const FString&);

	/** Longest recent-prompt label before it is shortened with "...". */
	static constexpr int32 MaxLabelLength = 90;

	SLATE_BEGIN_ARGS(STeskuPromptTools) {}
		/** The first part of the two ids ("Create" gives "Create.RecentPrompts" and "Create.Style"). */
		SLATE_ARGUMENT(FString, IdPrefix)
		/** The history's prompt list that "Recent prompts" offers. */
		SLATE_ARGUMENT(FString, PromptKey)
		SLATE_EVENT(FOnGetPrompt, OnGetPrompt)
		SLATE_EVENT(FOnSetPrompt, OnSetPrompt)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** The recent-prompts menu as it is now. */
	TSharedRef<SWidget> MakeRecentMenu();
	/** The style menu as it is now. */
	TSharedRef<SWidget> MakeStyleMenu();

	/** A prompt as its menu entry shows it: whole up to 90 characters, else cut and ended with "...",
	 *  never inside a surrogate pair. */
	static FString RecentLabel(const FString& Prompt);

private:
	void UsePrompt(FString Prompt) const;
	void UseStyle(FString Words) const;

	FString IdPrefix;
	FString PromptKey;
	FOnGetPrompt OnGetPrompt;
	FOnSetPrompt OnSetPrompt;
};
