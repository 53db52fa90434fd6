/*
 * Shows a clickable header over a body that can be folded away. The header click and outside
 * callers both go through SetExpanded, which flips bAreaCollapsed. The arrow and the body's
 * visibility read that flag through lambdas, so neither needs to be updated by hand.
 */
#include "Widgets/Layout/SExpandableArea.h"

#include "Styling/AppStyle.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

void SExpandableArea::Construct(const FArguments& InArgs)
{
	bAreaCollapsed = InArgs._InitiallyCollapsed;
	OnAreaExpansionChanged = InArgs._OnAreaExpansionChanged;
	TSharedRef<SWidget> Header = InArgs._HeaderContent.Widget;
	// The title text is used only when the caller gave no header widget of its own.
	if (Header == SNullWidget::NullWidget)
	{
		Header = SNew(STextBlock).Text(InArgs._AreaTitle).Font(FAppStyle::GetFontStyle(TEXT("BoldFont")));
	}
	// The arrow before the title points right while collapsed and down while expanded.
	const TSharedRef<SWidget> Arrow = SNew(SImage).Image_Lambda([this]()
	{
		return FAppStyle::GetBrush(bAreaCollapsed ? TEXT("Icons.ChevronRight") : TEXT("Icons.ChevronDown"));
	});
	// Folding hides the body by visibility instead of removing it, so its widgets live on and take
	// no room while collapsed. The click passes the collapsed flag as the wanted expansion: true
	// while collapsed, so it opens.
	ChildSlot
	[
		SNew(SBorder).BorderImage(InArgs._BorderImage != nullptr ? InArgs._BorderImage : FAppStyle::GetBrush(TEXT("Brushes.Header"))).Padding(0.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SAssignNew(HeaderButton, SButton)
				.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
				.ContentPadding(InArgs._Padding)
				.OnClicked_Lambda([this]() { SetExpanded(bAreaCollapsed); return FReply::Handled(); })
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[Arrow]
					+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[Header]
				]
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("NoBorder"))).Padding(InArgs._Padding)
				.Visibility_Lambda([this]() { return bAreaCollapsed ? EVisibility::Collapsed : EVisibility::Visible; })
				[InArgs._BodyContent.Widget]
			]
		]
	];
}

void SExpandableArea::SetExpanded(bool bExpanded)
{
	if (bExpanded == IsExpanded())
	{
		return;
	}
	// Stored before the notification, so a listener sees the new state. Asking for the present
	// state returns above and notifies nobody.
	bAreaCollapsed = !bExpanded;
	OnAreaExpansionChanged.ExecuteIfBound(bExpanded);
}
