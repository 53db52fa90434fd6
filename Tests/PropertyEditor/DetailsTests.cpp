// Class layouts by name: a customisation registered, built for an object with its categories in
// priority and sort order and its custom rows searchable, wrapped by a second one that runs the
// first, and unregistered again restoring the previous layout.
#include <gtest/gtest.h>

#include "DetailCategoryBuilder.h"
#include "DetailLayoutBuilder.h"
#include "DetailWidgetRow.h"
#include "Framework/Testing/SlateTesting.h"
#include "IDetailCustomization.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Templates/Casts.h"
#include "TeskuTestHelpers.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Text/STextBlock.h"

// The smallest object a layout can be registered for. Its label is read by the wrapping layout
// below, which links what a row shows to the object in the view.
class UDetailsTestThing : public UObject
{
	DECLARE_CLASS(UDetailsTestThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/PropertyEditorTests"), )

public:
	explicit UDetailsTestThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	FString Label = TEXT("thing");
};

IMPLEMENT_CLASS(UDetailsTestThing, )

namespace
{
	// Plays the layout that is registered first and later wrapped. It leaves two traces to check
	// for: a category marked important and a hidden property name.
	class FDetailsTestEngineLayout : public IDetailCustomization
	{
	public:
		using IDetailCustomization::CustomizeDetails;
		// The using declaration above keeps the base class's other overloads of this name visible,
		// which overriding one of them would otherwise hide.
		virtual void CustomizeDetails(IDetailLayoutBuilder& Builder) override
		{
			Builder.EditCategory(TEXT("Engine"), FText::FromString(TEXT("Engine")), ECategoryPriority::Important)
				.AddCustomRow(FText::FromString(TEXT("Engine row")))
				.WholeRowContent()[SNew(STextBlock).Text(FText::FromString(TEXT("From the engine")))];
			// The test class has no such property; hiding is recorded by name, and that is what
			// the test asks for.
			Builder.HideProperty(TEXT("Secret"));
		}
	};

	/** Wraps the layout that was registered before it: runs it first, then adds its category. */
	class FDetailsTestWrapper : public IDetailCustomization
	{
	public:
		using IDetailCustomization::CustomizeDetails;
		explicit FDetailsTestWrapper(const TSharedPtr<IDetailCustomization>& InHeld) : Held(InHeld) {}
		virtual void CustomizeDetails(IDetailLayoutBuilder& Builder) override
		{
			// Held is null when nothing was registered before. Otherwise it fills the same builder
			// first, so both layouts end up in one view.
			if (Held.IsValid())
			{
				Held->CustomizeDetails(Builder);
			}
			TArray<TWeakObjectPtr<UObject>> Objects;
			Builder.GetObjectsBeingCustomized(Objects);
			// The label is shown for exactly one object, and an empty text otherwise. The cast
			// result is used directly, so this layout may be registered only for
			// UDetailsTestThing.
			const FString Label = Objects.Num() == 1 ? Cast<UDetailsTestThing>(Objects[0].Get())->Label : FString();
			IDetailCategoryBuilder& Category = Builder.EditCategory(TEXT("Tesku"), FText::FromString(TEXT("Tesku")), ECategoryPriority::Default);
			// Tesku and Late share the default priority, so the sort order decides between them.
			// It does not lift Tesku above Engine, whose priority is higher.
			Category.SetSortOrder(-1);
			// The text given to AddCustomRow is what a search matches; the label in the value
			// column is not part of it.
			Category.AddCustomRow(FText::FromString(TEXT("Name"))).NameContent()[SNew(STextBlock).Text(FText::FromString(TEXT("Name")))]
				.ValueContent()[SNew(STextBlock).Text(FText::FromString(Label))];
			Category.AddCustomRow(FText::FromString(TEXT("Mass"))).NameContent()[SNew(STextBlock).Text(FText::FromString(TEXT("Mass")))];
			// Gets no rows and no title, yet still counts among the category names.
			Builder.EditCategory(TEXT("Late"), FText::GetEmpty(), ECategoryPriority::Default);
		}
		TSharedPtr<IDetailCustomization> Held;
	};
}

TEST(DetailsView, ALayoutIsRegisteredBuiltWrappedAndUnregisteredBack)
{
	FPropertyEditorModule& Module = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
	// The class name without its U prefix is the key for registering, looking up and unregistering
	// the layout.
	const FName ClassName = UDetailsTestThing::StaticClass()->GetFName();
	EXPECT_EQ(Utf8(ClassName.ToString()), "DetailsTestThing");
	Module.RegisterCustomClassLayout(ClassName, FOnGetDetailCustomizationInstance::CreateLambda([]() { return MakeShared<FDetailsTestEngineLayout>(); }));

	UDetailsTestThing* Thing = NewObject<UDetailsTestThing>();
	Thing->Label = TEXT("chair");
	const TSharedRef<IDetailsView> View = Module.CreateDetailView(FDetailsViewArgs());
	View->SetObject(Thing);
	TArray<FName> Categories;
	View->GetLayoutForTesting()->GetCategoryNames(Categories);
	// The starting point for the later counts: the first layout alone gives one category.
	ASSERT_EQ(Categories.Num(), 1);
	EXPECT_TRUE(View->GetLayoutForTesting()->IsPropertyHidden(TEXT("Secret")));

	// The wrapper keeps what was registered and puts itself in its place.
	const FDetailLayoutCallback* Saved = Module.GetClassNameToDetailLayoutNameMap().Find(ClassName);
	ASSERT_NE(Saved, nullptr);
	// Copied by value, because Saved points into the map whose entry the next registration
	// replaces. The copy also serves to restore the layout at the end.
	const FOnGetDetailCustomizationInstance Previous = Saved->DetailLayoutDelegate;
	Module.RegisterCustomClassLayout(ClassName, FOnGetDetailCustomizationInstance::CreateLambda([Previous]()
	{
		// Runs each time a layout instance is requested, so every wrapper gets a fresh inner
		// layout. An unbound delegate gives null, which the wrapper accepts.
		return MakeShared<FDetailsTestWrapper>(Previous.IsBound() ? TSharedPtr<IDetailCustomization>(Previous.Execute()) : nullptr);
	}));
	// Meant for views that are already open: View is read right after it without a refresh of its
	// own.
	Module.NotifyCustomizationModuleChanged();
	View->GetLayoutForTesting()->GetCategoryNames(Categories);
	// One category from the wrapped layout plus Tesku and Late. The array is reused, so a count of
	// 3 and not 4 also shows that it is refilled rather than appended to.
	ASSERT_EQ(Categories.Num(), 3) << "the open view built again";
	EXPECT_EQ(Utf8(Categories[0].ToString()), "Engine") << "important first";
	EXPECT_EQ(Utf8(Categories[1].ToString()), "Tesku") << "sort order -1 before the later default category";
	EXPECT_EQ(Utf8(Categories[2].ToString()), "Late");
	EXPECT_TRUE(FSlateTesting::FindText(View, TEXT("chair")).IsValid()) << "a row shows the customised object";
	EXPECT_TRUE(FSlateTesting::FindText(View, TEXT("From the engine")).IsValid());

	// Lower case on purpose: it has to match the filter text "Mass" regardless of case.
	View->SetSearchText(FText::FromString(TEXT("mass")));
	// The search hides rows without removing them, so the widget is still found and its visibility
	// has to be checked separately.
	const TSharedPtr<SWidget> NameRow = FSlateTesting::FindText(View, TEXT("chair"));
	ASSERT_TRUE(NameRow.IsValid());
	EXPECT_FALSE(NameRow->IsVisibleInHierarchy()) << "rows whose filter text does not hold the words are hidden";
	EXPECT_TRUE(FSlateTesting::FindText(View, TEXT("Mass"))->IsVisibleInHierarchy());
	View->SetSearchText(FText::GetEmpty());

	Module.UnregisterCustomClassLayout(ClassName);
	// Puts the saved delegate back under the same key, which is how a wrapper withdraws without
	// losing the layout it replaced.
	Module.RegisterCustomClassLayout(ClassName, Previous);
	View->ForceRefresh();
	View->GetLayoutForTesting()->GetCategoryNames(Categories);
	ASSERT_EQ(Categories.Num(), 1) << "the previous layout is back";
	// The module outlives this test, so the class is left without a layout, as it was before the
	// first registration.
	Module.UnregisterCustomClassLayout(ClassName);
	EXPECT_EQ(Module.GetClassNameToDetailLayoutNameMap().Find(ClassName), nullptr);
}
