// STeskuBatches: the Jobs tab's control tables. Batch and item controls are families keyed by the
// batch_list reply's ids; queue and job rows by the run queue's and the job manager's ids.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

class STeskuBatches
{
public:
	static const FTeskuUiActions& UiActions()
	{
		static const FTeskuUiActions Actions = TeskuUi::MakeActions({
			{TEXT("Batches.List"), TEXT("batch_list")},
			{TEXT("Batches.Approve"), TEXT("batch_review")},
			{TEXT("Batches.Reject"), TEXT("batch_review")},
			{TEXT("Batches.Pause"), TEXT("batch_control")},
			{TEXT("Batches.Resume"), TEXT("batch_control")},
			{TEXT("Batches.Cancel"), TEXT("batch_control")},
			{TEXT("Batches.Retry"), TEXT("batch_control")},
			{TEXT("Batches.Reprepare"), TEXT("batch_control")},
			{TEXT("Batches.CancelItem"), TEXT("batch_control")},
			{TEXT("Batches.QueueRemove"), TEXT("queue_remove")},
			{TEXT("Batches.QueueResume"), TEXT("queue_resume")},
			{TEXT("Batches.QueueDismiss"), TEXT("queue_remove")},
			{TEXT("Batches.CancelJob"), TEXT("cancel_job")},
		});
		return Actions;
	}

	static const TArray<FString>& UiInputs()
	{
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Batches.View.Jobs"), TEXT("Batches.View.Background")});
		return Inputs;
	}
};
