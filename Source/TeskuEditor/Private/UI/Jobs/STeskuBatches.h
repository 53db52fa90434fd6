// STeskuBatches: the Jobs tab. Two views of one list: what the user and agents ran (jobs, the run
// queue, the history and every persistent batch with its review gates) and what the plug-in does
// by itself in the background. The tab keeps nothing of its own: a 0.5 s timer rebuilds it when
// the batch engine's revision or the jobs and queue it lists changed, and every button runs a
// named command, the same one an agent would run.
#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Styling/SlateColor.h"
#include "Types/SlateEnums.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class FTeskuJob;
class SButton;
class SVerticalBox;

class TESKUEDITOR_API STeskuBatches : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuBatches) {}
	SLATE_END_ARGS()

	/** How often the tab looks for changes. */
	static constexpr float RefreshPeriod = 0.5f;
	/** Finished jobs a view lists at most. */
	static constexpr int32 FinishedLimit = 20;
	/** The note every review decision of the tab carries. */
	static const TCHAR* const ReviewNote;

	void Construct(const FArguments& InArgs);

	/** Empties the list and builds the sections of the current view again. */
	void Rebuild();
	/** Switches the view; the view on show changes nothing. */
	void SetShowBackground(bool bBackground);
	bool IsShowingBackground() const { return bShowBackground; }
	/** The ids of the jobs the current view lists, in their order. */
	TArray<FString> ListedJobs() const;
	/** Runs one button's command (local scope, 120 s); a failure is notified and logged; rebuilds. */
	void RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Params);
	EActiveTimerReturnType OnRefreshTimer(double CurrentTime, float DeltaTime);

	/** The box every section goes into. */
	TSharedPtr<SVerticalBox> GetListBox() const { return ListBox; }
	/** What the last rebuild added. */
	int32 NumBatchCards = 0;
	int32 NumReviewCards = 0;
	int32 NumItemRows = 0;
	/** The engine revision the last rebuild saw: -1 before any, -2 without an engine. */
	int64 LastRevision = -1;
	/** The list signature the last rebuild saw. */
	FString LastSignature;

	/** The jobs of a view: unfinished ones, then at most FinishedLimit finished ones, each newest
	 *  first; the Background view keeps the newest finished job of each kind only. */
	static TArray<TSharedRef<FTeskuJob>> CollectListedJobs(bool bBackground);
	/** A background kind that is not noteworthy. */
	static bool IsQuietJob(const FTeskuJob& Job);
	/** What a rebuild depends on besides the batches: the listed jobs' status and cancel flag, the
	 *  waiting runs and their holds, the dropped runs. */
	static FString ListSignature(bool bBackground);
	/** The display name of a job kind. */
	static FString JobKindLabel(const FString& Kind);
	/** A button's content: the style set's icon, then the text. */
	static TSharedRef<SWidget> MakeIconLabel(FName StyleName, const FText& Text);
	/** A string field, or empty when the object is null or the field is not a string. */
	static FString StringFieldOr(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	/** An object field, or null when the object is null or the field is not an object. */
	static TSharedPtr<FJsonObject> ObjectFieldOr(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	/** The elements of an array field that are objects, in order; others are skipped. */
	static TArray<TSharedPtr<FJsonObject>> ObjectElements(const TSharedPtr<FJsonObject>& Object, const FString& Key);

	/** A job card's state word, with the local finish time for a finished job. */
	static FString JobStateText(const FTeskuJob& Job);
	/** A job card's message line: the announcement of a succeeded announced job, the error of a
	 *  failed one, else the job's own message. */
	static FText JobMessageText(const TSharedRef<FTeskuJob>& Job);

	static TSharedRef<SWidget> MakeStateChip(const FString& Text, const FSlateColor& Color);
	/** The colour of a batch or item state word. */
	static FSlateColor BatchStateColor(const FString& State);
	/** The batch's counts, "n state" in key order, joined by a middle dot. */
	static FString CountsLine(const TSharedPtr<FJsonObject>& Batch);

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

private:
	TSharedRef<SButton> MakeViewSegment(const FString& Id, bool bBackground, const FText& Tip);
	FText ViewLabel(bool bBackground) const;
	FSlateColor ViewColor(bool bBackground) const;
	FReply OnViewClicked(bool bBackground);

	// The Jobs and Queued sections.
	void AddJobsSection();
	void AddQueueSection();
	TSharedRef<SWidget> MakeJobCard(const TSharedRef<FTeskuJob>& Job);
	FReply OnCancelJob(FString JobId);
	FReply OnQueueRemove(FString QueueId);
	FReply OnQueueResume();
	FReply OnQueueDismiss();

	// The batches.
	void AddBatches();
	TSharedRef<SWidget> MakeBatchCard(const TSharedPtr<FJsonObject>& Batch);
	TSharedRef<SWidget> MakeItemRow(const FString& BatchId, const TSharedPtr<FJsonObject>& Item, bool bHeld);
	TSharedRef<SWidget> MakeReviewCard(const FString& BatchId, const TSharedPtr<FJsonObject>& Item);
	FReply OnBatchControl(FString BatchId, FString Action, TArray<FString> ItemIds);
	FReply OnReviewDecision(FString BatchId, FString ItemId, FString Decision);

	TSharedPtr<SVerticalBox> ListBox;
	bool bShowBackground = false;
};
