/*
 * Builds the view switch at the top of the tab and keeps the list below it in step with the job
 * manager, the run queue and the batch engine. Rebuild is the one path that refills ListBox: it
 * notes the engine revision, empties the box and adds the sections of the current view. A timer
 * compares that revision and a text signature of jobs and queue with fresh ones and rebuilds on a
 * difference, while a view switch or a button command rebuilds at once. Batches arrive as JSON
 * from the batch_list command, so the field readers at the end accept null objects and can be
 * chained.
 */
#include "UI/Jobs/STeskuBatches.h"
#include "UI/Jobs/STeskuHistoryList.h"

#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatches.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuRunQueue.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateTypes.h"
#include "TeskuLog.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiControls.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuBatches"

const TCHAR* const STeskuBatches::ReviewNote = TEXT("from the Tesku tab");

namespace Tesku::Private::BatchesTab
{
	const double CommandTimeoutSeconds = 120.0;

	/** The revision the tab compares: -2 stands for no engine. */
	int64 CurrentRevision()
	{
		// The engine is looked up on each call, so one that appears or goes away changes the
		// number and leads to a rebuild like any other change.
		const TSharedPtr<FTeskuBatchEngine> Engine = FTeskuBatches::Get().Current();
		return Engine.IsValid() ? Engine->Revision() : -2;
	}
}

void STeskuBatches::Construct(const FArguments&)
{
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()
			[
				MakeViewSegment(TEXT("Batches.View.Jobs"), false,
					LOCTEXT("ViewJobsTip", "What you and your agents ran: imports, Create, Retexture, PBR, batches and their history"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				MakeViewSegment(TEXT("Batches.View.Background"), true,
					LOCTEXT("ViewBackgroundTip", "What Tesku does by itself: checking every minute whether new assets are minted, credits, update checks, thumbnails, project syncs"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			TeskuUi::Tag(SAssignNew(ListBox, SVerticalBox), TEXT("Batches.List"))
		]
	];
	// Rebuild dereferences ListBox, which SAssignNew sets in the block above, so this call cannot
	// move before it. Building here also fills the tab at once instead of at the first timer tick.
	Rebuild();
	RegisterActiveTimer(RefreshPeriod, FWidgetActiveTimerDelegate::CreateSP(this, &STeskuBatches::OnRefreshTimer));
}

TSharedRef<SButton> STeskuBatches::MakeViewSegment(const FString& Id, bool bBackground, const FText& Tip)
{
	const FButtonStyle* Style = FAppStyle::Get().HasWidgetStyle<FButtonStyle>(TEXT("SimpleButton"))
		? &FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton"))
		: &FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("Button"));
	// The text block's lambdas hold the tab weakly because the tab owns that text block: a shared
	// pointer would close a cycle and the tab would never be freed.
	const TWeakPtr<STeskuBatches> Weak = SharedThis(this);
	return TeskuUi::Tag(SNew(SButton)
		.ButtonStyle(Style)
		.ToolTipText(Tip)
		.OnClicked(this, &STeskuBatches::OnViewClicked, bBackground)
		[
			SNew(STextBlock)
			.Text_Lambda([Weak, bBackground]() { const TSharedPtr<STeskuBatches> Self = Weak.Pin(); return Self ? Self->ViewLabel(bBackground) : FText::GetEmpty(); })
			.ColorAndOpacity_Lambda([Weak, bBackground]() { const TSharedPtr<STeskuBatches> Self = Weak.Pin(); return Self ? Self->ViewColor(bBackground) : FSlateColor::UseSubduedForeground(); })
		], Id);
}

FText STeskuBatches::ViewLabel(bool bBackground) const
{
	if (!bBackground) { return LOCTEXT("ViewJobs", "Jobs"); }
	// The count is complete because CollectListedJobs caps finished jobs only. With 3 unfinished
	// and 5 finished jobs the label reads "Background (3)". It is evaluated through a bound
	// lambda, so it stays current in the Jobs view too, whose signature leaves background jobs
	// out.
	int32 Running = 0;
	for (const TSharedRef<FTeskuJob>& Job : CollectListedJobs(true))
	{
		if (!Job->IsTerminal()) { ++Running; }
	}
	return Running == 0 ? LOCTEXT("ViewBackground", "Background") : FText::Format(LOCTEXT("ViewBackgroundN", "Background ({0})"), FText::AsNumber(Running));
}

FSlateColor STeskuBatches::ViewColor(bool bBackground) const
{
	return bBackground == bShowBackground ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"))) : FSlateColor::UseSubduedForeground();
}

FReply STeskuBatches::OnViewClicked(bool bBackground)
{
	SetShowBackground(bBackground);
	return FReply::Handled();
}

void STeskuBatches::SetShowBackground(bool bBackground)
{
	if (bBackground == bShowBackground) { return; }
	bShowBackground = bBackground;
	Rebuild();
}

void STeskuBatches::Rebuild()
{
	// Read before the sections are built: a revision that moves meanwhile then differs from
	// LastRevision at the next tick and causes another rebuild. Read afterwards, that change would
	// pass as already shown.
	LastRevision = Tesku::Private::BatchesTab::CurrentRevision();
	NumBatchCards = 0;
	NumReviewCards = 0;
	NumItemRows = 0;
	ListBox->ClearChildren();

	// Runs in both views, because AddJobsSection also stores LastSignature. Without that the timer
	// would go on comparing with an outdated signature and rebuild at every tick.
	AddJobsSection();
	if (bShowBackground)
	{
		if (CollectListedJobs(true).IsEmpty())
		{
			ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
			[
				SNew(STextBlock)
				.AutoWrapText(true)
				.ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.InkSecondary")))
				.Text(LOCTEXT("NoBackground", "Nothing in the background yet. Checks Tesku runs by itself, such as whether new assets are minted, show here."))
			];
		}
		// The queue, the history and the batches belong to the Jobs view alone.
		return;
	}
	AddQueueSection();
	ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))[SNew(STeskuHistoryList)];
	AddBatches();
}

EActiveTimerReturnType STeskuBatches::OnRefreshTimer(double, float)
{
	// Job progress and message text are in neither value: the cards read them through bound
	// lambdas, so a moving bar needs no rebuild. The signature is built only when the revision is
	// unchanged.
	if (Tesku::Private::BatchesTab::CurrentRevision() != LastRevision || !ListSignature(bShowBackground).Equals(LastSignature, ESearchCase::IgnoreCase))
	{
		Rebuild();
	}
	return EActiveTimerReturnType::Continue;
}

TArray<FString> STeskuBatches::ListedJobs() const
{
	TArray<FString> Ids;
	for (const TSharedRef<FTeskuJob>& Job : CollectListedJobs(bShowBackground)) { Ids.Add(Job->Id); }
	return Ids;
}

bool STeskuBatches::IsQuietJob(const FTeskuJob& Job)
{
	return FTeskuJobManager::IsBackgroundKind(Job.Kind) && !FTeskuJobManager::IsNoteworthy(Job);
}

TArray<TSharedRef<FTeskuJob>> STeskuBatches::CollectListedJobs(bool bBackground)
{
	const TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
	TArray<TSharedRef<FTeskuJob>> Active;
	TArray<TSharedRef<FTeskuJob>> Finished;
	TSet<FString> FinishedKinds; // FString keys ignore case, as kinds compare here
	// Walks the manager's list from its end so that newer jobs come first. The loop does not stop
	// once FinishedLimit is reached, since an unfinished job may still sit further down the list
	// and must be shown.
	for (int32 Index = Jobs.Num() - 1; Index >= 0; --Index)
	{
		const TSharedRef<FTeskuJob>& Job = Jobs[Index];
		// Puts each job in exactly one view. A job of a background kind goes to the Jobs view when
		// it counts as noteworthy.
		if (IsQuietJob(*Job) != bBackground) { continue; }
		if (!Job->IsTerminal())
		{
			Active.Add(Job);
			continue;
		}
		if (bBackground)
		{
			// The first finished job met of a kind is its newest, so later ones are dropped:
			// finished jobs of one kind at indices 2, 5 and 7 leave only the one at 7. Unfinished
			// jobs were added above and are not thinned out.
			if (FinishedKinds.Contains(Job->Kind)) { continue; }
			FinishedKinds.Add(Job->Kind);
		}
		if (Finished.Num() < FinishedLimit) { Finished.Add(Job); }
	}
	Active.Append(Finished);
	return Active;
}

FString STeskuBatches::ListSignature(bool bBackground)
{
	FString Signature;
	for (const TSharedRef<FTeskuJob>& Job : CollectListedJobs(bBackground))
	{
		// The cancel flag has its own place because a cancel request can come before the status
		// changes. The entry then goes from 0 to 1, and the rebuilt card shows "stopping" without
		// its Cancel button.
		Signature += FString::Printf(TEXT("%s|%s|%d;"), *Job->Id, ::ToString(Job->GetStatus()), Job->bCancelRequested.load() ? 1 : 0);
	}
	const FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	for (const FTeskuQueuedRun& Run : Queue.List())
	{
		// The hold is looked up under each run's own BusyKey, so holding or resuming a queue
		// changes the text even when the runs in it stay the same.
		Signature += FString::Printf(TEXT("%s|%s|%d;"), *Run.Id, *Run.Label, Queue.IsHeld(Run.BusyKey) ? 1 : 0);
	}
	for (const FTeskuDroppedRun& Run : Queue.Dropped()) { Signature += FString::Printf(TEXT("%s|dropped;"), *Run.Id); }
	return Signature;
}

void STeskuBatches::RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Params)
{
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(*Name), Params, ETeskuScope::Local,
		Tesku::Private::BatchesTab::CommandTimeoutSeconds);
	if (!Envelope.Ok())
	{
		const FString Message = StringFieldOr(ObjectFieldOr(Envelope.Body, TEXT("error")), TEXT("message"));
		TeskuUi::Notify(FText::FromString(Message), ETeskuNotifyKind::Failure);
		UE_LOG(LogTesku, Warning, TEXT("%s: %s"), *Name, *Message);
	}
	// Runs after success and failure alike, so the list shows the command's effect, or the
	// unchanged state, without waiting for the timer.
	Rebuild();
}

void STeskuBatches::AddBatches()
{
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("batch_list")), MakeShared<FJsonObject>(), ETeskuScope::Local,
		Tesku::Private::BatchesTab::CommandTimeoutSeconds);
	const TSharedPtr<FJsonObject> Body = Envelope.Body;
	const bool bOk = Envelope.Ok();
	// A failed envelope passes null on, which ObjectElements turns into an empty array. Failure
	// and "no batches" therefore share the branch below and differ only in the text shown.
	const TArray<TSharedPtr<FJsonObject>> Batches = ObjectElements(bOk ? ObjectFieldOr(Body, TEXT("result")) : nullptr, TEXT("batches"));
	if (Batches.IsEmpty())
	{
		// A failed listing is not notified, but the empty row says why there is nothing.
		FText Text = FTeskuBatches::Get().IsRestarting()
			? LOCTEXT("Restarting", "Batches are handing over from the previous run; they go on by themselves in a moment.")
			: LOCTEXT("Empty", "No batches yet. When an agent builds many scene assets or retextures at once, each batch shows here with its progress, and any step that waits for your review.");
		// The command's own error message replaces the default text; when it is empty, the
		// restarting or empty text stays.
		if (!bOk)
		{
			const FString Message = StringFieldOr(ObjectFieldOr(Body, TEXT("error")), TEXT("message"));
			if (!Message.IsEmpty()) { Text = FText::FromString(Message); }
		}
		ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.InkSecondary"))).Text(Text)
		];
		return;
	}
	// The listing is oldest first; the newest batch goes on top.
	for (int32 Index = Batches.Num() - 1; Index >= 0; --Index)
	{
		ListBox->AddSlot().AutoHeight().Padding(FMargin(0.0f, 3.0f))[MakeBatchCard(Batches[Index])];
		++NumBatchCards;
	}
}

FString STeskuBatches::JobKindLabel(const FString& Kind)
{
	static const TMap<FString, FString> Labels = {
		{TEXT("import_assets"), TEXT("Import")},
		{TEXT("create_3d_asset"), TEXT("Create 3D asset")},
		{TEXT("generate_image"), TEXT("Generate image")},
		{TEXT("upload_image"), TEXT("Upload image")},
		{TEXT("retexture"), TEXT("Retexture")},
		{TEXT("prepare_assembly"), TEXT("Prepare asset")},
		{TEXT("generate_pbr"), TEXT("Add PBR")},
		{TEXT("image_material"), TEXT("Material from an image")},
		{TEXT("library_material"), TEXT("Library material")},
		{TEXT("sync_projects"), TEXT("Sync projects")},
		{TEXT("mint_watch"), TEXT("Check for minted assets")},
		{TEXT("load_all_assets"), TEXT("Read your library")},
		{TEXT("load_more_assets"), TEXT("Read older assets")},
		{TEXT("open_project"), TEXT("Open project")},
		{TEXT("find_in_library"), TEXT("Search Tesku")},
		{TEXT("load_thumbnails"), TEXT("Load thumbnails")},
		{TEXT("library_thumbnails"), TEXT("Load thumbnails")},
		{TEXT("refresh_credits"), TEXT("Refresh credits")},
		{TEXT("refresh_pricing"), TEXT("Refresh prices")},
		{TEXT("check_update"), TEXT("Check for an update")},
		{TEXT("palette_search"), TEXT("Search Tesku")},
		{TEXT("blockout_search"), TEXT("Search Tesku for blockouts")},
	};
	// FString keys ignore case, as kind look-ups do.
	if (const FString* Label = Labels.Find(Kind)) { return *Label; }
	// A kind missing from the table still gets a readable name: "bake_maps" would become "Bake
	// maps". Only a first letter from a to z is raised, and the empty check keeps Label[0] from
	// being read on an empty kind.
	FString Label = Kind.Replace(TEXT("_"), TEXT(" "));
	if (!Label.IsEmpty() && Label[0] >= TEXT('a') && Label[0] <= TEXT('z')) { Label[0] = (TCHAR)(Label[0] - TEXT('a') + TEXT('A')); }
	return Label;
}

TSharedRef<SWidget> STeskuBatches::MakeIconLabel(FName StyleName, const FText& Text)
{
	return TeskuUi::MakeIconLabel(StyleName, Text);
}

FString STeskuBatches::StringFieldOr(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	FString Value;
	// Accepting a null object lets callers nest this around ObjectFieldOr: a body without an
	// "error" object gives null there and an empty string here.
	if (!Object.IsValid() || !Object->TryGetStringField(Key, Value)) { return FString(); }
	return Value;
}

TSharedPtr<FJsonObject> STeskuBatches::ObjectFieldOr(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	TSharedPtr<FJsonObject> Value;
	if (!Object.IsValid() || !Object->TryGetObjectField(Key, Value)) { return nullptr; }
	return Value;
}

TArray<TSharedPtr<FJsonObject>> STeskuBatches::ObjectElements(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	TArray<TSharedPtr<FJsonObject>> Elements;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (!Object.IsValid() || !Object->TryGetArrayField(Key, Values) || !Values) { return Elements; }
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		// The type is checked before AsObject is used, so an array of an object, a number, a null
		// and another object yields the two objects in their order.
		if (Value.IsValid() && Value->Type == EJson::Object && Value->AsObject().IsValid()) { Elements.Add(Value->AsObject()); }
	}
	return Elements;
}

#undef LOCTEXT_NAMESPACE
