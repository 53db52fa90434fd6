// The cost line: which of its rows shows for each cost and balance, their exact words, the Top Up
// button's id and place, and a balance that changes under it.
#include <gtest/gtest.h>

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "FakeAccountEndpoints.h"
#include "FakeService.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuCostLine.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// The balance lives in a process-wide state, so it is set to unknown both before and after
	// each test. Window is a member so that the widgets returned by Line() still have their parent
	// window when a test measures or clicks them.
	class FTeskuCostLineTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuStyle::Create();
			SetBalance(-1);
		}

		void TearDown() override
		{
			SetBalance(-1);
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			// These flags are global and the click test changes them. Resetting them here works
			// even when a failed assertion ends that test early.
			GIsAutomationTesting = false;
			TeskuUi::bRefreshCreditsOnActivate = false;
			TeskuUi::bTopUpOpened = false;
		}

		// A negative balance removes the credits object altogether, which means unknown and is not
		// the same as 0. The lock is held for the whole change, so a reader that takes it never
		// sees a new object without its number.
		static void SetBalance(int64 Balance)
		{
			FTeskuAccountState& State = FTeskuAccountState::Get();
			FScopeLock Lock(&State.Lock);
			if (Balance < 0)
			{
				State.Credits.Reset();
				return;
			}
			State.Credits = MakeShared<FJsonObject>();
			State.Credits->SetNumberField(TEXT("total_credits"), (double)Balance);
		}

		/** The line in a window of that width, laid out once. */
		TSharedRef<SVerticalBox> Line(const FString& Prefix, int64& Cost, const TCHAR* Action, float Width = 400.0f)
		{
			TSharedRef<SVerticalBox> Built = TeskuUi::MakeCostLine(Prefix, [&Cost]() { return Cost; }, FText::FromString(Action));
			Window = SNew(SWindow).ClientSize(FVector2D(Width, 200.0)).ScreenPosition(FVector2D(0.0, 0.0))
				[SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Built]];
			// Wrapped text takes its width from the first pass, as in a frame after the first.
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			return Built;
		}

		static TArray<TSharedRef<SWidget>> Texts(const TSharedRef<SWidget>& Root) { return FSlateTesting::FindAllByType(Root, TEXT("STextBlock")); }
		static FString TextOf(const TSharedRef<SWidget>& Widget) { return StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString(); }
		// A row can be hidden by a container above it while its own visibility still says visible,
		// so every ancestor is checked up to the top.
		static bool Shows(const TSharedRef<SWidget>& Widget)
		{
			for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
			{
				if (!At->GetVisibility().IsVisible()) { return false; }
			}
			return true;
		}

		TSharedPtr<SWindow> Window;
	};
}

TEST_F(FTeskuCostLineTest, ShowsTheBalanceAfterOrTheMissingCreditsOrNothing)
{
	struct FCase
	{
		int64 Cost;
		int64 Balance;
		const char* BalanceRow;
		const char* Warning;
	};
	// An unknown cost or balance, given as -1, hides both rows, while a cost of 0 is known and
	// shows the balance unchanged. The limit lies between 120 for 120, which is enough and leaves
	// 0, and 120 for 119, which is 1 short. The larger numbers check the thousands separators:
	// 15,000 - 2,500 = 12,500.
	const FCase Cases[] = {
		{120, -1, nullptr, nullptr},
		{-1, 500, nullptr, nullptr},
		{0, 500, "Balance 500 \u2192 500", nullptr},
		{120, 120, "Balance 120 \u2192 0", nullptr},
		{120, 119, nullptr, "Need 1 more credits to retexture: this costs 120 and you have 119."},
		{15000, 2500, nullptr, "Need 12,500 more credits to retexture: this costs 15,000 and you have 2,500."},
		{2500, 15000, "Balance 15,000 \u2192 12,500", nullptr},
	};
	for (const FCase& Case : Cases)
	{
		int64 Cost = Case.Cost;
		SetBalance(Case.Balance);
		const TSharedRef<SVerticalBox> Built = Line(TEXT("Retexture.Balance"), Cost, TEXT("retexture"));
		const TArray<TSharedRef<SWidget>> Rows = Texts(Built);
		// Hidden rows stay in the widget tree, so the count is 3 in all cases and the indexes used
		// below are fixed.
		ASSERT_EQ(Rows.Num(), 3) << "the balance, the warning and the button's label";
		const std::string Label = std::to_string(Case.Cost) + "/" + std::to_string(Case.Balance);
		EXPECT_EQ(Shows(Rows[0]), Case.BalanceRow != nullptr) << Label;
		EXPECT_EQ(Shows(Rows[1]), Case.Warning != nullptr) << Label;
		if (Case.BalanceRow)
		{
			EXPECT_EQ(Utf8(TextOf(Rows[0])), Case.BalanceRow) << Label;
			EXPECT_EQ(Rows[0]->GetVisibility(), EVisibility::HitTestInvisible) << "drawn, takes no clicks";
		}
		if (Case.Warning) { EXPECT_EQ(Utf8(TextOf(Rows[1])), Case.Warning) << Label; }

		const TArray<FTeskuTaggedWidget> Found = TeskuUi::CollectTagged(Window.ToSharedRef(), TEXT("Retexture.Balance"));
		// The prefix matches the line itself and its button, in that order, even when the button
		// is hidden.
		ASSERT_EQ(Found.Num(), 2) << Label;
		EXPECT_EQ(Utf8(Found[0].Id), "Retexture.Balance");
		EXPECT_EQ(Found[0].Widget, StaticCastSharedRef<SWidget>(Built));
		EXPECT_EQ(Utf8(Found[1].Id), "Retexture.Balance.TopUp");
		EXPECT_EQ(Found[1].IsOnScreen(), Case.Warning != nullptr) << "the button is always found, shown only while short: " << Label;
	}
}

TEST_F(FTeskuCostLineTest, TopUpSitsSixPixelsRightOfAWrappedWarning)
{
	int64 Cost = 1200;
	SetBalance(10);
	// The line is made 300 wide, not the usual 400, so that the warning has to wrap and the button
	// has to share the width with it.
	const TSharedRef<SVerticalBox> Built = Line(TEXT("Create.Balance"), Cost, TEXT("create this asset"), 300.0f);
	const TSharedPtr<SWidget> TopUp = TeskuUi::FindTagged(Built, TEXT("Create.Balance.TopUp"));
	ASSERT_TRUE(TopUp.IsValid());
	const TSharedRef<SWidget> Warning = Texts(Built)[1];
	const FSlateRect TextRect = FTeskuTaggedWidget::ScreenRect(*Warning);
	const FSlateRect ButtonRect = FTeskuTaggedWidget::ScreenRect(*TopUp);
	EXPECT_FLOAT_EQ(ButtonRect.Left - TextRect.Right, 6.0f);
	EXPECT_LE(ButtonRect.Right, 300.0f);
	EXPECT_GT(TextRect.GetSize().Y, ButtonRect.GetSize().Y) << "the warning wraps onto several lines";
	// Half a pixel is allowed because centring two different heights can land between pixels.
	EXPECT_NEAR((ButtonRect.Top + ButtonRect.Bottom) / 2.0f, (TextRect.Top + TextRect.Bottom) / 2.0f, 0.5f) << "centred on the text";

	GIsAutomationTesting = true;
	ASSERT_TRUE(FSlateTesting::Click(TopUp.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_TRUE(TeskuUi::bTopUpOpened);
	EXPECT_TRUE(TeskuUi::bRefreshCreditsOnActivate);
}

TEST_F(FTeskuCostLineTest, ABalanceFetchedFromTheServiceShowsAtTheNextFrame)
{
	FFakeService Service;
	ASSERT_NE(Service.Start(), 0);
	// A wait left from an earlier request can last up to the maximum, so the clock is moved 60
	// seconds past it before the new request goes out.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	// The service must already be running, because the override takes its address from it.
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())},
	});
	// The registry is emptied first so that the core commands are registered into a clean one,
	// whatever an earlier test left there.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCoreCommands::RegisterAll();
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(800)));

	int64 Cost = 300;
	// With 100 credits for a cost of 300 the line starts on the warning, so the later switch to
	// the balance row can only come from the fetched value.
	SetBalance(100);
	const TSharedRef<SVerticalBox> Built = Line(TEXT("AutoPbr.Balance"), Cost, TEXT("generate PBR for these meshes"));
	const TArray<TSharedRef<SWidget>> Rows = Texts(Built);
	EXPECT_TRUE(Shows(Rows[1]));

	ASSERT_TRUE(FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0).Ok());
	// A successful Execute does not yet mean the new balance is stored, so the loop is pumped
	// until it is, for at most 60 seconds.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuAccountState::Balance() == 800; }, 60.0));
	// The line is not built again: the same row widgets change their visibility and text on this
	// tick, giving 800 - 300 = 500.
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(Shows(Rows[0]));
	EXPECT_FALSE(Shows(Rows[1]));
	EXPECT_EQ(Utf8(TextOf(Rows[0])), "Balance 800 \u2192 500");
	// One refresh must cost one request, so neither the line nor the tick may ask for the credits
	// by itself.
	EXPECT_EQ(FakeAccount::CreditsRequests(Service), 1u);

	// TearDown does not cover the registry, the overrides or the service, so they are put back
	// here for the tests that follow.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuConfig::ClearRuntimeOverrides();
	Service.Stop();
}
