// FTeskuTagFilter: one Content Browser filter over a search tag of imported meshes, made from its
// spec; it reads the item's attribute, so filtering never loads an asset.
#pragma once

#include "CoreMinimal.h"
#include "FrontendFilterBase.h"

/** How a filter tests the tag's text. */
enum class ETeskuTagFilterMode : uint8
{
	/** Equal to the value, ignoring case. */
	Equals = 0,
	/** One item of the comma list equals the value, ignoring case. */
	ListContains = 1,
	/** A number whose size band is the value. */
	InSizeBand = 2,
	/** A number above 0. */
	PositiveNumber = 3,
};

/** What one filter is: where it shows, what it is called, which tag it reads and how. */
struct FTeskuTagFilterSpec
{
	TSharedPtr<FFrontendFilterCategory> Category;
	/** Unique within a browser's list. */
	FString Name;
	FText DisplayName;
	FText ToolTip;
	FName Tag;
	FString Value;
	ETeskuTagFilterMode Mode = ETeskuTagFilterMode::Equals;
};

class TESKUEDITOR_API FTeskuTagFilter : public FFrontendFilter
{
public:
	explicit FTeskuTagFilter(const FTeskuTagFilterSpec& Spec);

	FString GetName() const override { return Name; }
	bool PassesFilter(FAssetFilterType InItem) const override;
	FText GetDisplayName() const override { return DisplayName; }
	FText GetToolTipText() const override { return ToolTip; }
	/** The style set's accent colour. */
	FLinearColor GetColor() const override;
	FName GetIconName() const override { return NAME_None; }
	bool IsInverseFilter() const override { return false; }

	/** The test on a tag's text, by mode. */
	static bool TextPasses(const FString& Text, ETeskuTagFilterMode Mode, const FString& Value);

private:
	FString Name;
	FText DisplayName;
	FText ToolTip;
	FName Tag;
	FString Value;
	ETeskuTagFilterMode Mode;
};
