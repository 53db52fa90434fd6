#include "Widgets/Input/SSlider.h"

#include "Styling/AppStyle.h"

void SSlider::Construct(const FArguments& InArgs)
{
	ValueAttribute = InArgs._Value;
	StepSize = InArgs._StepSize;
	LockedAttribute = InArgs._Locked;
	MinValue = InArgs._MinValue;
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
		Value = FMath::Clamp(MinValue + FMath::RoundToFloat((Value - MinValue) / Step) * Step, MinValue, MaxValue);
	}
	if (Value == GetValue())
	{
		return;
	}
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
	const double Fraction = Orientation == Orient_Horizontal ? (Size.X > 0.0 ? Local.X / Size.X : 0.0) : (Size.Y > 0.0 ? 1.0 - Local.Y / Size.Y : 0.0);
	return MinValue + (float)FMath::Clamp(Fraction, 0.0, 1.0) * (MaxValue - MinValue);
}

FReply SSlider::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton || IsLocked() || !IsEnabled())
	{
		return FReply::Unhandled();
	}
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
	OutRecord.Brush = FAppStyle::GetBrush(TEXT("Brushes.Recessed"));
	OutRecord.FillFraction = GetNormalizedValue();
	OutRecord.FillColor = FLinearColor(0.0f, 0.44f, 0.88f, 1.0f);
}
