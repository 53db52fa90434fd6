#include "UI/Kit/TeskuUiNotify.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/PlatformProcess.h"
#include "Settings/TeskuEndpoints.h"
#include "Misc/App.h"
#include "TeskuLog.h"
#include "Widgets/SWindow.h"
#include "Windows/WindowsHWrapper.h"

namespace Tesku::Private::UiNotify
{
	const float FailureExpirySeconds = 6.0f;
	const float OtherExpirySeconds = 8.0f;
	// How long background notifications stay once the user is back.
	const float FadeAfterActivationSeconds = 6.0f;
	const double CommandTimeoutSeconds = 120.0;

	FDelegateHandle NotifyActivation;
	FDelegateHandle TopUpActivation;

	/** Keeps exactly one binding of the handler on the application that exists now: the engine
	 *  makes one per process, tests make one per test. */
	void BindActivation(FDelegateHandle& Handle, void (*Handler)(const bool))
	{
		FOnApplicationActivationStateChanged& Event = FSlateApplication::Get().OnApplicationActivationStateChanged();
		Event.Remove(Handle);
		Handle = Event.AddStatic(Handler);
	}

	SNotificationItem::ECompletionState StateOf(ETeskuNotifyKind Kind)
	{
		switch (Kind)
		{
		case ETeskuNotifyKind::Success: return SNotificationItem::CS_Success;
		case ETeskuNotifyKind::Failure: return SNotificationItem::CS_Fail;
		default: return SNotificationItem::CS_None;
		}
	}

	/** The user is elsewhere and someone is watching: keep the notification until they return. */
	bool IsInBackground()
	{
		return !FSlateApplication::Get().IsActive() && !FApp::IsUnattended() && !GIsAutomationTesting;
	}

	void FlashRootWindow()
	{
		const TSharedPtr<SWindow> Root = FGlobalTabmanager::Get()->GetRootWindow();
		const TSharedPtr<FGenericWindow> Native = Root.IsValid() ? Root->GetNativeWindow() : nullptr;
		void* Handle = Native.IsValid() ? Native->GetOSWindowHandle() : nullptr;
		if (!Handle) { return; }
		FLASHWINFO Info;
		Info.cbSize = (UINT)sizeof(FLASHWINFO);
		Info.hwnd = (HWND)Handle;
		// The taskbar button flashes until the editor comes to the front.
		Info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
		Info.uCount = 0;
		Info.dwTimeout = 0;
		::FlashWindowEx(&Info);
	}

	void OnActivationForNotify(const bool bActive)
	{
		if (!bActive || TeskuUi::BackgroundNotifications.IsEmpty()) { return; }
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([](float)
		{
			for (const TWeakPtr<SNotificationItem>& Weak : TeskuUi::BackgroundNotifications)
			{
				if (const TSharedPtr<SNotificationItem> Item = Weak.Pin()) { Item->ExpireAndFadeout(); }
			}
			TeskuUi::BackgroundNotifications.Empty();
			return false;
		}), FadeAfterActivationSeconds);
	}

	void OnActivationForTopUp(const bool bActive)
	{
		if (!bActive || !TeskuUi::bRefreshCreditsOnActivate) { return; }
		TeskuUi::bRefreshCreditsOnActivate = false;
		// The command stores the new balance where the panels read it; its answer needs no look.
		FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, CommandTimeoutSeconds);
	}
}

TeskuUi::FNotifyHook TeskuUi::NotifyHook;
TeskuUi::FConfirmHook TeskuUi::ConfirmHook;
TArray<TWeakPtr<SNotificationItem>> TeskuUi::BackgroundNotifications;
bool TeskuUi::bRefreshCreditsOnActivate = false;
bool TeskuUi::bTopUpOpened = false;
const TCHAR* const TeskuUi::WebSite = FTeskuEndpoints::WebSite();

namespace Tesku::Private::UiNotify
{
	/** Shows the notices of the module's other rooms from the moment the module loads. */
	struct FShowNotices
	{
		FShowNotices()
		{
			TeskuNotices::SetShow([](const FText& Text, ETeskuNotifyKind Kind) { TeskuUi::Notify(Text, Kind); });
		}
	};
	const FShowNotices ShowNotices;
}

void TeskuUi::Notify(const FText& Text, ETeskuNotifyKind Kind, TArray<FTeskuNotifyButton> Buttons)
{
	using namespace Tesku::Private::UiNotify;
	if (NotifyHook)
	{
		NotifyHook(Text, Kind, Buttons);
		return;
	}
	if (!FSlateApplication::IsInitialized())
	{
		UE_LOG(LogTesku, Log, TEXT("%s"), *Text.ToString());
		return;
	}
	BindActivation(NotifyActivation, &OnActivationForNotify);
	const SNotificationItem::ECompletionState State = StateOf(Kind);
	const bool bBackground = IsInBackground();

	FNotificationInfo Info(Text);
	Info.ExpireDuration = Kind == ETeskuNotifyKind::Failure ? FailureExpirySeconds : OtherExpirySeconds;
	Info.bUseSuccessFailIcons = Kind != ETeskuNotifyKind::Info;
	Info.bFireAndForget = !bBackground;

	// The item exists only after it is added; the buttons reach it through this.
	const TSharedRef<TWeakPtr<SNotificationItem>> Holder = MakeShared<TWeakPtr<SNotificationItem>>();
	for (FTeskuNotifyButton& Button : Buttons)
	{
		Info.ButtonDetails.Add(FNotificationButtonInfo(Button.Label, Button.Tooltip,
			FSimpleDelegate::CreateLambda([OnClick = MoveTemp(Button.OnClick), Holder]()
			{
				if (OnClick) { OnClick(); }
				if (const TSharedPtr<SNotificationItem> Item = Holder->Pin()) { Item->ExpireAndFadeout(); }
			}),
			State));
	}
	Buttons.Empty();

	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	if (!Item.IsValid()) { return; }
	*Holder = Item;
	if (Kind != ETeskuNotifyKind::Info) { Item->SetCompletionState(State); }
	if (bBackground)
	{
		BackgroundNotifications.Add(Item);
		FlashRootWindow();
	}
}

void TeskuUi::Notify(const FText& Text, int32 Kind)
{
	Notify(Text, Kind == 1 ? ETeskuNotifyKind::Success : Kind == 2 ? ETeskuNotifyKind::Failure : ETeskuNotifyKind::Info);
}

EAppReturnType::Type TeskuUi::Confirm(const FText& Title, const FText& Message, EAppMsgType::Type Buttons)
{
	const EAppReturnType::Type Refusal = Buttons == EAppMsgType::YesNo ? EAppReturnType::No : EAppReturnType::Cancel;
	if (ConfirmHook) { return ConfirmHook(Title, Message, Buttons); }
	// Nobody is there to answer while tests run.
	if (GIsAutomationTesting) { return Refusal; }
	return FMessageDialog::Open(Buttons, Refusal, Message, Title);
}

bool TeskuUi::IsAccepted(EAppReturnType::Type Answer)
{
	return Answer == EAppReturnType::Yes || Answer == EAppReturnType::Ok;
}

void TeskuUi::OpenUrl(const TCHAR* Url)
{
	if (GIsAutomationTesting) { return; }
	FPlatformProcess::LaunchURL(Url, nullptr, nullptr);
}

FString TeskuUi::TopUpUrl()
{
	return FString(WebSite) + TEXT("/dashboard/projects?settings=credits");
}

void TeskuUi::OpenTopUp()
{
	using namespace Tesku::Private::UiNotify;
	// Without an application the binding is tried again at the next call.
	if (FSlateApplication::IsInitialized()) { BindActivation(TopUpActivation, &OnActivationForTopUp); }
	bRefreshCreditsOnActivate = true;
	bTopUpOpened = true;
	if (!GIsAutomationTesting) { OpenUrl(*TopUpUrl()); }
}
