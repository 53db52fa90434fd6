// TeskuUi::Notify: one editor notification in the system's look, for messages that are not tied to
// a job (the job toasts have their own).
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace TeskuUi
{
	/** Kind 0 information, 1 success, 2 failure. Nothing where no notification can be shown. */
	TESKUEDITOR_API void Notify(const FText& Text, int32 Kind, const TArray<FNotificationButtonInfo>& Buttons = {});
}
