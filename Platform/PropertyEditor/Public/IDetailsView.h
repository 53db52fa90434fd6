// IDetailsView: a details view of objects: the categories and rows their classes' layouts made,
// as a widget, searchable by the rows' filter texts.
#pragma once

#include "CoreMinimal.h"
#include "DetailLayoutBuilder.h"
#include "Widgets/SCompoundWidget.h"

/** How a details view is made. */
struct FDetailsViewArgs
{
	bool bAllowSearch = true;
	bool bHideSelectionTip = false;
	bool bShowOptions = true;
	FName ViewIdentifier;
};

class IDetailsView : public SCompoundWidget
{
public:
	virtual void SetObject(UObject* InObject, bool bForceRefresh = false) = 0;
	virtual void SetObjects(const TArray<UObject*>& InObjects, bool bForceRefresh = false) = 0;
	virtual const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const = 0;
	virtual void ForceRefresh() = 0;
	/** Shows only rows whose filter text holds the words. */
	virtual void SetSearchText(const FText& InSearchText) = 0;
	/** The last built layout (for tests to read the categories). */
	virtual const IDetailLayoutBuilder* GetLayoutForTesting() const = 0;
};
