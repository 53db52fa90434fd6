// The run history list over a history file the tests write: its rows, texts, pictures and buttons,
// the relative times, and what Reuse, More like this and Browse to asset do.
#include "History/HistoryTest.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Materials/Material.h"
#include "Styling/ISlateStyle.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "Testing/ContentBrowserTesting.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Create/STeskuCreate.h"
#include "UI/Jobs/STeskuHistoryList.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Runs the history list from file to click: a test writes a history file, builds the list over
	// it in a window, then reads back its texts, tags and colors or presses its buttons. What a
	// press causes is caught in the fixture: Tabs keeps the parameters of each intercepted
	// open_tesku_tab command, Reused keeps what the reuse listeners hear, and asset syncs are read
	// from the recorded content browser calls. The registry, the texture state, the style and the
	// Slate application are shared by the process, so SetUp builds them afresh and TearDown takes
	// them down again.
	class FTeskuHistoryListTest : public FHistoryTestBase
	{
	protected:
		void SetUp() override
		{
			FHistoryTestBase::SetUp();
			FSlateApplication::Create();
			FTeskuStyle::Create();
			// Shut down before the test as well as after it: this state is reached through a
			// static Get, so a prompt or reference picture set elsewhere could otherwise still be
			// there.
			FTeskuTextureState::Shutdown();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterControl();
			// Returning false declines a command, so just open_tesku_tab is answered here. It gets
			// an empty object as its result and its parameters are kept as JSON text. The lambda
			// holds this, which is why TearDown removes it.
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer) {
				if (Name != FName(TEXT("open_tesku_tab"))) { return false; }
				Tabs.push_back(FTeskuToolCalls::JsonText(Params));
				OutAnswer = MakeValue(MakeShared<FJsonObject>());
				return true;
			});
			// The recorded syncs outlive a fixture, and the browse test counts them from zero.
			UE::Testing::ResetContentBrowserSyncs();
		}

		void TearDown() override
		{
			// The event is static and the listeners hold this, so they must be gone before the
			// fixture is. Clear drops every binding, not just those from ListenAsPanels.
			STeskuCreate::OnReusePrompt().Clear();
			// The widgets go before the style and the application they were built with.
			Window.Reset();
			List.Reset();
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FTeskuTextureState::Shutdown();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			FHistoryTestBase::TearDown();
		}

		/** The history file with these entries (JSON objects as the file keeps them), read afresh. */
		void UseRuns(const std::vector<std::string>& Runs)
		{
			// The runs are spliced in as they are, so each must be a valid JSON object. A comma
			// goes before each run but the first: two runs give [A,B], and none gives an empty
			// array.
			std::string Text = R"({"version": 1, "entries": [)";
			for (size_t Index = 0; Index < Runs.size(); ++Index) { Text += (Index ? "," : "") + Runs[Index]; }
			Text += R"(], "prompts": {}})";
			IFileManager::Get().MakeDirectory(*Folder, true);
			// A failed ASSERT returns from this helper only. The calling test goes on, with the
			// history not read again.
			ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *History().FilePath()));
			// Naming the folder again makes the history read the file just written, so a second
			// call in one test swaps the runs.
			History().UseFolder(Folder);
		}

		// Members are raw JSON members without the braces, and nothing is escaped. An empty string
		// leaves out the comma as well: Run("x", "") gives an object with just id and when. The
		// stamp is the current time, which is why the rows of these runs read "just now".
		static std::string Run(const std::string& Id, const std::string& Members)
		{
			return R"({"id": ")" + Id + R"(", "when": ")" + Utf8(FDateTime::UtcNow().ToIso8601()) + "\"" + (Members.empty() ? "" : ", " + Members) + "}";
		}

		// The list and its window are kept in the fixture, so Press and Ids work on the list built
		// last. The window is arranged here directly, without a tick.
		TSharedRef<STeskuHistoryList> Make(int32 MaxRows = 12)
		{
			List = SNew(STeskuHistoryList).MaxRows(MaxRows);
			Window = SNew(SWindow).ClientSize(FVector2D(420.0, 2000.0)).ScreenPosition(FVector2D(0.0, 0.0))[List.ToSharedRef()];
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			return List.ToSharedRef();
		}

		// Looks at each text's own visibility only: a collapsed text is left out, but one under a
		// collapsed parent would still be listed. The order is that of the widget search, and the
		// tests compare whole vectors against it.
		std::vector<std::string> Texts(const TSharedRef<SWidget>& Root) const
		{
			std::vector<std::string> Out;
			for (const TSharedRef<SWidget>& Widget : FSlateTesting::FindAllByType(Root, TEXT("STextBlock")))
			{
				if (Widget->GetVisibility() != EVisibility::Collapsed) { Out.push_back(Utf8(StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString())); }
			}
			return Out;
		}

		std::vector<std::string> Ids() const
		{
			std::vector<std::string> Out;
			for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(List.ToSharedRef(), TEXT("History."))) { Out.push_back(Utf8(Tagged.Id)); }
			return Out;
		}

		// The button is looked up again at each press. As in UseRuns, a failed ASSERT ends the
		// helper and not the test, so the id goes into the message to tell which press failed.
		void Press(const TCHAR* Id)
		{
			const TSharedPtr<SWidget> Button = TeskuUi::FindTagged(List.ToSharedRef(), Id);
			ASSERT_TRUE(Button.IsValid()) << Utf8(Id);
			ASSERT_TRUE(FSlateTesting::Click(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
		}

		/** Two Create panels' worth of reuse listeners. */
		// A multicast calls the newest binding first, so panel 1 hears each reuse before panel 0.
		std::vector<std::string> ListenAsPanels()
		{
			for (int32 Panel = 0; Panel < 2; ++Panel)
			{
				STeskuCreate::OnReusePrompt().AddLambda([this, Panel](const FString& Prompt, int32 Count) {
					// One entry reads panel, colon, prompt, x, count: panel 1 hearing "two mugs"
					// with 2 images adds "1:two mugsx2".
					Reused.push_back(std::to_string(Panel) + ":" + Utf8(Prompt) + "x" + std::to_string(Count));
				});
			}
			// This is a copy made while binding. Later reuses reach the member Reused, so the
			// tests read that.
			return Reused;
		}

		TSharedPtr<STeskuHistoryList> List;
		TSharedPtr<SWindow> Window;
		std::vector<std::string> Tabs;
		std::vector<std::string> Reused;
	};
}

TEST_F(FTeskuHistoryListTest, AnEmptyHistoryShowsTheHeadingAndTheEmptyText)
{
	UseRuns({});
	// The whole vector is compared, so a stray row or a line about older runs would fail here too.
	EXPECT_EQ(Texts(Make()), (std::vector<std::string>{"History",
								 "Nothing generated yet. Every Create, Retexture, Add PBR and image material run shows here with its prompt and result."}));
}

TEST_F(FTeskuHistoryListTest, AtMostTwelveRowsAndALineForTheOlderRuns)
{
	// 12 fills the default row limit exactly, and 13 is the first count that goes over it.
	for (const int32 Count : {12, 13})
	{
		std::vector<std::string> Runs;
		// These runs have no prompt and their kind is shown as it is written, so each row adds
		// exactly one "import_assets" to count.
		for (int32 Index = 0; Index < Count; ++Index) { Runs.push_back(Run("r" + std::to_string(Index), R"("kind": "import_assets")")); }
		UseRuns(Runs);
		const std::vector<std::string> Shown = Texts(Make());
		EXPECT_EQ(std::count(Shown.begin(), Shown.end(), "import_assets"), 12) << Count;
		// Checks both ways: with 12 runs the last text must not be this line, with 13 it must be,
		// since 13 - 12 = 1.
		EXPECT_EQ(Shown.back() == "1 older runs are kept too (list_history).", Count == 13) << Shown.back();
	}
	// The 13 runs of the last pass are still in the history, so a limit of 2 leaves 13 - 2 = 11.
	EXPECT_EQ(Texts(Make(2)).back(), "11 older runs are kept too (list_history).");
}

TEST_F(FTeskuHistoryListTest, RelativeTimesFromJustNowToADate)
{
	const FDateTime Now = FDateTime::UtcNow();
	// RelativeTime gets a stamp and no current time, so it measures from its own, slightly later
	// clock and the ages come out a little larger than given. The upper edges leave room for that:
	// 59 seconds has one second to spare, 23 h 59 min a whole minute.
	auto Ago = [&Now](int64 Seconds) { return Utf8(STeskuHistoryList::RelativeTime(Now - FTimespan::FromSeconds((double)Seconds)).ToString()); };
	EXPECT_EQ(Ago(59), "just now");
	EXPECT_EQ(Ago(60), "1 min ago");
	EXPECT_EQ(Ago(59 * 60 + 59), "59 min ago");
	EXPECT_EQ(Ago(3600), "1 h ago");
	EXPECT_EQ(Ago(23 * 3600 + 59 * 60), "23 h ago");
	EXPECT_EQ(Ago(-3600), "just now") << "a stamp in the future";
	// One second past 24 hours is where the hours give way to a date.
	const FDateTime DayAgo = Now - FTimespan::FromHours(24.0) - FTimespan::FromSeconds(1.0);
	// The date depends on the day the test runs, so it is compared with the same formatter. The
	// fixed date below then pins what that format looks like.
	EXPECT_EQ(Utf8(STeskuHistoryList::RelativeTime(DayAgo).ToString()), Utf8(FText::AsDate(DayAgo, EDateTimeStyle::Medium).ToString()));
	EXPECT_EQ(Utf8(FText::AsDate(FDateTime(2026, 3, 5), EDateTimeStyle::Medium).ToString()), "Mar 5, 2026");
}

TEST_F(FTeskuHistoryListTest, EachRowShowsItsTitleTimeCostFailureAndPicture)
{
	const FString Picture = WriteFile(TEXT("p.png"), "x");
	// Each run covers one edge. A cost of 0 is still shown, while a missing cost shows nothing.
	// Kind and status are matched in either letter case, as CREATE_3D_ASSET and FAILED show. Run d
	// failed without an error, so its line ends after "failed: ". Run f has a kind without a title
	// of its own: the kind is shown raw, with its prompt but no buttons.
	UseRuns({
		Run("a", R"("kind": "generate_image", "status": "succeeded", "prompt": "an oak barrel", "credits": 0)"),
		Run("b", R"("kind": "CREATE_3D_ASSET", "name": "Barrel", "asset_id": "lib-1")"),
		Run("c", R"("kind": "retexture", "status": "FAILED", "error": "Out of credits.", "credits": 12, "picture": ")" + Utf8(Picture) + "\""),
		Run("d", R"("kind": "generate_pbr", "status": "failed")"),
		Run("e", R"("kind": "image_material")"),
		Run("f", R"("kind": "import_assets", "prompt": "ignored")"),
	});
	Make();
	EXPECT_EQ(Texts(List.ToSharedRef()), (std::vector<std::string>{"History",
		"Images", "an oak barrel", "just now, about 0 credits", "Reuse prompt", "More like this",
		"Create 3D asset: Barrel", "just now",
		"Retexture", "just now, about 12 credits, failed: Out of credits.",
		"Add PBR", "just now, failed: ",
		"Image material", "just now",
		"import_assets", "ignored", "just now"}));

	const ISlateStyle& Style = FTeskuStyle::Get();
	for (const TSharedRef<SWidget>& Widget : FSlateTesting::FindAllByType(List.ToSharedRef(), TEXT("STextBlock")))
	{
		const FString Text = StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString();
		// The line with time, cost and failure is told apart by its start, which holds because
		// every run here is stamped with the current time.
		if (!Text.StartsWith(TEXT("just now"))) { continue; }
		const FName Expected = Text.Contains(TEXT("failed: ")) ? FName(TEXT("Tesku.Colors.Warn")) : FName(TEXT("Tesku.Colors.InkSecondary"));
		EXPECT_EQ(StaticCastSharedRef<STextBlock>(Widget)->GetColorAndOpacity(), Style.GetSlateColor(Expected)) << Utf8(Text);
	}

	// The run's own picture wins; a library id without one is fetched when missing.
	const TArray<TSharedRef<SWidget>> Tiles = FSlateTesting::FindAllByType(List.ToSharedRef(), TEXT("STeskuThumbnail"));
	// One tile for each run in file order, so Tiles[1] belongs to run b and Tiles[2] to run c. The
	// ASSERT also guards the indexing below.
	ASSERT_EQ(Tiles.Num(), 6);
	EXPECT_TRUE(FSlateTesting::FindFirstByType(Tiles[1], TEXT("SButton")).IsValid()) << "the asset's tile offers Retry";
	EXPECT_EQ(FSlateTesting::FindFirstByType(Tiles[1], TEXT("SButton"))->GetVisibility(), EVisibility::Visible);
	// The button is there but collapsed, so its visibility is checked and not its absence.
	EXPECT_EQ(FSlateTesting::FindFirstByType(Tiles[2], TEXT("SButton"))->GetVisibility(), EVisibility::Collapsed) << "a picture file shows no state";
	EXPECT_EQ(Tiles[2]->GetDesiredSize(), FVector2D(48.0, 48.0));
}

TEST_F(FTeskuHistoryListTest, ButtonsShowForWhatEachRunHas)
{
	// Reuse and More need a prompt and a kind that can take it back: "pbr" has a prompt but gets
	// neither. Compare needs both before and after, so "half" goes without it. Browse takes either
	// asset_path or material_path.
	UseRuns({
		Run("img", R"("kind": "generate_image", "prompt": "p")"),
		Run("tex", R"("kind": "retexture", "prompt": "p", "before": "/b.png", "after": "/a.png", "asset_path": "/Game/M.M")"),
		Run("half", R"("kind": "retexture", "before": "/b.png", "material_path": "/Game/Mat.Mat")"),
		Run("pbr", R"("kind": "generate_pbr", "prompt": "p")"),
		Run("none", R"("kind": "create_3d_asset")"),
	});
	Make();
	EXPECT_EQ(Ids(), (std::vector<std::string>{"History.Reuse.img", "History.More.img", "History.Reuse.tex", "History.More.tex", "History.Compare.tex",
						 "History.Browse.tex", "History.Browse.half"}));
	// The tip of More depends on the kind: a retexture run speaks of its reference image, an image
	// run of the 4 images to make.
	EXPECT_EQ(Utf8(TeskuUi::FindTagged(List.ToSharedRef(), TEXT("History.More.tex"))->GetToolTipText().ToString()),
		"Its prompt again in Retexture, with this result as the reference image. Run it to make another look.");
	EXPECT_EQ(Utf8(TeskuUi::FindTagged(List.ToSharedRef(), TEXT("History.More.img"))->GetToolTipText().ToString()),
		"Its prompt again in Create, with 4 images to make. Press Generate image to make them.");
}

TEST_F(FTeskuHistoryListTest, ReuseHandsThePromptAndCountToEveryCreatePanel)
{
	// The counts test the range 1 to 4: 2 stays 2, 0 is raised to 1, a missing count becomes 1 and
	// 9 is cut to 4.
	UseRuns({
		Run("two", R"("kind": "generate_image", "prompt": "two mugs", "settings": {"count": 2})"),
		Run("zero", R"("kind": "generate_image", "prompt": "zero", "settings": {"count": 0})"),
		Run("bare", R"("kind": "generate_image", "prompt": "bare", "settings": {})"),
		Run("nine", R"("kind": "create_3d_asset", "prompt": "nine", "settings": {"count": 9})"),
	});
	Make();
	ListenAsPanels();
	for (const TCHAR* Id : {TEXT("History.Reuse.two"), TEXT("History.Reuse.zero"), TEXT("History.Reuse.bare"), TEXT("History.Reuse.nine")}) { Press(Id); }
	EXPECT_EQ(Reused, (std::vector<std::string>{"1:two mugsx2", "0:two mugsx2", "1:zerox1", "0:zerox1", "1:barex1", "0:barex1", "1:ninex4", "0:ninex4"}));
	// One tab command for each of the four presses. The 3D asset run goes to Create like the image
	// runs.
	EXPECT_EQ(Tabs, std::vector<std::string>(4, R"({"tab":"Create"})"));
	// Each reuse replaces the prompt the service holds, so the last press remains, and it is in
	// the state file as well.
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), "nine");
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *FTeskuGenerateService::StatePath()));
	EXPECT_TRUE(Saved.Contains(TEXT("\"nine\""))) << Utf8(Saved);

	// The same prompt in other letters is no change: nothing is saved.
	IFileManager::Get().Delete(*FTeskuGenerateService::StatePath());
	STeskuCreate::ReusePrompt(TEXT("NINE"), 1);
	EXPECT_FALSE(FPaths::FileExists(FTeskuGenerateService::StatePath()));

	// The direct ReusePrompt call above may have reached the listeners too, so the record starts
	// again.
	Reused.clear();
	Press(TEXT("History.More.two"));
	// More asks for 4 images, although this run was made with a count of 2.
	EXPECT_EQ(Reused, (std::vector<std::string>{"1:two mugsx4", "0:two mugsx4"}));
}

TEST_F(FTeskuHistoryListTest, RetextureRunsGoBackToRetextureWithTheirPicture)
{
	UseRuns({
		Run("pic", R"("kind": "retexture", "prompt": "rusty iron", "picture": "/shots/look.png")"),
		Run("nopic", R"("kind": "retexture", "prompt": "mossy stone")"),
	});
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// Set beforehand, so a press that should leave the reference alone can be told from one that
	// clears it.
	State.Retexture.ReferencePath = TEXT("/old.png");
	State.Retexture.ReferenceLabel = TEXT("ref");
	int32 Changes = 0;
	// Counts broadcasts: a press must raise one, even where it sets both the prompt and the
	// reference.
	State.OnChanged.AddLambda([&Changes]() { ++Changes; });
	Make();

	Press(TEXT("History.Reuse.pic"));
	EXPECT_EQ(Utf8(State.Retexture.Prompt), "rusty iron");
	EXPECT_EQ(Utf8(State.Retexture.ReferencePath), "/old.png") << "Reuse leaves the reference";
	EXPECT_EQ(Changes, 1);
	Press(TEXT("History.More.pic"));
	EXPECT_EQ(Utf8(State.Retexture.ReferencePath), "/shots/look.png");
	// More replaced the path alone; the label set above stays.
	EXPECT_EQ(Utf8(State.Retexture.ReferenceLabel), "ref");
	EXPECT_EQ(Changes, 2);
	Press(TEXT("History.More.nopic"));
	EXPECT_EQ(Utf8(State.Retexture.Prompt), "mossy stone");
	EXPECT_EQ(Utf8(State.Retexture.ReferencePath), "/shots/look.png") << "no picture, the reference stays";
	EXPECT_EQ(Tabs, std::vector<std::string>(3, R"({"tab":"Retexture"})"));
}

TEST_F(FTeskuHistoryListTest, BrowseSelectsWhatTheRunMadeAndADroppedRunDoesNothing)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Tesku/HistoryMat"));
	// A real object is needed, because Browse resolves the stored path to an asset. The path comes
	// from GetPathName, so the run and the object can't disagree.
	UMaterial* Material = NewObject<UMaterial>(Package, TEXT("HistoryMat"), RF_Public | RF_Standalone);
	UseRuns({
		Run("mat", R"("kind": "image_material", "material_path": ")" + Utf8(Material->GetPathName()) + "\""),
		Run("gone", R"("kind": "retexture", "asset_path": "/Game/Nowhere/Gone.Gone")"),
		Run("drop", R"("kind": "generate_image", "prompt": "p", "asset_path": "/Game/Nowhere/Gone.Gone")"),
	});
	Make();
	Press(TEXT("History.Browse.mat"));
	// This is a copy of the record as it stands now, so the later checks fetch it again.
	const TArray<UE::Testing::FContentBrowserSync> Syncs = UE::Testing::ContentBrowserSyncs();
	ASSERT_EQ(Syncs.Num(), 1);
	ASSERT_EQ(Syncs[0].Assets.Num(), 1);
	EXPECT_EQ(Utf8(Syncs[0].Assets[0].GetObjectPathString()), Utf8(Material->GetPathName()));
	EXPECT_FALSE(Syncs[0].bAllowLockedBrowsers);
	EXPECT_TRUE(Syncs[0].bFocusContentBrowser);
	Press(TEXT("History.Browse.gone"));
	EXPECT_EQ(UE::Testing::ContentBrowserSyncs().Num(), 1) << "an unknown asset does nothing";

	// The history forgets the run; its buttons stay and do nothing.
	UseRuns({});
	// The list is not built again after the history was emptied, so the buttons pressed below
	// belong to runs that no longer exist.
	ListenAsPanels();
	Press(TEXT("History.Reuse.drop"));
	// This material still exists and was browsed to above, so it is the missing run that stops the
	// press, not a missing asset.
	Press(TEXT("History.Browse.mat"));
	EXPECT_TRUE(Reused.empty());
	EXPECT_TRUE(Tabs.empty());
	// Still the one sync from the first press.
	EXPECT_EQ(UE::Testing::ContentBrowserSyncs().Num(), 1);
}
