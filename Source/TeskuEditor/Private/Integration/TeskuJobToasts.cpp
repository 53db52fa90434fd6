/*
 * Turns finished jobs into editor notifications, grouped so that a burst of jobs does not raise
 * one each. The job manager's change event leads to CollectFinishedJobs, which queues newly
 * finished jobs and starts a short ticker; the ticker calls FlushJobToasts, which groups the queue
 * and shows one notification per group with its buttons. The queue, the seen ids and the two
 * handles are shared without a lock. StopJobToasts must undo StartJobToasts, since it removes both
 * the event binding and a waiting ticker.
 */
#include "Integration/TeskuJobToasts.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "History/TeskuHistory.h"
#include "Import/TeskuImportPlacing.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Modules/ModuleManager.h"
#include "Notices/TeskuJobAnnouncement.h"
#include "UI/Windows/STeskuCompare.h"
#include "UI/Kit/TeskuUiBrowse.h"
#include "UI/Kit/TeskuUiNotify.h"

#define LOCTEXT_NAMESPACE "TeskuJobToasts"

namespace Tesku::Private::JobToasts
{
	// Valid exactly while the notifications are started; AreJobToastsStarted and the guard in
	// StartJobToasts rely on it.
	FDelegateHandle ChangedHandle;
	TSet<FString> SeenJobs;
	TArray<TSharedRef<FTeskuJob>> PendingJobs;
	FTSTicker::FDelegateHandle FlushTicker;

	void CollectFinishedJobs()
	{
		TSet<FString> Listed;
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
		{
			// Running jobs are listed too, so the intersection below drops only ids the manager no
			// longer has.
			Listed.Add(Job->Id);
			if (!Job->IsTerminal() || SeenJobs.Contains(Job->Id)) { continue; }
			// Marked before the kind is tested, so a job that is not announced is not looked at
			// again, and no job is queued twice while it stays listed.
			SeenJobs.Add(Job->Id);
			if (IsAnnouncedJobKind(Job->Kind) && !Job->bDetached.load()) { PendingJobs.Add(Job); }
		}
		// Ids of jobs the manager let go of cannot come back: the set stays as short as its list.
		SeenJobs = SeenJobs.Intersect(Listed);
		// One ticker serves the whole queue: jobs that finish while it waits join the same flush
		// and do not extend the delay.
		if (PendingJobs.IsEmpty() || FlushTicker.IsValid()) { return; }
		FlushTicker = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([](float)
			{
				// Reset before the flush, so a job finishing while the notifications are shown can
				// start a new ticker. Returning false makes this one run once.
				FlushTicker.Reset();
				FlushJobToasts();
				return false;
			}), JobToastsDelaySeconds);
	}

	FTeskuNotifyButton Button(const FText& Label, const FText& Tooltip, TFunction<void()> OnClick)
	{
		FTeskuNotifyButton Made;
		Made.Label = Label;
		Made.Tooltip = Tooltip;
		Made.OnClick = MoveTemp(OnClick);
		return Made;
	}
}

bool AreJobToastsStarted()
{
	return Tesku::Private::JobToasts::ChangedHandle.IsValid();
}

void StartJobToasts()
{
	using namespace Tesku::Private::JobToasts;
	if (ChangedHandle.IsValid()) { return; }
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		// Jobs that were already finished count as seen, so starting does not announce old
		// results.
		if (Job->IsTerminal()) { SeenJobs.Add(Job->Id); }
	}
	ChangedHandle = FTeskuJobManager::Get().OnChanged.AddStatic(&CollectFinishedJobs);
}

void StopJobToasts()
{
	using namespace Tesku::Private::JobToasts;
	if (ChangedHandle.IsValid()) { FTeskuJobManager::Get().OnChanged.Remove(ChangedHandle); }
	ChangedHandle.Reset();
	// A ticker left behind would still call FlushJobToasts after the stop. Jobs waiting for it are
	// dropped unannounced.
	if (FlushTicker.IsValid()) { FTSTicker::RemoveTicker(FlushTicker); }
	FlushTicker.Reset();
	PendingJobs.Empty();
	SeenJobs.Empty();
}

void FlushJobToasts()
{
	using namespace Tesku::Private::JobToasts;
	// The queue is taken over before anything is shown, so jobs added meanwhile go into the next
	// flush and do not change the list being walked.
	const TArray<TSharedRef<FTeskuJob>> Jobs = MoveTemp(PendingJobs);
	PendingJobs.Reset();
	TArray<TArray<TSharedRef<FTeskuJob>>> Groups;
	for (const TSharedRef<FTeskuJob>& Job : Jobs)
	{
		// Jobs share a group when kind and status both match, so two successes and one failure of
		// the same kind give two groups. A group is created with its first job, so Candidate[0]
		// exists.
		TArray<TSharedRef<FTeskuJob>>* Group = Groups.FindByPredicate([&Job](const TArray<TSharedRef<FTeskuJob>>& Candidate)
			{ return Candidate[0]->Kind == Job->Kind && Candidate[0]->GetStatus() == Job->GetStatus(); });
		if (Group) { Group->Add(Job); }
		else { Groups.Add({Job}); }
	}
	for (const TArray<TSharedRef<FTeskuJob>>& Group : Groups)
	{
		TOptional<FTeskuJobAnnouncement> Announcement = BuildJobAnnouncement(Group);
		if (!Announcement.IsSet()) { continue; }
		// A comparison shows one history entry, so only a group of one job can offer it, and only
		// when that entry has both a before and an after.
		if (Group.Num() == 1)
		{
			const FTeskuHistoryEntry* Entry = FTeskuHistory::Get().FindEntry(Group[0]->Id);
			if (Entry && !Entry->Before.IsEmpty() && !Entry->After.IsEmpty()) { Announcement->CompareEntryId = Entry->Id; }
		}
		TeskuUi::Notify(Announcement->Message, static_cast<ETeskuNotifyKind>(Announcement->Kind), MakeJobToastButtons(*Announcement));
	}
}

TArray<FTeskuNotifyButton> MakeJobToastButtons(const FTeskuJobAnnouncement& Announcement)
{
	using namespace Tesku::Private::JobToasts;
	TArray<FTeskuNotifyButton> Buttons;
	// A failure offers the Jobs tab alone and skips the result buttons below.
	if (Announcement.bFailed)
	{
		Buttons.Add(Button(LOCTEXT("OpenJobs", "Open Jobs"), LOCTEXT("OpenJobsTip", "The Tesku tab's Jobs: what failed, why, and the run's log"), &OpenJobsTab));
		return Buttons;
	}
	if (!Announcement.ActorPaths.IsEmpty() || !Announcement.ActorLabels.IsEmpty())
	{
		// The announcement is copied into the lambda because the button outlives this call. The
		// actors are searched for on the click, so ones deleted since are not selected.
		Buttons.Add(Button(LOCTEXT("ShowInLevel", "Show in level"), LOCTEXT("ShowInLevelTip", "Select it in the level and move the view to it"),
			[Announcement] { FTeskuImportPlacing::SelectAndFocus(FindActorsToShow(Announcement)); }));
	}
	if (!Announcement.CompareEntryId.IsEmpty())
	{
		Buttons.Add(Button(LOCTEXT("Compare", "Compare"), LOCTEXT("CompareTip", "Before and after, from the same view"),
			[EntryId = Announcement.CompareEntryId]
			{
				// Looked up again: the entry may have gone since the notification came up.
				if (const FTeskuHistoryEntry* Entry = FTeskuHistory::Get().FindEntry(EntryId)) { STeskuCompare::Open(*Entry); }
			}));
	}
	if (!Announcement.AssetPaths.IsEmpty())
	{
		const FText Label = Announcement.AssetPaths.Num() == 1 ? LOCTEXT("BrowseOne", "Browse to asset") : LOCTEXT("BrowseMany", "Browse to assets");
		Buttons.Add(Button(Label, LOCTEXT("BrowseTip", "Show it in the Content Browser"), [Paths = Announcement.AssetPaths] { TeskuUi::BrowseToAssets(Paths); }));
	}
	return Buttons;
}

TArray<AActor*> FindActorsToShow(const FTeskuJobAnnouncement& Announcement)
{
	// Actors are collected by path first and then by label; AddUnique keeps one that matches both
	// from appearing twice.
	TArray<AActor*> Actors;
	for (const FString& Path : Announcement.ActorPaths)
	{
		// FindObject finds only objects already in memory and loads nothing, so a path that no
		// longer leads to an actor is skipped.
		AActor* Actor = FindObject<AActor>(nullptr, *Path);
		if (Actor && IsValid(Actor)) { Actors.AddUnique(Actor); }
	}
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	// Without labels there is no need to walk the whole level, and without a world the path
	// matches are all there is.
	if (!World || Announcement.ActorLabels.IsEmpty()) { return Actors; }
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		// Labels need not be unique in a level, so one label can add several actors.
		if (Announcement.ActorLabels.Contains(It->GetActorLabel(false))) { Actors.AddUnique(*It); }
	}
	return Actors;
}

void OpenJobsTab()
{
	TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("tab"), TEXT("Jobs"));
	FTeskuCommandRegistry::Get().Execute(FName(TEXT("open_tesku_tab")), Params, ETeskuScope::Local, 120.0);
}

#undef LOCTEXT_NAMESPACE
