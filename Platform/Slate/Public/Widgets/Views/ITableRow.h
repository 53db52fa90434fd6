// ITableRow: a row (or tile) that a list view made for one of its items.
#pragma once

#include "CoreMinimal.h"

class SWidget;

class ITableRow
{
public:
	virtual ~ITableRow() = default;
	virtual TSharedRef<SWidget> AsWidget() = 0;
	/** The row's place in the list's items. */
	virtual int32 GetIndexInList() const = 0;
	virtual void SetIndexInList(int32 InIndex) = 0;
	virtual bool IsItemSelected() const = 0;
};
