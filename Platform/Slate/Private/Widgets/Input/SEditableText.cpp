/*
 * Holds and edits a string that grows and shrinks at its end, with an all-or-nothing selection.
 * Typing, pasting and deleting pass through ChangeText, which verifies, stores and announces the
 * new text; Commit then reports it as final. EditedText is the working copy, and Tick refreshes it
 * from a bound source only while no edit is going on. bEditing marks changes not yet committed.
 * Measuring and painting share the same shown string, font and wrap width, so their line breaks
 * agree.
 */
#include "Widgets/Input/SEditableText.h"

#include "Fonts/FontMeasure.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/TextWrapTesting.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Styling/AppStyle.h"

namespace Tesku::Private::EditableText
{
	// Room for the caret after the last character.
	constexpr float CaretWidth = 2.0f;
}

void SEditableText::Construct(const FArguments& InArgs)
{
	BoundText = InArgs._Text;
	EditedText = BoundText.Get(FText::GetEmpty()).ToString();
	HintText = InArgs._HintText;
	Font = InArgs._Font;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	bReadOnly = InArgs._IsReadOnly;
	bPassword = InArgs._IsPassword;
	bSelectAllWhenFocused = InArgs._SelectAllTextWhenFocused;
	bClearFocusOnCommit = InArgs._ClearKeyboardFocusOnCommit;
	MinDesiredWidth = InArgs._MinDesiredWidth;
	AutoWrapText = InArgs._AutoWrapText;
	WrapTextAt = InArgs._WrapTextAt;
	OnTextChanged = InArgs._OnTextChanged;
	OnTextCommitted = InArgs._OnTextCommitted;
	OnVerifyTextChanged = InArgs._OnVerifyTextChanged;
	OnKeyDownHandler = InArgs._OnKeyDownHandler;
}

// Replaces the text directly, without verification or OnTextChanged, and drops the selection.
void SEditableText::SetText(const TAttribute<FText>& InText)
{
	BoundText = InText;
	EditedText = BoundText.Get(FText::GetEmpty()).ToString();
	bAllSelected = false;
}

FSlateFontInfo SEditableText::GetFont() const
{
	return Font.IsSet() ? Font.Get() : FAppStyle::GetFontStyle(TEXT("NormalFont"));
}

// Gate for user edits. Text that is unchanged, comparing case, or that the verifier refuses leaves
// EditedText and bEditing as they were and sends no notification.
void SEditableText::ChangeText(const FString& NewText)
{
	if (NewText.Equals(EditedText, ESearchCase::CaseSensitive))
	{
		return;
	}
	if (OnVerifyTextChanged.IsBound())
	{
		FText Error;
		if (!OnVerifyTextChanged.Execute(FText::FromString(NewText), Error))
		{
			return;
		}
	}
	EditedText = NewText;
	bEditing = true;
	OnTextChanged.ExecuteIfBound(GetText());
}

// Filters the typed or pasted characters, then appends them, or replaces everything if all is
// selected. Pasting "a", CR, LF, "b" gives "ab" in a single-line field and "a", LF, "b" in a
// multi-line one. Other control characters below 0x20 are dropped, except tab.
void SEditableText::InsertText(const FString& Typed)
{
	if (IsReadOnly())
	{
		return;
	}
	FString Clean;
	for (int32 Index = 0; Index < Typed.Len(); ++Index)
	{
		const TCHAR Character = Typed[Index];
		if (Character == TEXT('\r'))
		{
			continue;
		}
		if (Character == TEXT('\n') && !bMultiLine)
		{
			continue;
		}
		if (Character == TEXT('\t') || Character == TEXT('\n') || Character >= 0x20)
		{
			Clean.AppendChar(Character);
		}
	}
	const FString Base = bAllSelected ? FString() : EditedText;
	bAllSelected = false;
	ChangeText(Base + Clean);
}

void SEditableText::Commit(ETextCommit::Type How)
{
	// The flags are cleared before the delegate runs, so a focus loss it causes does not commit a
	// second time.
	bEditing = false;
	bAllSelected = false;
	OnTextCommitted.ExecuteIfBound(GetText(), How);
}

FReply SEditableText::OnKeyChar(const FGeometry& MyGeometry, const FCharacterEvent& InCharacterEvent)
{
	const TCHAR Character = InCharacterEvent.GetCharacter();
	// Enter, backspace and the like also arrive as characters; they are left to OnKeyDown so that
	// they do not act twice.
	if (Character < 0x20 && Character != TEXT('\t'))
	{
		return FReply::Unhandled();
	}
	InsertText(FString::Chr(Character));
	return FReply::Handled();
}

FReply SEditableText::OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent)
{
	// The owner's handler sees the key first and can replace any of the built-in keys below by
	// returning a handled reply.
	if (OnKeyDownHandler.IsBound())
	{
		const FReply Handled = OnKeyDownHandler.Execute(MyGeometry, InKeyEvent);
		if (Handled.IsEventHandled()) { return Handled; }
	}
	const FKey Key = InKeyEvent.GetKey();
	if (Key == EKeys::Enter)
	{
		// In a multi-line field plain Enter breaks the line, and Ctrl+Enter commits.
		if (bMultiLine && !InKeyEvent.IsControlDown())
		{
			InsertText(TEXT("\n"));
			return FReply::Handled();
		}
		Commit(ETextCommit::OnEnter);
		FReply Reply = FReply::Handled();
		// Focus is cleared after the commit, when bEditing is already false, so OnFocusLost adds
		// no second commit. A multi-line field keeps its focus.
		if (bClearFocusOnCommit.Get(true) && !bMultiLine)
		{
			Reply.ClearUserFocus();
		}
		return Reply;
	}
	if (Key == EKeys::BackSpace || Key == EKeys::Delete)
	{
		// BackSpace and Delete both take the last character, or everything when all is selected.
		// The key counts as handled even if there is nothing to remove.
		if (!IsReadOnly() && !EditedText.IsEmpty())
		{
			const FString Shorter = bAllSelected ? FString() : EditedText.LeftChop(1);
			bAllSelected = false;
			ChangeText(Shorter);
		}
		return FReply::Handled();
	}
	if (Key == EKeys::A && InKeyEvent.IsControlDown())
	{
		SelectAllText();
		return FReply::Handled();
	}
	if (Key == EKeys::V && InKeyEvent.IsControlDown())
	{
		FString Pasted;
		FPlatformApplicationMisc::ClipboardPaste(Pasted);
		InsertText(Pasted);
		return FReply::Handled();
	}
	if (Key == EKeys::C && InKeyEvent.IsControlDown())
	{
		// Password text never reaches the clipboard from here, yet the key is still consumed.
		if (!bPassword.Get(false))
		{
			FPlatformApplicationMisc::ClipboardCopy(*EditedText);
		}
		return FReply::Handled();
	}
	if (Key == EKeys::Escape)
	{
		// Escape ends the edit as cleared, so leaving the field after it commits nothing more.
		Commit(ETextCommit::OnCleared);
		return FReply::Handled().ClearUserFocus();
	}
	return FReply::Unhandled();
}

FReply SEditableText::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton)
	{
		return FReply::Unhandled();
	}
	return FReply::Handled().SetUserFocus(AsShared(), EFocusCause::Mouse);
}

FReply SEditableText::OnFocusReceived(const FGeometry& MyGeometry, const FFocusEvent& InFocusEvent)
{
	if (bSelectAllWhenFocused.Get(false))
	{
		SelectAllText();
	}
	return FReply::Handled();
}

void SEditableText::OnFocusLost(const FFocusEvent& InFocusEvent)
{
	// Leaving a field commits what was typed since the last commit (Enter commits by itself).
	if (bEditing)
	{
		Commit(ETextCommit::OnUserMovedFocus);
	}
	bAllSelected = false;
}

void SEditableText::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	// While nobody edits it, a bound text follows its source.
	if (BoundText.IsBound() && !HasKeyboardFocus() && !bEditing)
	{
		const FString Bound = BoundText.Get().ToString();
		if (!Bound.Equals(EditedText, ESearchCase::CaseSensitive))
		{
			// Written directly instead of through ChangeText, so following the source neither
			// fires OnTextChanged nor counts as an edit.
			EditedText = Bound;
			Invalidate();
		}
	}
}

// The empty case comes first, so a password field shows its hint readable; otherwise it shows one
// bullet per character, three for "abc".
FString SEditableText::GetShownString() const
{
	if (EditedText.IsEmpty())
	{
		return GetHintText().ToString();
	}
	if (bPassword.Get(false))
	{
		FString Dots;
		for (int32 Index = 0; Index < EditedText.Len(); ++Index)
		{
			Dots.AppendChar(0x2022);
		}
		return Dots;
	}
	return EditedText;
}

// Zero means no wrapping. For multi-line text a forced test width comes first, then a positive
// WrapTextAt, then automatic wrapping, which needs a width from an earlier arrange: 100 wide wraps
// at 98, leaving 2 for the caret.
float SEditableText::GetWrapWidth() const
{
	if (!bMultiLine)
	{
		return 0.0f;
	}
	if (const float Forced = UE::Testing::GetForcedTextWrapWidth(); Forced > 0.0f)
	{
		return Forced;
	}
	if (WrapTextAt.Get(0.0f) > 0.0f)
	{
		return WrapTextAt.Get();
	}
	// The caret needs its width after the longest line too.
	return AutoWrapText.Get(false) && HasBeenArranged() ? FMath::Max(1.0f, (float)GetCachedGeometry().GetLocalSize().X - Tesku::Private::EditableText::CaretWidth) : 0.0f;
}

FVector2D SEditableText::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const FVector2D Text = FSlateFontMeasure::Get().MeasureWrapped(GetShownString(), GetFont(), GetWrapWidth(), LayoutScaleMultiplier);
	// The minimum covers the caret too: with a minimum of 200, text 150 wide gives 200 and text
	// 199 wide gives 201.
	return FVector2D(FMath::Max((double)MinDesiredWidth.Get(0.0f), Text.X + Tesku::Private::EditableText::CaretWidth), Text.Y);
}

void SEditableText::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	OutRecord.TextLines = FSlateFontMeasure::Get().WrapLines(GetShownString(), GetFont(), GetWrapWidth(), GetPrepassLayoutScaleMultiplier());
	OutRecord.Font = GetFont();
	const FLinearColor Color = ColorAndOpacity.IsSet() ? ColorAndOpacity.Get().GetColor() : FLinearColor::White;
	// An empty field is showing its hint, which is drawn at half the text's opacity.
	const FLinearColor Shown = EditedText.IsEmpty() ? Color * FLinearColor(1.0f, 1.0f, 1.0f, 0.5f) : Color;
	OutRecord.TextColor = IsEnabledInHierarchy() ? Shown : FWidgetPaintRecord::Disabled(Shown);
}
