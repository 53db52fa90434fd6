// FAppStyle: the application's own style set, with the names the editor's widgets look up
// ("SimpleButton", "SmallFont", "Icons.Error", "WhiteBrush", ...).
#pragma once

#include "CoreMinimal.h"
#include "Styling/ISlateStyle.h"

// Static shortcuts that fetch the style set through Get on each call and pass the key and
// specifier on unchanged. The class holds no data of its own, so what an unknown key gives is
// decided by the style set.
class SLATECORE_API FAppStyle
{
public:
	static const ISlateStyle& Get();
	static const FName GetAppStyleSetName();

	static const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetBrush(PropertyName, Specifier); }
	// Leaving out DefaultBrush makes the fallback null, so such callers must test the result,
	// unlike with GetBrush.
	static const FSlateBrush* GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FSlateBrush* const DefaultBrush = nullptr)
	{
		return Get().GetOptionalBrush(PropertyName, Specifier, DefaultBrush);
	}
	static const FLinearColor& GetColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetColor(PropertyName, Specifier); }
	static const FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetSlateColor(PropertyName, Specifier); }
	static FSlateFontInfo GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetFontStyle(PropertyName, Specifier); }
	static const FMargin& GetMargin(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetMargin(PropertyName, Specifier); }
	static float GetFloat(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetFloat(PropertyName, Specifier); }
	template <typename WidgetStyleType>
	static const WidgetStyleType& GetWidgetStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr)
	{
		// The specifier is appended with no separator added: "Button" with ".Small" looks up
		// "Button.Small". A wrong key or type gives a shared default-constructed style, so a
		// misspelling shows up as plain looks, not as an error.
		return Get().GetWidgetStyle<WidgetStyleType>(PropertyName, Specifier);
	}
};
