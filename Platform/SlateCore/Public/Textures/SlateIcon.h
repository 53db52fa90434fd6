// FSlateIcon: an icon named by its style set and brush key, as tabs, menus and toolbars carry it.
#pragma once

#include "CoreMinimal.h"

struct FSlateBrush;

class SLATECORE_API FSlateIcon
{
public:
	FSlateIcon() = default;
	FSlateIcon(const FName InStyleSetName, const FName InStyleName, const FName InSmallStyleName = NAME_None)
		: StyleSetName(InStyleSetName), StyleName(InStyleName), SmallStyleName(InSmallStyleName), bIsSet(true)
	{
	}

	const FName& GetStyleSetName() const { return StyleSetName; }
	const FName& GetStyleName() const { return StyleName; }
	const FName& GetSmallStyleName() const { return SmallStyleName; }
	bool IsSet() const { return bIsSet; }
	/** The brush, from the registered style set; null when the set is not registered. */
	const FSlateBrush* GetIcon() const;
	const FSlateBrush* GetOptionalIcon() const;

	bool operator==(const FSlateIcon& Other) const
	{
		return bIsSet == Other.bIsSet && StyleSetName == Other.StyleSetName && StyleName == Other.StyleName;
	}

private:
	FName StyleSetName;
	FName StyleName;
	FName SmallStyleName;
	bool bIsSet = false;
};
