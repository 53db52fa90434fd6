// FCoreStyle: the default font of a typeface at a size, and the application style by its older name.
#pragma once

#include "Styling/AppStyle.h"

/** The default font of a typeface at a size (the engine's core style's call). */
class SLATECORE_API FCoreStyle
{
public:
	static const ISlateStyle& Get() { return FAppStyle::Get(); }
	static FSlateFontInfo GetDefaultFontStyle(const FName TypefaceFontName, const float Size);
};
