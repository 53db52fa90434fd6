/*
 * Shows the details of the selected objects by running the customisations registered for their
 * class and turning the result into widgets. The module maps class names to delegates and keeps
 * weak links to the views it makes. On each rebuild a view starts a fresh layout, lets the
 * customisations fill it, applies their sort functions and then builds the widgets, in that order.
 * Setting objects or forcing a refresh rebuilds the view, while a new search text only changes
 * which rows are visible.
 */
#include "PropertyEditorModule.h"

#include "Modules/ModuleManager.h"
#include "Styling/AppStyle.h"
#include "UObject/Class.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace Tesku::Private::DetailsView
{
	class FDetailCategory : public IDetailCategoryBuilder
	{
	public:
		// InAddOrder is the number of categories made before this one, so unless SetSortOrder is
		// called they keep the order of creation: the third starts at 2.
		FDetailCategory(FName InName, const FText& InDisplayName, ECategoryPriority::Type InPriority, int32 InAddOrder)
			: Name(InName), DisplayName(InDisplayName), Priority(InPriority), SortOrder(InAddOrder)
		{
		}
		virtual FDetailWidgetRow& AddCustomRow(const FText& FilterString, bool bForAdvanced) override
		{
			// Each row is allocated on its own, so the reference returned here stays valid when
			// Rows grows and the caller can go on filling it in.
			TSharedRef<FDetailWidgetRow> Row = MakeShared<FDetailWidgetRow>();
			Row->FilterString(FilterString);
			Row->bForAdvanced = bForAdvanced;
			Rows.Add(Row);
			return *Row;
		}
		virtual IDetailCategoryBuilder& InitiallyCollapsed(bool bCollapsed) override { bInitiallyCollapsed = bCollapsed; return *this; }
		virtual void SetSortOrder(int32 InSortOrder) override { SortOrder = InSortOrder; }
		virtual int32 GetSortOrder() const override { return SortOrder; }
		virtual void SetCategoryVisibility(bool bIsVisible) override { bVisible = bIsVisible; }
		virtual FName GetFName() const override { return Name; }
		virtual const FText& GetDisplayName() const override { return DisplayName; }
		virtual ECategoryPriority::Type GetPriority() const override { return Priority; }
		virtual const TArray<TSharedRef<FDetailWidgetRow>>& GetCustomRows() const override { return Rows; }

		FName Name;
		FText DisplayName;
		ECategoryPriority::Type Priority;
		int32 SortOrder;
		bool bInitiallyCollapsed = false;
		bool bVisible = true;
		TArray<TSharedRef<FDetailWidgetRow>> Rows;
	};

	// Lives from one rebuild to the next and collects what the customisations ask for; nothing is
	// drawn until they have all run.
	class FDetailLayout : public IDetailLayoutBuilder
	{
	public:
		FDetailLayout(IDetailsView* InView, const TArray<TWeakObjectPtr<UObject>>& InObjects) : View(InView), Objects(InObjects) {}

		virtual void GetObjectsBeingCustomized(TArray<TWeakObjectPtr<UObject>>& OutObjects) const override { OutObjects = Objects; }
		virtual const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const override { return Objects; }
		virtual IDetailCategoryBuilder& EditCategory(FName CategoryName, const FText& NewLocalizedDisplayName, ECategoryPriority::Type CategoryType) override
		{
			for (const TSharedRef<FDetailCategory>& Category : Categories)
			{
				if (Category->Name == CategoryName)
				{
					// A later call can rename an existing category, but its CategoryType is
					// ignored: a category made as Default stays Default even if asked for as
					// Important.
					if (!NewLocalizedDisplayName.IsEmpty())
					{
						Category->DisplayName = NewLocalizedDisplayName;
					}
					return *Category;
				}
			}
			const FText Display = NewLocalizedDisplayName.IsEmpty() ? FText::FromName(CategoryName) : NewLocalizedDisplayName;
			TSharedRef<FDetailCategory> Category = MakeShared<FDetailCategory>(CategoryName, Display, CategoryType, Categories.Num());
			Categories.Add(Category);
			return *Category;
		}
		// Works by name, so a category can be hidden before it is made.
		virtual void HideCategory(FName CategoryName) override { HiddenCategories.AddUnique(CategoryName); }
		virtual void HideProperty(FName PropertyName) override { HiddenProperties.AddUnique(PropertyName); }
		virtual bool IsPropertyHidden(FName PropertyName) const override { return HiddenProperties.Contains(PropertyName); }
		virtual void GetCategoryNames(TArray<FName>& OutCategoryNames) const override
		{
			OutCategoryNames.Reset();
			for (const TSharedRef<FDetailCategory>& Category : SortedCategories())
			{
				OutCategoryNames.Add(Category->Name);
			}
		}
		virtual void ForceRefreshDetails() override { bRefreshRequested = true; }
		virtual IDetailsView* GetDetailsView() const override { return View; }
		// Only stored here. Rebuild runs it after the last customisation, so it also sees
		// categories added after this call.
		virtual void SortCategories(const FOnCategorySortOrderFunction& SortFunction) override { SortFunctions.Add(SortFunction); }

		/** The customisations' sort functions, in the order they were given, over every category. */
		void ApplySortFunctions()
		{
			// The map holds plain pointers, valid here because Categories owns the objects and
			// outlives the map.
			TMap<FName, IDetailCategoryBuilder*> All;
			for (const TSharedRef<FDetailCategory>& Category : Categories) { All.Add(Category->Name, &Category.Get()); }
			// Each function sees the sort orders left by the one before, so the last to set a
			// value wins.
			for (const FOnCategorySortOrderFunction& Sort : SortFunctions)
			{
				// An empty function is skipped, since calling it would fail.
				if (Sort) { Sort(All); }
			}
		}

		/** Visible categories by priority, then sort order, then the order they were made. */
		TArray<TSharedRef<FDetailCategory>> SortedCategories() const
		{
			TArray<TSharedRef<FDetailCategory>> Sorted;
			for (const TSharedRef<FDetailCategory>& Category : Categories)
			{
				if (Category->bVisible && !HiddenCategories.Contains(Category->Name))
				{
					Sorted.Add(Category);
				}
			}
			// The sort must be stable so that equal categories keep their order of creation.
			Sorted.StableSort([](const TSharedRef<FDetailCategory>& A, const TSharedRef<FDetailCategory>& B)
			{
				// The lower value comes first, and priority outweighs sort order: Important (2)
				// with sort order 50 stands before Default (4) with sort order 0.
				return A->Priority != B->Priority ? A->Priority < B->Priority : A->SortOrder < B->SortOrder;
			});
			return Sorted;
		}

		// A plain pointer, because the view owns this layout and a shared one would form a cycle.
		IDetailsView* View;
		TArray<TWeakObjectPtr<UObject>> Objects;
		TArray<TSharedRef<FDetailCategory>> Categories;
		TArray<FName> HiddenCategories;
		TArray<FName> HiddenProperties;
		TArray<FOnCategorySortOrderFunction> SortFunctions;
		bool bRefreshRequested = false;
	};

	class SDetailsViewImpl : public IDetailsView
	{
	public:
		SDetailsViewImpl() { SetWidgetTypeInfo("SDetailsView", __FILE__, __LINE__); }

		// Must follow construction before the view is used. Module is set first because Rebuild
		// looks up the delegates through it.
		void Init(FPropertyEditorModule* InModule, const FDetailsViewArgs& InArgs)
		{
			Module = InModule;
			Args = InArgs;
			Rebuild();
		}
		virtual void SetObject(UObject* InObject, bool bForceRefresh) override
		{
			TArray<UObject*> One;
			// Null gives an empty list, which clears the view.
			if (InObject != nullptr)
			{
				One.Add(InObject);
			}
			SetObjects(One, bForceRefresh);
		}
		virtual void SetObjects(const TArray<UObject*>& InObjects, bool bForceRefresh) override
		{
			Objects.Reset();
			for (UObject* Object : InObjects)
			{
				// Held weakly, so the view does not keep the objects alive.
				Objects.Add(Object);
			}
			Rebuild();
		}
		virtual const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const override { return Objects; }
		virtual void ForceRefresh() override { Rebuild(); }
		// No rebuild is needed: the rows' visibility lambdas read SearchText when they are next
		// evaluated.
		virtual void SetSearchText(const FText& InSearchText) override { SearchText = InSearchText.ToString(); }
		virtual const IDetailLayoutBuilder* GetLayoutForTesting() const override { return Layout.Get(); }

		void Rebuild()
		{
			// The old customisations are told before they are released and before their layout is
			// replaced.
			for (const TSharedPtr<IDetailCustomization>& Old : Customizations)
			{
				Old->PendingDelete();
			}
			Customizations.Reset();
			// A new layout each time, so categories, hidden names and sort functions do not pile
			// up over rebuilds.
			Layout = MakeShared<FDetailLayout>(this, Objects);
			// Every class of the first object's chain with a layout customises it, the base class first.
			UObject* First = Objects.Num() > 0 ? Objects[0].Get() : nullptr;
			TArray<UClass*> Chain;
			for (UClass* Class = First != nullptr ? First->GetClass() : nullptr; Class != nullptr; Class = Class->GetSuperClass())
			{
				// The walk goes from the class up to its base, so inserting at the front reverses
				// it: for C derived from B derived from UObject, Chain is UObject, B, C. A derived
				// class thus runs last and can adjust what its bases set up.
				Chain.Insert(Class, 0);
			}
			for (UClass* Class : Chain)
			{
				// Looked up on every rebuild, so layouts registered or removed since the last one
				// take effect here.
				const FDetailLayoutCallback* Callback = Module != nullptr ? Module->GetClassNameToDetailLayoutNameMap().Find(Class->GetFName()) : nullptr;
				if (Callback != nullptr && Callback->DetailLayoutDelegate.IsBound())
				{
					TSharedRef<IDetailCustomization> Customization = Callback->DetailLayoutDelegate.Execute();
					// Keeps the customisation alive until the next rebuild, as long as the rows it
					// made are on show.
					Customizations.Add(Customization);
					Customization->CustomizeDetails(TSharedPtr<IDetailLayoutBuilder>(Layout));
				}
			}
			Layout->ApplySortFunctions();
			BuildWidgets();
		}

		// Every word of the search must occur in the row's filter text, in any order. For "Base
		// Color", "col ba" matches and "col blue" does not. An empty search has no words and
		// matches every row.
		bool RowMatches(const FDetailWidgetRow& Row) const
		{
			TArray<FString> Words;
			SearchText.ParseIntoArrayWS(Words);
			for (const FString& Word : Words)
			{
				if (!Row.FilterTextString.ToString().Contains(Word))
				{
					return false;
				}
			}
			return true;
		}

		void BuildWidgets()
		{
			TSharedRef<SVerticalBox> Column = SNew(SVerticalBox);
			for (const TSharedRef<FDetailCategory>& Category : Layout->SortedCategories())
			{
				TSharedRef<SVerticalBox> Rows = SNew(SVerticalBox);
				for (const TSharedRef<FDetailWidgetRow>& Row : Category->Rows)
				{
					// The lambda below keeps its own reference, so the row lives as long as its
					// widget does.
					const TSharedRef<FDetailWidgetRow> Shown = Row;
					// A whole-row widget fills the line; otherwise name and value share the width
					// 40 to 60. The cast gives both branches the same type, and an unset minimum
					// width counts as 0.
					TSharedRef<SWidget> Content = Row->bWholeRow
						? Row->WholeRowWidget.Widget
						: StaticCastSharedRef<SWidget>(SNew(SHorizontalBox)
							+ SHorizontalBox::Slot().FillWidth(0.4f).VAlign(Row->NameWidget.VerticalAlignment).Padding(FMargin(8.0f, 2.0f))[Row->NameWidget.Widget]
							+ SHorizontalBox::Slot().FillWidth(0.6f).HAlign(Row->ValueWidget.HorizontalAlignment).VAlign(Row->ValueWidget.VerticalAlignment)
								.Padding(FMargin(4.0f, 2.0f))[SNew(SBox).MinDesiredWidth(Row->ValueWidget.MinWidth.Get(0.0f))[Row->ValueWidget.Widget]]);
					Rows->AddSlot().AutoHeight()
					[
						SNew(SBox)
						.Visibility_Lambda([this, Shown]() { return RowMatches(*Shown) ? Shown->VisibilityAttr.Get() : EVisibility::Collapsed; })
						.IsEnabled(Row->EnabledAttr)
						.Tag(Row->Tag)
						[Content]
					];
				}
				// Each category gets its own expandable area, in sorted order, even if it has no
				// rows.
				Column->AddSlot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 2.0f))
				[
					SNew(SExpandableArea)
					.AreaTitle(Category->DisplayName)
					.InitiallyCollapsed(Category->bInitiallyCollapsed)
					.Tag(Category->Name)
					.BodyContent()[Rows]
				];
			}
			// Replaces the former content in one step, once the new column is complete.
			ChildSlot[SNew(SScrollBox) + SScrollBox::Slot()[Column]];
		}

		FPropertyEditorModule* Module = nullptr;
		FDetailsViewArgs Args;
		TArray<TWeakObjectPtr<UObject>> Objects;
		TSharedPtr<FDetailLayout> Layout;
		TArray<TSharedPtr<IDetailCustomization>> Customizations;
		FString SearchText;
	};
}

void FPropertyEditorModule::RegisterCustomClassLayout(FName ClassName, FOnGetDetailCustomizationInstance DetailLayoutDelegate)
{
	// Registering a class name again replaces its earlier delegate. Open views are not refreshed
	// here; NotifyCustomizationModuleChanged does that.
	FDetailLayoutCallback Callback;
	Callback.DetailLayoutDelegate = DetailLayoutDelegate;
	Callback.Order = NextOrder++;
	ClassNameToDetailLayoutNameMap.Add(ClassName, Callback);
}

void FPropertyEditorModule::UnregisterCustomClassLayout(FName ClassName)
{
	// A view already showing this layout keeps it until its next rebuild.
	ClassNameToDetailLayoutNameMap.Remove(ClassName);
}

const FCustomDetailLayoutNameMap& FPropertyEditorModule::GetClassNameToDetailLayoutNameMap() const
{
	return ClassNameToDetailLayoutNameMap;
}

void FPropertyEditorModule::NotifyCustomizationModuleChanged()
{
	++NotifyCount;
	// Views that are gone are dropped first, so Pin gives a valid pointer in the loop below.
	DetailViews.RemoveAll([](const TWeakPtr<IDetailsView>& View) { return !View.IsValid(); });
	for (const TWeakPtr<IDetailsView>& View : DetailViews)
	{
		View.Pin()->ForceRefresh();
	}
}

TSharedRef<IDetailsView> FPropertyEditorModule::CreateDetailView(const FDetailsViewArgs& DetailsViewArgs)
{
	TSharedRef<Tesku::Private::DetailsView::SDetailsViewImpl> View = MakeShared<Tesku::Private::DetailsView::SDetailsViewImpl>();
	View->Init(this, DetailsViewArgs);
	// Stored as a weak pointer, so the caller decides how long the view lives.
	DetailViews.Add(View);
	return View;
}

// Registers the class under the name PropertyEditor, by which the module manager finds it.
IMPLEMENT_MODULE(FPropertyEditorModule, PropertyEditor)
