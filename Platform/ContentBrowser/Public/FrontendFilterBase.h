// FFrontendFilter and FFrontendFilterCategory: the filters a Content Browser or asset picker offers
// in its filter menu, each shown under a category, each a test over the browser's items.
#pragma once

#include "ContentBrowserItem.h"
#include "CoreMinimal.h"
#include "Misc/IFilter.h"

using FAssetFilterType = const FContentBrowserItem&;

/** A heading of the filter menu. */
class FFrontendFilterCategory
{
public:
	FFrontendFilterCategory(const FText& InTitle, const FText& InTooltip) : Title(InTitle), Tooltip(InTooltip) {}

	const FText Title;
	const FText Tooltip;
};

class CONTENTBROWSER_API FFrontendFilter : public IFilter<FAssetFilterType>, public TSharedFromThis<FFrontendFilter>
{
public:
	explicit FFrontendFilter(TSharedPtr<FFrontendFilterCategory> InCategory) : FilterCategory(InCategory) {}
	~FFrontendFilter() override = default;

	/** The filter's system name, unique within a browser's list. */
	virtual FString GetName() const = 0;
	virtual FText GetDisplayName() const = 0;
	virtual FText GetToolTipText() const = 0;
	virtual FLinearColor GetColor() const { return FLinearColor(0.6f, 0.6f, 0.6f, 1.0f); }
	virtual FName GetIconName() const { return NAME_None; }
	virtual bool IsInverseFilter() const { return false; }
	virtual void ActiveStateChanged(bool bActive) {}
	virtual TSharedPtr<FFrontendFilterCategory> GetCategory() { return FilterCategory; }

	FChangedEvent& OnChanged() override { return ChangedEvent; }

protected:
	void BroadcastChangedEvent() const { ChangedEvent.Broadcast(); }

	TSharedPtr<FFrontendFilterCategory> FilterCategory;

private:
	FChangedEvent ChangedEvent;
};
