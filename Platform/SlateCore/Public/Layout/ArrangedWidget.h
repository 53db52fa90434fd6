// FArrangedWidget: a child widget with the geometry its parent gave it.
#pragma once

#include "CoreMinimal.h"
#include "Layout/Geometry.h"

class SWidget;

struct FArrangedWidget
{
	FArrangedWidget(const TSharedRef<SWidget>& InWidget, const FGeometry& InGeometry) : Widget(InWidget), Geometry(InGeometry) {}

	TSharedRef<SWidget> Widget;
	FGeometry Geometry;
};
