// SEditorViewportArea: the part of the editor's main window where the level editor shows its
// active viewport. The viewport takes the area's size in pixels, so a screenshot of it is what
// the window shows beside the docked tabs.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

class SEditorViewportArea : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SEditorViewportArea) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) {}

	void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;

protected:
	FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override { return FVector2D(0.0, 0.0); }
};
