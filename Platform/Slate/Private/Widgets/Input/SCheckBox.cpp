/*
 * Draws and runs a two- or three-state check control that shows as a tick box beside its content
 * or as a toggle button whose whole area is the brush. Mouse and key input ends in
 * ToggleCheckedState, which changes or reports the state. Measuring, arranging and painting all
 * branch on CheckBoxType and read the widget's own copy of the style.
 */
#include "Widgets/Input/SCheckBox.h"

#include "Layout/LayoutUtils.h"
#include "Rendering/WidgetPaintRecord.h"
#include "Styling/AppStyle.h"

void SCheckBox::Construct(const FArguments& InArgs)
{
	Style = InArgs._Style != nullptr ? *InArgs._Style : FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("Checkbox"));
	CheckBoxType = InArgs._Type.IsSet() ? InArgs._Type.GetValue() : Style.CheckBoxType;
	IsCheckboxChecked = InArgs._IsChecked;
	OnCheckStateChanged = InArgs._OnCheckStateChanged;
	PaddingOverride = InArgs._Padding;
	bIsFocusable = InArgs._IsFocusable;
	if (InArgs._ForegroundColor.IsSet())
	{
		ForegroundColor = InArgs._ForegroundColor;
	}
	// The padding is read through a lambda, so a later SetStyle takes effect without rebuilding
	// the slot, while a set PaddingOverride still wins.
	ChildSlot.HAlign(InArgs._HAlign).Padding(TAttribute<FMargin>::CreateLambda([this]() { return PaddingOverride.IsSet() ? PaddingOverride.Get() : Style.Padding; }))
		[InArgs._Content.Widget];
}

// A null style changes nothing. Otherwise the type follows the new style too, replacing one given
// to Construct.
void SCheckBox::SetStyle(const FCheckBoxStyle* InStyle)
{
	if (InStyle != nullptr)
	{
		Style = *InStyle;
		CheckBoxType = Style.CheckBoxType;
	}
}

void SCheckBox::ToggleCheckedState()
{
	// Undetermined also goes to Checked. The target is worked out once, before Set below changes
	// what GetCheckedState reads.
	const ECheckBoxState NewState = GetCheckedState() == ECheckBoxState::Checked ? ECheckBoxState::Unchecked : ECheckBoxState::Checked;
	// A bound state belongs to its source: it is not overwritten here, and the delegate's listener
	// has to bring about the change.
	if (!IsCheckboxChecked.IsBound())
	{
		IsCheckboxChecked.Set(NewState);
	}
	OnCheckStateChanged.ExecuteIfBound(NewState);
}

float SCheckBox::GetBoxWidth() const
{
	return CheckBoxType == ESlateCheckBoxType::CheckBox ? (float)Style.UncheckedImage.ImageSize.X : 0.0f;
}

// The box adds to the width, and the taller part sets the height: a 16x16 box with 40x20 content
// wants 56x20.
FVector2D SCheckBox::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const FVector2D Content = SCompoundWidget::ComputeDesiredSize(LayoutScaleMultiplier);
	if (CheckBoxType == ESlateCheckBoxType::ToggleButton)
	{
		return Content;
	}
	const FVector2D Box = Style.UncheckedImage.ImageSize;
	return FVector2D(Box.X + Content.X, FMath::Max(Box.Y, Content.Y));
}

void SCheckBox::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	// The tick box sits on the left; the content takes the rest.
	const float BoxWidth = GetBoxWidth();
	const TSharedRef<SWidget>& Child = ChildSlot.GetWidget();
	// With a width of 100 and a 16 wide box the content gets 84, shifted right by 16 below. A
	// toggle button has box width 0, so its content gets everything.
	const FVector2D Area(FMath::Max(0.0, AllottedGeometry.GetLocalSize().X - BoxWidth), AllottedGeometry.GetLocalSize().Y);
	FVector2D Offset;
	FVector2D Size;
	AlignChild(Area, Child->GetDesiredSize(), ChildSlot.GetPadding(), ChildSlot.GetHorizontalAlignment(), ChildSlot.GetVerticalAlignment(), Offset, Size);
	ArrangedChildren.AddWidget(AllottedGeometry, Child, Offset + FVector2D(BoxWidth, 0.0), Size);
}

FReply SCheckBox::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || !IsEnabled())
	{
		return FReply::Unhandled();
	}
	bIsPressed = true;
	// Capturing the mouse brings the release back here even when the pointer has left the widget.
	return FReply::Handled().CaptureMouse(AsShared());
}

FReply SCheckBox::OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || !bIsPressed)
	{
		return FReply::Unhandled();
	}
	bIsPressed = false;
	// Releasing outside the widget drops the click but still gives up the capture.
	if (IsEnabled() && MyGeometry.IsUnderLocation(MouseEvent.GetScreenSpacePosition()))
	{
		ToggleCheckedState();
	}
	return FReply::Handled().ReleaseMouseCapture();
}

FReply SCheckBox::OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent)
{
	if (IsEnabled() && (InKeyEvent.GetKey() == EKeys::SpaceBar || InKeyEvent.GetKey() == EKeys::Enter))
	{
		ToggleCheckedState();
		return FReply::Handled();
	}
	return FReply::Unhandled();
}

// Pressed wins over hovered in each state. The result points into Style, so it must not outlive
// this widget.
const FSlateBrush* SCheckBox::GetCheckImage() const
{
	switch (GetCheckedState())
	{
	case ECheckBoxState::Checked:
		return bIsPressed ? &Style.CheckedPressedImage : bIsHovered ? &Style.CheckedHoveredImage : &Style.CheckedImage;
	case ECheckBoxState::Undetermined:
		return bIsPressed ? &Style.UndeterminedPressedImage : bIsHovered ? &Style.UndeterminedHoveredImage : &Style.UndeterminedImage;
	default:
		return bIsPressed ? &Style.UncheckedPressedImage : bIsHovered ? &Style.UncheckedHoveredImage : &Style.UncheckedImage;
	}
}

void SCheckBox::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	if (CheckBoxType == ESlateCheckBoxType::ToggleButton)
	{
		OutRecord.Brush = GetCheckImage();
		return;
	}
	// A check box is its box, centred on the left, beside its label; the rest stays clear.
	const FSlateBrush* Box = GetCheckImage();
	const FVector2D BoxSize = Box->ImageSize;
	const double Height = GetCachedGeometry().GetLocalSize().Y;
	const FLinearColor Tint = IsEnabledInHierarchy() ? FLinearColor::White : FWidgetPaintRecord::Disabled(FLinearColor::White);
	// A 16 high box in a height of 24 starts at 4; a box taller than the widget starts at 0 rather
	// than above it.
	OutRecord.PlacedBrushes.Add({Box, Tint, FVector2D(0.0, FMath::Max(0.0, (Height - BoxSize.Y) * 0.5)), BoxSize});
}
