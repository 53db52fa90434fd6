// IDetailLayoutBuilder: what a details customisation works with: the objects being customised,
// categories to edit, and properties to hide.
#pragma once

#include "CoreMinimal.h"
#include "DetailCategoryBuilder.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"

class IDetailCategoryBuilder;
class IDetailsView;

/** Told every category by name when the view orders them; it may change their sort orders. */
using FOnCategorySortOrderFunction = TFunction<void(const TMap<FName, IDetailCategoryBuilder*>& AllCategoryMap)>;

class IDetailLayoutBuilder
{
public:
	virtual ~IDetailLayoutBuilder() = default;
	virtual void GetObjectsBeingCustomized(TArray<TWeakObjectPtr<UObject>>& OutObjects) const = 0;
	virtual const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const = 0;
	/** The category of that name (made on first use), with a display name and priority. */
	virtual IDetailCategoryBuilder& EditCategory(FName CategoryName, const FText& NewLocalizedDisplayName = FText::GetEmpty(),
		ECategoryPriority::Type CategoryType = ECategoryPriority::Default) = 0;
	virtual void HideCategory(FName CategoryName) = 0;
	virtual void HideProperty(FName PropertyName) = 0;
	virtual bool IsPropertyHidden(FName PropertyName) const = 0;
	virtual void GetCategoryNames(TArray<FName>& OutCategoryNames) const = 0;
	virtual void ForceRefreshDetails() = 0;
	virtual IDetailsView* GetDetailsView() const = 0;
	/** Runs the function over the categories before the view shows them. */
	virtual void SortCategories(const FOnCategorySortOrderFunction& SortFunction) = 0;
};
