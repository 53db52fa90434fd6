// TeskuUi::Notify: every editor notification of the plug-in in one form. A notification shown
// while the editor is in the background stays until the user comes back and flashes the taskbar
// button. Also the plug-in's one confirmation question and the browser pages it opens (the credits
// page fetches the balance again when the user returns). It shows the notices the module's other
// rooms post (TeskuNotices).
#pragma once

#include "CoreMinimal.h"
#include "Misc/MessageDialog.h"
#include "Notices/TeskuNotices.h"
#include "Templates/Function.h"
#include "Widgets/Notifications/SNotificationList.h"

/** One button of a notification. */
struct FTeskuNotifyButton
{
	FText Label;
	FText Tooltip;
	/** Runs on a click, before the notification fades; may be empty. */
	TFunction<void()> OnClick;
};

namespace TeskuUi
{
	using FNotifyHook = TFunction<void(const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)>;
	using FConfirmHook = TFunction<EAppReturnType::Type(const FText& Title, const FText& Message, EAppMsgType::Type Buttons)>;

	/** While set, notifications go to it and nothing is shown (tests, captures). Game thread. */
	TESKUEDITOR_API extern FNotifyHook NotifyHook;
	/** While set, Confirm asks it instead of the user, under automation too. Game thread. */
	TESKUEDITOR_API extern FConfirmHook ConfirmHook;
	/** Notifications shown while the editor was not the active application. */
	TESKUEDITOR_API extern TArray<TWeakPtr<SNotificationItem>> BackgroundNotifications;
	/** The balance is fetched again at the editor's next activation. */
	TESKUEDITOR_API extern bool bRefreshCreditsOnActivate;
	/** Set by every OpenTopUp; callers that want to know reset it themselves. */
	TESKUEDITOR_API extern bool bTopUpOpened;

	/** The service's web site, the host of the pages the plug-in opens. */
	TESKUEDITOR_API extern const TCHAR* const WebSite;

	/** Shows a notification; without a Slate application the text goes to the log. Game thread. */
	TESKUEDITOR_API void Notify(const FText& Text, ETeskuNotifyKind Kind, TArray<FTeskuNotifyButton> Buttons = {});
	/** The same with the kind as a number: 0 information, 1 success, 2 failure. */
	TESKUEDITOR_API void Notify(const FText& Text, int32 Kind);

	/**
	 * Asks the user (Yes/No or OK/Cancel) in a modal dialog and gives the answer. While automation
	 * tests run nothing opens and the answer is No or Cancel, unless ConfirmHook is set.
	 */
	TESKUEDITOR_API EAppReturnType::Type Confirm(const FText& Title, const FText& Message, EAppMsgType::Type Buttons = EAppMsgType::OkCancel);
	/** Whether an answer accepts the question (Yes or OK). */
	TESKUEDITOR_API bool IsAccepted(EAppReturnType::Type Answer);

	/** Opens the address in the system browser; nothing while automation tests run. Callers pass
	 *  fixed addresses of the service only. */
	TESKUEDITOR_API void OpenUrl(const TCHAR* Url);
	/** The service's page for buying credits; the balance is fetched again at the next activation. */
	TESKUEDITOR_API void OpenTopUp();
	/** The credits page's address. */
	TESKUEDITOR_API FString TopUpUrl();
}
