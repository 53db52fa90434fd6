// TeskuUi::Notify: one editor notification in the system's look, with optional buttons; tests
// take notifications through the capture hook instead of showing them.
#pragma once

#include "CoreMinimal.h"

/** What a notification reports; sets its completion state, icon and expiry. */
enum class ETeskuNotifyKind : uint8
{
	Info = 0,
	Success = 1,
	Failure = 2,
};

/** One button of a notification. */
struct FTeskuNotifyButton
{
	FText Label;
	FText Tooltip;
	/** Runs when the button is clicked; may be empty. */
	TFunction<void()> OnClick;
};

namespace TeskuUi
{
	/** While set, notifications go here and nothing is shown. */
	TESKUEDITOR_API extern TFunction<void(const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)> NotifyHook;

	/** Shows the notification; without an application to show it in, the text goes to the log. */
	TESKUEDITOR_API void Notify(const FText& Text, ETeskuNotifyKind Kind, TArray<FTeskuNotifyButton> Buttons = {});
	/** Kind 0 information, 1 success, 2 failure. */
	TESKUEDITOR_API void Notify(const FText& Text, int32 Kind);
}
