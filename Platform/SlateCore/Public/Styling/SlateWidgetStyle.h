// FSlateWidgetStyle: the base of the styles a widget type reads (button, check box, text, ...).
#pragma once

#include "CoreMinimal.h"

struct FSlateWidgetStyle
{
	virtual ~FSlateWidgetStyle() = default;
	virtual const FName GetTypeName() const = 0;
};
