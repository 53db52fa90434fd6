// Notifications: their form per kind, buttons, the capture hook, the background rule with the
// taskbar flash and the fade after the user returns; the confirmation question; the credits page
// and the one balance refresh when the user comes back.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "TeskuError.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/SlateTesting.h"
#include "Misc/App.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/ProcessTesting.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "Widgets/SWindow.h"
#include "Windows/WindowsFlashTesting.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// Drives the kit's notifications, confirmation question and credits page against a Slate
	// application that is made anew for each test. A test first sets the conditions (front or
	// background, automation, unattended, hooks), then calls the kit and reads back the item, the
	// kept list, the recorded flashes or the recorded dialogs. The hooks, the kept list and the
	// flags are globals that outlive a test, so they are cleared both before and after it. Time
	// moves through Advance, whose tick is what lets a timer take effect.
	class FTeskuUiNotifyTest : public testing::Test
	{
	protected:
		// The application has to exist before a window can be added to it. Automation and
		// unattended are switched off because either one would stop a background notification from
		// waiting for the user.
		void SetUp() override
		{
			FSlateApplication::Create();
			FSlateNotificationManager::Get().ResetForTesting();
			FWindowsFlashTesting::Reset();
			ResetKit();
			GIsAutomationTesting = false;
			FApp::SetUnattended(false);
			// The fixture keeps the strong reference: the tab manager holds its root weakly, and
			// the flash reads the window handle from that root.
			Root = SNew(SWindow).ClientSize(FVector2D(800.0, 600.0));
			FSlateApplication::Get().AddWindow(Root.ToSharedRef());
			FGlobalTabmanager::Get()->SetRootWindow(Root.ToSharedRef());
		}

		// Order matters here. The kit is reset before the application is made active again, so
		// this activation finds no kept notification to fade and no balance refresh to run.
		void TearDown() override
		{
			ResetKit();
			FSlateNotificationManager::Get().ResetForTesting();
			FSlateApplication::Get().SetApplicationActive(true);
			FSlateApplication::Shutdown();
			// The interceptor may capture a test's local variables by reference, so it must not
			// outlive the test.
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			GIsAutomationTesting = false;
			FApp::SetUnattended(false);
		}

		// Dropping the hooks also drops their lambdas, which hold references to locals of the test
		// that set them.
		static void ResetKit()
		{
			TeskuUi::NotifyHook = nullptr;
			TeskuUi::ConfirmHook = nullptr;
			TeskuUi::BackgroundNotifications.Empty();
			TeskuUi::bRefreshCreditsOnActivate = false;
			TeskuUi::bTopUpOpened = false;
		}

		// Gives the newest notification, so it has to be called right after the Notify it is about
		// and needs at least one item in the manager.
		static TSharedRef<SNotificationItem> Last()
		{
			return FSlateNotificationManager::Get().GetAllNotificationsForTesting().Last();
		}

		/** Moves the clock and runs the application's tick (core ticker, expiry). */
		static void Advance(double Seconds)
		{
			// The clock moves before the tick, so the tick already sees the new time. A step is
			// one jump with one tick: a timer that starts during that tick counts from the end of
			// the jump.
			UE::Testing::AdvanceMonotonicClock(Seconds);
			FSlateApplication::Get().Tick();
		}

		TSharedPtr<SWindow> Root;
	};
}

TEST_F(FTeskuUiNotifyTest, EachKindHasItsStateIconsExpiryAndButtons)
{
	struct FCase
	{
		ETeskuNotifyKind Kind;
		SNotificationItem::ECompletionState State;
		bool bIcons;
		// Seconds until the item begins to fade, not until it is gone; the fade-out itself takes
		// another 2 seconds.
		float Expiry;
	};
	const FCase Cases[] = {
		{ETeskuNotifyKind::Info, SNotificationItem::CS_None, false, 8.0f},
		{ETeskuNotifyKind::Success, SNotificationItem::CS_Success, true, 8.0f},
		{ETeskuNotifyKind::Failure, SNotificationItem::CS_Fail, true, 6.0f},
	};
	for (const FCase& Case : Cases)
	{
		// The button has no tooltip and no callback, which is allowed; the checks below look at
		// when it shows, not at what it does.
		TeskuUi::Notify(FText::FromString(TEXT("Done")), Case.Kind, {FTeskuNotifyButton{FText::FromString(TEXT("Open")), FText::GetEmpty(), nullptr}});
		const TSharedRef<SNotificationItem> Item = Last();
		const FNotificationInfo& Info = FNotificationItemTesting::GetInfo(Item);
		const int32 Kind = (int32)Case.Kind;
		EXPECT_EQ(Item->GetCompletionState(), Case.State) << Kind;
		EXPECT_EQ(Info.bUseSuccessFailIcons, Case.bIcons) << Kind;
		EXPECT_EQ(Info.ExpireDuration, Case.Expiry) << Kind;
		EXPECT_TRUE(Info.bFireAndForget) << Kind;
		EXPECT_EQ(Info.FadeInDuration, 0.5f);
		EXPECT_EQ(Info.FadeOutDuration, 2.0f);
		EXPECT_TRUE(Info.bUseThrobber && Info.bUseLargeFont);
		ASSERT_EQ(Info.ButtonDetails.Num(), 1);
		const FNotificationButtonInfo& Button = Info.ButtonDetails[0];
		// A button belongs to the completion state its notification was made with. For Success it
		// is visible in CS_Success and collapsed in the other three states, so a wrong state would
		// leave the item without its button.
		for (const SNotificationItem::ECompletionState Other : {SNotificationItem::CS_None, SNotificationItem::CS_Pending, SNotificationItem::CS_Success, SNotificationItem::CS_Fail})
		{
			EXPECT_EQ(Button.GetVisibility(Other), Other == Case.State ? EVisibility::Visible : EVisibility::Collapsed) << Kind << " in state " << (int32)Other;
		}
	}
	EXPECT_TRUE(FWindowsFlashTesting::GetCalls().IsEmpty()) << "the editor is in front";
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
}

TEST_F(FTeskuUiNotifyTest, AClickRunsTheCallbackThenFadesTheItem)
{
	// In the background the item does not expire by itself, so the fade seen later can only come
	// from the click.
	FSlateApplication::Get().SetApplicationActive(false);
	int32 Clicks = 0;
	TeskuUi::Notify(FText::FromString(TEXT("Failed")), ETeskuNotifyKind::Failure,
		{FTeskuNotifyButton{FText::FromString(TEXT("Retry")), FText::GetEmpty(), [&Clicks]() { ++Clicks; }},
		 FTeskuNotifyButton{FText::FromString(TEXT("Dismiss")), FText::GetEmpty(), nullptr}});
	const TSharedRef<SNotificationItem> Item = Last();
	const TArray<TSharedRef<SWidget>> Buttons = FNotificationItemTesting::GetButtons(Item);
	ASSERT_EQ(Buttons.Num(), 2);
	// The item is placed in a window of its own and arranged, so that its buttons have a place on
	// screen where they can be clicked.
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(400.0, 200.0))[Item];
	FSlateApplication::Get().ArrangeWindow(Window);
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window, TEXT("notification")));

	// Thirty seconds is five times a failure's expiry of 6, so an item that was fire-and-forget
	// would be fading by now.
	Advance(30.0);
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(Item)) << "in the background it waits for the user";
	ASSERT_TRUE(FSlateTesting::Click(Buttons[0])) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Clicks, 1);
	// The click starts the normal expiry rather than an instant fade: clicked at 30 seconds, the
	// failure begins to fade at 36.
	Advance(6.0);
	EXPECT_TRUE(FNotificationItemTesting::IsFadingOut(Item));

	// A button without a callback only fades its notification.
	TeskuUi::Notify(FText::FromString(TEXT("Failed again")), ETeskuNotifyKind::Failure, {FTeskuNotifyButton{FText::FromString(TEXT("Dismiss")), FText::GetEmpty(), nullptr}});
	const TSharedRef<SNotificationItem> Second = Last();
	TSharedRef<SWindow> SecondWindow = SNew(SWindow).ClientSize(FVector2D(400.0, 200.0))[Second];
	FSlateApplication::Get().ArrangeWindow(SecondWindow);
	ASSERT_TRUE(FSlateTesting::Click(FNotificationItemTesting::GetButtons(Second)[0]));
	Advance(6.0);
	EXPECT_TRUE(FNotificationItemTesting::IsFadingOut(Second));
	// The count stays at 1, so the second item's click did not reach the first item's callback.
	EXPECT_EQ(Clicks, 1);
}

TEST_F(FTeskuUiNotifyTest, TheHookTakesTheNotificationAndNothingShows)
{
	// The background is chosen on purpose: without the hook this notification would be kept and
	// would flash the taskbar, so the empty lists at the end show that the hook comes before both.
	FSlateApplication::Get().SetApplicationActive(false);
	FString Seen;
	ETeskuNotifyKind SeenKind = ETeskuNotifyKind::Info;
	TArray<FString> Labels;
	// Captures the locals above by reference; TearDown clears the hook once the test is over.
	TeskuUi::NotifyHook = [&](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
	{
		Seen = Text.ToString();
		SeenKind = Kind;
		for (const FTeskuNotifyButton& Button : Buttons) { Labels.Add(Button.Label.ToString()); }
	};
	TeskuUi::Notify(FText::FromString(TEXT("Imported Chair")), ETeskuNotifyKind::Success, {FTeskuNotifyButton{FText::FromString(TEXT("Show")), FText::GetEmpty(), nullptr}});
	EXPECT_EQ(Utf8(Seen), "Imported Chair");
	EXPECT_EQ(SeenKind, ETeskuNotifyKind::Success);
	EXPECT_EQ(Labels, TArray<FString>{TEXT("Show")});
	// The numbered form reaches the same hook.
	TeskuUi::Notify(FText::FromString(TEXT("Broken")), 2);
	// The number 2 arrives as Failure, and SeenKind held Success until then, so this value can
	// only come from the second call.
	EXPECT_EQ(SeenKind, ETeskuNotifyKind::Failure);
	EXPECT_TRUE(FSlateNotificationManager::Get().GetAllNotificationsForTesting().IsEmpty());
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
	EXPECT_TRUE(FWindowsFlashTesting::GetCalls().IsEmpty());
}

TEST_F(FTeskuUiNotifyTest, WithoutAnApplicationTheTextGoesToTheLog)
{
	// With no application there is nowhere to show an item, and Notify has to notice that itself
	// instead of asking for the application.
	FSlateApplication::Shutdown();
	FLogCapture Log;
	TeskuUi::Notify(FText::FromString(TEXT("Imported 3 assets")), ETeskuNotifyKind::Success, {FTeskuNotifyButton{FText::FromString(TEXT("Show")), FText::GetEmpty(), nullptr}});
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	// Exactly one line is expected: the text is logged once, and the button, which cannot be
	// pressed in a log, adds nothing.
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_EQ(Utf8(Lines[0].Category.ToString()), "LogTesku");
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Log);
	EXPECT_EQ(Utf8(Lines[0].Message), "Imported 3 assets");
	// TearDown reaches for the application to make it active and shut it down, so one has to exist
	// again.
	FSlateApplication::Create();
}

TEST_F(FTeskuUiNotifyTest, WhenNoItemComesBackNothingIsKeptOrFlashed)
{
	FSlateApplication::Get().SetApplicationActive(false);
	// The manager now gives back no item. Notify has to check for that before it keeps or flashes
	// anything, although the application is in the background.
	FSlateNotificationManager::Get().SetAllowNotifications(false);
	TeskuUi::Notify(FText::FromString(TEXT("Lost")), ETeskuNotifyKind::Info);
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
	EXPECT_TRUE(FWindowsFlashTesting::GetCalls().IsEmpty());
}

TEST_F(FTeskuUiNotifyTest, InTheBackgroundItStaysFlashesAndFadesAfterTheUserReturns)
{
	FSlateApplication::Get().SetApplicationActive(false);
	TeskuUi::Notify(FText::FromString(TEXT("First")), ETeskuNotifyKind::Success);
	const TSharedRef<SNotificationItem> First = Last();
	TeskuUi::Notify(FText::FromString(TEXT("Closed")), ETeskuNotifyKind::Info);
	const TSharedRef<SNotificationItem> Closed = Last();
	TeskuUi::Notify(FText::FromString(TEXT("Second")), ETeskuNotifyKind::Failure);
	const TSharedRef<SNotificationItem> Second = Last();
	// Not fire-and-forget means that the expiry does not start on its own; the kit starts it
	// later, after the user is back.
	EXPECT_FALSE(FNotificationItemTesting::GetInfo(First).bFireAndForget);
	EXPECT_EQ(TeskuUi::BackgroundNotifications.Num(), 3);

	const TArray<FWindowsFlashCall> Calls = FWindowsFlashTesting::GetCalls();
	// Every background notification flashes again, even while earlier ones are still waiting:
	// three notifications, three calls.
	ASSERT_EQ(Calls.Num(), 3);
	EXPECT_EQ(Calls[0].Size, 32u);
	// The flash goes to the native handle of the tab manager's root window, which SetUp set to
	// Root.
	EXPECT_EQ(Calls[0].Window, Root->GetNativeWindow()->GetOSWindowHandle());
	EXPECT_EQ(Calls[0].Flags, 14u);
	EXPECT_EQ(Calls[0].Count, 0u);
	EXPECT_EQ(Calls[0].Timeout, 0u);

	// One item is closed while the user is away. Its entry stays in the kept list, as the count of
	// 3 further down shows, so the later fade has to cope with an item that is already gone.
	Closed->Fadeout();
	Advance(120.0);
	EXPECT_TRUE(FNotificationItemTesting::IsGone(Closed));
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(First)) << "nobody has seen it yet";

	FSlateApplication::Get().SetApplicationActive(true);
	// Coming back does not fade anything at once. A wait of 6 seconds starts with the activation:
	// at 5.9 the list still holds its three entries, at 6.1 it has been emptied.
	Advance(5.9);
	EXPECT_EQ(TeskuUi::BackgroundNotifications.Num(), 3);
	Advance(0.2);
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
	// Both start their way out at the same moment.
	Advance(6.0);
	// The expiry counts from the tick at 6.1 seconds, when the wait ended. The failure has 6
	// seconds and begins to fade at 12.1; the success has 8 and begins at 14.1, which is why it
	// needs the further 2 seconds below.
	EXPECT_TRUE(FNotificationItemTesting::IsFadingOut(Second));
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(First));
	Advance(2.0);
	EXPECT_TRUE(FNotificationItemTesting::IsFadingOut(First));
	EXPECT_TRUE(FNotificationItemTesting::IsGone(Closed));

	// A later activation finds nothing to fade.
	FSlateApplication::Get().SetApplicationActive(false);
	FSlateApplication::Get().SetApplicationActive(true);
	// Seven seconds is past the 6 second wait, so a fade wrongly started by this second activation
	// would have run by now.
	Advance(7.0);
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
}

TEST_F(FTeskuUiNotifyTest, TheFlashNeedsAWindowWithAHandle)
{
	FSlateApplication::Get().SetApplicationActive(false);
	// The three cases break the way to the handle one step earlier each time: a native window
	// without a handle, a window without a native window, and no root window at all.
	Root->GetNativeWindow()->SetOSWindowHandleForTesting(false);
	TeskuUi::Notify(FText::FromString(TEXT("No handle")), ETeskuNotifyKind::Info);
	Root->SetNativeWindow(nullptr);
	TeskuUi::Notify(FText::FromString(TEXT("No native window")), ETeskuNotifyKind::Info);
	{
		// The tab manager holds its root weakly: once the window is gone there is none.
		TSharedRef<SWindow> Gone = SNew(SWindow);
		FGlobalTabmanager::Get()->SetRootWindow(Gone);
	}
	// Checks the premise of the third case: if the root were still alive, the missing flash would
	// prove nothing about a missing root.
	ASSERT_FALSE(FGlobalTabmanager::Get()->GetRootWindow().IsValid());
	TeskuUi::Notify(FText::FromString(TEXT("No root")), ETeskuNotifyKind::Info);
	EXPECT_TRUE(FWindowsFlashTesting::GetCalls().IsEmpty());
	// Keeping the item does not depend on the flash, so a window that cannot flash still leaves
	// the notification waiting for the user.
	EXPECT_EQ(TeskuUi::BackgroundNotifications.Num(), 3) << "still shown and kept";
}

TEST_F(FTeskuUiNotifyTest, UnderAutomationOrUnattendedNothingWaitsForTheUser)
{
	FSlateApplication::Get().SetApplicationActive(false);
	// Exactly one of the two flags is on in each pass, automation first and unattended second, so
	// each is shown to be enough by itself.
	for (const bool bAutomation : {true, false})
	{
		GIsAutomationTesting = bAutomation;
		FApp::SetUnattended(!bAutomation);
		TeskuUi::Notify(FText::FromString(TEXT("Quiet")), ETeskuNotifyKind::Success);
		EXPECT_TRUE(FNotificationItemTesting::GetInfo(Last()).bFireAndForget) << bAutomation;
	}
	EXPECT_TRUE(TeskuUi::BackgroundNotifications.IsEmpty());
	EXPECT_TRUE(FWindowsFlashTesting::GetCalls().IsEmpty());
}

TEST_F(FTeskuUiNotifyTest, ConfirmAsksTheUserExceptUnderAutomation)
{
	// The answer is set before the question is asked, so the dialog returns without waiting for
	// anyone.
	FMessageDialog::ScriptAnswer(EAppReturnType::Ok);
	EXPECT_TRUE(TeskuUi::IsAccepted(TeskuUi::Confirm(FText::FromString(TEXT("Update all")), FText::FromString(TEXT("Sure?")))));
	const TArray<FMessageDialogRecord> Asked = FMessageDialog::GetRecordsForTesting();
	ASSERT_FALSE(Asked.IsEmpty());
	// The call names no type, so this is the default. Only the last record is read, because the
	// fixture does not clear the records of earlier dialogs.
	EXPECT_EQ(Asked.Last().Type, EAppMsgType::OkCancel);
	EXPECT_EQ(Utf8(Asked.Last().Title), "Update all");

	GIsAutomationTesting = true;
	const int32 Before = FMessageDialog::GetRecordsForTesting().Num();
	// Under automation the answer is the declining one of the given type: No for YesNo, Cancel for
	// the default OkCancel. A command run by a test therefore never goes ahead with a replace or
	// delete by default.
	EXPECT_EQ(TeskuUi::Confirm(FText::GetEmpty(), FText::FromString(TEXT("Replace?")), EAppMsgType::YesNo), EAppReturnType::No);
	EXPECT_EQ(TeskuUi::Confirm(FText::GetEmpty(), FText::FromString(TEXT("Delete?"))), EAppReturnType::Cancel);
	EXPECT_EQ(FMessageDialog::GetRecordsForTesting().Num(), Before) << "nothing opens under automation";

	FString Question;
	// Automation is still on here, so an Ok shows that the hook is asked before the automation
	// rule is applied.
	TeskuUi::ConfirmHook = [&Question](const FText&, const FText& Message, EAppMsgType::Type) { Question = Message.ToString(); return EAppReturnType::Ok; };
	EXPECT_EQ(TeskuUi::Confirm(FText::GetEmpty(), FText::FromString(TEXT("Delete?"))), EAppReturnType::Ok);
	EXPECT_EQ(Utf8(Question), "Delete?");
}

TEST_F(FTeskuUiNotifyTest, TheTopUpRefreshesTheBalanceOnceWhenTheUserReturns)
{
	// Starts from an empty registry, so that the refresh_credits registered below is the one that
	// is found.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCommandBuilder(TEXT("refresh_credits"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); })
		.Register();
	TArray<FString> Ran;
	FTeskuCommandRegistry::Get().SetInterceptor([&Ran](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
	{
		// Notes the name and the number of parameters, so "refresh_credits 0" below means one run
		// without parameters.
		Ran.Add(Name.ToString() + TEXT(" ") + FString::FromInt(Params->Values.Num()));
		// A failing refresh is not looked at either.
		OutAnswer = MakeError(FTeskuError::Service(TEXT("down"), TEXT("service")));
		// True means that the interceptor has answered, so the caller gets the error set above in
		// place of the handler's value.
		return true;
	});

	GIsAutomationTesting = true;
	const int32 UrlsBefore = UE::Testing::GetRefusedLaunchUrls().Num();
	// Opening the page twice before the user leaves sets the same flag twice; it is a flag and not
	// a counter, so one refresh is due.
	TeskuUi::OpenTopUp();
	TeskuUi::OpenTopUp();
	EXPECT_TRUE(TeskuUi::bRefreshCreditsOnActivate);
	EXPECT_TRUE(TeskuUi::bTopUpOpened);
	EXPECT_EQ(UE::Testing::GetRefusedLaunchUrls().Num(), UrlsBefore) << "no browser under automation";
	TeskuUi::OpenUrl(TEXT("https://www.tesku.example/"));
	EXPECT_EQ(UE::Testing::GetRefusedLaunchUrls().Num(), UrlsBefore);

	// Two full rounds of leaving and returning. The first return runs the refresh and clears the
	// flag, so the second finds nothing to do. Automation is still on, which stops the browser but
	// not the refresh.
	FSlateApplication::Get().SetApplicationActive(false);
	FSlateApplication::Get().SetApplicationActive(true);
	FSlateApplication::Get().SetApplicationActive(false);
	FSlateApplication::Get().SetApplicationActive(true);
	EXPECT_EQ(Ran, TArray<FString>{TEXT("refresh_credits 0")});
	EXPECT_FALSE(TeskuUi::bRefreshCreditsOnActivate);
	EXPECT_TRUE(TeskuUi::bTopUpOpened) << "the kit never clears it";

	GIsAutomationTesting = false;
	TeskuUi::OpenTopUp();
	const TArray<FString> Urls = UE::Testing::GetRefusedLaunchUrls();
	// The launch is refused and recorded, so no browser opens here either. The count is compared
	// with the earlier one because the fixture does not empty that list.
	ASSERT_EQ(Urls.Num(), UrlsBefore + 1);
	EXPECT_EQ(Utf8(Urls.Last()), "https://www.tesku.example/dashboard/projects?settings=credits");
	// Takes the test's refresh_credits out again, since the registry is shared with other tests.
	FTeskuCommandRegistry::Get().Reset();
}
