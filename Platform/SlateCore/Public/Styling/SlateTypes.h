// The widget styles: text, buttons, check boxes, text boxes, progress bars, sliders, rows, combos.
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Layout/Margin.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateWidgetStyle.h"
#include "Types/SlateEnums.h"

// Defines the data that each kind of widget draws itself with: brushes, paddings, fonts and
// colours, grouped in one struct per widget type. The macro declares a field and a setter that
// returns the struct itself, its type deduced through auto&, so setters chain without losing the
// concrete type. Each struct also reports a type name, both without an object and through the
// virtual call, so a style held as FSlateWidgetStyle can still be told apart. Larger styles
// contain smaller ones by value, so changing the source afterwards does not change the copy.
#define TESKU_STYLE_MEMBER(Type, Name) \
	Type Name; \
	auto& Set##Name(const Type& In##Name) { Name = In##Name; return *this; }

struct FTextBlockStyle : public FSlateWidgetStyle
{
	// The name is built on the first call and then shared, so returning a reference to it is
	// valid. Code that knows only the type can compare this with GetTypeName of a stored style.
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FTextBlockStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	TESKU_STYLE_MEMBER(FSlateFontInfo, Font)
	FSlateColor ColorAndOpacity = FLinearColor::White;
	// Written by hand because the macro leaves no place for an initial value. The field starts as
	// a specified white, not as a foreground role, so IsColorSpecified is true until a role is
	// set.
	FTextBlockStyle& SetColorAndOpacity(const FSlateColor& In) { ColorAndOpacity = In; return *this; }
	// Changes the size inside the current Font, so call it after SetFont:
	// SetFont(F).SetFontSize(12) ends at 12, while the reverse order ends with the size in F.
	FTextBlockStyle& SetFontSize(float InSize) { Font.Size = InSize; return *this; }
};

struct FButtonStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FButtonStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// NormalForeground, below, has no chained setter and must be assigned directly; it starts as
	// the foreground role, not a fixed colour.
	TESKU_STYLE_MEMBER(FSlateBrush, Normal)
	TESKU_STYLE_MEMBER(FSlateBrush, Hovered)
	TESKU_STYLE_MEMBER(FSlateBrush, Pressed)
	TESKU_STYLE_MEMBER(FSlateBrush, Disabled)
	TESKU_STYLE_MEMBER(FMargin, NormalPadding)
	TESKU_STYLE_MEMBER(FMargin, PressedPadding)
	FSlateColor NormalForeground = FSlateColor::UseForeground();
};

struct FCheckBoxStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FCheckBoxStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// The nine images pair three check states with three pointer states: plain, hovered and
	// pressed. A new look needs all nine set, as nothing here falls back from, say,
	// CheckedHoveredImage to CheckedImage.
	TESKU_STYLE_MEMBER(ESlateCheckBoxType::Type, CheckBoxType)
	TESKU_STYLE_MEMBER(FSlateBrush, UncheckedImage)
	TESKU_STYLE_MEMBER(FSlateBrush, UncheckedHoveredImage)
	TESKU_STYLE_MEMBER(FSlateBrush, UncheckedPressedImage)
	TESKU_STYLE_MEMBER(FSlateBrush, CheckedImage)
	TESKU_STYLE_MEMBER(FSlateBrush, CheckedHoveredImage)
	TESKU_STYLE_MEMBER(FSlateBrush, CheckedPressedImage)
	TESKU_STYLE_MEMBER(FSlateBrush, UndeterminedImage)
	TESKU_STYLE_MEMBER(FSlateBrush, UndeterminedHoveredImage)
	TESKU_STYLE_MEMBER(FSlateBrush, UndeterminedPressedImage)
	TESKU_STYLE_MEMBER(FMargin, Padding)
	TESKU_STYLE_MEMBER(FSlateColor, ForegroundColor)
	TESKU_STYLE_MEMBER(FSlateColor, CheckedForeground)
	TESKU_STYLE_MEMBER(FName, CheckedSound)
	TESKU_STYLE_MEMBER(FName, UncheckedSound)
};

struct FEditableTextBoxStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FEditableTextBoxStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// ForegroundColor is separate from TextStyle.ColorAndOpacity, and setting one leaves the other
	// alone. They also start differently: the former as the foreground role, the latter as
	// specified white.
	TESKU_STYLE_MEMBER(FSlateBrush, BackgroundImageNormal)
	TESKU_STYLE_MEMBER(FSlateBrush, BackgroundImageFocused)
	TESKU_STYLE_MEMBER(FMargin, Padding)
	TESKU_STYLE_MEMBER(FTextBlockStyle, TextStyle)
	TESKU_STYLE_MEMBER(FSlateColor, ForegroundColor)
};

struct FProgressBarStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FProgressBarStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	TESKU_STYLE_MEMBER(FSlateBrush, BackgroundImage)
	TESKU_STYLE_MEMBER(FSlateBrush, FillImage)
	TESKU_STYLE_MEMBER(FSlateBrush, MarqueeImage)
};

struct FSliderStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FSliderStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// Only the two images have setters. BarThickness starts at 2 and is changed by assigning to
	// the field.
	TESKU_STYLE_MEMBER(FSlateBrush, NormalBarImage)
	TESKU_STYLE_MEMBER(FSlateBrush, NormalThumbImage)
	float BarThickness = 2.0f;
};

struct FTableRowStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FTableRowStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	TESKU_STYLE_MEMBER(FSlateBrush, EvenRowBackgroundBrush)
	TESKU_STYLE_MEMBER(FSlateBrush, OddRowBackgroundBrush)
	TESKU_STYLE_MEMBER(FSlateBrush, ActiveBrush)
	TESKU_STYLE_MEMBER(FSlateBrush, InactiveBrush)
};

struct FComboButtonStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FComboButtonStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// A complete button style is nested here, so its brushes are reached as ButtonStyle.Normal and
	// so on.
	TESKU_STYLE_MEMBER(FButtonStyle, ButtonStyle)
	TESKU_STYLE_MEMBER(FSlateBrush, DownArrowImage)
	TESKU_STYLE_MEMBER(FMargin, ContentPadding)
};

struct FComboBoxStyle : public FSlateWidgetStyle
{
	static const FName& GetStaticTypeName() { static const FName Name(TEXT("FComboBoxStyle")); return Name; }
	virtual const FName GetTypeName() const override { return GetStaticTypeName(); }

	// The nested combo button style has a ContentPadding of its own; setting the one below does
	// not change it.
	TESKU_STYLE_MEMBER(FComboButtonStyle, ComboButtonStyle)
	TESKU_STYLE_MEMBER(FMargin, ContentPadding)
};

#undef TESKU_STYLE_MEMBER
