// The job toasts: one editor notification for each group of jobs that ended together with the
// same kind and outcome, with buttons that lead to the result. Game thread only; nothing is kept
// between editor runs.
#pragma once

#include "CoreMinimal.h"

struct FTeskuJobAnnouncement;
struct FTeskuNotifyButton;
class AActor;

/** How long after the first job of a batch ends its notification is shown. */
constexpr float JobToastsDelaySeconds = 0.5f;

/** Starts watching the job manager; jobs that ended before are never announced. Once. */
TESKUEDITOR_API void StartJobToasts();
/** Stops watching and forgets everything, pending jobs included. */
TESKUEDITOR_API void StopJobToasts();
/** Announces the pending jobs now; nothing when none are pending. */
TESKUEDITOR_API void FlushJobToasts();
TESKUEDITOR_API bool AreJobToastsStarted();

/** The buttons of one announcement: Open Jobs alone for a failure, else Show in level, Compare and Browse. */
TArray<FTeskuNotifyButton> MakeJobToastButtons(const FTeskuJobAnnouncement& Announcement);
/** The actors the announcement names that still exist, each once. */
TArray<AActor*> FindActorsToShow(const FTeskuJobAnnouncement& Announcement);
/** The main tab on its Jobs view. */
void OpenJobsTab();
