// SSlider: a value between a minimum and a maximum set by dragging a handle; the drag begins and
// ends a capture (the end is where callers save).
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

DECLARE_DELEGATE_OneParam(FOnFloatValueChanged, float);

class SLATE_API SSlider : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SSlider) : _Value(0.0f), _MinValue(0.0f), _MaxValue(1.0f), _StepSize(0.01f), _MouseUsesStep(false), _Locked(false), _Orientation(Orient_Horizontal), _IsFocusable(true) {}
		SLATE_ATTRIBUTE(float, Value)
		SLATE_ARGUMENT(float, MinValue)
		SLATE_ARGUMENT(float, MaxValue)
		SLATE_ATTRIBUTE(float, StepSize)
		SLATE_ARGUMENT(bool, MouseUsesStep)
		SLATE_ATTRIBUTE(bool, Locked)
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_ARGUMENT(bool, IsFocusable)
		SLATE_EVENT(FOnFloatValueChanged, OnValueChanged)
		SLATE_EVENT(FSimpleDelegate, OnMouseCaptureBegin)
		SLATE_EVENT(FSimpleDelegate, OnMouseCaptureEnd)
		SLATE_EVENT(FSimpleDelegate, OnControllerCaptureBegin)
		SLATE_EVENT(FSimpleDelegate, OnControllerCaptureEnd)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	float GetValue() const { return ValueAttribute.Get(); }
	float GetNormalizedValue() const;
	void SetValue(const TAttribute<float>& InValue) { ValueAttribute = InValue; }
	void SetMinAndMaxValues(float InMin, float InMax) { MinValue = InMin; MaxValue = FMath::Max(InMin, InMax); }
	float GetMinValue() const { return MinValue; }
	float GetMaxValue() const { return MaxValue; }
	bool IsLocked() const { return LockedAttribute.Get(); }
	bool IsCapturing() const { return bCapturing; }

	/** The value a person reaches by moving the handle: clamped, on a step, reported when it changed. */
	void CommitValue(float NewValue);
	/** A drag begins, by the mouse or (bController) by a controller's keys. */
	void BeginCapture(bool bController = false);
	/** The drag ends: the end event of whichever began it. */
	void EndCapture();
	bool GetMouseUsesStep() const { return bMouseUsesStep; }

	virtual bool SupportsKeyboardFocus() const override { return bIsFocusable; }
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseMove(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual void OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent) override;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(16.0, 16.0); }
	float PositionToValue(const FGeometry& MyGeometry, const FVector2D& ScreenPosition) const;

	/** The track and the handle, from the application's style. */
	FSliderStyle Style;
	TAttribute<float> ValueAttribute;
	TAttribute<float> StepSize;
	TAttribute<bool> LockedAttribute;
	float MinValue = 0.0f;
	float MaxValue = 1.0f;
	EOrientation Orientation = Orient_Horizontal;
	bool bIsFocusable = true;
	bool bCapturing = false;
	bool bControllerCapture = false;
	bool bMouseUsesStep = false;
	FOnFloatValueChanged OnValueChanged;
	FSimpleDelegate OnMouseCaptureBegin;
	FSimpleDelegate OnMouseCaptureEnd;
	FSimpleDelegate OnControllerCaptureBegin;
	FSimpleDelegate OnControllerCaptureEnd;
};
