/*
 * Turns mouse and keyboard input into clicks and picks brush and padding from the current state. A
 * press sets bIsPressed and captures the mouse; the release, or the loss of capture, clears it and
 * reports the release. Mouse, keyboard and simulated clicks all end in ExecuteOnClick, which
 * checks that the button is enabled.
 */
#include "Widgets/Input/SButton.h"

#include "Styling/AppStyle.h"
#include "Widgets/Text/STextBlock.h"

void SButton::Construct(const FArguments& InArgs)
{
	Style = InArgs._ButtonStyle != nullptr ? *InArgs._ButtonStyle : FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("Button"));
	ContentPadding = InArgs._ContentPadding;
	OnClicked = InArgs._OnClicked;
	OnPressed = InArgs._OnPressed;
	OnReleased = InArgs._OnReleased;
	OnHovered = InArgs._OnHovered;
	OnUnhovered = InArgs._OnUnhovered;
	ClickMethod = InArgs._ClickMethod;
	bIsFocusable = InArgs._IsFocusable;
	BorderBackgroundColor = InArgs._ButtonColorAndOpacity;
	ForegroundColor = InArgs._ForegroundColor;

	// A text without content gets a text block, as a button with a label does.
	TSharedRef<SWidget> Content = InArgs._Content.Widget;
	// Explicit content wins; the text is used only when the slot holds the null widget.
	if (Content == SNullWidget::NullWidget && InArgs._Text.IsSet())
	{
		STextBlock::FArguments TextArgs;
		TextArgs.Text(InArgs._Text).TextStyle(InArgs._TextStyle);
		Content = SArgumentNew(TextArgs, STextBlock);
	}
	// The padding is computed on each read, so it follows the pressed state and a later style
	// change.
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(TAttribute<FMargin>::CreateLambda([this]() { return GetCombinedPadding(); }))[Content];
}

void SButton::SetButtonStyle(const FButtonStyle* InStyle)
{
	if (InStyle != nullptr)
	{
		Style = *InStyle;
	}
}

FMargin SButton::GetCombinedPadding() const
{
	return ContentPadding.Get() + (bIsPressed ? Style.PressedPadding : Style.NormalPadding);
}

FVector2D SButton::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	return SCompoundWidget::ComputeDesiredSize(LayoutScaleMultiplier);
}

FReply SButton::ExecuteOnClick()
{
	if (!IsEnabled())
	{
		return FReply::Unhandled();
	}
	// A button without a click handler still consumes the click.
	return OnClicked.IsBound() ? OnClicked.Execute() : FReply::Handled();
}

FReply SButton::SimulateClick()
{
	return ExecuteOnClick();
}

FReply SButton::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || !IsEnabled())
	{
		return FReply::Unhandled();
	}
	bIsPressed = true;
	OnPressed.ExecuteIfBound();
	// In this mode the click happens on the press without capture; the later release finds
	// bIsPressed false and is left unhandled.
	if (ClickMethod == EButtonClickMethod::MouseDown)
	{
		bIsPressed = false;
		return ExecuteOnClick();
	}
	// Capture brings the release back here even when the cursor has left the button.
	return FReply::Handled().CaptureMouse(AsShared());
}

FReply SButton::OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	// The second press of a quick pair arrives as a double click, so it is treated as an ordinary
	// press.
	return OnMouseButtonDown(MyGeometry, MouseEvent);
}

FReply SButton::OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || !bIsPressed)
	{
		return FReply::Unhandled();
	}
	// Cleared before capture is given up, so OnMouseCaptureLost finds nothing to do and OnReleased
	// runs once.
	bIsPressed = false;
	OnReleased.ExecuteIfBound();
	FReply Reply = FReply::Handled();
	// A release outside the button is no click.
	if (MyGeometry.IsUnderLocation(MouseEvent.GetScreenSpacePosition()))
	{
		Reply = ExecuteOnClick();
		if (!Reply.IsEventHandled())
		{
			// The button handled the release even if the click handler declined it.
			Reply = FReply::Handled();
		}
	}
	return Reply.ReleaseMouseCapture();
}

void SButton::OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent)
{
	if (!bIsPressed)
	{
		return;
	}
	bIsPressed = false;
	OnReleased.ExecuteIfBound();
}

void SButton::OnMouseEnter(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	SBorder::OnMouseEnter(MyGeometry, MouseEvent);
	OnHovered.ExecuteIfBound();
}

void SButton::OnMouseLeave(const FPointerEvent& MouseEvent)
{
	SBorder::OnMouseLeave(MouseEvent);
	OnUnhovered.ExecuteIfBound();
}

FReply SButton::OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent)
{
	if (InKeyEvent.GetKey() == EKeys::Enter || InKeyEvent.GetKey() == EKeys::SpaceBar)
	{
		// Keys click at once, without the pressed state or its callbacks.
		return ExecuteOnClick();
	}
	return FReply::Unhandled();
}

void SButton::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	// Disabled outranks pressed, and pressed outranks hovered. The record points into Style, so it
	// must not outlive the button.
	const FSlateBrush& Brush = !IsEnabled() ? Style.Disabled : bIsPressed ? Style.Pressed : bIsHovered ? Style.Hovered : Style.Normal;
	OutRecord.Brush = &Brush;
	OutRecord.BrushTint = BorderBackgroundColor.Get().GetColor();
}
