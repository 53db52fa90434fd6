// Drags begun from a row, dropped on a target that takes them, on one that does not, nowhere,
// and files dragged in from outside; the drag's decorator window and its end.
#include <gtest/gtest.h>

#include "DragAndDrop/DecoratedDragDropOp.h"
#include "Framework/Testing/SlateTesting.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"
#include "Widgets/Views/STableRow.h"

namespace
{
	// A drop target whose answer the test chooses. It writes down what lands on it as strings, so
	// a test can tell a taken drop from a refused one by the reply and by the contents of Dropped.
	class SDragTestTarget : public SBox
	{
	public:
		bool bAccepts = true;
		TArray<FString> Dropped;
		virtual FReply OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override
		{
			// The refusal comes before anything is recorded, so a refused drop leaves Dropped as
			// it was; the last check of the first test relies on that.
			if (!bAccepts)
			{
				return FReply::Unhandled();
			}
			// The operation's type decides how it is recorded: dragged files add one entry each,
			// so two files make two entries, while a decorated drag adds a single entry, its hover
			// text.
			if (const TSharedPtr<FExternalDragOperation> Files = DragDropEvent.GetOperationAs<FExternalDragOperation>())
			{
				Dropped.Append(Files->GetFiles());
			}
			else if (const TSharedPtr<FDecoratedDragDropOp> Decorated = DragDropEvent.GetOperationAs<FDecoratedDragDropOp>())
			{
				Dropped.Add(Decorated->GetHoverText().ToString());
			}
			// A drop of some other operation type is taken as well, but leaves no entry.
			return FReply::Handled();
		}
	};

	class FSlateDragDropTest : public FSlateTestBase
	{
	protected:
		// The list is given the address of this array and RowOf looks items up in it, so it is a
		// member and outlives Build.
		TArray<TSharedPtr<FString>> Items = {MakeShared<FString>(TEXT("Lamp")), MakeShared<FString>(TEXT("Desk"))};
		TSharedPtr<SListView<TSharedPtr<FString>>> List;
		TSharedPtr<SDragTestTarget> Target;
		// Set anew by each detected drag. Holding the operation here lets a test ask how it ended
		// after the application has let go of it.
		TSharedPtr<FDecoratedDragDropOp> LastDrag;

		// Has to run first in a test: List, Target and the rows exist only afterwards.
		void Build()
		{
			Show(SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(40.0f)[SAssignNew(List, SListView<TSharedPtr<FString>>)
					.ListItemsSource(&Items)
					.OnGenerateRow_Lambda([this](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner)
					{
						return SNew(STableRow<TSharedPtr<FString>>, Owner)
							.OnDragDetected_Lambda([this, Item](const FGeometry&, const FPointerEvent&)
							{
								// The item's text becomes the hover text, which is how "Desk"
								// travels from the row to the decorator and then into Target's
								// Dropped.
								LastDrag = FDecoratedDragDropOp::New(FText::FromString(*Item), nullptr);
								return FReply::Handled().BeginDragDrop(LastDrag.ToSharedRef());
							})
							[SNew(STextBlock).Text(FText::FromString(*Item))];
					})]]
				+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Target, SDragTestTarget).HeightOverride(30.0f)]);
		}
		// Finds the row by the very shared pointer the list holds, not by equal text. The row has
		// to have been generated already, which showing the window in Build does.
		TSharedRef<SWidget> RowOf(int32 Index) { return List->WidgetFromItem(Items[Index])->AsWidget(); }
	};
}

TEST_F(FSlateDragDropTest, ADragFromARowDropsOnATargetOrNowhere)
{
	Build();
	ASSERT_TRUE(FSlateTesting::BeginDrag(RowOf(1))) << Utf8(FSlateTesting::GetLastRefusal());
	ASSERT_TRUE(LastDrag.IsValid());
	EXPECT_TRUE(FSlateApplication::Get().IsDragDropping());
	ASSERT_TRUE(LastDrag->GetDecoratorWindow().IsValid()) << "the decorator follows the pointer";
	EXPECT_TRUE(FSlateTesting::FindText(LastDrag->GetDecoratorWindow().ToSharedRef(), TEXT("Desk")).IsValid());
	EXPECT_TRUE(LastDrag->IsOfType<FDecoratedDragDropOp>());
	EXPECT_FALSE(LastDrag->IsOfType<FExternalDragOperation>());

	// One drop is checked from three sides: what the target recorded, what the operation says of
	// its end, and whether the application still counts a drag as running.
	ASSERT_TRUE(FSlateTesting::DropOn(Target.ToSharedRef()));
	ASSERT_EQ(Target->Dropped.Num(), 1);
	EXPECT_EQ(Utf8(Target->Dropped[0]), "Desk");
	EXPECT_TRUE(LastDrag->WasDropped());
	EXPECT_TRUE(LastDrag->WasDropHandled());
	EXPECT_FALSE(LastDrag->GetDecoratorWindow().IsValid()) << "the decorator goes at the end";
	EXPECT_FALSE(FSlateApplication::Get().IsDragDropping());

	// The row's handler makes a new operation, so LastDrag now speaks of this drag and not of the
	// one that was handled.
	ASSERT_TRUE(FSlateTesting::BeginDrag(RowOf(0)));
	FSlateTesting::DropNowhere();
	EXPECT_TRUE(LastDrag->WasDropped());
	EXPECT_FALSE(LastDrag->WasDropHandled()) << "a drop nowhere ends with OnDrop(false)";

	Target->bAccepts = false;
	ASSERT_TRUE(FSlateTesting::BeginDrag(RowOf(0)));
	EXPECT_FALSE(FSlateTesting::DropOn(Target.ToSharedRef()));
	// Dropped and handled are separate answers: the drag is over, though nobody took it.
	EXPECT_TRUE(LastDrag->WasDropped());
	EXPECT_FALSE(LastDrag->WasDropHandled());
	// Still the single "Desk" of the first drop; neither the drop nowhere nor the refused one
	// added to it.
	EXPECT_EQ(Target->Dropped.Num(), 1);
}

TEST_F(FSlateDragDropTest, FilesDraggedInFromOutsideAndRefusedDrags)
{
	Build();
	ASSERT_TRUE(FSlateTesting::DropExternalFiles(Target.ToSharedRef(), {TEXT("/tmp/a.png"), TEXT("/tmp/b.png")}));
	ASSERT_EQ(Target->Dropped.Num(), 2);
	EXPECT_EQ(Utf8(Target->Dropped[1]), "/tmp/b.png");

	EXPECT_FALSE(FSlateTesting::BeginDrag(Target.ToSharedRef())) << "the target begins no drag";
	EXPECT_FALSE(FSlateApplication::Get().IsDragDropping());
	// Collapsed while bAccepts is still true, so the refusal below can come only from the target
	// not being on screen.
	Target->SetVisibility(EVisibility::Collapsed);
	ASSERT_TRUE(FSlateTesting::BeginDrag(RowOf(0)));
	EXPECT_FALSE(FSlateTesting::DropOn(Target.ToSharedRef())) << "a person cannot drop on what they cannot see";
	EXPECT_FALSE(LastDrag->WasDropHandled());
	// A drop that could not be made still ends the drag, so no drag is left running for what
	// follows.
	EXPECT_FALSE(FSlateApplication::Get().IsDragDropping());
}
