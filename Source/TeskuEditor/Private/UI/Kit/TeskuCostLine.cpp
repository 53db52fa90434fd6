/*
 * Builds a box with two rows, of which at most one shows: the balance after the action, or the
 * shortfall with a button to buy credits. IsShort chooses between them, and both rows collapse
 * while the cost or the balance is unknown. The rows hold no numbers: their lambdas call Cost and
 * read the account balance each time Slate asks for visibility or text. The two visibility tests
 * have to stay complementary, or both rows could appear together.
 */
#include "UI/Kit/TeskuCostLine.h"

#include "Commands/TeskuAccountState.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "TeskuUi"

namespace Tesku::Private::CostLine
{
	/** Known cost and balance, and the balance does not cover the cost. */
	bool IsShort(int64 Cost, int64 Balance)
	{
		// A negative number means unknown and never counts as short. Cost 20 with balance 15 is
		// short; with balance 20 it is not, as an exact match covers the cost.
		return Cost >= 0 && Balance >= 0 && Balance < Cost;
	}
}

TSharedRef<SVerticalBox> TeskuUi::MakeCostLine(const FString& IdPrefix, TFunction<int64()> Cost, const FText& ActionText)
{
	using namespace Tesku::Private::CostLine;
	// Both formats are copied into the lambdas below, which run long after this function has
	// returned.
	const FText BalanceAfter = LOCTEXT("BalanceAfter", "Balance {0} \u2192 {1}");
	// One wording for every count: the line is about credits, never about one credit.
	const FText BalanceShort = LOCTEXT("BalanceShort", "Need {0} more credits to {1}: this costs {2} and you have {3}.");
	return Tag(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(STextBlock)
			.ColorAndOpacity(FSlateColor::UseSubduedForeground())
			.Visibility_Lambda([Cost]()
			{
				const int64 Price = Cost();
				const int64 Balance = FTeskuAccountState::Balance();
				// An unknown price or balance hides this row, and so does a shortfall, which the
				// second row reports instead.
				return Price < 0 || Balance < 0 || IsShort(Price, Balance) ? EVisibility::Collapsed : EVisibility::HitTestInvisible;
			})
			.Text_Lambda([Cost, BalanceAfter]()
			{
				const int64 Balance = FTeskuAccountState::Balance();
				// Balance 100 and cost 30 read as 100 and then 70. The result cannot be negative
				// while the row shows, since a shortfall collapses it.
				return FText::Format(BalanceAfter, FText::AsNumber(Balance), FText::AsNumber(Balance - Cost()));
			})
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SHorizontalBox)
			.Visibility_Lambda([Cost]() { return IsShort(Cost(), FTeskuAccountState::Balance()) ? EVisibility::Visible : EVisibility::Collapsed; })
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock)
				.AutoWrapText(true)
				.ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Warn")))
				.Text_Lambda([Cost, ActionText, BalanceShort]()
				{
					const int64 Price = Cost();
					const int64 Balance = FTeskuAccountState::Balance();
					// With price 50, balance 20 and the action "retexture", the line says 30 more
					// credits are needed, that it costs 50 and that you have 20. The difference is
					// positive whenever this row shows.
					return FText::Format(BalanceShort, FText::AsNumber(Price - Balance), ActionText, FText::AsNumber(Price), FText::AsNumber(Balance));
				})
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
			[
				Tag(SNew(SButton)
					.Text(LOCTEXT("TopUp", "Top Up"))
					.ToolTipText(LOCTEXT("TopUpTip", "Credits are bought on tesku.example. The balance here is fetched again when you come back to the editor; the credits in the panel header refresh it too."))
					.OnClicked_Lambda([]()
					{
						OpenTopUp();
						return FReply::Handled();
					}), IdPrefix + TEXT(".TopUp"))
			]
		], IdPrefix);
}

#undef LOCTEXT_NAMESPACE
