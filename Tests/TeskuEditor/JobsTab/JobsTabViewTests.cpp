// The Jobs tab as a whole: the view it opens on, which jobs each view lists, and the refresh timer
// that rebuilds it exactly when something it shows changed.
#include "JobsTab/JobsTabTest.h"

#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatches.h"
#include "Layout/Children.h"

namespace
{
	// Checks the Jobs tab by the job ids it lists, the identity of its row widgets and the number
	// of batch_list calls. Building the Jobs view runs batch_list once, so that count stands for
	// the number of rebuilds; the Background view lists no batches, so there the tests compare the
	// first row widget instead. Tests change jobs, the run queue or the batch engine and then let
	// NextRefresh take one look. What each view lists is also read from CollectListedJobs without
	// a tab.
	class FJobsTabViewTest : public FJobsTabTest
	{
	protected:
		static bool Lists(const TArray<TSharedRef<FTeskuJob>>& Jobs, const TSharedRef<FTeskuJob>& Job)
		{
			return Jobs.ContainsByPredicate([&Job](const TSharedRef<FTeskuJob>& Each) { return Each->Id == Job->Id; });
		}

		TSharedRef<SWidget> FirstRow() const { return Tab->GetListBox()->GetChildren()->GetChildAt(0); }

		/** The view button's label. */
		std::string ViewLabel(const TCHAR* Id) const { return Texts(Find(Id).ToSharedRef())[0]; }

		/** One refresh look rebuilds the tab once, and the next one not again. */
		void ExpectOneRebuild(const char* What)
		{
			// Counts from the present total, so calls made earlier in the test do not matter. The
			// tab must be on the Jobs view: a rebuild of the Background view adds no batch_list
			// call and would go unseen here.
			const int32 Before = CallsOf("batch_list");
			NextRefresh();
			EXPECT_EQ(CallsOf("batch_list"), Before + 1) << What << " rebuilds at the next look";
			// The second look catches a tab that rebuilds without remembering what it has just
			// shown, which would then rebuild at every look.
			NextRefresh();
			EXPECT_EQ(CallsOf("batch_list"), Before + 1) << What << " rebuilds once";
		}

		void ExpectNoRebuild(const char* What)
		{
			const int32 Before = CallsOf("batch_list");
			NextRefresh();
			EXPECT_EQ(CallsOf("batch_list"), Before) << What;
		}
	};
}

TEST_F(FJobsTabViewTest, ANewTabOpensOnTheJobsViewAndChoosingTheViewOnShowDoesNotRebuild)
{
	NewTab();
	EXPECT_FALSE(Tab->IsShowingBackground());
	EXPECT_EQ(CallsOf("batch_list"), 1);
	EXPECT_EQ(Tab->LastRevision, -2) << "no batch engine";
	const TSharedRef<SWidget> Row = FirstRow();

	// The button and the setter are both tried on the view already shown. The call count alone
	// would miss a rebuild that skipped the listing, so the first row must also be the same
	// widget.
	ASSERT_TRUE(Press(TEXT("Batches.View.Jobs")));
	Tab->SetShowBackground(false);
	EXPECT_EQ(CallsOf("batch_list"), 1);
	EXPECT_EQ(FirstRow(), Row) << "the list keeps its children";
	EXPECT_EQ(ViewLabel(TEXT("Batches.View.Background")), "Background");

	const TSharedRef<FTeskuJob> Credits = GatedJob(TEXT("refresh_credits"));
	// No refresh look runs between the job's start and this line, so the count in the label can
	// only come from a binding.
	EXPECT_EQ(ViewLabel(TEXT("Batches.View.Background")), "Background (1)") << "bound: no rebuild needed";
	const FLinearColor Accent = FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"));
	// Reads the first text block inside the tagged button. The index needs at least one, so a
	// button without text would stop here.
	const auto ColourOf = [this](const TCHAR* Id) { return StaticCastSharedRef<STextBlock>(FSlateTesting::FindAllByType(Find(Id).ToSharedRef(), TEXT("STextBlock"))[0])->GetColorAndOpacity(); };
	EXPECT_EQ(ColourOf(TEXT("Batches.View.Jobs")).GetSpecifiedColor(), Accent);
	EXPECT_EQ(ColourOf(TEXT("Batches.View.Background")), FSlateColor::UseSubduedForeground());

	ASSERT_TRUE(Press(TEXT("Batches.View.Background")));
	EXPECT_TRUE(Tab->IsShowingBackground());
	ASSERT_FALSE(Tab->ListedJobs().IsEmpty());
	EXPECT_EQ(Tab->ListedJobs()[0], Credits->Id) << "the running job first";
	EXPECT_EQ(ColourOf(TEXT("Batches.View.Background")).GetSpecifiedColor(), Accent);
	EXPECT_EQ(CallsOf("batch_list"), 1) << "the Background view lists no batches";
	// The call count did not move although the view changed, so from here only the widget's
	// identity can tell whether choosing the same view again rebuilds.
	const TSharedRef<SWidget> BackgroundRow = FirstRow();
	Tab->SetShowBackground(true);
	EXPECT_EQ(FirstRow(), BackgroundRow);

	Release(Credits);
}

TEST_F(FJobsTabViewTest, EachViewListsItsOwnJobsActiveFirstAndAtMostTwentyFinished)
{
	const TSharedRef<FTeskuJob> Import = EndedJob(TEXT("import_assets"));
	EXPECT_TRUE(Lists(STeskuBatches::CollectListedJobs(false), Import));
	EXPECT_FALSE(Lists(STeskuBatches::CollectListedJobs(true), Import));

	TArray<TSharedRef<FTeskuJob>> Checks;
	// Both lists in the result are empty, which makes each check a quiet one. Sixty of them must
	// take up a single line and not fill the view.
	for (int32 Index = 0; Index < 60; ++Index) { Checks.Add(EndedJob(TEXT("mint_watch"), R"({"reimported": [], "failed": []})")); }
	const TArray<TSharedRef<FTeskuJob>> Background = STeskuBatches::CollectListedJobs(true);
	const TArray<TSharedRef<FTeskuJob>> MintChecks = Background.FilterByPredicate([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind == TEXT("mint_watch"); });
	ASSERT_EQ(MintChecks.Num(), 1) << "quiet mint checks fold into one line";
	EXPECT_EQ(MintChecks[0]->Id, Checks.Last()->Id) << "the newest";
	for (const TSharedRef<FTeskuJob>& Check : Checks) { EXPECT_FALSE(Lists(STeskuBatches::CollectListedJobs(false), Check)); }

	// The kind is the same as above, but the result names a reimported asset. The result, not the
	// kind alone, therefore decides which view gets the job.
	const TSharedRef<FTeskuJob> Reimported = EndedJob(TEXT("mint_watch"), R"({"reimported": ["/Game/Tesku/SM_Barrel.SM_Barrel"]})");
	EXPECT_TRUE(Lists(STeskuBatches::CollectListedJobs(false), Reimported)) << "a noteworthy mint check is the user's";
	EXPECT_FALSE(Lists(STeskuBatches::CollectListedJobs(true), Reimported));

	// Background: the newest finished job of each kind, kinds compared without case.
	const TSharedRef<FTeskuJob> Lower = EndedJob(TEXT("refresh_credits"));
	// The two kinds differ only in case, so they count as one and the job that ended later takes
	// the line.
	const TSharedRef<FTeskuJob> Upper = EndedJob(TEXT("REFRESH_CREDITS"));
	EXPECT_TRUE(Lists(STeskuBatches::CollectListedJobs(true), Upper));
	EXPECT_FALSE(Lists(STeskuBatches::CollectListedJobs(true), Lower));

	TArray<TSharedRef<FTeskuJob>> Finished;
	// Five more than the limit for finished jobs. Being newer, they also push the earlier import
	// and the noteworthy mint check out of the Jobs view, which leaves 2 running and 20 finished,
	// 22 in all.
	for (int32 Index = 0; Index < 25; ++Index) { Finished.Add(EndedJob(TEXT("retexture"))); }
	const TSharedRef<FTeskuJob> Older = GatedJob(TEXT("import_assets"));
	const TSharedRef<FTeskuJob> Newer = GatedJob(TEXT("generate_pbr"));
	const TArray<TSharedRef<FTeskuJob>> Jobs = STeskuBatches::CollectListedJobs(false);
	ASSERT_EQ(Jobs.Num(), 22);
	EXPECT_EQ(Jobs[0]->Id, Newer->Id);
	EXPECT_EQ(Jobs[1]->Id, Older->Id);
	// Finished jobs run from newest to oldest after the two active ones: Jobs[2] is Finished[24]
	// and Jobs[21] is Finished[5], while Finished[0] to Finished[4] drop off.
	for (int32 Index = 0; Index < 20; ++Index) { EXPECT_EQ(Jobs[2 + Index]->Id, Finished[24 - Index]->Id) << Index; }

	// The tab is built while both gated jobs still run. Releasing them first would move them among
	// the finished ones, and the order collected above would no longer hold.
	NewTab();
	TArray<FString> Expected;
	for (const TSharedRef<FTeskuJob>& Job : Jobs) { Expected.Add(Job->Id); }
	EXPECT_EQ(Tab->ListedJobs(), Expected);
	Release(Older);
	Release(Newer);
}

TEST_F(FJobsTabViewTest, TheTimerRebuildsOnceForEachChangeTheTabShowsAndNotForProgress)
{
	NewTab();
	// What the tab showed when it was built counts as seen, so the first look must not rebuild.
	ExpectNoRebuild("nothing changed");

	const TSharedRef<FTeskuJob> Job = GatedJob(TEXT("import_assets"));
	ExpectOneRebuild("a job that starts");
	const TSharedRef<SWidget> Card = CardOf(TEXT("Batches.CancelJob.") + Job->Id).ToSharedRef();
	// Card and bar are kept from before the progress changes. As no rebuild follows, these same
	// widgets must show the new values later, which proves the bindings.
	const TSharedRef<SProgressBar> Bar = StaticCastSharedRef<SProgressBar>(FSlateTesting::FindAllByType(Card, TEXT("SProgressBar"))[0]);
	EXPECT_TRUE(Bar->IsIndeterminate());

	Job->SetProgress(0.25f);
	Job->SetMessage(TEXT("Importing Oak Barrel"));
	ExpectNoRebuild("progress and message alone");
	EXPECT_FLOAT_EQ(Bar->GetPercent().Get(0.0f), 0.25f) << "the bar is bound";
	EXPECT_EQ(Texts(Card).back(), "Importing Oak Barrel") << "the line is bound";

	// The gate keeps the job running after the request, so the request and the end are two
	// separate changes with one rebuild each.
	ASSERT_TRUE(Run(TEXT("cancel_job"), "{\"job_id\": \"" + Utf8(Job->Id) + "\"}").Ok());
	ExpectOneRebuild("a cancel request");
	Release(Job);
	ExpectOneRebuild("a job that ends");

	const FString First = QueueRun(TEXT("generate"), TEXT("Create 3D asset: a barrel"));
	ExpectOneRebuild("a queued run added");
	// Holding the line adds and removes no run, so comparing only the queued runs would miss this
	// change.
	FTeskuRunQueue::Get().Hold(FName(TEXT("generate")));
	ExpectOneRebuild("a held line");
	FTeskuRunQueue::Get().Remove(First);
	ExpectOneRebuild("a queued run removed");
	DropRun(TEXT("Retexture: Crate"), TEXT("The mesh is gone."));
	ExpectOneRebuild("a dropped run");

	ASSERT_TRUE(FTeskuBatches::Get().Engine(true).HasValue());
	ExpectOneRebuild("an engine that appears");
	const TSharedPtr<FTeskuBatchEngine> Engine = FTeskuBatches::Get().Current();
	// The engine object stays the same across the stop and the start, so the tab has to notice the
	// revision. No look falls between the two, hence a single rebuild.
	Engine->Stop(true);
	ASSERT_TRUE(Engine->Start().HasValue());
	ExpectOneRebuild("a new revision");
	EXPECT_EQ(Tab->LastRevision, Engine->Revision());
	FTeskuBatches::Get().StopAndWait();
	ExpectOneRebuild("an engine that goes");
}

TEST_F(FJobsTabViewTest, AFailingCommandIsNotifiedAndLoggedAndTheTabStillRebuilds)
{
	const FString Id = QueueRun(TEXT("generate"), TEXT("Create 3D asset: a barrel"));
	NewTab();
	// Removed behind the tab's back and without a look in between, so the row and its button are
	// still there and carry an id the queue no longer knows.
	FTeskuRunQueue::Get().Remove(Id); // it started meanwhile
	ASSERT_TRUE(Press(TEXT("Batches.QueueRemove.") + Id));
	const std::string Message = "No waiting run " + Utf8(Id) + ". It may have started already: see list_jobs.";
	ASSERT_EQ(Notes.size(), 1u);
	EXPECT_EQ(Notes[0].Text, Message);
	EXPECT_EQ(Notes[0].Kind, ETeskuNotifyKind::Failure);
	EXPECT_TRUE(Log->Contains(UTF8_TO_TCHAR(("queue_remove: " + Message).c_str())));
	EXPECT_EQ(Log->Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
	// One call built the tab and the second followed the refused command, which is what clears the
	// stale row.
	EXPECT_EQ(CallsOf("batch_list"), 2) << "rebuilt after the failure";
	EXPECT_FALSE(Find(TEXT("Batches.QueueRemove.") + Id).IsValid());
}

TEST_F(FJobsTabViewTest, ABatchListingThatFailsIsSilentAndSaysWhyTheListIsEmpty)
{
	const struct
	{
		bool bFails;
		const char* Shown;
	} Cases[] = {
		{false, "No batches yet. When an agent builds many scene assets or retextures at once, each batch shows here with its progress, and any step that waits for your review."},
		{true, "The batch engine is not answering."},
	};
	for (const auto& Case : Cases)
	{
		// Has to be set before NewTab, because building the tab already asks for the batches.
		BatchListAnswer = [&Case]() -> FTeskuCommandResult
		{
			if (Case.bFails) { return MakeError(FTeskuError::Internal(TEXT("The batch engine is not answering."))); }
			return MakeValue(Json(R"({"batches": [], "restarting": false})"));
		};
		NewTab();
		EXPECT_EQ(Texts(Tab->GetListBox().ToSharedRef()).back(), Case.Shown);
		EXPECT_TRUE(Notes.empty());
		EXPECT_EQ(Log->Count(ELogVerbosity::Warning), 0);
	}
}

TEST_F(FJobsTabViewTest, TheBackgroundViewSaysSoWhenItHasNothingAndHasNoHeading)
{
	// The manager keeps the newest finished jobs only: enough of the user's push the quiet ones out.
	for (int32 Index = 0; Index < FTeskuJobManager::HistoryLimit; ++Index) { EndedJob(TEXT("upload_image")); }
	// Confirms that the history was really filled with the user's jobs; a background job left over
	// would make the empty text below fail for the wrong reason.
	ASSERT_TRUE(STeskuBatches::CollectListedJobs(true).IsEmpty());
	NewTab();
	Tab->SetShowBackground(true);
	Layout();
	EXPECT_EQ(Texts(Tab->GetListBox().ToSharedRef()),
		std::vector<std::string>({"Nothing in the background yet. Checks Tesku runs by itself, such as whether new assets are minted, show here."}));

	const TSharedRef<FTeskuJob> Sync = EndedJob(TEXT("sync_projects"), "{}", nullptr, TEXT("Your 4 projects are up to date."));
	Tab->Rebuild();
	Layout();
	const std::vector<std::string> Shown = Texts(Tab->GetListBox().ToSharedRef());
	ASSERT_FALSE(Shown.empty());
	EXPECT_EQ(Shown[0], "Sync projects") << "the card without the Jobs heading";
	EXPECT_EQ(Shown.back(), "Your 4 projects are up to date.") << "a kind without an announcement shows its own message";
	// The job has ended, yet its card still carries the cancel tag. Only the tag's presence is
	// checked, not whether the control can be pressed.
	EXPECT_TRUE(Find(TEXT("Batches.CancelJob.") + Sync->Id).IsValid());
}

TEST_F(FJobsTabViewTest, JobKindsReadAsTheirNames)
{
	const struct
	{
		const TCHAR* Kind;
		const char* Label;
	} Cases[] = {
		{TEXT("import_assets"), "Import"},
		{TEXT("IMPORT_ASSETS"), "Import"},
		{TEXT("library_thumbnails"), "Load thumbnails"},
		{TEXT("blockout_search"), "Search Tesku for blockouts"},
		{TEXT("scene_mesh"), "Scene mesh"},
		{TEXT("_odd"), " odd"},
		{TEXT("Ünter"), "Ünter"},
		{TEXT(""), ""},
	};
	// A kind without a name of its own gets spaces for underscores and a capital first letter:
	// scene_mesh becomes "Scene mesh". In _odd the first character turns into a space, so the o
	// stays small. Known kinds are found whatever their case.
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(STeskuBatches::JobKindLabel(Case.Kind)), Case.Label) << Utf8(Case.Kind); }
}
