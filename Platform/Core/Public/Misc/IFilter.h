// IFilter: a test over items of one type, with an event raised when the test changes.
#pragma once

#include "CoreMinimal.h"

template <typename TItemType>
class IFilter
{
public:
	virtual ~IFilter() = default;

	DECLARE_EVENT(IFilter<TItemType>, FChangedEvent);

	/** True when the item passes. */
	virtual bool PassesFilter(TItemType InItem) const = 0;
	/** Raised when what the filter lets through changed. */
	virtual FChangedEvent& OnChanged() = 0;
};
