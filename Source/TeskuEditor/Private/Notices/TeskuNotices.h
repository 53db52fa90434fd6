// TeskuNotices: how the module's work outside the editor's interface tells the user something.
// The interface's kit shows the notices (it registers itself when the module loads), so commands,
// jobs and watchers post them without knowing any widget; until something shows them they go to
// the log.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

/** What a notification reports; it sets the completion state, the icons and the expiry. */
enum class ETeskuNotifyKind : uint8
{
	Info = 0,
	Success = 1,
	Failure = 2,
};

namespace TeskuNotices
{
	using FShow = TFunction<void(const FText& Text, ETeskuNotifyKind Kind)>;

	/** Sets what shows the notices; an empty one sends them to the log again. Game thread. */
	TESKUEDITOR_API void SetShow(FShow Show);
	/** Tells the user. Game thread. */
	TESKUEDITOR_API void Post(const FText& Text, ETeskuNotifyKind Kind);
}
