// The main panel fits a 420 px dock on every tab at its widest (a large balance, every text
// wrapping at 120 px, the connection panel open, both notices shown), and it and the
// Connect-an-agent dialog keep the control rules. TESKU_PANEL_SNAPSHOTS=<folder> writes the
// HTML pictures of each tab and of the dialog for a person to look at.
#include "MainPanelTest.h"

#include <cstdlib>
#include "Commands/TeskuAccountState.h"
#include "Framework/Testing/TextWrapTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Support/TeskuPanelConformance.h"
#include "UI/STeskuConnectAgent.h"
#include "Widgets/Layout/SWidgetSwitcher.h"

namespace
{
	class FMainPanelBudgetTest : public FMainPanelTest
	{
	protected:
		void TearDown() override
		{
			UE::Testing::SetForcedTextWrapWidth(0.0f);
			FMainPanelTest::TearDown();
		}

		/** The chain of widest children from the root, for a failure's message. */
		static FString WidestPath(const TSharedRef<SWidget>& Root)
		{
			FString Path;
			TSharedRef<SWidget> At = Root;
			for (int32 Depth = 0; Depth < 40; ++Depth)
			{
				Path += FString::Printf(TEXT(" > %s(%s) %.0f"), *At->GetTypeAsString(), *TeskuUi::IdOf(*At), At->GetDesiredSize().X);
				// A switcher is as wide as its shown page: follow that one.
				if (At->GetTypeAsString() == TEXT("SWidgetSwitcher"))
				{
					const TSharedPtr<SWidget> Shown = StaticCastSharedRef<SWidgetSwitcher>(At)->GetActiveWidget();
					if (!Shown.IsValid()) { break; }
					At = Shown.ToSharedRef();
					continue;
				}
				FChildren* Children = At->GetChildren();
				if (!Children || Children->Num() == 0) { break; }
				int32 Widest = 0;
				for (int32 Index = 1; Index < Children->Num(); ++Index)
				{
					if (Children->GetChildAt(Index)->GetDesiredSize().X > Children->GetChildAt(Widest)->GetDesiredSize().X) { Widest = Index; }
				}
				At = Children->GetChildAt(Widest);
			}
			return Path;
		}

		static void Snapshot(const TSharedRef<SWindow>& Shown, const FString& Name)
		{
			const char* Folder = std::getenv("TESKU_PANEL_SNAPSHOTS");
			if (Folder == nullptr || *Folder == 0) { return; }
			FWidgetSnapshot::SaveHtml(Shown, FPaths::Combine(FString(UTF8_TO_TCHAR(Folder)), Name + TEXT(".html")));
		}
	};
}

TEST_F(FMainPanelBudgetTest, EveryTabFitsA420PxDockAtItsWidest)
{
	SetAccount([](FTeskuAccountState& Account)
	{
		Account.Credits = Json("{\"total_credits\": 99999999}");
		Account.bUpdateAvailable = true;
		Account.LatestVersion = TEXT("99.0.0");
	});
	UE::Testing::SetForcedTextWrapWidth(120.0f);
	MakePanel();
	Panel->bShowConnection = true;
	ASSERT_EQ(TextsUnder(TEXT("Header.Credits")), TEXT("99,999,999"));
	for (const FString& Tab : STeskuPanel::TabNames())
	{
		ASSERT_TRUE(Panel->OpenTab(Tab));
		Layout();
		EXPECT_TRUE(Shows(TEXT("Header.SetKey")) && Shows(TEXT("Header.GetUpdate")) && Shows(TEXT("Header.ConnectionPanel"))) << Utf8(Tab);
		Panel->SlatePrepass(1.0f);
		EXPECT_LE(Panel->GetDesiredSize().X, 420.0) << Utf8(Tab) << ": " << Utf8(WidestPath(Panel.ToSharedRef()));
		Snapshot(Window.ToSharedRef(), TEXT("main-") + Tab);
	}
}

TEST_F(FMainPanelBudgetTest, ThePanelAndTheDialogKeepTheControlRules)
{
	MakePanel();
	Panel->bShowConnection = true;
	Panel->OpenTab(TEXT("Retexture"));
	Layout();
	const FTeskuPanelTables Tables{TEXT("STeskuPanel"), STeskuPanel::UiActions(), STeskuPanel::UiInputs()};
	EXPECT_EQ(Tables.Actions.Num(), 4);
	EXPECT_EQ(Tables.Inputs.Num(), 14);
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Panel.ToSharedRef(), Tables);
	EXPECT_TRUE(Findings.IsEmpty()) << Utf8(FString::Join(Findings, TEXT("\n")));

	TArray<FString> HeaderIds;
	for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Panel.ToSharedRef(), TEXT("Header."))) { HeaderIds.Add(Tagged.Id); }
	EXPECT_EQ(HeaderIds.Num(), 13) << Utf8(FString::Join(HeaderIds, TEXT(", ")));
	EXPECT_TRUE(HeaderIds.Contains(TEXT("Header.ConnectionPanel")));

	TSharedPtr<STeskuConnectAgent> Dialog;
	const TSharedRef<SWindow> DialogWindow = SNew(SWindow).ClientSize(FVector2D(720.0, 360.0))[SAssignNew(Dialog, STeskuConnectAgent).Port(9887).Token(TEXT("tok_snapshot_0123456789"))];
	FSlateApplication::Get().ArrangeWindow(DialogWindow);
	const TArray<FString> DialogFindings = FTeskuPanelConformance::Check(Dialog.ToSharedRef(), {TEXT("STeskuConnectAgent"), {}, STeskuConnectAgent::UiInputs()});
	EXPECT_TRUE(DialogFindings.IsEmpty()) << Utf8(FString::Join(DialogFindings, TEXT("\n")));
	EXPECT_EQ(STeskuConnectAgent::UiInputs(), (TArray<FString>{TEXT("Agent.Client"), TEXT("Agent.Text"), TEXT("Agent.Copy")}));
	Snapshot(DialogWindow, TEXT("connect-agent"));
}
