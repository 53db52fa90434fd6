// Nomad tabs invoked by id (one live tab per id, brought forward again), closed and spawned
// anew; notifications with their settings, buttons by completion state and expiry on the clock;
// message boxes answered from a script.
#include <gtest/gtest.h>

#include "Brushes/SlateDynamicImageBrush.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Misc/MessageDialog.h"
#include "Support/SlateTestSupport.h"
#include "Testing/ClockTesting.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	class FSlateTabTest : public FSlateTestBase
	{
	protected:
		// Tabs, notifications and scripted answers live in singletons that outlast a test, so each
		// is cleared here. The base class comes last, after the closing tabs have run their
		// handlers.
		virtual void TearDown() override
		{
			FGlobalTabmanager::Get()->ResetForTesting();
			FSlateNotificationManager::Get().ResetForTesting();
			FMessageDialog::ResetForTesting();
			FSlateTestBase::TearDown();
		}

		// Members, not locals: the reset in TearDown closes tabs still open, and their handlers count.
		int32 Spawned = 0;
		int32 Closed = 0;
	};
}

TEST_F(FSlateTabTest, ANomadTabIsSpawnedOncePerIdAndAgainAfterItCloses)
{
	const TSharedRef<FWorkspaceItem> Group = FWorkspaceItem::NewGroup(FText::FromString(TEXT("Tools")));
	// Registering only stores the function; it runs when the tab is invoked, so Spawned counts
	// real spawns.
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("TestTab"), FOnSpawnTab::CreateLambda([this](const FSpawnTabArgs& Args)
	{
		++Spawned;
		// The tab is given no label, which lets the check below see the registered display name
		// step in.
		return SNew(SDockTab).TabRole(ETabRole::NomadTab).OnTabClosed_Lambda([this](TSharedRef<SDockTab>) { ++Closed; })
			[SNew(STextBlock).Text(FText::FromString(TEXT("Inside")))];
	})).SetDisplayName(FText::FromString(TEXT("Test Tab"))).SetGroup(Group);
	EXPECT_TRUE(FGlobalTabmanager::Get()->HasTabSpawner(TEXT("TestTab")));
	// SetGroup listed the id in the group; unregistering takes it out again at the end of the
	// test.
	ASSERT_EQ(Group->GetTabIds().Num(), 1);
	// An unregistered id gives a null tab and no spawn, so the count of 1 below is not disturbed.
	EXPECT_FALSE(FGlobalTabmanager::Get()->TryInvokeTab(TEXT("Unknown")).IsValid());

	const TSharedPtr<SDockTab> First = FGlobalTabmanager::Get()->TryInvokeTab(TEXT("TestTab"));
	ASSERT_TRUE(First.IsValid());
	EXPECT_EQ(Utf8(First->GetTabLabel().ToString()), "Test Tab") << "the spawner's name labels a tab without one";
	EXPECT_EQ(FGlobalTabmanager::Get()->TryInvokeTab(TEXT("TestTab")), First) << "one tab per id";
	EXPECT_EQ(Spawned, 1);
	// No root window has been set in this test, so the tab gets a top-level window of its own.
	ASSERT_TRUE(First->GetParentWindow().IsValid());
	EXPECT_TRUE(FSlateApplication::Get().GetTopLevelWindows().Contains(First->GetParentWindow().ToSharedRef()));
	// The content is arranged by a frame, not by the invocation.
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateTesting::FindText(First->GetParentWindow().ToSharedRef(), TEXT("Inside"))->HasBeenArranged());

	EXPECT_TRUE(First->RequestCloseTab());
	EXPECT_EQ(Closed, 1);
	// Once closed, the id has no live tab, so the next invocation runs the spawner instead of
	// bringing the old tab forward.
	EXPECT_FALSE(FGlobalTabmanager::Get()->FindExistingLiveTab(TEXT("TestTab")).IsValid());
	const TSharedPtr<SDockTab> Second = FGlobalTabmanager::Get()->TryInvokeTab(TEXT("TestTab"));
	// First still holds the closed tab, so its address cannot have been used again and differing
	// pointers do mean a new tab.
	EXPECT_NE(Second, First);
	EXPECT_EQ(Spawned, 2);
	// Second is still open at this point; unregistering is checked only for the spawner and the
	// group's list, and the reset in TearDown closes the tab.
	FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(TEXT("TestTab"));
	EXPECT_FALSE(FGlobalTabmanager::Get()->HasTabSpawner(TEXT("TestTab")));
	EXPECT_EQ(Group->GetTabIds().Num(), 0);
}

TEST_F(FSlateTabTest, TabsDockInTheRootWindowFloatOutAndCloseWithoutTakingTheRootAlong)
{
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("DockTab"), FOnSpawnTab::CreateLambda([](const FSpawnTabArgs&)
	{
		return SNew(SDockTab).TabRole(ETabRole::NomadTab)[SNew(STextBlock).Text(FText::FromString(TEXT("Docked")))];
	}));
	const TSharedRef<SWindow> Root = SNew(SWindow).Title(FText::FromString(TEXT("Main"))).ClientSize(FVector2D(1000.0, 700.0))
		[SNew(STextBlock).Text(FText::FromString(TEXT("Toolbar")))];
	FSlateApplication::Get().AddWindow(Root, true);
	// Has to come before the invocation: with a root window known, a tab docks there instead of
	// opening a window.
	FGlobalTabmanager::Get()->SetRootWindow(Root);

	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(TEXT("DockTab"));
	ASSERT_TRUE(Tab.IsValid());
	EXPECT_EQ(Tab->GetParentWindow(), Root) << "docked in the root window";
	// Only the root is counted, so docking made no further window.
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), 1);
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateTesting::FindText(Root, TEXT("Docked")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Root, TEXT("Toolbar")).IsValid()) << "the root keeps what it showed";
	// A docked tab is found again by its id just as one in its own window is.
	EXPECT_EQ(FGlobalTabmanager::Get()->TryInvokeTab(TEXT("DockTab")), Tab);

	// Moves the live tab without spawning another. The new window becomes a child of the root and
	// takes the given position.
	const TSharedRef<SWindow> Floating = FGlobalTabmanager::Get()->FloatTab(Tab.ToSharedRef(), FVector2D(100.0, 120.0), FVector2D(640.0, 480.0));
	EXPECT_EQ(Tab->GetParentWindow(), Floating);
	EXPECT_EQ(Floating->GetParentWindow(), Root);
	EXPECT_EQ(Floating->GetPositionInScreen(), FVector2D(100.0, 120.0));
	// After a frame the content is found in the floating window and no longer in the root, so it
	// was moved and not copied.
	FSlateApplication::Get().Tick();
	EXPECT_FALSE(FSlateTesting::FindText(Root, TEXT("Docked")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Floating, TEXT("Docked")).IsValid());

	EXPECT_TRUE(Tab->RequestCloseTab());
	EXPECT_TRUE(Root->GetChildWindows().IsEmpty()) << "the floating window goes with its tab";
	// The first tab was closed while floating, so this spawns another, which is then closed while
	// docked; the two ways of closing have different effects on the window.
	const TSharedPtr<SDockTab> Again = FGlobalTabmanager::Get()->TryInvokeTab(TEXT("DockTab"));
	ASSERT_TRUE(Again.IsValid());
	EXPECT_TRUE(Again->RequestCloseTab());
	EXPECT_TRUE(FSlateApplication::Get().GetTopLevelWindows().Contains(Root)) << "closing a docked tab leaves the root";
	FSlateApplication::Get().Tick();
	EXPECT_FALSE(FSlateTesting::FindText(Root, TEXT("Docked")).IsValid());

	// Without an application nothing can be shown, so nothing is invoked.
	FSlateApplication::Shutdown();
	EXPECT_FALSE(FGlobalTabmanager::Get()->TryInvokeTab(TEXT("DockTab")).IsValid());
	// The test's TearDown still has tabs and windows to clear, so it gets an application again.
	FSlateApplication::Create();
}

TEST_F(FSlateTabTest, NotificationsKeepTheirSettingsShowButtonsByStateAndExpireOnTheClock)
{
	int32 Clicks = 0;
	FNotificationInfo Info(FText::FromString(TEXT("Done")));
	// Only the expiry and the icon switch are changed from their defaults, so the checks of the
	// fades, the width and the throbber below see default values carried through.
	Info.ExpireDuration = 6.0f;
	Info.bUseSuccessFailIcons = false;
	// The last argument names the completion state in which the button is shown.
	Info.ButtonDetails.Add(FNotificationButtonInfo(FText::FromString(TEXT("Retry")), FText::FromString(TEXT("Again")),
		FSimpleDelegate::CreateLambda([&Clicks]() { ++Clicks; }), SNotificationItem::CS_Fail));
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	ASSERT_TRUE(Item.IsValid());
	const FNotificationInfo& Kept = FNotificationItemTesting::GetInfo(Item.ToSharedRef());
	EXPECT_EQ(Kept.FadeInDuration, 0.5f);
	EXPECT_EQ(Kept.FadeOutDuration, 2.0f);
	EXPECT_EQ(Kept.WidthOverride.GetValue(), 320.0f);
	EXPECT_TRUE(Kept.bUseThrobber);
	EXPECT_FALSE(Kept.bUseSuccessFailIcons);
	EXPECT_EQ(Item->GetCompletionState(), SNotificationItem::CS_None);

	// The button widget exists from the start and is merely collapsed. The same widget is asked
	// again after the state changes, so its visibility has to follow the state.
	const TArray<TSharedRef<SWidget>> Buttons = FNotificationItemTesting::GetButtons(Item.ToSharedRef());
	ASSERT_EQ(Buttons.Num(), 1);
	EXPECT_EQ(Buttons[0]->GetVisibility(), EVisibility::Collapsed);
	Item->SetCompletionState(SNotificationItem::CS_Fail);
	EXPECT_EQ(Buttons[0]->GetVisibility(), EVisibility::Visible) << "shown in the fail state only";

	// Just short of the 6.0 second expiry.
	UE::Testing::AdvanceMonotonicClock(5.9);
	FSlateApplication::Get().Tick();
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(Item.ToSharedRef()));
	// Now at 6.1 seconds. There is no Tick before the check, so the item has to work out its
	// fading from the clock when asked.
	UE::Testing::AdvanceMonotonicClock(0.2);
	EXPECT_TRUE(FNotificationItemTesting::IsFadingOut(Item.ToSharedRef()));
	// At 8.1 seconds, past the 6.0 of expiry and the 2.0 of fading out. The Tick then lets the
	// manager drop the item from its list.
	UE::Testing::AdvanceMonotonicClock(2.0);
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FNotificationItemTesting::IsGone(Item.ToSharedRef()));
	EXPECT_EQ(FSlateNotificationManager::Get().GetNotifications().Num(), 0);
	// The list kept for tests still has the item after the live list has let it go.
	EXPECT_EQ(FSlateNotificationManager::Get().GetAllNotificationsForTesting().Num(), 1);

	FNotificationInfo Kept2(FText::FromString(TEXT("Stays")));
	Kept2.bFireAndForget = false;
	const TSharedPtr<SNotificationItem> Staying = FSlateNotificationManager::Get().AddNotification(Kept2);
	// Far beyond the durations seen above, so if this item expired by itself it would show here.
	UE::Testing::AdvanceMonotonicClock(100.0);
	FSlateApplication::Get().Tick();
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(Staying.ToSharedRef())) << "not fire-and-forget: stays until told";
	Staying->ExpireAndFadeout();
	// No durations were set, so the defaults hold, and 3.1 seconds outlast the default fade of
	// 2.0. Again nothing ticks before the item is asked.
	UE::Testing::AdvanceMonotonicClock(3.1);
	EXPECT_TRUE(FNotificationItemTesting::IsGone(Staying.ToSharedRef()));
}

TEST_F(FSlateTabTest, MessageBoxesTheClipboardAndTheActiveState)
{
	// One scripted answer serves one message box: the first takes Yes, and the two after it fall
	// back to the default of their button set, No and Cancel.
	FMessageDialog::ScriptAnswer(EAppReturnType::Yes);
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNo, FText::FromString(TEXT("Delete?"))), EAppReturnType::Yes);
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::YesNo, FText::FromString(TEXT("Again?"))), EAppReturnType::No) << "unscripted: the default";
	EXPECT_EQ(FMessageDialog::Open(EAppMsgType::OkCancel, FText::FromString(TEXT("Go?"))), EAppReturnType::Cancel);
	const TArray<FMessageDialogRecord> Records = FMessageDialog::GetRecordsForTesting();
	// Every box is recorded in the order it was opened, whether its answer was scripted or not.
	ASSERT_EQ(Records.Num(), 3);
	EXPECT_EQ(Utf8(Records[0].Message), "Delete?");

	FPlatformApplicationMisc::ClipboardCopy(TEXT("copied"));
	FString Pasted;
	FPlatformApplicationMisc::ClipboardPaste(Pasted);
	EXPECT_EQ(Utf8(Pasted), "copied");

	TArray<int32> States;
	// Writes each change down as 1 or 0, so both the number and the order of the calls can be
	// checked.
	FSlateApplication::Get().OnApplicationActivationStateChanged().AddLambda([&States](const bool bActive) { States.Add(bActive ? 1 : 0); });
	FSlateApplication::Get().SetApplicationActive(false);
	// The same state a second time. The three calls give only two entries, 0 and then 1, which
	// also shows that the application was active to begin with.
	FSlateApplication::Get().SetApplicationActive(false);
	FSlateApplication::Get().SetApplicationActive(true);
	ASSERT_EQ(States.Num(), 2) << "only changes are told";
	EXPECT_EQ(States[0], 0);
	EXPECT_TRUE(FSlateApplication::Get().IsActive());

	const TSharedRef<SWindow> Window = Show(SNew(SBox));
	ASSERT_TRUE(Window->GetNativeWindow().IsValid());
	EXPECT_NE(Window->GetNativeWindow()->GetOSWindowHandle(), nullptr);
	// The flags go through unchanged and are read back below together with the count of flashes.
	Window->GetNativeWindow()->Flash(14, 0);
	EXPECT_EQ(Window->GetNativeWindow()->GetFlashCount(), 1);
	EXPECT_EQ(Window->GetNativeWindow()->GetLastFlashFlags(), 14u);
}

TEST(SlateDynamicImage, PixelsMakeABrushOnlyWhereImagesCanBeShown)
{
	// Eight bytes are exactly 2 x 1 pixels at four bytes each.
	const TArray<uint8> Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
	// This test uses no fixture, so no application exists until the next line creates one; without
	// it valid pixels give no brush.
	EXPECT_FALSE(FSlateDynamicImageBrush::CreateWithImageData(TEXT("NoApp"), FVector2D(2.0, 1.0), Pixels).IsValid()) << "as in a commandlet";
	FSlateApplication::Create();
	const TSharedPtr<FSlateDynamicImageBrush> Brush = FSlateDynamicImageBrush::CreateWithImageData(TEXT("Thumb"), FVector2D(2.0, 1.0), Pixels);
	ASSERT_TRUE(Brush.IsValid());
	EXPECT_EQ(Brush->ImageSize, FVector2D(2.0, 1.0));
	EXPECT_EQ(Brush->GetPixels().Num(), 8);
	EXPECT_TRUE(Brush->IsDynamicallyLoaded());
	// 3 x 1 pixels would need 12 bytes and there are 8, so the result is null even though an
	// application is running.
	EXPECT_FALSE(FSlateDynamicImageBrush::CreateWithImageData(TEXT("Short"), FVector2D(3.0, 1.0), Pixels).IsValid()) << "bytes that do not fit";
	// There is no TearDown here to do it, and a later test may count on starting without an
	// application.
	FSlateApplication::Shutdown();
}
