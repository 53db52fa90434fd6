// Text fields typed into one character at a time, pasted into and committed; a search box holds
// an editable text; bound texts follow their source while nobody edits them.
#include <gtest/gtest.h>

#include "Framework/Testing/SlateTesting.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/SBoxPanel.h"

namespace
{
	class FSlateTextInputTest : public FSlateTestBase
	{
	};
}

TEST_F(FSlateTextInputTest, TypingPastingAndCommittingASearchBox)
{
	// Commits and How are filled by the same handler, so equal indexes describe the same commit.
	TArray<FString> Changes;
	TArray<FString> Commits;
	TArray<ETextCommit::Type> How;
	TSharedPtr<SSearchBox> Search;
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[SAssignNew(Search, SSearchBox)
		.OnTextChanged_Lambda([&Changes](const FText& Text) { Changes.Add(Text.ToString()); })
		.OnTextCommitted_Lambda([&Commits, &How](const FText& Text, ETextCommit::Type Type) { Commits.Add(Text.ToString()); How.Add(Type); })]);
	EXPECT_EQ(Utf8(Search->GetEditableText()->GetHintText().ToString()), "Search");
	ASSERT_TRUE(FSlateTesting::FindFirstByType(Search.ToSharedRef(), TEXT("SEditableText")).IsValid()) << "a search box holds an editable text";

	// The literal is split because a hex escape takes every hex digit that follows: written as one
	// piece, the a of air would become part of the character code.
	ASSERT_TRUE(FSlateTesting::TypeText(Search.ToSharedRef(), TEXT("ch\x01" "air")));
	EXPECT_EQ(Utf8(Search->GetText().ToString()), "chair") << "a control character is not typed";
	// Five letters give five changes, so the skipped control character must not report one either.
	// The second entry holds the whole text so far, not just the last letter.
	ASSERT_EQ(Changes.Num(), 5) << "one change per character";
	EXPECT_EQ(Utf8(Changes[1]), "ch");
	ASSERT_TRUE(FSlateTesting::PressKey(Search.ToSharedRef(), EKeys::BackSpace));
	EXPECT_EQ(Utf8(Search->GetText().ToString()), "chai");
	// The caret is still at the end after the backspace, so the paste joins on there: chai and r,
	// then legs once the line break is gone.
	ASSERT_TRUE(FSlateTesting::Paste(Search.ToSharedRef(), TEXT("r\nlegs")));
	EXPECT_EQ(Utf8(Search->GetText().ToString()), "chairlegs") << "a single line drops the line break";
	ASSERT_TRUE(FSlateTesting::Commit(Search.ToSharedRef()));
	ASSERT_EQ(Commits.Num(), 1);
	EXPECT_EQ(Utf8(Commits[0]), "chairlegs");
	EXPECT_EQ(How[0], ETextCommit::OnEnter);
	EXPECT_FALSE(FSlateApplication::Get().GetKeyboardFocusedWidget().IsValid()) << "Enter gives the focus up";

	// The modifier arguments are shift, control and alt in that order, so this is Ctrl+A. Pressing
	// it also brings back the focus that Enter gave up.
	ASSERT_TRUE(FSlateTesting::PressKey(Search.ToSharedRef(), EKeys::A, FModifierKeysState(false, true, false)));
	ASSERT_TRUE(FSlateTesting::TypeText(Search.ToSharedRef(), TEXT("x")));
	EXPECT_EQ(Utf8(Search->GetText().ToString()), "x") << "typing replaces everything selected";
	// Losing the focus commits too, with a different type, so a handler can tell it from Enter.
	FSlateApplication::Get().ClearKeyboardFocus();
	ASSERT_EQ(Commits.Num(), 2);
	EXPECT_EQ(How[1], ETextCommit::OnUserMovedFocus);
}

TEST_F(FSlateTextInputTest, ReadOnlyMultiLineAndBoundTexts)
{
	FString Source = TEXT("first");
	TSharedPtr<SEditableTextBox> Bound;
	TSharedPtr<SEditableTextBox> ReadOnly;
	TSharedPtr<SMultiLineEditableTextBox> Notes;
	FString Committed;
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Bound, SEditableTextBox).Text_Lambda([&Source]() { return FText::FromString(Source); })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(ReadOnly, SEditableTextBox).Text(FText::FromString(TEXT("fixed"))).IsReadOnly(true)]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Notes, SMultiLineEditableTextBox)
			.OnTextCommitted_Lambda([&Committed](const FText& Text, ETextCommit::Type) { Committed = Text.ToString(); })]);
	EXPECT_EQ(Utf8(Bound->GetText().ToString()), "first");
	Source = TEXT("second");
	// A bound text is fetched again during the tick, so the change to Source shows only after it.
	FSlateApplication::Get().Tick();
	EXPECT_EQ(Utf8(Bound->GetText().ToString()), "second") << "follows its source while nobody edits it";

	// Typing into a read-only field is not refused: the keys are delivered and the call succeeds,
	// but the text stays as it was.
	ASSERT_TRUE(FSlateTesting::TypeText(ReadOnly.ToSharedRef(), TEXT("abc")));
	EXPECT_EQ(Utf8(ReadOnly->GetText().ToString()), "fixed");

	EXPECT_EQ(Utf8(Notes->GetEditableText()->GetTypeAsString()), "SMultiLineEditableText") << "the box holds a multi-line text";
	ASSERT_TRUE(FSlateTesting::TypeText(Notes.ToSharedRef(), TEXT("one")));
	ASSERT_TRUE(FSlateTesting::PressKey(Notes.ToSharedRef(), EKeys::Enter));
	ASSERT_TRUE(FSlateTesting::TypeText(Notes.ToSharedRef(), TEXT("two")));
	EXPECT_EQ(Utf8(Notes->GetText().ToString()), "one\ntwo") << "Enter starts a line";
	// Enter only added a line break, so the commit handler must not have run yet; in a multi-line
	// box that takes Ctrl+Enter.
	EXPECT_TRUE(Committed.IsEmpty());
	ASSERT_TRUE(FSlateTesting::PressKey(Notes.ToSharedRef(), EKeys::Enter, FModifierKeysState(false, true, false)));
	EXPECT_EQ(Utf8(Committed), "one\ntwo") << "Ctrl+Enter commits";
	FSlateApplication::Get().Tick();
	// Two lines of text make the field two lines tall, so the height follows the line breaks and
	// not just the width of the text.
	EXPECT_NEAR(Notes->GetEditableText()->GetDesiredSize().Y, SlateTestLine() * 2.0, 1e-3);
}
