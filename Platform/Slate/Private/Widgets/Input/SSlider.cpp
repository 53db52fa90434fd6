/*
 * Lets the user drag a handle along a track to pick a number between MinValue and MaxValue. A
 * press starts a capture, moves turn the pointer position into a value, and the release or a lost
 * capture ends it. Every change goes through CommitValue, which clamps, snaps and notifies.
 */
#include "Widgets/Input/SSlider.h"

#include "Styling/AppStyle.h"

void SSlider::Construct(const FArguments& InArgs)
{
	Style = FAppStyle::GetWidgetStyle<FSliderStyle>(TEXT("Slider"));
	ValueAttribute = InArgs._Value;
	StepSize = InArgs._StepSize;
	LockedAttribute = InArgs._Locked;
	MinValue = InArgs._MinValue;
	// The maximum is never below the minimum, which the clamps rely on. Where both are equal,
	// GetNormalizedValue returns 0 instead of dividing by zero.
	MaxValue = FMath::Max(InArgs._MinValue, InArgs._MaxValue);
	Orientation = InArgs._Orientation;
	bIsFocusable = InArgs._IsFocusable;
	OnValueChanged = InArgs._OnValueChanged;
	OnMouseCaptureBegin = InArgs._OnMouseCaptureBegin;
	OnMouseCaptureEnd = InArgs._OnMouseCaptureEnd;
	OnControllerCaptureBegin = InArgs._OnControllerCaptureBegin;
	OnControllerCaptureEnd = InArgs._OnControllerCaptureEnd;
	bMouseUsesStep = InArgs._MouseUsesStep;
}

float SSlider::GetNormalizedValue() const
{
	return MaxValue > MinValue ? (GetValue() - MinValue) / (MaxValue - MinValue) : 0.0f;
}

void SSlider::CommitValue(float NewValue)
{
	float Value = FMath::Clamp(NewValue, MinValue, MaxValue);
	const float Step = StepSize.Get(0.0f);
	if (Step > 0.0f)
	{
		// Steps count from MinValue, and the second clamp catches rounding past the end. With
		// range 0 to 11 and step 4, 5 becomes 4, while 11 rounds to 12 and is cut back to 11.
		Value = FMath::Clamp(MinValue + FMath::RoundToFloat((Value - MinValue) / Step) * Step, MinValue, MaxValue);
	}
	if (Value == GetValue())
	{
		return;
	}
	// A bound value is left to its source; only the delegate tells the owner what was picked.
	if (!ValueAttribute.IsBound())
	{
		ValueAttribute.Set(Value);
	}
	OnValueChanged.ExecuteIfBound(Value);
}

void SSlider::BeginCapture(bool bController)
{
	if (!bCapturing)
	{
		bCapturing = true;
		bControllerCapture = bController;
		(bController ? OnControllerCaptureBegin : OnMouseCaptureBegin).ExecuteIfBound();
	}
}

// Safe to call twice: the flag lets only the first call notify, so a release followed by a capture
// loss gives one end event, matching the kind that began.
void SSlider::EndCapture()
{
	if (bCapturing)
	{
		bCapturing = false;
		(bControllerCapture ? OnControllerCaptureEnd : OnMouseCaptureEnd).ExecuteIfBound();
	}
}

float SSlider::PositionToValue(const FGeometry& MyGeometry, const FVector2D& ScreenPosition) const
{
	const FVector2D Local = MyGeometry.AbsoluteToLocal(ScreenPosition);
	const FVector2D Size = MyGeometry.GetLocalSize();
	// A vertical slider grows upwards, hence the inversion. In a 200 long slider with range 10 to
	// 50, position 50 gives 20 horizontally and 40 vertically. A slider without size yields the
	// minimum.
	const double Fraction = Orientation == Orient_Horizontal ? (Size.X > 0.0 ? Local.X / Size.X : 0.0) : (Size.Y > 0.0 ? 1.0 - Local.Y / Size.Y : 0.0);
	return MinValue + (float)FMath::Clamp(Fraction, 0.0, 1.0) * (MaxValue - MinValue);
}

FReply SSlider::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || IsLocked() || !IsEnabled())
	{
		return FReply::Unhandled();
	}
	// The capture begins before the first value change, so listeners get the begin event first.
	BeginCapture();
	CommitValue(PositionToValue(MyGeometry, MouseEvent.GetScreenSpacePosition()));
	return FReply::Handled().CaptureMouse(AsShared());
}

FReply SSlider::OnMouseMove(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (!bCapturing)
	{
		return FReply::Unhandled();
	}
	CommitValue(PositionToValue(MyGeometry, MouseEvent.GetScreenSpacePosition()));
	return FReply::Handled();
}

FReply SSlider::OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (!bCapturing)
	{
		return FReply::Unhandled();
	}
	EndCapture();
	return FReply::Handled().ReleaseMouseCapture();
}

void SSlider::OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent)
{
	EndCapture();
}

void SSlider::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	// A thin track across the widget and the handle on it where the value stands.
	const FVector2D Size = GetCachedGeometry().GetLocalSize();
	const FVector2D Thumb = Style.NormalThumbImage.ImageSize;
	const double Fraction = FMath::Clamp((double)GetNormalizedValue(), 0.0, 1.0);
	const FLinearColor Tint = IsEnabledInHierarchy() ? FLinearColor::White : FWidgetPaintRecord::Disabled(FLinearColor::White);
	const double Bar = Style.BarThickness;
	if (Orientation == Orient_Horizontal)
	{
		// The handle's left edge travels the width less the handle, and the track starts half a
		// handle in. With width 110 and handle 10, travel is 100: the track runs from 5 to 105,
		// and at half value the handle starts at 50.
		const double Travel = FMath::Max(0.0, Size.X - Thumb.X);
		OutRecord.PlacedBrushes.Add({&Style.NormalBarImage, Tint, FVector2D(Thumb.X * 0.5, (Size.Y - Bar) * 0.5), FVector2D(Travel, Bar)});
		OutRecord.PlacedBrushes.Add({&Style.NormalThumbImage, Tint, FVector2D(Travel * Fraction, (Size.Y - Thumb.Y) * 0.5), Thumb});
	}
	else
	{
		const double Travel = FMath::Max(0.0, Size.Y - Thumb.Y);
		OutRecord.PlacedBrushes.Add({&Style.NormalBarImage, Tint, FVector2D((Size.X - Bar) * 0.5, Thumb.Y * 0.5), FVector2D(Bar, Travel)});
		// Inverted like PositionToValue, so the highest value stands at the top.
		OutRecord.PlacedBrushes.Add({&Style.NormalThumbImage, Tint, FVector2D((Size.X - Thumb.X) * 0.5, Travel * (1.0 - Fraction)), Thumb});
	}
}
