// FSlateNotificationManager: shows notifications (kept as items, in the order added) and lets
// them expire on the clock: a fire-and-forget item fades out once its expiry passed, and is gone
// once its fade-out passed too. Expiry is checked on each application tick.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Widgets/Notifications/SNotificationList.h"

class SLATE_API FSlateNotificationManager
{
public:
	static FSlateNotificationManager& Get();

	/** The new item, or null where nothing can be shown (no application, notifications off). */
	TSharedPtr<SNotificationItem> AddNotification(const FNotificationInfo& Info);
	void SetAllowNotifications(bool bInAllow) { bAllowNotifications = bInAllow; }
	bool AreNotificationsAllowed() const { return bAllowNotifications; }
	/** Items on screen (not yet gone), oldest first. */
	TArray<TSharedRef<SNotificationItem>> GetNotifications() const;
	/** Every item ever added, oldest first, with the settings it was made with. */
	const TArray<TSharedRef<SNotificationItem>>& GetAllNotificationsForTesting() const { return Everything; }
	/** Removes items whose time is up; the application's tick calls it. */
	void Tick();
	void ResetForTesting();

private:
	TArray<TSharedRef<SNotificationItem>> Active;
	TArray<TSharedRef<SNotificationItem>> Everything;
	bool bAllowNotifications = true;
	FTSTicker::FDelegateHandle TickerHandle;
};

/** What a test reads of a notification item beyond the engine's interface. */
class SLATE_API FNotificationItemTesting
{
public:
	static const FNotificationInfo& GetInfo(const TSharedRef<SNotificationItem>& Item);
	static FText GetText(const TSharedRef<SNotificationItem>& Item);
	/** Whether it is fading out, and whether it is gone. */
	static bool IsFadingOut(const TSharedRef<SNotificationItem>& Item);
	static bool IsGone(const TSharedRef<SNotificationItem>& Item);
	/** The buttons as widgets, visible or collapsed by the completion state. */
	static TArray<TSharedRef<SWidget>> GetButtons(const TSharedRef<SNotificationItem>& Item);
};
