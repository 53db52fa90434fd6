/*
 * Turns a text, a kind and optional buttons into one editor notification. A call goes to the hook
 * if one is set, otherwise to the log if Slate is not running, and only then to the notification
 * manager.
 */
#include "UI/TeskuUiNotify.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "TeskuLog.h"
#include "Widgets/Notifications/SNotificationList.h"

TFunction<void(const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)> TeskuUi::NotifyHook;

void TeskuUi::Notify(const FText& Text, ETeskuNotifyKind Kind, TArray<FTeskuNotifyButton> Buttons)
{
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
	const SNotificationItem::ECompletionState State = Kind == ETeskuNotifyKind::Success ? SNotificationItem::CS_Success
		: Kind == ETeskuNotifyKind::Failure														 ? SNotificationItem::CS_Fail
																								 : SNotificationItem::CS_None;
	FNotificationInfo Info(Text);
	// A button shows only while the item is in the state it was given, so it gets the same State
	// as the item; the default, pending, would hide it.
	for (FTeskuNotifyButton& Button : Buttons)
	{
		Info.ButtonDetails.Add(FNotificationButtonInfo(Button.Label, Button.Tooltip,
			FSimpleDelegate::CreateLambda([OnClick = MoveTemp(Button.OnClick)] { if (OnClick) { OnClick(); } }), State));
	}
	Info.bUseThrobber = false;
	Info.bUseSuccessFailIcons = Kind != ETeskuNotifyKind::Info;
	// A failure is read at once and goes sooner; the others may be looked at later.
	Info.ExpireDuration = Kind == ETeskuNotifyKind::Failure ? 6.0f : 8.0f;
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	if (Item.IsValid() && State != SNotificationItem::CS_None) { Item->SetCompletionState(State); }
}

void TeskuUi::Notify(const FText& Text, int32 Kind)
{
	// Any number other than 1 or 2, such as 7, counts as information.
	Notify(Text, Kind == 1 ? ETeskuNotifyKind::Success : Kind == 2 ? ETeskuNotifyKind::Failure : ETeskuNotifyKind::Info);
}
