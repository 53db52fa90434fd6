// How every job of the generate service starts and ends: the status texts kept in step, the
// credits refreshed after each run, and a Create run that waited for its image started.
#include "Services/TeskuGenerateService.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"

// Starts a job with its status texts set beforehand, and hands its end to StartFinish. A run under
// BusyKey owns CreateStatus and bCreateFailed, while an image run writes ImageStatus when it ends;
// Status follows both. When an image run ends, StartFinish also takes up the Create request parked
// in PendingCreate, so one run can lead straight into the next.
FTeskuGenerateService::FJobResult FTeskuGenerateService::StartRun(const FString& Kind, const TSharedPtr<FJsonObject>& Params, FName Key,
	const FString& Message, FJobBody Body)
{
	const FString PreviousStatus = Status;
	const FString PreviousCreateStatus = CreateStatus;
	const bool bPreviousCreateFailed = bCreateFailed;
	// Set before Start, so that a text written by StartFinish is not overwritten by the opening
	// message.
	Status = Message;
	if (Key == BusyKey())
	{
		CreateStatus = Message;
		bCreateFailed = false;
	}
	FJobResult Started = FTeskuJobManager::Get().Start(Kind, Params, Key, Key == ImageBusyKey() ? ImageBusyMessage() : BusyMessage(), Message,
		MoveTemp(Body), [](const FTeskuJob& Job) { FTeskuGenerateService::Get().StartFinish(Job); });
	if (Started.HasError())
	{
		// Nothing runs, so no text may say it does.
		Status = PreviousStatus;
		CreateStatus = PreviousCreateStatus;
		bCreateFailed = bPreviousCreateFailed;
	}
	Changed();
	return Started;
}

// Turns the job's outcome into the final texts, then settles a parked Create run. Changed comes
// last, so listeners see the result of both steps.
void FTeskuGenerateService::StartFinish(const FTeskuJob& Job)
{
	const ETeskuJobStatus Outcome = Job.GetStatus();
	const bool bFailed = Outcome == ETeskuJobStatus::Failed;
	FString Text;
	if (Outcome == ETeskuJobStatus::Succeeded)
	{
		Text = Job.GetMessage();
	}
	else if (Outcome == ETeskuJobStatus::Cancelled)
	{
		Text = TEXT("Cancelled.");
	}
	else
	{
		Text = FString::Printf(TEXT("Failed. %s"), *Job.GetError().Message);
	}

	Status = Text;
	if (Job.BusyKey == BusyKey())
	{
		CreateStatus = Text;
		bCreateFailed = bFailed;
	}
	else
	{
		ImageStatus = Text;
	}

	// Every run may have spent credits.
	FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);

	if (Job.BusyKey == ImageBusyKey() && PendingCreate.IsSet())
	{
		const FTeskuPendingCreate Pending = PendingCreate.GetValue();
		// Cleared before Create3dAsset is called, so the same request cannot be started twice.
		PendingCreate.Reset();
		if (Outcome == ETeskuJobStatus::Succeeded)
		{
			FJobResult Create = Create3dAsset(Pending.WaitForMint, Pending.Model, Pending.PolygonCount, Pending.Texture, Pending.bSpawn, Pending.Name,
				Pending.Folder, Pending.Condition, false);
			if (Create.HasError())
			{
				// Replaces the create text only; Status and ImageStatus keep the success of the
				// image run.
				CreateStatus = FString::Printf(TEXT("Failed. The image is ready, but the 3D asset could not start: %s"), *Create.GetError().Message);
				bCreateFailed = true;
			}
		}
		else if (Outcome == ETeskuJobStatus::Cancelled)
		{
			CreateStatus = TEXT("Cancelled before the 3D asset started.");
			bCreateFailed = false;
		}
		else
		{
			CreateStatus = FString::Printf(TEXT("Failed. The image for the 3D asset could not be made: %s"), *Job.GetError().Message);
			bCreateFailed = true;
		}
	}
	Changed();
}
