// FTeskuJobAnnouncement: the one line that says how a group of finished jobs of one kind ended,
// with the assets and actors that line is about. The job toasts and the Jobs tab show it.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"

class FTeskuJob;

/** The outcome of a group of jobs of one kind and status, as the user is told it. */
struct FTeskuJobAnnouncement
{
	FText Message;
	/** As TeskuUi::Notify takes it: 1 success, 2 failure. */
	uint8 Kind = 1;
	/** Object paths of assets to browse to; no duplicates, ignoring case. */
	TArray<FString> AssetPaths;
	/** Object paths of actors in the editor world to select. */
	TArray<FString> ActorPaths;
	/** Outliner labels of further actors to select. */
	TArray<FString> ActorLabels;
	bool bFailed = false;
	/** The history entry whose before and after pictures can be compared; the builder leaves it empty. */
	FString CompareEntryId;
};

/** The six kinds whose end is announced (any letter case). */
bool IsAnnouncedJobKind(const FString& Kind);

/** The group's announcement, or none when there is nothing to say (cancelled, still running, an
 *  empty result). Kind and status are the first job's. */
TOptional<FTeskuJobAnnouncement> BuildJobAnnouncement(const TArray<TSharedRef<FTeskuJob>>& Group);

/** "Import", "Create 3D asset", ...; unknown kinds read as "Library material". */
FText JobKindTitle(const FString& Kind);

/** "/Game/T/SM_Oak_Barrel.SM_Oak_Barrel" reads "Oak Barrel". */
FString DisplayNameFromAssetPath(const FString& ObjectPath);

/** One name as itself; any other number of names as CountFormat with {0} the number. */
FText MakeNameList(const TArray<FString>& Names, const FText& CountFormat);
