/*
 * Makes a drag operation with a text and an icon, and builds the small bordered widget that shows
 * them beside each other.
 */
#include "DragAndDrop/DecoratedDragDropOp.h"

#include "Styling/AppStyle.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

TSharedRef<FDecoratedDragDropOp> FDecoratedDragDropOp::New(const FText& InHoverText, const FSlateBrush* InIcon)
{
	TSharedRef<FDecoratedDragDropOp> Operation = MakeShared<FDecoratedDragDropOp>();
	Operation->SetToolTip(InHoverText, InIcon);
	Operation->SetupDefaults();
	Operation->Construct();
	return Operation;
}

TSharedPtr<SWidget> FDecoratedDragDropOp::GetDefaultDecorator() const
{
	// Icon and text are bound as lambdas, so a change made during the drag shows without
	// rebuilding the widget. They capture a bare this, so the operation must outlive the widget's
	// use.
	return SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Menu.Background"))).Padding(FMargin(6.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SImage).Image_Lambda([this]() { return GetIcon(); })
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
		[
			SNew(STextBlock).Text_Lambda([this]() { return GetHoverText(); })
		]
	];
}
