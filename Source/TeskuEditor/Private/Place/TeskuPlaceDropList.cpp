/*
 * Follows dropped placeholders from the start of their import to its end. On each tick Update
 * takes every waiting drop and reads, in this order, whether its placeholder lives, its place in
 * the run queue, its job and its transfer, then writes a status line or ends the drop. Drops that
 * arrived or were cancelled leave the list and their placeholder is destroyed, while failed ones
 * stay so that they can be retried. The ticker stops itself once nothing waits.
 */
#include "Place/TeskuPlaceDropList.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Services/TeskuRunQueue.h"

#define LOCTEXT_NAMESPACE "TeskuPlaceDrops"

namespace Tesku::Private::PlaceDropList
{
	bool IsLive(const AActor* Actor) { return Actor && IsValid(Actor) && !Actor->IsPendingKillPending(); }

	FText FailedText(const FString& Why)
	{
		return FText::Format(LOCTEXT("Failed", "Could not bring it in: {0} (right-click > Retry Tesku download)"), FText::FromString(Why));
	}

	/** The placeholder's line while its transfer waits, downloads or imports; false in any other state. */
	bool ShowTransfer(ATeskuPlaceholder& Placeholder, const FTeskuTransfer& Transfer)
	{
		switch (Transfer.State)
		{
		case ETeskuTransferState::Queued:
			Placeholder.SetStatus(LOCTEXT("WaitingDownload", "Waiting to download"), false, 0.0f);
			return true;
		case ETeskuTransferState::Downloading:
			if (Transfer.Fraction >= 0.0f)
			{
				// Rounds half up: a fraction of 0.375 becomes 38.
				const int32 Percent = FMath::FloorToInt(Transfer.Fraction * 100.0f + 0.5f);
				Placeholder.SetStatus(FText::Format(LOCTEXT("Downloading", "Downloading {0}%"), FText::AsNumber(Percent)), false, Transfer.Fraction);
			}
			else
			{
				Placeholder.SetStatus(LOCTEXT("DownloadingSome", "Downloading..."), false, 0.0f);
			}
			return true;
		case ETeskuTransferState::Importing:
			Placeholder.SetStatus(LOCTEXT("Importing", "Importing..."), false, 1.0f);
			return true;
		default:
			return false;
		}
	}
}

FTeskuPlaceDropList& PendingPlaceDrops()
{
	// Lives until the process ends, which the ticker needs: its lambda holds the list by
	// reference.
	static FTeskuPlaceDropList List;
	return List;
}

void FTeskuPlaceDropList::SetDraggedAssets(TArray<FTeskuDropAsset>&& Assets)
{
	Dragged = MoveTemp(Assets);
}

TArray<ATeskuPlaceholder*> FTeskuPlaceDropList::WaitingPlaceholders() const
{
	TArray<ATeskuPlaceholder*> Result;
	for (const FTeskuWaitingDrop& Drop : Waiting)
	{
		// The pointer is weak, so a deleted placeholder is skipped here although its drop stays
		// listed until the next Update.
		ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Drop.Placeholder.Get());
		if (Tesku::Private::PlaceDropList::IsLive(Placeholder)) { Result.Add(Placeholder); }
	}
	return Result;
}

FTeskuWaitingDrop* FTeskuPlaceDropList::FindDrop(const AActor* Placeholder)
{
	// The result points into Waiting and is good only until that array changes. A null argument
	// matches a drop whose placeholder is gone.
	return Waiting.FindByPredicate([Placeholder](const FTeskuWaitingDrop& Drop) { return Drop.Placeholder.Get() == Placeholder; });
}

void FTeskuPlaceDropList::Reset()
{
	if (TickerHandle.IsValid())
	{
		FTSTicker::GetCoreTicker().RemoveTicker(TickerHandle);
		TickerHandle.Reset();
	}
	Waiting.Empty();
	Dragged.Empty();
}

bool FTeskuPlaceDropList::Tick(float)
{
	Update();
	if (!Waiting.IsEmpty()) { return true; }
	// Returning false makes the core ticker drop this delegate. The handle is cleared with it,
	// because StartPlaceDrop adds a new ticker only when the handle is not valid.
	TickerHandle.Reset();
	return false;
}

void FTeskuPlaceDropList::Update()
{
	using namespace Tesku::Private::PlaceDropList;
	// From the last: removals leave the drops still to visit in place.
	for (int32 Index = Waiting.Num() - 1; Index >= 0; --Index)
	{
		if (!Waiting.IsValidIndex(Index)) { continue; }
		// A copy, so the entry can be removed or the array moved while its ids are still in use.
		const FTeskuWaitingDrop Drop = Waiting[Index];
		ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Drop.Placeholder.Get());
		if (!IsLive(Placeholder))
		{
			// Deleted by the user: a queued run goes too; a running import places nothing.
			if (Drop.IsQueued()) { FTeskuRunQueue::Get().Remove(Drop.QueueId); }
			Waiting.RemoveAt(Index);
			continue;
		}
		// A failed drop keeps its message and its entry until it is retried or its placeholder is
		// deleted; until then it also keeps the ticker running.
		if (Placeholder->bFailed) { continue; }

		if (Drop.IsQueued())
		{
			const int32 Position = FTeskuRunQueue::Get().PositionOf(Drop.QueueId);
			// Positions count from 1, so anything lower means that the queue no longer holds the
			// run. The list of dropped runs may then tell why.
			if (Position >= 1)
			{
				Placeholder->SetStatus(FText::Format(LOCTEXT("InLine", "Waiting for the import before it ({0} in line)"), FText::AsNumber(Position)), false, {});
				continue;
			}
			FString Reason = TEXT("it was taken out of the queue.");
			for (const FTeskuDroppedRun& Dropped : FTeskuRunQueue::Get().Dropped())
			{
				if (Dropped.Id.Equals(Drop.QueueId, ESearchCase::IgnoreCase)) { Reason = Dropped.Reason; }
			}
			Placeholder->SetStatus(FText::Format(LOCTEXT("NotStarted", "Did not start: {0}"), FText::FromString(Reason)), true, {});
			continue;
		}

		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Drop.JobId);
		const FTeskuTransfer Transfer = FTeskuLibraryService::Get().GetTransfer(Placeholder->AssetId);
		// The ended job is looked at before the transfer, so a transfer state left at downloading
		// or importing cannot hide the outcome.
		if (Job && Job->IsTerminal())
		{
			const ETeskuJobStatus Status = Job->GetStatus();
			FString Text;
			if (Status != ETeskuJobStatus::Cancelled)
			{
				// The result is read whatever the end status, since a job that did not fail as a
				// whole can still list this asset among its failures.
				Text = TeskuPlace::DropFailureText(Job->GetResult(), Placeholder->AssetId);
				if (Text.IsEmpty() && Status == ETeskuJobStatus::Failed)
				{
					Text = Transfer.State == ETeskuTransferState::Failed && !Transfer.Message.IsEmpty() ? Transfer.Message : Job->GetError().Message;
					// A failure that says nothing is still a failure, not an arrival.
					if (Text.IsEmpty()) { Text = TEXT("it could not be imported."); }
				}
			}
			if (Text.IsEmpty())
			{
				// Cancelled, or arrived: the import has put the mesh in its place (or nowhere, had it gone).
				Waiting.RemoveAt(Index);
				TeskuPlace::DestroyWithEditor(Placeholder);
				continue;
			}
			Placeholder->SetStatus(FailedText(Text), true, {});
			continue;
		}
		if (ShowTransfer(*Placeholder, Transfer)) { continue; }
		if (Job)
		{
			Placeholder->SetStatus(LOCTEXT("Starting", "Starting..."), false, 0.0f);
			continue;
		}
		// The job manager has forgotten the job: the transfer says how it ended.
		if (Transfer.State == ETeskuTransferState::Done)
		{
			Waiting.RemoveAt(Index);
			TeskuPlace::DestroyWithEditor(Placeholder);
			continue;
		}
		Placeholder->SetStatus(FailedText(Transfer.State == ETeskuTransferState::Failed && !Transfer.Message.IsEmpty() ? Transfer.Message
			: FString(TEXT("its import was lost."))), true, {});
	}
}

// Looks for the asset's own entry in the result's "failed" array, ignoring case in the id. Empty
// means that the result reports no failure for it, which Update takes as an arrival unless the job
// itself failed.
FString TeskuPlace::DropFailureText(const TSharedPtr<FJsonObject>& Result, const FString& AssetId)
{
	const TArray<TSharedPtr<FJsonValue>>* Failed = nullptr;
	if (!Result || !Result->TryGetArrayField(TEXT("failed"), Failed)) { return FString(); }
	for (const TSharedPtr<FJsonValue>& Entry : *Failed)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Entry || !Entry->TryGetObject(Object) || !Object->IsValid()) { continue; }
		FString Id;
		if (!(*Object)->TryGetStringField(TEXT("asset_id"), Id) || !Id.Equals(AssetId, ESearchCase::IgnoreCase)) { continue; }
		FString Error;
		(*Object)->TryGetStringField(TEXT("error"), Error);
		// An entry without a text still has to give one, or the caller would read the failure as a
		// success.
		return Error.IsEmpty() ? FString(TEXT("it could not be imported.")) : Error;
	}
	return FString();
}

// Handed to the run queue by StartPlaceDrop as the callback for a queued import: the job id exists
// only once the run starts, and Update needs it to find the job.
void TeskuPlace::NoteDropJobStarted(const TWeakObjectPtr<AActor>& Placeholder, const TSharedRef<FTeskuJob>& Job)
{
	for (FTeskuWaitingDrop& Drop : PendingPlaceDrops().Waiting)
	{
		// Equal when they name the same object, or when neither names a live one.
		if (Drop.Placeholder.Get() == Placeholder.Get()) { Drop.JobId = Job->Id; }
	}
}

#undef LOCTEXT_NAMESPACE
