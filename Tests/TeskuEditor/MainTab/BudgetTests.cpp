// The main panel fits a 420 px dock on every tab in every mode at its widest (a large balance,
// the connection panel open, both notices shown), with its labels as they are: nothing past the
// window's edge, no text cut; and it and the Connect-an-agent dialog keep the control rules. The
// tests' picture folder (TESKU_SNAPSHOT_DIR) gets the HTML picture of each view.
#include "MainPanelTest.h"

#include "Commands/TeskuAccountState.h"
#include "Misc/ScopeLock.h"
#include "Support/TeskuLayoutAudit.h"
#include "Support/TeskuPanelConformance.h"
#include "Services/TeskuRunQueue.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Windows/STeskuConnectAgent.h"
#include "WidgetSnapshotFile.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SExpandableArea.h"

namespace
{
	class FMainPanelBudgetTest : public FMainPanelTest
	{
	protected:
		void TearDown() override
		{
			FTeskuTextureState::Get().Queue.Reset();
			FTeskuRunQueue::Get().Reset();
			FMainPanelTest::TearDown();
		}

		static void Snapshot(const TSharedRef<SWindow>& Shown, const FString& Name)
		{
			EXPECT_TRUE(TeskuSnapshots::SaveWindow(Shown, Name)) << Utf8(Name);
		}

		/** Lays the panel out and fails the test, naming the view, for anything past 420 px or cut. */
		void ExpectFits(const FString& View) const
		{
			// Settled as a person sees it after a few frames (lists make their rows in a frame; a scroll
			// bar that appears narrows the page once more).
			FSlateTesting::PumpFrames(2);
			Layout();
			Layout();
			const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 420.0);
			EXPECT_TRUE(Faults.IsEmpty()) << Utf8(View) << ":\n" << Utf8(FString::Join(Faults, TEXT("\n")));
			Snapshot(Window.ToSharedRef(), View);
		}

		/** A Create waiting in the run queue, held as after a cancelled run. */
		static void QueueHeldCreate()
		{
			FTeskuQueuedRun Run;
			Run.Kind = TEXT("create_3d_asset");
			Run.BusyKey = FName(TEXT("generate"));
			Run.Label = TEXT("Create 3D asset: an oak barrel with iron hoops");
			Run.Detail = TEXT("From your image");
			Run.Credits = 30;
			Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("waiting"))); };
			ASSERT_TRUE(FTeskuRunQueue::Get().Add(MoveTemp(Run)).HasValue());
			FTeskuRunQueue::Get().Hold(FName(TEXT("generate")));
		}

		static void QueueMeshes()
		{
			FTeskuTextureState& State = FTeskuTextureState::Get();
			State.Queue.Reset();
			for (const TCHAR* Label : {TEXT("SM_Crate"), TEXT("SM_Barrel"), TEXT("SM_Lamp")})
			{
				FTeskuPbrQueueItem Item;
				Item.Label = Label;
				Item.Status = TEXT("PENDING");
				State.Queue.Add(Item);
			}
			State.OnChanged.Broadcast();
		}
	};
}

TEST_F(FMainPanelBudgetTest, EveryTabInEveryModeFitsA420PxDockWithItsLabels)
{
	SetAccount([](FTeskuAccountState& Account)
	{
		Account.Credits = Json("{\"total_credits\": 99999999}");
		Account.bUpdateAvailable = true;
		Account.LatestVersion = TEXT("99.0.0");
	});
	// The Jobs tab with a held queue: its header line and notice are the widest it has.
	QueueHeldCreate();
	MakePanel(420.0f, false, 1400.0f);
	FSlateApplication::Get().AddWindow(Window.ToSharedRef());
	Panel->bShowConnection = true;
	ASSERT_EQ(TextsUnder(TEXT("Header.Credits")), TEXT("99,999,999"));
	for (const FString& Tab : STeskuPanel::TabNames())
	{
		ASSERT_TRUE(Panel->OpenTab(Tab));
		Layout();
		EXPECT_TRUE(Shows(TEXT("Header.SetKey")) && Shows(TEXT("Header.GetUpdate")) && Shows(TEXT("Header.ConnectionPanel"))) << Utf8(Tab);
		if (Tab != TEXT("Retexture"))
		{
			ExpectFits(TEXT("main-") + Tab.ToLower());
			continue;
		}
		// The Retexture tab's two modes, the first with its advanced options open, the second on both of its own tabs.
		Panel->RetextureMode = 0;
		ExpectFits(TEXT("main-retexture-new-look"));
		const TSharedPtr<SWidget> Advanced = Find(TEXT("Retexture.Advanced"));
		ASSERT_TRUE(Advanced.IsValid());
		StaticCastSharedPtr<SExpandableArea>(Advanced)->SetExpanded(true);
		ExpectFits(TEXT("main-retexture-advanced"));
		Panel->RetextureMode = 1;
		ExpectFits(TEXT("main-add-pbr"));
		QueueMeshes();
		ExpectFits(TEXT("main-add-pbr-queue"));
		ASSERT_TRUE(Press(TEXT("AutoPbr.TabImage")));
		ExpectFits(TEXT("main-add-pbr-image"));
		ASSERT_TRUE(Press(TEXT("AutoPbr.TabMeshes")));
	}
}

TEST_F(FMainPanelBudgetTest, OnTheFirstRunTheConnectionRowWrapsBesideItsButtons)
{
	MakePanel();
	Panel->bShowConnection = true;
	Layout();
	const TSharedPtr<SWidget> Relay = TeskuLayoutAudit::FindText(Panel.ToSharedRef(), TEXT("Off: chat agents"));
	ASSERT_TRUE(Relay.IsValid());
	EXPECT_TRUE(TeskuLayoutAudit::IsWhole(Relay)) << "the relay text is cut";
	EXPECT_LE(TeskuLayoutAudit::RectOf(Relay).Right, TeskuLayoutAudit::RectOf(Find(TEXT("Header.RelayConnect"))).Left + 0.5) << "it runs under Connect";
	ExpectFits(TEXT("main-first-run"));
}

TEST_F(FMainPanelBudgetTest, TheConnectCommandWrapsSoItsTokenCanBeRead)
{
	const FString Token = TEXT("tok_snapshot_0123456789abcdef0123456789abcdef");
	TSharedPtr<STeskuConnectAgent> Dialog;
	const TSharedRef<SWindow> DialogWindow = SNew(SWindow).ClientSize(FVector2D(720.0, 360.0))[SAssignNew(Dialog, STeskuConnectAgent).Port(9887).Token(Token)];
	FSlateApplication::Get().ArrangeWindow(DialogWindow);
	FSlateApplication::Get().ArrangeWindow(DialogWindow);
	const TSharedPtr<SWidget> Box = TeskuUi::FindTagged(Dialog.ToSharedRef(), TEXT("Agent.Text"));
	ASSERT_TRUE(Box.IsValid());
	const TSharedRef<SWidget> Text = StaticCastSharedPtr<SEditableTextBox>(Box)->GetEditableText();
	FWidgetPaintRecord Record;
	Text->DescribePaint(Record);
	EXPECT_GT(Record.TextLines.Num(), 1) << "one line of the whole command";
	EXPECT_TRUE(FString::Join(Record.TextLines, TEXT("")).Replace(TEXT(" "), TEXT("")).Contains(Token)) << "all of the token is shown";
	EXPECT_LE(Text->GetDesiredSize().X, TeskuLayoutAudit::RectOf(Text).GetSize().X + 0.5) << "the text is wider than its box";
	const TArray<FString> Faults = TeskuLayoutAudit::Faults(*DialogWindow, 720.0);
	EXPECT_TRUE(Faults.IsEmpty()) << Utf8(FString::Join(Faults, TEXT("\n")));
	Snapshot(DialogWindow, TEXT("connect-agent"));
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
}
