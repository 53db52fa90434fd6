// The Jobs and Queued sections: a job card in each state, and the run queue's heading, held notice,
// waiting runs and dropped runs with the commands their buttons send.
#include "JobsTab/JobsTabTest.h"

#include <cstdlib>
#include <ctime>
#include "Widgets/Notifications/SProgressBar.h"

namespace
{
	// Adds two tools to the tab's fixture: a switch for the process's time zone, so that a card's
	// clock time can be compared with fixed text, and a reader that gathers what one job's card
	// shows. The tests start jobs or fill the run queue, build a tab with NewTab, then compare the
	// widgets found in it and press its buttons. What a press sent is read back through Presses,
	// and what it changed is read from the queue, the job or the tree after the press.
	class FJobsTabSectionTest : public FJobsTabTest
	{
	protected:
		// Runs after every test, also one that set no zone: SetZone then saves the current value
		// and writes the same value back.
		void TearDown() override
		{
			SetZone(nullptr);
			FJobsTabTest::TearDown();
		}

		/** The local zone of FDateTime::Now; null restores the process's own. */
		void SetZone(const char* Zone)
		{
			// Only the first call saves. A later one would take the test's own zone for the
			// process's and restore the wrong value.
			if (!bZoneSaved)
			{
				const char* Current = std::getenv("TZ");
				// Kept apart from the text because an unset TZ and an empty one differ: the first
				// is restored with unsetenv, the second with setenv.
				bHadZone = Current != nullptr;
				// Copied into a string, since the pointer from getenv may not survive the setenv
				// below.
				SavedZone = Current ? Current : "";
				bZoneSaved = true;
			}
			if (Zone) { setenv("TZ", Zone, 1); }
			else if (bHadZone) { setenv("TZ", SavedZone.c_str(), 1); }
			else { unsetenv("TZ"); }
			// Makes the C library read TZ again; the changed variable alone need not reach local
			// time conversions.
			tzset();
		}

		// The texts, colour and flags are copies from the moment of reading. Bar is the live
		// widget, so a test can go on asking it after the job has changed.
		struct FCardView
		{
			// Hidden texts are included, so the places stay the same in every state: 0 the job's
			// title, 1 its state, 2 the button's label, 3 the message line.
			std::vector<std::string> Texts;
			FSlateColor StateColour;
			bool bCancelShown = false;
			bool bBarShown = false;
			TSharedPtr<SProgressBar> Bar;
		};

		// Reaches the card by climbing from its Cancel button, so the button must be in the tree
		// even when it is hidden, as on an ended job's card. With no card it records a failure and
		// returns an empty view whose Bar is null.
		FCardView CardView(const TSharedRef<FTeskuJob>& Job) const
		{
			FCardView View;
			const FString CancelId = TEXT("Batches.CancelJob.") + Job->Id;
			const TSharedPtr<SWidget> Card = CardOf(CancelId);
			if (!Card.IsValid()) { ADD_FAILURE() << "no card for " << Utf8(Job->Kind); return View; }
			View.Texts = Texts(Card.ToSharedRef());
			// Index 1 is the state text, in the same tree order as Texts.
			View.StateColour = StaticCastSharedRef<STextBlock>(FSlateTesting::FindAllByType(Card.ToSharedRef(), TEXT("STextBlock"))[1])->GetColorAndOpacity();
			View.bCancelShown = Shows(Find(CancelId));
			View.Bar = StaticCastSharedPtr<SProgressBar>(FSlateTesting::FindFirstByType(Card.ToSharedRef(), TEXT("SProgressBar")));
			View.bBarShown = Shows(View.Bar);
			return View;
		}

		static FSlateColor Colour(const TCHAR* Name) { return FSlateColor(FTeskuStyle::Get().GetColor(Name)); }

		bool bZoneSaved = false;
		bool bHadZone = false;
		std::string SavedZone;
	};
}

TEST_F(FJobsTabSectionTest, AJobCardShowsEachStateWithItsColourButtonBarAndLine)
{
	// A POSIX zone counts hours west of UTC as positive, so -2 means two hours ahead; the part in
	// angle brackets is only the zone's name.
	SetZone("<+02>-2");
	const TSharedRef<FTeskuJob> Running = GatedJob(TEXT("generate_pbr"));
	Running->SetMessage(TEXT("Uploading 2 meshes"));
	const TSharedRef<FTeskuJob> Stopping = GatedJob(TEXT("retexture"));
	Stopping->SetProgress(0.4f);
	// The cancel only raises the job's flag. Its body still waits at the gate, which keeps the job
	// in the "stopping" state while the card is read.
	ASSERT_TRUE(Run(TEXT("cancel_job"), "{\"job_id\": \"" + Utf8(Stopping->Id) + "\"}").Ok());
	const TSharedRef<FTeskuJob> Imported = EndedJob(TEXT("import_assets"), R"({"imported": [{"asset_path": "/Game/Tesku/SM_Oak_Barrel.SM_Oak_Barrel"}]})");
	const TSharedRef<FTeskuJob> Failed = EndedJob(TEXT("retexture"), "{}", TEXT("The mesh has no UV channel the service can paint."));
	const TSharedRef<FTeskuJob> Cancelled = GatedJob(TEXT("image_material"));
	ASSERT_TRUE(Run(TEXT("cancel_job"), "{\"job_id\": \"" + Utf8(Cancelled->Id) + "\"}").Ok());
	// The body returns a value once the gate opens, yet the job ends as cancelled because the flag
	// was raised first.
	Release(Cancelled);
	ASSERT_EQ(Cancelled->GetStatus(), ETeskuJobStatus::Cancelled);
	// Replaces the real finishing time with a fixed one, before NewTab builds the card that prints
	// it.
	Cancelled->SetFinishedAt(FDateTime(2026, 12, 16, 7, 41, 0));
	NewTab();

	const FCardView RunningView = CardView(Running);
	EXPECT_EQ(RunningView.Texts, std::vector<std::string>({"Add PBR", "running", "Cancel", "Uploading 2 meshes"}));
	EXPECT_EQ(RunningView.StateColour, Colour(TEXT("Tesku.Colors.Accent")));
	EXPECT_TRUE(RunningView.bCancelShown);
	EXPECT_TRUE(RunningView.bBarShown);
	EXPECT_TRUE(RunningView.Bar->IsIndeterminate()) << "no progress yet: a marquee";
	EXPECT_EQ(RunningView.Bar->GetFillColorAndOpacity(), Colour(TEXT("Tesku.Colors.Accent")));

	const FCardView StoppingView = CardView(Stopping);
	EXPECT_EQ(StoppingView.Texts[1], "stopping");
	EXPECT_EQ(StoppingView.StateColour, Colour(TEXT("Tesku.Colors.Accent"))) << "still the running colour";
	EXPECT_FALSE(StoppingView.bCancelShown);
	EXPECT_TRUE(StoppingView.bBarShown);
	// An unset percentage would read as 0 here and fail the comparison.
	EXPECT_FLOAT_EQ(StoppingView.Bar->GetPercent().Get(0.0f), 0.4f);

	const FCardView ImportedView = CardView(Imported);
	ASSERT_EQ(ImportedView.Texts.size(), 4u);
	EXPECT_EQ(ImportedView.Texts[0], "Import");
	// Only the start is compared, since this job keeps its real finishing time.
	EXPECT_EQ(ImportedView.Texts[1].rfind("succeeded at ", 0), 0u) << ImportedView.Texts[1];
	EXPECT_EQ(ImportedView.Texts[3], "Imported Oak Barrel.") << "the announcement's words";
	EXPECT_EQ(ImportedView.StateColour, Colour(TEXT("Tesku.Colors.Ok")));
	EXPECT_FALSE(ImportedView.bCancelShown);
	EXPECT_FALSE(ImportedView.bBarShown);

	const FCardView FailedView = CardView(Failed);
	EXPECT_EQ(FailedView.Texts[1].rfind("failed at ", 0), 0u);
	EXPECT_EQ(FailedView.Texts[3], "The mesh has no UV channel the service can paint.");
	EXPECT_EQ(FailedView.StateColour, Colour(TEXT("Tesku.Colors.Warn"))) << "a failed job waits for a person";

	const FCardView CancelledView = CardView(Cancelled);
	EXPECT_EQ(CancelledView.Texts[0], "Material from an image");
	EXPECT_EQ(CancelledView.Texts[1], "cancelled at 09:41") << "07:41 UTC in a zone two hours ahead";
	EXPECT_EQ(CancelledView.StateColour, Colour(TEXT("Tesku.Colors.Muted")));
	EXPECT_FALSE(CancelledView.bCancelShown);
	EXPECT_FALSE(CancelledView.bBarShown);

	// The bar follows the job between rebuilds, full above 1.
	for (const float Progress : {0.25f, 1.7f})
	{
		// The bar read earlier is asked again with no rebuild between: 0.25 stays 0.25, and 1.7
		// reads as 1.
		Running->SetProgress(Progress);
		EXPECT_FLOAT_EQ(RunningView.Bar->GetPercent().Get(0.0f), FMath::Min(Progress, 1.0f)) << Progress;
	}

	const std::vector<std::string> Shown = ShownTexts(Tab->GetListBox().ToSharedRef());
	ASSERT_FALSE(Shown.empty());
	EXPECT_EQ(Shown[0], "Jobs") << "the Jobs view's heading";
	ASSERT_TRUE(Press(TEXT("Batches.CancelJob.") + Running->Id));
	EXPECT_EQ(Presses().back(), "cancel_job {\"job_id\":\"" + Utf8(Running->Id) + "\"}");
	// The card is read anew, because RunningView still holds the texts from before the press.
	EXPECT_EQ(CardView(Running).Texts[1], "stopping") << "the rebuild after the command shows it";
	EXPECT_TRUE(Notes.empty());
	Release(Running);
	Release(Stopping);

	// Cancel on a job that ended meanwhile succeeds quietly.
	NewTab();
	// Started after the tab was built, so the rebuild below is what gives it a card. It then ends
	// before its button is pressed.
	const TSharedRef<FTeskuJob> Late = GatedJob(TEXT("import_assets"));
	Tab->Rebuild();
	Layout();
	Release(Late);
	ASSERT_TRUE(Press(TEXT("Batches.CancelJob.") + Late->Id));
	EXPECT_TRUE(Notes.empty());
	EXPECT_EQ(Late->GetStatus(), ETeskuJobStatus::Succeeded);
}

TEST_F(FJobsTabSectionTest, TheQueueNumbersEachLineAndPricesWhatIsPriced)
{
	FTeskuRunQueue::Get().Hold(FName(TEXT("generate")));
	NewTab();
	// Read from all texts, hidden ones too, so the section must be absent and not merely
	// collapsed.
	EXPECT_TRUE(From(Texts(Tab->GetListBox().ToSharedRef()), "Queued").empty()) << "a held line with nothing waiting shows no section";
	EXPECT_FALSE(Find(TEXT("Batches.QueueResume")).IsValid());
	// Also lifts the hold, which would otherwise bring up the Resume button in the checks below.
	FTeskuRunQueue::Get().Reset();

	// No credits are given, so the run is unpriced and adds nothing to the total: 12 + 30 = 42.
	const FString Barrel = QueueRun(TEXT("generate"), TEXT("Create 3D asset: a barrel"));
	QueueRun(TEXT("retexture"), TEXT("Retexture: Crate"), 12);
	const FString Lamp = QueueRun(TEXT("generate"), TEXT("Create 3D asset: a lamp"), 30, TEXT("From your image"));
	NewTab();
	std::vector<std::string> Shown = From(ShownTexts(Tab->GetListBox().ToSharedRef()), "Queued");
	// Runs stand in the order they were added but are numbered within their key, so the retexture
	// run is 1 between generate's 1 and 2. The empty text is the barrel's detail line, which has
	// neither detail nor price.
	const std::vector<std::string> Expected = {"Queued (3)", "About 42 credits when they run", "1. Create 3D asset: a barrel", "", "Remove",
		"1. Retexture: Crate", "about 12 credits", "Remove", "2. Create 3D asset: a lamp", "From your image, about 30 credits", "Remove"};
	// Compares only as many texts as are expected, because the list goes on after the section; the
	// minimum keeps a short list from being read past its end.
	EXPECT_EQ(std::vector<std::string>(Shown.begin(), Shown.begin() + FMath::Min(Shown.size(), Expected.size())), Expected);
	EXPECT_FALSE(Find(TEXT("Batches.QueueResume")).IsValid()) << "nothing held";

	ASSERT_TRUE(Press(TEXT("Batches.QueueRemove.") + Barrel));
	EXPECT_EQ(Presses().back(), "queue_remove {\"queue_id\":\"" + Utf8(Barrel) + "\"}");
	EXPECT_TRUE(Notes.empty());
	Shown = From(ShownTexts(Tab->GetListBox().ToSharedRef()), "Queued");
	EXPECT_NE(std::find(Shown.begin(), Shown.end(), "1. Create 3D asset: a lamp"), Shown.end()) << "numbered again";
	EXPECT_EQ(Shown[0], "Queued (2)");

	// Nothing priced: the credits line is collapsed.
	FTeskuRunQueue::Get().Reset();
	QueueRun(TEXT("generate"), TEXT("Create 3D asset: a chair"));
	// A price of 0 counts as unpriced, like the default of -1.
	QueueRun(TEXT("generate"), TEXT("Create 3D asset: a stool"), 0);
	NewTab();
	Shown = From(ShownTexts(Tab->GetListBox().ToSharedRef()), "Queued");
	ASSERT_GE(Shown.size(), 2u);
	EXPECT_EQ(Shown[0], "Queued (2)");
	EXPECT_EQ(Shown[1], "1. Create 3D asset: a chair");
	(void)Lamp;
}

TEST_F(FJobsTabSectionTest, AHeldCreateOrRetextureLineOffersResume)
{
	const struct
	{
		// The key serves both as the waiting run's busy key and as the line to hold.
		const TCHAR* Key;
		bool bNotice;
	} Cases[] = {
		{TEXT("generate"), true},
		{TEXT("retexture"), true},
		{TEXT("import"), false},
	};
	for (const auto& Case : Cases)
	{
		FTeskuRunQueue::Get().Reset();
		// A run must wait in the line, since a hold on an empty one shows no section.
		QueueRun(Case.Key, TEXT("A waiting run"));
		FTeskuRunQueue::Get().Hold(FName(Case.Key));
		NewTab();
		ASSERT_EQ(Find(TEXT("Batches.QueueResume")).IsValid(), Case.bNotice) << Utf8(Case.Key);
		if (!Case.bNotice) { continue; }
		const std::vector<std::string> Shown = ShownTexts(Tab->GetListBox().ToSharedRef());
		EXPECT_NE(std::find(Shown.begin(), Shown.end(),
			"Held: a run was cancelled, so nothing in the queue starts by itself. Resume to go on, or remove what you no longer want."), Shown.end());
		ASSERT_TRUE(Press(TEXT("Batches.QueueResume")));
		// The command carries no key, yet it lifts the hold of whichever line this case held.
		EXPECT_EQ(Presses().back(), "queue_resume {}");
		EXPECT_FALSE(FTeskuRunQueue::Get().IsHeld(FName(Case.Key)));
		EXPECT_FALSE(Find(TEXT("Batches.QueueResume")).IsValid()) << "gone after the rebuild";
	}
	EXPECT_TRUE(Notes.empty());
}

TEST_F(FJobsTabSectionTest, RunsThatCouldNotStartAreListedUntilDismissed)
{
	DropRun(TEXT("Retexture: Crate"), TEXT("The mesh is gone."));
	// With an empty reason the line simply ends after the colon and space.
	DropRun(TEXT("Retexture: Shelf"), TEXT(""));
	ASSERT_EQ(FTeskuRunQueue::Get().Dropped().Num(), 2);
	NewTab();
	const std::vector<std::string> Shown = From(ShownTexts(Tab->GetListBox().ToSharedRef()), "Queued");
	// The heading counts waiting runs only, so it says 0 above two dropped ones. One Dismiss
	// button serves both.
	const std::vector<std::string> Expected = {"Queued (0)", "Retexture: Crate did not start: The mesh is gone.", "Retexture: Shelf did not start: ", "Dismiss"};
	ASSERT_GE(Shown.size(), Expected.size());
	EXPECT_EQ(std::vector<std::string>(Shown.begin(), Shown.begin() + Expected.size()), Expected);
	const TSharedRef<SWidget> Line = FSlateTesting::FindText(Tab->GetListBox().ToSharedRef(), TEXT("Retexture: Crate did not start: The mesh is gone.")).ToSharedRef();
	EXPECT_EQ(StaticCastSharedRef<STextBlock>(Line)->GetColorAndOpacity(), FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Danger"))));

	ASSERT_TRUE(Press(TEXT("Batches.QueueDismiss")));
	// The same command as Remove, with a flag in place of a run's id; it clears the whole dropped
	// list.
	EXPECT_EQ(Presses().back(), "queue_remove {\"dropped\":true}");
	EXPECT_TRUE(FTeskuRunQueue::Get().Dropped().IsEmpty());
	EXPECT_FALSE(Find(TEXT("Batches.QueueDismiss")).IsValid());
	EXPECT_TRUE(Notes.empty());
}
