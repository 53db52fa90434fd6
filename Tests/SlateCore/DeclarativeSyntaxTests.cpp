// Widgets made with SNew and argument lists: type names as written, the arguments every widget
// takes, attributes bound to getters, events, slots, required arguments and metadata order.
#include <gtest/gtest.h>

#include "TeskuTestHelpers.h"
#include "Types/TagMetaData.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/SLeafWidget.h"

namespace
{
	DECLARE_DELEGATE_RetVal_OneParam(int32, FOnDeclTestPoke, int32);

	// Takes one argument of each kind, an attribute, a plain value and an event, and keeps them in
	// public members for the tests to read.
	class SDeclTestLeaf : public SLeafWidget
	{
	public:
		// The default of 3 differs from the member's 0, so reading 3 from a widget shows that it
		// came through the argument list and Construct.
		SLATE_BEGIN_ARGS(SDeclTestLeaf) : _Width(3.0f) {}
			SLATE_ATTRIBUTE(FString, Label)
			SLATE_ARGUMENT(float, Width)
			SLATE_EVENT(FOnDeclTestPoke, OnPoke)
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs)
		{
			// Copies the attribute with its binding, not its present value; storing a plain string
			// here would freeze the label.
			Label = InArgs._Label;
			Width = InArgs._Width;
			OnPoke = InArgs._OnPoke;
		}
		FString GetLabel() const { return Label.Get(); }
		// The delegate returns a value, so there is nothing to return when it is unbound; -1
		// stands for that case.
		int32 Poke(int32 Value) const { return OnPoke.IsBound() ? OnPoke.Execute(Value) : -1; }

		TAttribute<FString> Label;
		float Width = 0.0f;
		FOnDeclTestPoke OnPoke;

	protected:
		virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(Width, 1.0); }
	};

	// A template, so that the type name under test has angle brackets in it, and one whose
	// Construct needs more than the argument list.
	template <typename ItemType>
	class SDeclTestHolder : public SCompoundWidget
	{
	public:
		SLATE_BEGIN_ARGS(SDeclTestHolder) {}
			SLATE_NAMED_SLOT(FArguments, Header)
			SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs, ItemType InItem, int32 InCount)
		{
			Item = InItem;
			Count = InCount;
			// Header is only stored and never put into ChildSlot, so it is no child of the holder
			// and adds nothing to its size.
			Header = InArgs._Header.Widget;
			ChildSlot.Padding(2.0f)[InArgs._Content.Widget];
		}

		ItemType Item;
		int32 Count = 0;
		TSharedPtr<SWidget> Header;
		TSharedRef<SWidget> GetContent() const { return ChildSlot.GetWidget(); }
	};

	// GetName is const and Double is not, so binding both covers either kind of method pointer.
	struct FDeclTestModel : TSharedFromThis<FDeclTestModel>
	{
		FString Name = TEXT("first");
		FString GetName() const { return Name; }
		int32 Double(int32 Value) { return Value * 2; }
	};
}

TEST(DeclarativeSyntax, TypeNamesAreKeptAsWritten)
{
	TSharedRef<SDeclTestLeaf> Leaf = SNew(SDeclTestLeaf);
	EXPECT_EQ(Utf8(Leaf->GetTypeAsString()), "SDeclTestLeaf");
	// What follows the type in SNew goes on to Construct after the argument list: the string as
	// InItem, then 4 as InCount.
	TSharedRef<SDeclTestHolder<TSharedPtr<FString>>> Holder = SNew(SDeclTestHolder<TSharedPtr<FString>>, MakeShared<FString>(TEXT("x")), 4);
	EXPECT_EQ(Utf8(Holder->GetTypeAsString()), "SDeclTestHolder<TSharedPtr<FString>>");
	EXPECT_EQ(Holder->Count, 4) << "required arguments reach Construct";
	EXPECT_EQ(Utf8(*Holder->Item), "x");
	EXPECT_EQ(Utf8(SNullWidget::NullWidget->GetTypeAsString()), "SNullWidget");
}

TEST(DeclarativeSyntax, ArgumentsAttributesAndEventsReachTheWidget)
{
	TSharedRef<FDeclTestModel> Model = MakeShared<FDeclTestModel>();
	TSharedPtr<SDeclTestLeaf> Assigned;
	// SAssignNew both fills Assigned and returns the widget; the address comparison below checks
	// that they are one object.
	TSharedRef<SDeclTestLeaf> Leaf = SAssignNew(Assigned, SDeclTestLeaf)
		.Label(Model, &FDeclTestModel::GetName)
		.Width(7.0f)
		.OnPoke(Model, &FDeclTestModel::Double);
	EXPECT_EQ(Assigned.Get(), &Leaf.Get());
	EXPECT_EQ(Leaf->Width, 7.0f);
	EXPECT_EQ(Utf8(Leaf->GetLabel()), "first");
	Model->Name = TEXT("second");
	EXPECT_EQ(Utf8(Leaf->GetLabel()), "second") << "a bound attribute is read again";
	EXPECT_EQ(Leaf->Poke(21), 42);

	int32 Seen = 0;
	TSharedRef<SDeclTestLeaf> WithLambda = SNew(SDeclTestLeaf)
		.Label_Lambda([&Seen]() { return FString::FromInt(Seen); })
		.OnPoke_Lambda([&Seen](int32 Value) { Seen = Value; return Value + 1; });
	EXPECT_EQ(WithLambda->Width, 3.0f) << "the argument list's default";
	// The order matters: this poke sets Seen to 5 and returns 6, and the label read next shows the
	// 5.
	EXPECT_EQ(WithLambda->Poke(5), 6);
	EXPECT_EQ(Utf8(WithLambda->GetLabel()), "5");
	// The outer parentheses complete the widget before the arrow is applied to it.
	EXPECT_EQ((SNew(SDeclTestLeaf))->Poke(1), -1) << "an event nobody bound";
}

TEST(DeclarativeSyntax, CommonArgumentsAndMetadataInAddOrder)
{
	bool bEnabled = false;
	TSharedRef<SDeclTestLeaf> Leaf = SNew(SDeclTestLeaf)
		.Visibility(EVisibility::Hidden)
		.IsEnabled_Lambda([&bEnabled]() { return bEnabled; })
		.ToolTipText(FText::FromString(TEXT("tip")))
		.Clipping(EWidgetClipping::ClipToBounds)
		.Tag(TEXT("LeafTag"))
		.AddMetaData<FTagMetaData>(FName(TEXT("First")))
		.AddMetaData<FTagMetaData>(FName(TEXT("Second")));
	EXPECT_EQ(Leaf->GetVisibility(), EVisibility::Hidden);
	EXPECT_FALSE(Leaf->IsEnabled());
	bEnabled = true;
	EXPECT_TRUE(Leaf->IsEnabled());
	EXPECT_EQ(Utf8(Leaf->GetToolTipText().ToString()), "tip");
	EXPECT_EQ(Leaf->GetClipping(), EWidgetClipping::ClipToBounds);
	EXPECT_EQ(Utf8(Leaf->GetTag().ToString()), "LeafTag");
	Leaf->AddMetadata(MakeShared<FTagMetaData>(FName(TEXT("Third"))));
	const TArray<TSharedRef<FTagMetaData>> Tags = Leaf->GetAllMetaData<FTagMetaData>();
	// Two given in the declaration and one added afterwards. The count also shows that Tag adds no
	// FTagMetaData.
	ASSERT_EQ(Tags.Num(), 3);
	EXPECT_EQ(Utf8(Tags[0]->Tag.ToString()), "First");
	EXPECT_EQ(Utf8(Tags[2]->Tag.ToString()), "Third");
	// With several of one type, the earliest added is returned.
	EXPECT_EQ(Utf8(Leaf->GetMetaData<FTagMetaData>()->Tag.ToString()), "First");

	TSharedRef<SDeclTestLeaf> Plain = SNew(SDeclTestLeaf);
	EXPECT_EQ(Plain->GetVisibility(), EVisibility::Visible);
	EXPECT_TRUE(Plain->IsEnabled());
	EXPECT_FALSE(Plain->HasToolTip());
	EXPECT_FALSE(Plain->GetMetaData<FTagMetaData>().IsValid());
}

TEST(DeclarativeSyntax, SlotsHoldTheirWidgetsAndBecomeTheirParent)
{
	TSharedPtr<SDeclTestLeaf> Inner;
	// The named slot takes Header() before its brackets; the bare brackets fill the default slot.
	TSharedRef<SDeclTestHolder<int32>> Holder = SNew(SDeclTestHolder<int32>, 1, 2)
		.Header()[SNew(SDeclTestLeaf).Width(1.0f)]
		[SAssignNew(Inner, SDeclTestLeaf).Width(5.0f)];
	EXPECT_EQ(&Holder->GetContent().Get(), Inner.Get());
	EXPECT_EQ(Inner->GetParentWidget().Get(), &Holder.Get());
	ASSERT_TRUE(Holder->Header.IsValid());
	EXPECT_EQ(Utf8(Holder->Header->GetTypeAsString()), "SDeclTestLeaf");
	ASSERT_EQ(Holder->GetChildren()->Num(), 1);

	// No application runs in these tests, so sizes are worked out by calling the prepass directly.
	Holder->SlatePrepass(1.0f);
	// 5 + 2 + 2 = 9 wide and 1 + 2 + 2 = 5 high; the header's width of 1 does not count.
	EXPECT_EQ(Holder->GetDesiredSize(), FVector2D(9.0, 5.0)) << "the child's 5 x 1 plus 2 on every side";
	Inner->SetVisibility(EVisibility::Collapsed);
	// Desired sizes are stored by a prepass, so the change of visibility needs another one to
	// show.
	Holder->SlatePrepass(1.0f);
	EXPECT_EQ(Holder->GetDesiredSize(), FVector2D(0.0, 0.0)) << "a collapsed child takes no space, padding included";
}
