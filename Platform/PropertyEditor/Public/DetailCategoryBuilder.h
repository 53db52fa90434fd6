// IDetailCategoryBuilder: one category of a details view: its name, priority and sort order, and
// the rows added to it.
#pragma once

#include "CoreMinimal.h"
#include "DetailWidgetRow.h"

namespace ECategoryPriority
{
	enum Type : uint8 { Variable = 0, Transform, Important, TypeSpecific, Default, Uncommon };
}

class IDetailCategoryBuilder
{
public:
	virtual ~IDetailCategoryBuilder() = default;
	/** A row of the customisation's own, matched by FilterString when the details are searched. */
	virtual FDetailWidgetRow& AddCustomRow(const FText& FilterString, bool bForAdvanced = false) = 0;
	virtual IDetailCategoryBuilder& InitiallyCollapsed(bool bShouldBeInitiallyCollapsed) = 0;
	virtual void SetSortOrder(int32 InSortOrder) = 0;
	virtual int32 GetSortOrder() const = 0;
	virtual void SetCategoryVisibility(bool bIsVisible) = 0;
	virtual FName GetFName() const = 0;
	virtual const FText& GetDisplayName() const = 0;
	virtual ECategoryPriority::Type GetPriority() const = 0;
	virtual const TArray<TSharedRef<FDetailWidgetRow>>& GetCustomRows() const = 0;
};
