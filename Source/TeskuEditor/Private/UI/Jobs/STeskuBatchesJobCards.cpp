// The Jobs tab's first two sections: one card per listed job, with its state, Cancel, a live
// progress bar and message line, and the run queue with its held notice and dropped runs.
#include "UI/Jobs/STeskuBatches.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Misc/DateTime.h"
#include "Notices/TeskuJobAnnouncement.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuRunQueue.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuBatches"

namespace Tesku::Private::BatchesJobCards
{
	FLinearColor StyleColor(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }

	FLinearColor JobStateColor(ETeskuJobStatus Status)
	{
		// The default covers the unfinished states, so a job that is stopping keeps the accent
		// colour until it reaches a final state.
		switch (Status)
		{
		case ETeskuJobStatus::Failed: return StyleColor(TEXT("Tesku.Colors.Warn"));
		case ETeskuJobStatus::Succeeded: return StyleColor(TEXT("Tesku.Colors.Ok"));
		case ETeskuJobStatus::Cancelled: return StyleColor(TEXT("Tesku.Colors.Muted"));
		default: return StyleColor(TEXT("Tesku.Colors.Accent"));
		}
	}

	/** The bar's value: the progress the job reports, or none (a marquee) before it reports any. */
	TOptional<float> JobPercent(TSharedRef<FTeskuJob> Job)
	{
		const float Progress = Job->GetProgress();
		// Written as a negated comparison so that NaN falls into the marquee case together with
		// zero and negative values; a test for "<= 0" would let NaN through to Clamp. A reported
		// 0.4 is shown as it is, 1.2 as a full bar.
		if (!(Progress > 0.0f)) { return TOptional<float>(); }
		return FMath::Clamp(Progress, 0.0f, 1.0f);
	}

	/** The chip-backed card every job and waiting run sits on. */
	TSharedRef<SBorder> Card(const TSharedRef<SWidget>& Content)
	{
		return SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip"))).Padding(FMargin(8.0f, 4.0f))[Content];
	}
}

void STeskuBatches::AddJobsSection()
{
	// Taken before the jobs are collected, so a job that changes between the two lines leaves an
	// older signature behind and the next tick rebuilds. It must also stay above the early return:
	// an empty list needs its signature stored as well. The text covers the run queue too, so
	// AddQueueSection stores nothing itself.
	LastSignature = ListSignature(bShowBackground);
	const TArray<TSharedRef<FTeskuJob>> Jobs = CollectListedJobs(bShowBackground);
	if (Jobs.IsEmpty()) { return; }
	if (!bShowBackground)
	{
		ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock).Font(FAppStyle::GetFontStyle(TEXT("DetailsView.CategoryFontStyle"))).Text(LOCTEXT("JobsHeading", "Jobs"))
		];
	}
	for (const TSharedRef<FTeskuJob>& Job : Jobs) { ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))[MakeJobCard(Job)]; }
}

TSharedRef<SWidget> STeskuBatches::MakeJobCard(const TSharedRef<FTeskuJob>& Job)
{
	using namespace Tesku::Private::BatchesJobCards;
	// Status, bTerminal and bStopping are fixed for the life of the card. That is enough because a
	// change of status or cancel flag alters ListSignature, and the timer then builds a new card.
	const ETeskuJobStatus Status = Job->GetStatus();
	const bool bTerminal = Job->IsTerminal();
	// A finished job keeps its final state word even if its cancel flag is set; "stopping" is for
	// jobs that have been asked to stop and have not ended yet.
	const bool bStopping = !bTerminal && Job->bCancelRequested.load();
	// The bar and the message line are bound to lambdas that read the job whenever Slate evaluates
	// them, which keeps them live between rebuilds. Each lambda holds a shared reference, so the
	// job object stays valid as long as its card exists. The button's tag ends in the job id to
	// tell the cards' Cancel buttons apart.
	return Card(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[SNew(STextBlock).Text(FText::FromString(JobKindLabel(Job->Kind)))]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(FText::FromString(bStopping ? FString(TEXT("stopping")) : JobStateText(*Job))).ColorAndOpacity(JobStateColor(Status))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.Visibility(bTerminal || bStopping ? EVisibility::Collapsed : EVisibility::Visible)
					.ToolTipText(LOCTEXT("CancelJobTip", "Stop this run. Work Tesku has already started in the cloud finishes there and is charged; nothing more is started or brought into the project (cancel_job)"))
					.OnClicked(this, &STeskuBatches::OnCancelJob, Job->Id)
					[
						MakeIconLabel(TEXT("Tesku.Icon.create_stop"), LOCTEXT("CancelJob", "Cancel"))
					], TEXT("Batches.CancelJob.") + Job->Id)
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 3.0f, 0.0f, 1.0f))
		[
			SNew(SBox)
			.HeightOverride(4.0f)
			.Visibility(bTerminal ? EVisibility::Collapsed : EVisibility::Visible)
			[
				SNew(SProgressBar).FillColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Accent"))).Percent_Lambda([Job]() { return JobPercent(Job); })
			]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(STextBlock)
			.AutoWrapText(true)
			.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary")))
			.Text_Lambda([Job]() { return JobMessageText(Job); })
		]);
}

FString STeskuBatches::JobStateText(const FTeskuJob& Job)
{
	FString Text = ::ToString(Job.GetStatus());
	const TOptional<FDateTime> Finished = Job.GetFinishedAt();
	if (Job.IsTerminal() && Finished.IsSet())
	{
		// The local clock's offset from UTC now, to whole seconds: the two readings are a moment apart.
		const double OffsetSeconds = FMath::RoundToDouble((FDateTime::Now() - FDateTime::UtcNow()).GetTotalSeconds());
		// The finish time is treated as UTC and moved to local time. For a job that finished at
		// 14:30:00 UTC on a machine two hours ahead, the readings may differ by 7199.9999 seconds;
		// rounding makes that 7200 and the card says "at 16:30", where the raw value would give
		// 16:29.
		const FDateTime Local = Finished.GetValue() + FTimespan::FromSeconds(OffsetSeconds);
		Text += FString::Printf(TEXT(" at %02d:%02d"), Local.GetHour(), Local.GetMinute());
	}
	return Text;
}

FText STeskuBatches::JobMessageText(const TSharedRef<FTeskuJob>& Job)
{
	// Read once, so the success and failure tests below judge the same state even if the job ends
	// in between.
	const ETeskuJobStatus Status = Job->GetStatus();
	if (Status == ETeskuJobStatus::Succeeded && IsAnnouncedJobKind(Job->Kind))
	{
		// An announcement may come back unset; the job then falls through to its own message, as a
		// succeeded job of an unannounced kind does.
		if (const TOptional<FTeskuJobAnnouncement> Announcement = BuildJobAnnouncement({Job})) { return Announcement->Message; }
	}
	if (Status == ETeskuJobStatus::Failed) { return FText::FromString(Job->GetError().Message); }
	return FText::FromString(Job->GetMessage());
}

void STeskuBatches::AddQueueSection()
{
	using namespace Tesku::Private::BatchesJobCards;
	const FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	// Dropped runs alone are enough to show the section, so that their reasons can be read and
	// dismissed. The heading then counts 0 waiting runs.
	if (Queue.List().IsEmpty() && Queue.Dropped().IsEmpty()) { return; }

	// A total below 1 hides the credits text, so a queue without a known cost makes no statement
	// about it.
	const int32 Credits = Queue.TotalCredits();
	ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock)
			.Font(FAppStyle::GetFontStyle(TEXT("DetailsView.CategoryFontStyle")))
			.Text(FText::Format(LOCTEXT("QueueHeading", "Queued ({0})"), FText::AsNumber(Queue.List().Num())))
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
		[
			SNew(STextBlock)
			.Visibility(Credits < 1 ? EVisibility::Collapsed : EVisibility::Visible)
			.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary")))
			.Text(FText::Format(LOCTEXT("QueueCredits", "About {0} credits when they run"), FText::AsNumber(Credits)))
		]
	];

	// The generate service and retexture have separate busy keys. A hold on either brings up the
	// same single notice, and its Resume button names no key.
	if (Queue.IsHeld(FTeskuGenerateService::BusyKey()) || Queue.IsHeld(FName(TEXT("retexture"))))
	{
		ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			Card(SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
				[
					SNew(STextBlock)
					.AutoWrapText(true)
					.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Warn")))
					.Text(LOCTEXT("QueueHeld", "Held: a run was cancelled, so nothing in the queue starts by itself. Resume to go on, or remove what you no longer want."))
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
				[
					TeskuUi::Tag(SNew(SButton)
						.ToolTipText(LOCTEXT("QueueResumeTip", "Let the queue go on: the next run starts and spends its credits (queue_resume)"))
						.OnClicked(this, &STeskuBatches::OnQueueResume)
						[
							MakeIconLabel(TEXT("Tesku.Icon.create_retry"), LOCTEXT("QueueResume", "Resume"))
						], TEXT("Batches.QueueResume"))
				])
		];
	}

	for (const FTeskuQueuedRun& Run : Queue.List())
	{
		// Joins the run's detail and its cost, with a comma only when both exist: "PBR" and 20
		// credits give "PBR, about 20 credits", an empty detail gives "about 20 credits", and no
		// cost leaves the detail alone.
		FString Detail = Run.Detail;
		if (Run.Credits > 0) { Detail += FString::Printf(TEXT("%sabout %s credits"), Run.Detail.IsEmpty() ? TEXT("") : TEXT(", "), *TeskuUi::Number(Run.Credits)); }
		// The number in front of the label comes from the queue's PositionOf, not from a loop
		// counter. The Remove button stores its own copy of Run.Id, so it does not rely on Run
		// after the loop has moved on.
		ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			Card(SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()
					[
						// A run's label carries its prompt, often longer than a narrow dock: it wraps.
						SNew(STextBlock).AutoWrapText(true).Text(FText::Format(LOCTEXT("QueuedRun", "{0}. {1}"), FText::AsNumber(Queue.PositionOf(Run.Id)), FText::FromString(Run.Label)))
					]
					+ SVerticalBox::Slot().AutoHeight()
					[
						SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary"))).Text(FText::FromString(Detail))
					]
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
				[
					TeskuUi::Tag(SNew(SButton)
						.ToolTipText(LOCTEXT("QueueRemoveTip", "Take this run out of the queue before it starts; nothing is spent (queue_remove)"))
						.OnClicked(this, &STeskuBatches::OnQueueRemove, Run.Id)
						[
							MakeIconLabel(TEXT("Tesku.Icon.create_remove"), LOCTEXT("QueueRemove", "Remove"))
						], TEXT("Batches.QueueRemove.") + Run.Id)
				])
		];
	}

	if (Queue.Dropped().IsEmpty()) { return; }
	// The dropped runs are gathered in one box so that a single Dismiss button can stand beside
	// them; it clears them together, not line by line.
	TSharedRef<SVerticalBox> Lines = SNew(SVerticalBox);
	for (const FTeskuDroppedRun& Run : Queue.Dropped())
	{
		Lines->AddSlot().AutoHeight()
		[
			SNew(STextBlock)
			.AutoWrapText(true)
			.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Danger")))
			.Text(FText::FromString(FString::Printf(TEXT("%s did not start: %s"), *Run.Label, *Run.Reason)))
		];
	}
	ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[Lines]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.ToolTipText(LOCTEXT("QueueDismissTip", "Forget these (queue_remove dropped)"))
				.OnClicked(this, &STeskuBatches::OnQueueDismiss)
				[
					MakeIconLabel(TEXT("Tesku.Icon.create_check"), LOCTEXT("QueueDismiss", "Dismiss"))
				], TEXT("Batches.QueueDismiss"))
		]
	];
}

// Takes the id by value, as OnQueueRemove does: RunCommand ends in a rebuild that removes the
// clicked card from the list, and the copy does not depend on it. The card may also be up to one
// refresh period old, so the job can have ended before the click; if the command then fails,
// RunCommand reports it.
FReply STeskuBatches::OnCancelJob(FString JobId)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("job_id"), JobId);
	RunCommand(TEXT("cancel_job"), Params);
	return FReply::Handled();
}

FReply STeskuBatches::OnQueueRemove(FString QueueId)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("queue_id"), QueueId);
	RunCommand(TEXT("queue_remove"), Params);
	return FReply::Handled();
}

FReply STeskuBatches::OnQueueResume()
{
	// Sends an empty parameter object, not a null one, since the command takes no arguments from
	// here.
	RunCommand(TEXT("queue_resume"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuBatches::OnQueueDismiss()
{
	// Uses the same command as OnQueueRemove but sends the "dropped" flag in place of a queue_id,
	// which aims it at the dropped runs and leaves the waiting ones alone.
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetBoolField(TEXT("dropped"), true);
	RunCommand(TEXT("queue_remove"), Params);
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
