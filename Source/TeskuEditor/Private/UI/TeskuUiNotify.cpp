#include "UI/TeskuUiNotify.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"

void TeskuUi::Notify(const FText& Text, int32 Kind, const TArray<FNotificationButtonInfo>& Buttons)
{
	if (!FSlateApplication::IsInitialized()) { return; }
	FNotificationInfo Info(Text);
	Info.ButtonDetails = Buttons;
	Info.bUseThrobber = false;
	// A failure stays long enough to be read; buttons keep it until it is dismissed.
	Info.ExpireDuration = Kind == 2 ? 8.0f : 4.0f;
	Info.bFireAndForget = Buttons.IsEmpty();
	const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
	if (!Item.IsValid()) { return; }
	if (Kind == 1) { Item->SetCompletionState(SNotificationItem::CS_Success); }
	else if (Kind == 2) { Item->SetCompletionState(SNotificationItem::CS_Fail); }
}
