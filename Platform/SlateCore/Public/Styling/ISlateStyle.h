// ISlateStyle: a named set of colours, brushes, fonts, numbers, margins and widget styles read by key.
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Layout/Margin.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateColor.h"
#include "Styling/SlateWidgetStyle.h"

class SLATECORE_API ISlateStyle
{
public:
	virtual ~ISlateStyle() = default;

	virtual const FName& GetStyleSetName() const = 0;
	/** A colour; an unknown key gives white. */
	virtual const FLinearColor& GetColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	virtual const FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	/** A brush; an unknown key gives the default brush (never null). */
	virtual const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	/** A brush, or the given default for an unknown key. */
	virtual const FSlateBrush* GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FSlateBrush* const DefaultBrush = nullptr) const = 0;
	virtual const FSlateBrush* GetDefaultBrush() const = 0;
	virtual FSlateFontInfo GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	virtual float GetFloat(const FName PropertyName, const ANSICHAR* Specifier = nullptr, float DefaultValue = 0.0f) const = 0;
	virtual FVector2D GetVector(const FName PropertyName, const ANSICHAR* Specifier = nullptr, FVector2D DefaultValue = FVector2D(0.0, 0.0)) const = 0;
	virtual const FMargin& GetMargin(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FMargin& DefaultValue = FMargin()) const = 0;
	/** Every key the set holds, in the order they were added. */
	virtual TArray<FName> GetStyleKeys() const = 0;
	virtual FString GetContentRootDir() const = 0;

	/** A widget style of the given type; an unknown key or another type gives the type's default. */
	template <typename WidgetStyleType>
	const WidgetStyleType& GetWidgetStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const
	{
		const FSlateWidgetStyle* Found = GetWidgetStyleInternal(WidgetStyleType::GetStaticTypeName(), Join(PropertyName, Specifier));
		if (Found == nullptr)
		{
			static const WidgetStyleType Default = WidgetStyleType();
			return Default;
		}
		return *static_cast<const WidgetStyleType*>(Found);
	}
	template <typename WidgetStyleType>
	bool HasWidgetStyle(const FName PropertyName) const
	{
		return GetWidgetStyleInternal(WidgetStyleType::GetStaticTypeName(), PropertyName) != nullptr;
	}

protected:
	virtual const FSlateWidgetStyle* GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName) const = 0;
	static FName Join(FName Name, const ANSICHAR* Specifier)
	{
		return Specifier == nullptr ? Name : FName(*(Name.ToString() + UTF8_TO_TCHAR(Specifier)));
	}
};
