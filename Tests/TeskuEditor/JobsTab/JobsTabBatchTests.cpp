// The batch cards and their review cards, from batch_list summaries the test scripts: state chips
// and buttons, counts, item rows, review decisions as sent, previews, the tab's control tables
// against the built tab, and snapshots of the views for people to look at.
#include "JobsTab/JobsTabTest.h"

#include <cstdlib>
#include <fstream>
#include "Framework/Testing/WidgetSnapshot.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Styling/SlateStyle.h"
#include "Support/TeskuPanelConformance.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "WidgetSnapshotFile.h"
#include "Support/TeskuLayoutAudit.h"

namespace
{
	/** Two batches, oldest first as batch_list answers them. */
	const char* const TwoBatches = R"([
		{"batch_id": "0123456789abcdef", "name": "", "state": "paused", "paused_reason": "out of credits", "counts": {}},
		{"batch_id": "fedcba9876543210", "name": "Room", "state": "active", "paused_reason": "",
		 "counts": {"awaiting_review": 1, "held": 1, "failed": 2},
		 "needs_review": [{"item_id": "chair", "key": "chair", "stage": "image", "outputs": {}}, 7],
		 "held": [{"item_id": "fedcba9876543210-0002", "key": "table", "stage": "apply", "reason": "the target changed"}],
		 "failed": [{"item_id": "fedcba9876543210-0003", "key": "lamp", "stage": "mesh", "reason": "the run failed"},
		            {"item_id": "fedcba9876543210-0004", "key": "shelf", "stage": "edit", "reason": "the edit failed"}]}
	])";

	// Adds ways to find a batch's card, list the tagged controls with their visibility and save a
	// picture. The tests script the batch_list answer first and call NewTab after it, because the
	// tab builds its cards from that answer. TwoBatches covers odd input as well: its first batch
	// has an empty name and empty counts, and the 7 in needs_review is not an object.
	class FJobsTabBatchTest : public FJobsTabTest
	{
	protected:
		/** The batch card that holds the control. */
		TSharedPtr<SWidget> BatchCardOf(const FString& Id) const
		{
			// Climbs from the control to the nearest border drawn with the tile brush and passes
			// other borders by. Brushes are compared by pointer. The result is null when no
			// control has the id or no such border holds it.
			for (TSharedPtr<SWidget> At = Find(Id); At.IsValid(); At = At->GetParentWidget())
			{
				if (At->GetTypeAsString() == TEXT("SBorder") && StaticCastSharedPtr<SBorder>(At)->GetBorderImage() == FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile"))) { return At; }
			}
			return nullptr;
		}

		static FSlateColor Colour(const TCHAR* Name) { return FSlateColor(FTeskuStyle::Get().GetColor(Name)); }

		/** The ids of the tagged controls under the widget, in tree order. */
		static std::vector<std::string> Ids(const TSharedRef<SWidget>& Root, const TCHAR* Prefix = TEXT("Batches."))
		{
			std::vector<std::string> Out;
			// Hidden controls are listed too, with a mark behind the id, so that one comparison
			// pins which controls were built, which of them show and in what order.
			for (const FTeskuTaggedWidget& Found : TeskuUi::CollectTagged(Root, Prefix)) { Out.push_back(Utf8(Found.Id) + (Shows(Found.Widget) ? "" : " (hidden)")); }
			return Out;
		}

		/** Writes the window's snapshot into the tests' picture folder, for a person to look at. */
		void Snapshot(const TCHAR* Name) const
		{
			// Checks that the picture could be written and not how it looks.
			EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), Name));
		}
	};
}

TEST_F(FJobsTabBatchTest, BatchCardsShowTheirStateButtonsCountsAndItemsNewestFirst)
{
	ScriptBatches(TwoBatches);
	NewTab();
	// Two batches give two cards. Review cards come from needs_review, where 7 is skipped and
	// chair remains; item rows are one held plus two failed, so 3.
	EXPECT_EQ(Tab->NumBatchCards, 2);
	EXPECT_EQ(Tab->NumReviewCards, 1) << "the non-object review entry is skipped";
	EXPECT_EQ(Tab->NumItemRows, 3);

	const TSharedRef<SWidget> Room = BatchCardOf(TEXT("Batches.Pause.fedcba9876543210")).ToSharedRef();
	// A row with an id builds Retry, Reprepare and CancelItem and hides those that do not apply.
	// Lamp failed at mesh and keeps Retry; shelf failed at edit and keeps Retry and Reprepare;
	// table is held at apply and keeps all three.
	EXPECT_EQ(Ids(Room), std::vector<std::string>({"Batches.Pause.fedcba9876543210", "Batches.Cancel.fedcba9876543210", "Batches.Approve.chair",
		"Batches.Reject.chair", "Batches.Retry.fedcba9876543210-0002", "Batches.Reprepare.fedcba9876543210-0002", "Batches.CancelItem.fedcba9876543210-0002",
		"Batches.Retry.fedcba9876543210-0003", "Batches.Reprepare.fedcba9876543210-0003 (hidden)", "Batches.CancelItem.fedcba9876543210-0003 (hidden)",
		"Batches.Retry.fedcba9876543210-0004", "Batches.Reprepare.fedcba9876543210-0004", "Batches.CancelItem.fedcba9876543210-0004 (hidden)"}))
		<< "review cards, then held rows, then failed rows; Reprepare at prepare, apply and edit; Cancel on held rows";
	const std::vector<std::string> RoomTexts = ShownTexts(Room);
	ASSERT_GE(RoomTexts.size(), 4u);
	EXPECT_EQ(RoomTexts[0], "Room");
	EXPECT_EQ(RoomTexts[1], "active");
	EXPECT_EQ(RoomTexts[4], "1 awaiting review  \u00B7  1 held  \u00B7  2 failed");
	EXPECT_NE(std::find(RoomTexts.begin(), RoomTexts.end(), "table (apply, held)"), RoomTexts.end());
	EXPECT_NE(std::find(RoomTexts.begin(), RoomTexts.end(), "lamp (mesh, failed)"), RoomTexts.end());
	EXPECT_EQ(StaticCastSharedRef<STextBlock>(FSlateTesting::FindText(Room, TEXT("table (apply, held)")).ToSharedRef())->GetColorAndOpacity(), Colour(TEXT("Tesku.Colors.Warn")));
	EXPECT_EQ(StaticCastSharedRef<STextBlock>(FSlateTesting::FindText(Room, TEXT("lamp (mesh, failed)")).ToSharedRef())->GetColorAndOpacity(), Colour(TEXT("Tesku.Colors.Danger")));

	const TSharedRef<SWidget> Paused = BatchCardOf(TEXT("Batches.Resume.0123456789abcdef")).ToSharedRef();
	// Without a name the title is made from the first eight characters of the id: 0123456789abcdef
	// becomes Batch 01234567. The empty text is the counts line, which stays in the card when
	// there is nothing to count.
	EXPECT_EQ(ShownTexts(Paused), std::vector<std::string>({"Batch 01234567", "paused", "Resume", "Cancel", "", "Paused: out of credits"}));
	EXPECT_FALSE(Find(TEXT("Batches.Pause.0123456789abcdef")).IsValid()) << "Resume takes Pause's place";

	// The newest batch is on top.
	const TArray<FTeskuTaggedWidget> Headers = TeskuUi::CollectTagged(Window.ToSharedRef(), TEXT("Batches.Cancel."));
	// The dot at the end of the prefix leaves out CancelItem, so there is one control for each
	// batch. The script lists Room last, and the tab turns the order round.
	ASSERT_EQ(Headers.Num(), 2);
	EXPECT_EQ(Utf8(Headers[0].Id), "Batches.Cancel.fedcba9876543210");

	ASSERT_TRUE(Press(TEXT("Batches.Pause.fedcba9876543210")));
	ASSERT_TRUE(Press(TEXT("Batches.Resume.0123456789abcdef")));
	ASSERT_TRUE(Press(TEXT("Batches.CancelItem.fedcba9876543210-0002")));
	ASSERT_TRUE(Press(TEXT("Batches.Reprepare.fedcba9876543210-0004")));
	ASSERT_TRUE(Press(TEXT("Batches.Retry.fedcba9876543210-0003")));
	// The header buttons send no item_ids and so address the whole batch; a row's button names its
	// one item.
	EXPECT_EQ(Presses(), std::vector<std::string>({
		R"(batch_control {"batch_id":"fedcba9876543210","action":"pause"})",
		R"(batch_control {"batch_id":"0123456789abcdef","action":"resume"})",
		R"(batch_control {"batch_id":"fedcba9876543210","action":"cancel","item_ids":["fedcba9876543210-0002"]})",
		R"(batch_control {"batch_id":"fedcba9876543210","action":"reprepare","item_ids":["fedcba9876543210-0004"]})",
		R"(batch_control {"batch_id":"fedcba9876543210","action":"retry","item_ids":["fedcba9876543210-0003"]})",
	}));
	// One listing from NewTab plus five rebuilds.
	EXPECT_EQ(CallsOf("batch_list"), 6) << "a rebuild after every press";
	EXPECT_EQ(Notes.size(), 5u) << "no engine holds these batches: each press is notified";
}

TEST_F(FJobsTabBatchTest, TheStateDecidesTheChipColourAndTheButtons)
{
	// PAUSED shows that the state's case does not matter. A state such as restoring, which is
	// neither active, paused nor ended, gets the accent colour but no buttons.
	const struct
	{
		const char* State;
		const TCHAR* Colour;
		bool bPause;
		bool bResume;
		bool bCancel;
	} Cases[] = {
		{"active", TEXT("Tesku.Colors.Accent"), true, false, true},
		{"paused", TEXT("Tesku.Colors.Warn"), false, true, true},
		{"PAUSED", TEXT("Tesku.Colors.Warn"), false, true, true},
		{"done", TEXT("Tesku.Colors.Ok"), false, false, false},
		{"cancelled", TEXT("Tesku.Colors.Danger"), false, false, false},
		{"restoring", TEXT("Tesku.Colors.Accent"), false, false, false},
	};
	for (const auto& Case : Cases)
	{
		ScriptBatches(std::string(R"([{"batch_id": "00000000000000aa", "name": "B", "state": ")") + Case.State + R"("}])");
		NewTab();
		EXPECT_EQ(Shows(Find(TEXT("Batches.Pause.00000000000000aa"))), Case.bPause) << Case.State;
		EXPECT_EQ(Shows(Find(TEXT("Batches.Resume.00000000000000aa"))), Case.bResume) << Case.State;
		EXPECT_EQ(Shows(Find(TEXT("Batches.Cancel.00000000000000aa"))), Case.bCancel) << Case.State;
		// The batch is called B and has no counts, so the state word is found on the chip and not
		// in another text.
		const TSharedRef<SWidget> Chip = FSlateTesting::FindText(Tab->GetListBox().ToSharedRef(), UTF8_TO_TCHAR(Case.State)).ToSharedRef();
		EXPECT_EQ(StaticCastSharedRef<STextBlock>(Chip)->GetColorAndOpacity(), Colour(Case.Colour)) << Case.State;
	}
	for (const TCHAR* Word : {TEXT("succeeded"), TEXT("held"), TEXT("awaiting_review"), TEXT("failed")})
	{
		EXPECT_NE(STeskuBatches::BatchStateColor(Word), Colour(TEXT("Tesku.Colors.Accent"))) << Utf8(Word);
	}
}

TEST_F(FJobsTabBatchTest, TheCountsLineReadsWholeNumbersInKeyOrder)
{
	// Zero counts are kept, and the order is that of the JSON object, not alphabetical. An
	// underscore in a key reads as a space. The last row covers odd values: 2.9 is cut to 2, 1e20
	// and -1e20 stop at the limits of a 32-bit integer, and a string, a boolean or null counts as
	// 0. Counts that are missing or are an array give an empty line.
	const struct
	{
		const char* Batch;
		const char* Line;
	} Cases[] = {
		{R"({"counts": {"awaiting_review": 1, "held": 1, "failed": 1}})", "1 awaiting review  \u00B7  1 held  \u00B7  1 failed"},
		{R"({"counts": {"done": 0, "running": 3}})", "0 done  \u00B7  3 running"},
		{R"({"counts": {}})", ""},
		{R"({"counts": [1, 2]})", ""},
		{R"({})", ""},
		{R"({"counts": {"a": 2.9, "b": "3", "c": 1e20, "d": -1e20, "e": true, "f": null}})", "2 a  \u00B7  0 b  \u00B7  2,147,483,647 c  \u00B7  -2,147,483,648 d  \u00B7  0 e  \u00B7  0 f"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(STeskuBatches::CountsLine(Json(Case.Batch))), Case.Line) << Case.Batch; }
	EXPECT_EQ(Utf8(STeskuBatches::CountsLine(nullptr)), "");
}

TEST_F(FJobsTabBatchTest, ThreeItemsAwaitingReviewMakeThreeReviewCardsAndItemsWithoutIdsGetNoButtons)
{
	// The entries lack different things: stool has an empty review_file, sink has no outputs, and
	// oven and tap have no item_id. All four must still be shown.
	ScriptBatches(R"([{"batch_id": "00000000000000bb", "name": "Kitchen", "state": "active", "needs_review": [
		{"item_id": "00000000000000bb-0001", "key": "stool", "stage": "image", "outputs": {"review_file": ""}},
		{"item_id": "00000000000000bb-0002", "key": "sink", "stage": "mesh"},
		{"key": "oven", "stage": "pbr", "outputs": {}}],
		"held": [{"key": "tap", "stage": "prepare", "reason": "changed"}]}])");
	NewTab();
	EXPECT_EQ(Tab->NumBatchCards, 1);
	EXPECT_EQ(Tab->NumReviewCards, 3);
	EXPECT_EQ(Tab->NumItemRows, 1);
	EXPECT_EQ(Ids(Tab->GetListBox().ToSharedRef(), TEXT("Batches.Approve")), std::vector<std::string>({"Batches.Approve.00000000000000bb-0001", "Batches.Approve.00000000000000bb-0002"}));
	EXPECT_TRUE(Ids(Tab->GetListBox().ToSharedRef(), TEXT("Batches.Retry")).empty()) << "a row without an id has no buttons";
	// An id built from an empty item_id would be this bare prefix, shared by every such item.
	EXPECT_FALSE(Find(TEXT("Batches.Approve.")).IsValid());
	const std::vector<std::string> Shown = ShownTexts(Tab->GetListBox().ToSharedRef());
	EXPECT_NE(std::find(Shown.begin(), Shown.end(), "oven"), Shown.end()) << "the card without an id still shows what waits";
	EXPECT_NE(std::find(Shown.begin(), Shown.end(), "pbr ready for review (no preview: check it in Tesku Studio)"), Shown.end());
	EXPECT_NE(std::find(Shown.begin(), Shown.end(), "tap (prepare, held)"), Shown.end());
}

TEST_F(FJobsTabBatchTest, ADecisionSendsOneBatchReviewWithTheTabsNote)
{
	ScriptBatches(TwoBatches);
	NewTab();
	ASSERT_TRUE(Press(TEXT("Batches.Approve.chair")));
	// The scripted listing does not change after the approval, so the rebuild shows chair again
	// and Reject can still be pressed.
	ASSERT_TRUE(Press(TEXT("Batches.Reject.chair")));
	EXPECT_EQ(Presses(), std::vector<std::string>({
		R"(batch_review {"batch_id":"fedcba9876543210","decisions":[{"item_id":"chair","decision":"approve","note":"from the Tesku tab"}]})",
		R"(batch_review {"batch_id":"fedcba9876543210","decisions":[{"item_id":"chair","decision":"reject","note":"from the Tesku tab"}]})",
	}));
	EXPECT_EQ(Notes.size(), 2u) << "the engine does not hold this batch";
	EXPECT_EQ(CallsOf("batch_list"), 3);
	EXPECT_TRUE(Find(TEXT("Batches.Approve.chair")).IsValid()) << "the item still awaits review in the listing";

	// A click after the tab is gone does nothing.
	const TSharedRef<SButton> Approve = StaticCastSharedRef<SButton>(Find(TEXT("Batches.Approve.chair")).ToSharedRef());
	// Approve is held by the test and outlives the window, so its handler can still be called once
	// the panel is gone.
	const TWeakPtr<STeskuBatches> Gone = Tab;
	CloseWindow();
	Tab.Reset();
	// If the button's handler or anything else kept the tab alive, the click below would prove
	// nothing.
	ASSERT_FALSE(Gone.IsValid());
	const size_t Before = Calls.size();
	Approve->SimulateClick();
	EXPECT_EQ(Calls.size(), Before);
}

TEST_F(FJobsTabBatchTest, APreviewShowsTheReviewFileOrThePlaceholder)
{
	const FString Broken = Folder.Path() + TEXT("/broken.png");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Broken));
	const FString Real = Folder.Path() + TEXT("/chair.png");
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(200, 40, 30, 255), 16 * 16);
		const TSharedPtr<IImageWrapper> Writer = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper")).CreateImageWrapper(EImageFormat::PNG);
		// FColor lies in memory as blue, green, red, alpha, hence BGRA. The size is in bytes: 256
		// pixels of 4 bytes make 1024.
		ASSERT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, 16, 16, ERGBFormat::BGRA, 8));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Writer->GetCompressed(), *Real));
	}
	// bEnding depends on whether a path was given, not on whether it loads: a broken or missing
	// file shows the placeholder without the hint, while an absent or empty review_file gets both.
	const struct
	{
		const char* Outputs;
		bool bEnding;
		bool bPicture = false;
	} Cases[] = {
		{"{\"review_file\": \"REAL\"}", false, true},
		{R"({})", true},
		{R"({"review_file": ""})", true},
		{R"({"review_file": 5})", false}, // a number reads as its text: a path that does not load
		{"{\"review_file\": \"BROKEN\"}", false},
		{"{\"review_file\": \"MISSING\"}", false},
	};
	const FSlateBrush* Placeholder = FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.placeholder"));
	for (const auto& Case : Cases)
	{
		// The table holds words in place of the paths, which are known only at run time. The
		// lengths 6, 4 and 7 below are those of BROKEN, REAL and MISSING and must change with
		// them.
		std::string Outputs = Case.Outputs;
		const size_t At = Outputs.find("BROKEN");
		if (At != std::string::npos) { Outputs.replace(At, 6, Utf8(Broken)); }
		const size_t Picture = Outputs.find("REAL");
		if (Picture != std::string::npos) { Outputs.replace(Picture, 4, Utf8(Real)); }
		const size_t Missing = Outputs.find("MISSING");
		if (Missing != std::string::npos) { Outputs.replace(Missing, 7, Utf8(Folder.Path() + TEXT("/gone.png"))); }
		ScriptBatches(R"([{"batch_id": "00000000000000cc", "state": "active", "needs_review": [{"item_id": "x", "key": "vase", "stage": "image", "outputs": )" + Outputs + "}]}]");
		NewTab();
		const TSharedRef<SWidget> Card = CardOf(TEXT("Batches.Approve.x"), TEXT("SHorizontalBox")).ToSharedRef();
		const TSharedRef<SImage> Preview = StaticCastSharedRef<SImage>(FSlateTesting::FindAllByType(Card, TEXT("SImage"))[0]);
		EXPECT_EQ(Preview->GetImageBrush() == Placeholder, !Case.bPicture) << Outputs;
		if (Case.bPicture) { EXPECT_EQ(Preview->GetImageBrush(), FTeskuThumbnailCache::Get().FindOrLoad(Real, 128)) << "the file's own thumbnail"; }
		EXPECT_EQ(Texts(Card)[1], std::string("image ready for review") + (Case.bEnding ? " (no preview: check it in Tesku Studio)" : "")) << Outputs;
	}
}

TEST_F(FJobsTabBatchTest, TheBuiltTabKeepsThePanelControlRules)
{
	ScriptBatches(TwoBatches);
	// Fills the parts of the tab at once: a job held at its gate, a waiting run in a held queue, a
	// dropped run and the two batches. The conformance check and the presses below need their
	// controls, for instance QueueResume for the held queue and QueueDismiss for the dropped run.
	const TSharedRef<FTeskuJob> Job = GatedJob(TEXT("import_assets"));
	QueueRun(TEXT("retexture"), TEXT("Retexture: Crate"), 12);
	FTeskuRunQueue::Get().Hold(FName(TEXT("retexture")));
	DropRun(TEXT("Retexture: Shelf"), TEXT("The mesh is gone."));
	NewTab();

	const FTeskuPanelTables Tables = {TEXT("STeskuBatches"), STeskuBatches::UiActions(), STeskuBatches::UiInputs()};
	TArray<FString> Keys;
	Tables.Actions.GenerateKeyArray(Keys);
	// Pins the size of the tables, so adding or removing an action or an input means changing
	// these numbers as well.
	ASSERT_EQ(Keys.Num(), 13);
	ASSERT_EQ(Tables.Inputs.Num(), 2);
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Window.ToSharedRef(), Tables);
	EXPECT_TRUE(Findings.IsEmpty()) << Utf8(FString::Join(Findings, TEXT(" | ")));

	// Each press's first command and its parameters, as the commands really run.
	Intercept();
	Tab->Rebuild();
	Layout();
	Calls.clear();
	const struct
	{
		FString Id;
		std::string Sent;
	} Pressed[] = {
		{TEXT("Batches.CancelJob.") + Job->Id, "cancel_job {\"job_id\":\"" + Utf8(Job->Id) + "\"}"},
		{TEXT("Batches.Approve.chair"), R"(batch_review {"batch_id":"fedcba9876543210","decisions":[{"item_id":"chair","decision":"approve","note":"from the Tesku tab"}]})"},
		{TEXT("Batches.Cancel.fedcba9876543210"), R"(batch_control {"batch_id":"fedcba9876543210","action":"cancel"})"},
		{TEXT("Batches.QueueDismiss"), R"(queue_remove {"dropped":true})"},
		{TEXT("Batches.QueueResume"), "queue_resume {}"},
	};
	for (const auto& Each : Pressed)
	{
		// Emptied before each press, so the first call is the press's own command and the last is
		// the listing of the rebuild. Calls in between are not checked.
		Calls.clear();
		ASSERT_TRUE(Press(Each.Id));
		ASSERT_FALSE(Calls.empty());
		EXPECT_EQ(Calls[0].Name + " " + Calls[0].Params, Each.Sent);
		EXPECT_EQ(Calls.back().Name, "batch_list") << "the rebuild after the command";
	}
	// Lets the gated job finish so that it does not outlast the test.
	Release(Job);
}

TEST_F(FJobsTabBatchTest, SnapshotsOfBothViews)
{
	ScriptBatches(R"([{"batch_id": "fedcba9876543210", "name": "Living room", "state": "active", "counts": {"running": 2, "awaiting_review": 1, "held": 1},
		"needs_review": [{"item_id": "fedcba9876543210-0001", "key": "armchair", "stage": "image", "outputs": {}}],
		"held": [{"item_id": "fedcba9876543210-0002", "key": "side table", "stage": "apply", "reason": "The target changed since it was prepared."}]}])");
	const TSharedRef<FTeskuJob> Job = GatedJob(TEXT("import_assets"));
	Job->SetProgress(0.6f);
	Job->SetMessage(TEXT("Importing Oak Barrel (2 of 3)"));
	QueueRun(TEXT("generate"), TEXT("Create 3D asset: a barrel"), 30, TEXT("From your image"));
	FTeskuRunQueue::Get().Hold(FName(TEXT("generate")));
	const TSharedRef<FTeskuJob> Credits = EndedJob(TEXT("refresh_credits"), "{}", nullptr, TEXT("Balance 1,200 credits."));
	NewTab();
	// With jobs, a held queue and a batch the tab still fits the 420 px dock with its labels whole.
	const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 420.0);
	EXPECT_TRUE(Faults.IsEmpty()) << Utf8(FString::Join(Faults, TEXT("\n")));
	Snapshot(TEXT("jobs-view"));
	EXPECT_EQ(Tab->NumReviewCards, 1);
	Tab->SetShowBackground(true);
	// The switch changes what is in the window, so it is laid out again before the picture is
	// taken.
	Layout();
	Snapshot(TEXT("background-view"));
	// The ended refresh_credits job is looked for in the background view, where its row carries
	// the CancelJob id although the job is over.
	EXPECT_TRUE(Find(TEXT("Batches.CancelJob.") + Credits->Id).IsValid());
	Release(Job);
}
