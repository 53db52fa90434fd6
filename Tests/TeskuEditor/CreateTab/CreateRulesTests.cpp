// When the Create page's controls can be used: one table over the service states (the busy keys
// held by jobs, runs waiting, the save target, the chosen image, prices and balance), each row with
// the controls that are enabled, shown and the reason their tooltips give.
#include "CreateTab/CreateTabTest.h"

#include <functional>
#include <map>

namespace
{
	// Arranges one service state at a time, builds a page over it and compares the page's tagged
	// controls with a hand-written expectation. Jobs started through Hold keep busy keys taken,
	// while prices, balance and save target are written straight into the shared services. That
	// state outlives a page, so a table row has to end with TearDownCase before the next one is
	// arranged. The two later tests keep the services idle and vary only money, image count,
	// chosen image and prompt.
	class FCreateRulesTest : public FCreateTabTest
	{
	public:
		// Runs the row cleanup once more while the fixture is still up, for a test that an ASSERT
		// ended in the middle of a row. After a normal row Held is already empty and the repeat
		// changes nothing.
		void TearDown() override
		{
			TearDownCase();
			FCreateTabTest::TearDown();
		}

		// The job takes its key asynchronously, so this pumps until the manager reports the key
		// busy, for at most 30 seconds. A failing ASSERT here returns from this helper only; the
		// calling row still goes on.
		void Hold(FName Key)
		{
			Held.Add(HoldKey(Key));
			ASSERT_TRUE(UE::Testing::PumpUntil([Key]() { return FTeskuJobManager::Get().IsBusy(Key); }, 30.0));
		}

		/** Which reason the tooltip ends with: "run", "image", "project" or "" for none. */
		std::string Reason(const FString& Id) const
		{
			// The sentences are matched word for word anywhere in the tooltip, and the first hit
			// in this order wins. A control that is missing has an empty tooltip and so also gives
			// "".
			const std::string Tip = Tooltip(Id);
			if (Tip.find("Waiting for the current run to finish.") != std::string::npos) { return "run"; }
			if (Tip.find("Generate or upload an image of one object first.") != std::string::npos) { return "image"; }
			if (Tip.find("Choose where to save the asset first.") != std::string::npos) { return "project"; }
			return "";
		}

		/** Back to an idle service between the rows of a table. */
		void TearDownCase()
		{
			// Cancelling only needs the ids kept in Held; DrainJobs then lets the jobs finish
			// before the queue and the save target are put back. SaveToDefault comes last and
			// broadcasts the change.
			for (const TSharedRef<FTeskuJob>& Job : Held) { FTeskuJobManager::Get().Cancel(Job->Id); }
			Held.Reset();
			DrainJobs();
			FTeskuRunQueue::Get().Reset();
			SaveToDefault(false);
		}

		// Jobs started by Hold in the current row, kept so that TearDownCase can cancel them.
		TArray<TSharedRef<FTeskuJob>> Held;
	};

	// Every row checks all of these ids, and an id missing from the row's Enabled list must be
	// disabled. A new id therefore has to be added to each row where it is usable. Create.Cancel
	// is left out because it has its own expectations below.
	const FString Buttons[] = {TEXT("Create.SaveTo"), TEXT("Create.RefreshProjects"), TEXT("Create.NewProject"), TEXT("Create.Count"),
		TEXT("Create.GenerateImage"), TEXT("Create.UploadImage"), TEXT("Create.ClearImage"), TEXT("Create.Create3dAsset"), TEXT("Create.AddToQueue"),
		TEXT("Create.Model"), TEXT("Create.WaitForMint"), TEXT("Create.Image.MoreLike"), TEXT("Create.Candidate.0"), TEXT("Create.CheckMint")};
}

TEST_F(FCreateRulesTest, EachControlIsEnabledAndExplainedByTheState)
{
	struct FCase
	{
		const char* What;
		// Runs after the candidates are written and before the page is built, so the page is
		// constructed in the arranged state.
		std::function<void(FCreateRulesTest&)> Arrange;
		/** The controls of Buttons that are enabled; the others are not. */
		std::vector<std::string> Enabled;
		/** Reasons of the disabled buttons made by the page's builder. */
		std::map<std::string, std::string> Reasons;
		// True only for the rows where an image job or a Create runs; loading projects or checking
		// a mint does not bring up Cancel.
		bool bCancelShown;
	};
	// The rows also fix which reason wins: "projects are loading" has no save target, yet its
	// buttons say "run" and not "project". Create.AddToQueue is enabled only while a Create runs
	// or waits, and in the idle row with a target it is disabled without a reason.
	const FCase Cases[] = {
		{"no save target, idle", [](FCreateRulesTest&) {},
			{"Create.SaveTo", "Create.RefreshProjects", "Create.NewProject", "Create.Count", "Create.ClearImage", "Create.Model", "Create.WaitForMint",
				"Create.Image.MoreLike", "Create.Candidate.0", "Create.CheckMint"},
			{{"Create.GenerateImage", "project"}, {"Create.UploadImage", "project"}, {"Create.Create3dAsset", "project"}, {"Create.AddToQueue", "project"}},
			false},
		{"a target, an image of this prompt, idle", [](FCreateRulesTest& T) { SaveToDefault(true); },
			{"Create.SaveTo", "Create.RefreshProjects", "Create.NewProject", "Create.Count", "Create.GenerateImage", "Create.UploadImage",
				"Create.ClearImage", "Create.Create3dAsset", "Create.Model", "Create.WaitForMint", "Create.Image.MoreLike", "Create.Candidate.0",
				"Create.CheckMint"},
			{{"Create.AddToQueue", ""}}, false},
		{"an image job runs", [](FCreateRulesTest& T) { SaveToDefault(true); T.Hold(FTeskuGenerateService::ImageBusyKey()); },
			// Create uses the chosen image, which an image job does not touch.
			{"Create.Create3dAsset", "Create.CheckMint"},
			{{"Create.GenerateImage", "run"}, {"Create.UploadImage", "run"}, {"Create.ClearImage", "run"}, {"Create.AddToQueue", "run"},
				{"Create.RefreshProjects", "run"}, {"Create.NewProject", "run"}},
			true},
		{"a Create runs", [](FCreateRulesTest& T) { SaveToDefault(true); T.Hold(FTeskuGenerateService::BusyKey()); },
			{"Create.Count", "Create.GenerateImage", "Create.UploadImage", "Create.ClearImage", "Create.AddToQueue", "Create.Candidate.0", "Create.CheckMint"},
			{{"Create.Create3dAsset", "run"}, {"Create.RefreshProjects", "run"}}, true},
		{"runs wait, nothing runs", [](FCreateRulesTest& T) { SaveToDefault(true); QueueCreate(); },
			{"Create.SaveTo", "Create.RefreshProjects", "Create.NewProject", "Create.Count", "Create.GenerateImage", "Create.UploadImage",
				"Create.ClearImage", "Create.Create3dAsset", "Create.AddToQueue", "Create.Model", "Create.WaitForMint", "Create.Image.MoreLike",
				"Create.Candidate.0", "Create.CheckMint"},
			{}, false},
		{"projects are loading", [](FCreateRulesTest& T) { T.Hold(FTeskuGenerateService::ProjectsBusyKey()); },
			{"Create.Candidate.0", "Create.CheckMint"},
			{{"Create.GenerateImage", "run"}, {"Create.Create3dAsset", "run"}}, false},
		{"a mint check runs", [](FCreateRulesTest& T) { SaveToDefault(true); T.Hold(FTeskuMintWatcher::BusyKey()); },
			{"Create.SaveTo", "Create.RefreshProjects", "Create.NewProject", "Create.Count", "Create.GenerateImage", "Create.UploadImage",
				"Create.ClearImage", "Create.Create3dAsset", "Create.Model", "Create.WaitForMint", "Create.Image.MoreLike", "Create.Candidate.0"},
			{{"Create.CheckMint", ""}}, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Candidate 0 is held and its prompt equals the page's prompt, so Create needs no new
		// image. The second candidate has another prompt and is not chosen.
		UseCandidates("an oak barrel", {"an oak barrel", "a brass lamp"}, 0);
		Record();
		Case.Arrange(*this);
		Open();
		for (const FString& Id : Buttons)
		{
			const bool bExpected = std::find(Case.Enabled.begin(), Case.Enabled.end(), Utf8(Id)) != Case.Enabled.end();
			EXPECT_EQ(IsEnabled(Id), bExpected) << Utf8(Id);
		}
		for (const auto& [Id, Why] : Case.Reasons) { EXPECT_EQ(Reason(FString(UTF8_TO_TCHAR(Id.c_str()))), Why) << Id; }
		EXPECT_EQ(IsShown(TEXT("Create.Cancel")), Case.bCancelShown);
		// Cancel is governed by visibility alone: it stays enabled and gives no reason even in
		// rows where it is hidden.
		EXPECT_TRUE(IsEnabled(TEXT("Create.Cancel")));
		EXPECT_EQ(Reason(TEXT("Create.Cancel")), "");
		// Open has already forgotten what construction sent, so this proves that reading the
		// controls sends no command.
		EXPECT_TRUE(Sent.empty());
		TearDownCase();
	}
}

TEST_F(FCreateRulesTest, ABalanceDisablesOnlyWhatItCannotPay)
{
	SaveToDefault(true);
	Record();
	Open();
	struct FCase
	{
		int64 Balance;
		TOptional<double> ImagePrice;
		int32 Count;
		bool bGenerate;
	};
	// At 2 credits an image, a balance of 5 pays for 2 images (4) but not for 3 (6). A balance of
	// -1 or an unset price means unknown, and unknown never blocks. A known price of 0 can be paid
	// from a balance of 0.
	const FCase Cases[] = {
		{5, 2.0, 1, true}, {5, 2.0, 2, true}, {5, 2.0, 3, false}, {5, 2.0, 4, false},
		{-1, 2.0, 4, true},
		{5, TOptional<double>(), 4, true},
		{0, 0.0, 4, true},
	};
	for (const FCase& Case : Cases)
	{
		SetBalance(Case.Balance);
		SetPrices(Case.ImagePrice, TOptional<double>());
		// The page is not rebuilt between rows, so the enabled state must follow the new count,
		// price and balance live.
		Page->ImageCount = Case.Count;
		EXPECT_EQ(IsEnabled(TEXT("Create.GenerateImage")), Case.bGenerate) << Case.Balance << " credits, count " << Case.Count;
		if (!Case.bGenerate) { EXPECT_EQ(Reason(TEXT("Create.GenerateImage")), "image") << "credits give no reason of their own"; }
	}
}

TEST_F(FCreateRulesTest, CreateNeedsAPromptAndBothPricesOnlyWhenItMakesItsImage)
{
	SaveToDefault(true);
	Record();
	struct FCase
	{
		const char* What;
		bool bImage;
		const TCHAR* Prompt;
		int64 Balance;
		bool bCreate;
	};
	// An image costs 3, a Create 5.
	const FCase Cases[] = {
		{"image of this prompt, enough for a Create", true, TEXT("an oak barrel"), 5, true},
		{"image of this prompt, too little", true, TEXT("an oak barrel"), 4, false},
		{"image of this prompt, an empty box", true, TEXT(""), 5, true},
		{"image of another prompt, enough for both", true, TEXT("a brass lamp"), 8, true},
		{"image of another prompt, enough for a Create only", true, TEXT("a brass lamp"), 7, false},
		{"no image, a short prompt", false, TEXT("  ab  "), 100, false},
		{"no image, three letters", false, TEXT("abc"), 8, true},
		{"no image, balance unknown", false, TEXT("abc"), -1, true},
	};
	for (const FCase& Case : Cases)
	{
		// With -1 the candidate is still listed but no image is held, so Create has to make one
		// from the prompt.
		UseCandidates("an oak barrel", {"an oak barrel"}, Case.bImage ? 0 : -1);
		SetPrices(3.0, 5.0);
		SetBalance(Case.Balance);
		Open();
		// The prompt lives both in the box and, trimmed, in the service, so both are set to the
		// same text. "  ab  " trims to two letters, which is too short, while "abc" is enough.
		// With an image held, an empty box does not count as another prompt, so 5 credits suffice;
		// "a brass lamp" does, and needs 3 + 5 = 8.
		Page->PromptBox->SetText(FText::FromString(Case.Prompt));
		FTeskuGenerateService::Get().SetPrompt(FString(Case.Prompt).TrimStartAndEnd(), false);
		EXPECT_EQ(IsEnabled(TEXT("Create.Create3dAsset")), Case.bCreate) << Case.What;
	}
	EXPECT_TRUE(Sent.empty());
}
