// SButton: a pressable border around its content (or a text); a press and release inside it is a
// click, which runs OnClicked.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Layout/SBorder.h"

// Turns pointer and keyboard input into a click, reported through a delegate whose FReply tells
// the caller how the input was handled. The mouse handlers share bIsPressed, which spans the time
// from press to release or loss of capture. Press, release, hover and unhover have delegates of
// their own that return nothing. Look and padding come from a style held by value plus a padding
// attribute, on top of what the border base provides.
DECLARE_DELEGATE_RetVal(FReply, FOnClicked);

class SLATE_API SButton : public SBorder
{
public:
	SLATE_BEGIN_ARGS(SButton)
		: _ButtonStyle(nullptr), _TextStyle(nullptr), _HAlign(HAlign_Fill), _VAlign(VAlign_Fill), _ContentPadding(FMargin(4.0f, 2.0f)),
		  _ClickMethod(EButtonClickMethod::DownAndUp), _IsFocusable(true), _ButtonColorAndOpacity(FLinearColor::White),
		  _ForegroundColor(FSlateColor::UseForeground())
	{
	}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_STYLE_ARGUMENT(FButtonStyle, ButtonStyle)
		SLATE_STYLE_ARGUMENT(FTextBlockStyle, TextStyle)
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_EVENT(FOnClicked, OnClicked)
		SLATE_EVENT(FSimpleDelegate, OnPressed)
		SLATE_EVENT(FSimpleDelegate, OnReleased)
		SLATE_EVENT(FSimpleDelegate, OnHovered)
		SLATE_EVENT(FSimpleDelegate, OnUnhovered)
		SLATE_ARGUMENT(EButtonClickMethod::Type, ClickMethod)
		SLATE_ARGUMENT(bool, IsFocusable)
		SLATE_ATTRIBUTE(FSlateColor, ButtonColorAndOpacity)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	bool IsPressed() const { return bIsPressed; }
	// Replaces the earlier handler; the delegate holds a single binding, so two listeners cannot
	// both be attached here.
	void SetOnClicked(FOnClicked InOnClicked) { OnClicked = InOnClicked; }
	void SetButtonStyle(const FButtonStyle* InStyle);
	// Refers to the button's own copy, so the reference must not outlive the button, and its
	// contents can change with SetButtonStyle.
	const FButtonStyle& GetButtonStyle() const { return Style; }
	void SetContentPadding(const TAttribute<FMargin>& InPadding) { ContentPadding = InPadding; }
	/** Runs the click as a release inside the button would; refused (unhandled) while disabled. */
	FReply SimulateClick();

	// Depends only on the construction argument, as no setter changes it afterwards.
	virtual bool SupportsKeyboardFocus() const override { return bIsFocusable; }
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	// Slate delivers the second press of a quick pair here instead of to OnMouseButtonDown, so
	// rapid clicking depends on this override.
	virtual FReply OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual void OnMouseEnter(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual void OnMouseLeave(const FPointerEvent& MouseEvent) override;
	/** A press that loses the capture is released, so OnReleased always follows OnPressed. */
	virtual void OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent) override;
	virtual FReply OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) override;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	FMargin GetCombinedPadding() const;
	FReply ExecuteOnClick();

	FButtonStyle Style;
	// An attribute, so a bound padding can change between layouts without a call to the button.
	TAttribute<FMargin> ContentPadding;
	FOnClicked OnClicked;
	FSimpleDelegate OnPressed;
	FSimpleDelegate OnReleased;
	FSimpleDelegate OnHovered;
	FSimpleDelegate OnUnhovered;
	EButtonClickMethod::Type ClickMethod = EButtonClickMethod::DownAndUp;
	bool bIsFocusable = true;
	// Must be cleared on each path that ends a press, including lost capture, or the button would
	// go on reporting itself pressed.
	bool bIsPressed = false;
};
