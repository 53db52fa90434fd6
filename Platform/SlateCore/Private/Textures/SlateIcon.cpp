/*
 * Resolves an icon to a brush at each call through the style registry, giving null while the icon
 * is unset or its style set is not registered.
 */
#include "Textures/SlateIcon.h"

#include "Styling/ISlateStyle.h"
#include "Styling/SlateStyleRegistry.h"

const FSlateBrush* FSlateIcon::GetIcon() const
{
	const ISlateStyle* Style = bIsSet ? FSlateStyleRegistry::FindSlateStyle(StyleSetName) : nullptr;
	return Style != nullptr ? Style->GetBrush(StyleName) : nullptr;
}

const FSlateBrush* FSlateIcon::GetOptionalIcon() const
{
	const ISlateStyle* Style = bIsSet ? FSlateStyleRegistry::FindSlateStyle(StyleSetName) : nullptr;
	return Style != nullptr ? Style->GetOptionalBrush(StyleName) : nullptr;
}
