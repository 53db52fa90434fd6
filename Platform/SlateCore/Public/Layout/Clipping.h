// EWidgetClipping: whether a widget cuts what its children draw outside its bounds.
#pragma once

#include "CoreMinimal.h"

enum class EWidgetClipping : uint8
{
	Inherit,
	ClipToBounds,
	ClipToBoundsWithoutIntersecting,
	ClipToBoundsAlways,
	OnDemand,
};

/** The three modes that cut children to the widget's rectangle. */
inline bool IsClippingToBounds(EWidgetClipping Clipping)
{
	return Clipping == EWidgetClipping::ClipToBounds || Clipping == EWidgetClipping::ClipToBoundsWithoutIntersecting
		|| Clipping == EWidgetClipping::ClipToBoundsAlways;
}
