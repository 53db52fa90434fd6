// The blockout replacement window: when it opens and for which actors, its rows, texts and ids,
// the choice rules across merges and edits, the service's search it asks (from the fake service's
// request log), the replace it sends and what it says after, and the panel control rules.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Api/TeskuAssetModel.h"
#include "Commands/TeskuCoreCommands.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/SlateTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/PlatformMisc.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Place/PlaceTestSupport.h"
#include "Place/TeskuPlaceholder.h"
#include "Selection.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Support/TeskuPanelConformance.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "UI/Windows/STeskuBlockouts.h"
#include "UI/Kit/TeskuStyle.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// The route set in SetUp and the request log read by Queries() share this path, so a logged
	// query is one that Search answered.
	const std::string BlockoutSearchPath = std::string(FFakeService::ApiPath) + "/mcp/library/search/text";

	/** The service's search answers: by query, rows of one name (its PBR and mesh assets) or an error status. */
	struct FBlockoutSearchAnswers
	{
		// Guards bHeld and Waiting between the test and the service's handler. Tests fill or clear
		// Names and Failures without it, so they do that only while no search is running.
		std::mutex Mutex;
		std::condition_variable Changed;
		// Keyed by the whole query, scene words included: an entry for "chair" does not answer
		// "chair rustic kitchen", which gets an empty result.
		std::map<std::string, std::string> Names;
		// HTTP status by whole query. Looked up before Names, so a query listed in both fails.
		std::map<std::string, int> Failures;
		bool bHeld = false;
		// Requests that have entered Answer and not yet passed the hold. It counts a request even
		// when nothing is held, so call Hold() before relying on WaitHeld().
		int Waiting = 0;

		// Blocks while held, then answers from the query in the body. With Names["chair"] = "Oak
		// Chair" the reply has two assets of that name and score, "s-chair-pbr" and
		// "s-chair-mesh"; the tests expect the window to turn the pair into one candidate,
		// "s-chair-pbr".
		FFakeResponse Answer(const FFakeRequest& Request)
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			++Waiting;
			// Wakes WaitHeld(), which waits on the same condition variable for Waiting to rise.
			// That is also why both sides wait with a predicate: a wake-up may be meant for the
			// other one.
			Changed.notify_all();
			Changed.wait(Lock, [this] { return !bHeld; });
			--Waiting;
			TSharedPtr<FJsonObject> Body;
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Request.Body.c_str()))), Body);
			// A body that does not parse counts as an empty query instead of crashing the handler.
			const std::string Query = Body.IsValid() ? Utf8(Body->GetStringField(TEXT("query"))) : std::string();
			if (const auto Failure = Failures.find(Query); Failure != Failures.end()) { return FFakeResponse::Error(Failure->second, "BROKEN", "Search broke"); }
			const auto Name = Names.find(Query);
			if (Name == Names.end()) { return FFakeResponse::Json(200, R"({"data":[]})"); }
			// The id uses the first word only. Without a space find returns npos and substr keeps
			// the whole query, so "chair" and "chair rustic kitchen" both give "s-chair".
			const std::string Id = "s-" + Query.substr(0, Query.find(' '));
			return FFakeResponse::Json(200, R"({"data":[{"asset":{"name":")" + Name->second + R"(","kind":"PBR_MATERIAL","primary_asset_id":")" + Id
				+ R"(-pbr"},"score":0.9},{"asset":{"name":")" + Name->second + R"(","kind":"MESH","primary_asset_id":")" + Id + R"(-mesh"},"score":0.9}]})");
		}

		// Takes effect for requests that have not passed the wait yet. Each Hold needs a Release,
		// or the search behind it cannot finish.
		void Hold()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bHeld = true;
		}

		void Release()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bHeld = false;
			Changed.notify_all();
		}

		/** Real time, until a held request has arrived. */
		bool WaitHeld()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			// The time limit turns a request that does not come into a false result, and so a
			// failed assertion, instead of a hanging test. Jobs are not pumped during this wait.
			return Changed.wait_for(Lock, std::chrono::seconds(30), [this] { return Waiting > 0; });
		}
	};

	// Fixture that shows the window in a real Slate application against the fake service. Searches
	// go through Search, replies to replace_blockouts are scripted by InterceptReplace, and
	// notifications land in Notes, so a test can check both what was sent and what was said.
	class FTeskuBlockoutsWindowTest : public FPlaceTest, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		void SetUp() override
		{
			FPlaceTest::SetUp();
			// Remembered before Create, so that TearDown shuts Slate down only if this fixture
			// started it.
			bMadeApplication = !FSlateApplication::IsInitialized();
			FSlateApplication::Create();
			FTeskuStyle::Create();
			// Starts from an empty registry, so just the core, library and blockout commands
			// registered below are there.
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterLibrary();
			FTeskuEditorCommands::RegisterBlockouts();
			GEditor->SelectNone(false, true);
			// The last scene words outlive a window and prefill the next one. Left over from
			// another test, they would change the queries and the AskedKey values checked here.
			STeskuBlockouts::LastSceneWords().Empty();
			// This hook, the route below and the interceptor capture this. TearDown has to remove
			// the hook and the interceptor before the fixture goes away.
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&) { Notes.push_back({Utf8(Text.ToString()), Kind}); };
			Service.Route("POST", BlockoutSearchPath, [this](const FFakeRequest& Request) { return Search.Answer(Request); });
			// Three seats of one size whose names hold "seat", so a blockout named Seat gets three
			// library candidates without a search, while Chair or Table gets none.
			WriteLibrary({Record(TEXT("seat-a"), TEXT("Seat A"), FVector(0.5, 0.5, 0.9)), Record(TEXT("seat-b"), TEXT("Seat B"), FVector(0.5, 0.5, 0.9)),
							 Record(TEXT("seat-c"), TEXT("Seat C"), FVector(0.5, 0.5, 0.9))},
				{});
		}

		void TearDown() override
		{
			// Goes before the drain: a test that stopped between Hold and Release leaves a request
			// blocked in Answer, and its job could not end.
			Search.Release();
			FPlaceTest::DrainJobs();
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			TeskuUi::NotifyHook = nullptr;
			FTeskuThumbnailCache::Get().Reset();
			STeskuBlockouts::LastSceneWords().Empty();
			// Drops the last references to the windows while the style and Slate still exist,
			// since the widgets use both.
			Windows.Empty();
			FTeskuStyle::Shutdown();
			if (bMadeApplication) { FSlateApplication::Shutdown(); }
			FPlaceTest::TearDown();
		}

		/** Library seats whose words ("oak", "chair") are in their tags only, so the search's rows go first. */
		void TaggedSeats() const
		{
			TArray<FTeskuAssetModel> Seats;
			for (const TCHAR* Letter : {TEXT("A"), TEXT("B"), TEXT("C")})
			{
				// Letter A gives the id "seat-a" and the name "Seat A", the same ids as in SetUp,
				// so only the place where the words match differs.
				FTeskuAssetModel Seat = Record(FString(TEXT("seat-")) + FString(Letter).ToLower(), FString(TEXT("Seat ")) + Letter, FVector(0.5, 0.5, 0.9));
				Seat.Tags = {TEXT("oak"), TEXT("chair")};
				Seats.Add(Seat);
			}
			WriteLibrary(Seats, {});
		}

		/** A window of the actors, shown and laid out. */
		TSharedRef<STeskuBlockouts> Show(const TArray<AActor*>& Actors, bool bAutoSearch = false)
		{
			TSharedPtr<STeskuBlockouts> Content;
			const TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(940.0, 600.0))[SAssignNew(Content, STeskuBlockouts).Actors(Actors).AutoSearch(bAutoSearch)];
			FSlateApplication::Get().AddWindow(Window);
			// One tick lays the widgets out, so that texts and tagged controls can be found and
			// clicked.
			FSlateApplication::Get().Tick();
			Windows.Add(Window);
			return Content.ToSharedRef();
		}

		// Clears the old selection first and then adds the actors one by one, so the selection
		// order is the order of the array. Hidden actors are selected too, and no selection notice
		// is sent.
		static void Select(const TArray<AActor*>& Actors)
		{
			GEditor->SelectNone(false, true);
			for (AActor* Actor : Actors) { GEditor->SelectActor(Actor, true, false, true); }
		}

		/** The queries the service was asked, in order. */
		std::vector<std::string> Queries() const
		{
			std::vector<std::string> Out;
			for (const FFakeRequest& Request : Service.Requests("POST", BlockoutSearchPath))
			{
				TSharedPtr<FJsonObject> Body;
				FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Request.Body.c_str()))), Body);
				Out.push_back(Body.IsValid() ? Utf8(Body->GetStringField(TEXT("query"))) : std::string());
			}
			return Out;
		}

		// Pumps until the window has no search job. It is true at once when no search runs, so
		// tests also check Queries() or the job id to know that one took place.
		static bool SearchEnds(const STeskuBlockouts& Window) { return FPlaceTest::PumpUntil([&Window] { return Window.GetSearchJobId().IsEmpty(); }); }

		// Ids in the order offered, so an index here is the index that Chosen and SetChoice use.
		static std::vector<std::string> CandidateIds(const FTeskuBlockoutRow& Row)
		{
			std::vector<std::string> Ids;
			for (const FTeskuBlockoutCandidate& Candidate : Row.Candidates) { Ids.push_back(Utf8(Candidate.AssetId)); }
			return Ids;
		}

		static bool HasText(const TSharedRef<SWidget>& Root, const char* Text) { return FSlateTesting::FindText(Root, UTF8_TO_TCHAR(Text)).IsValid(); }

		/** Answers replace_blockouts with the reply and keeps its parameters. */
		void InterceptReplace(const std::string& Reply, bool bFails = false)
		{
			FTeskuCommandRegistry::Get().SetInterceptor([this, Reply, bFails](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
			{
				// Returning false leaves other commands to the registry.
				if (Name != FName(TEXT("replace_blockouts"))) { return false; }
				// Recorded before the reply is chosen, so a failing command still shows what it
				// was sent.
				Sent.push_back(JsonText(Params));
				if (bFails) { OutAnswer = MakeError(FTeskuError::Service(UTF8_TO_TCHAR(Reply.c_str()), TEXT("not_found"))); }
				else { OutAnswer = MakeValue(Json(Reply)); }
				return true;
			});
		}

		struct FNote
		{
			std::string Text;
			ETeskuNotifyKind Kind;
		};
		std::vector<FNote> Notes;
		std::vector<std::string> Sent;
		FBlockoutSearchAnswers Search;
		TArray<TSharedRef<SWindow>> Windows;
		bool bMadeApplication = false;
	};
}

// Walks one window through a growing, a reordered and a shrinking selection. The steps build on
// each other: the set of actors decides about reuse, and their order does not.
TEST_F(FTeskuBlockoutsWindowTest, OpenNamesTheCountAndReusesTheWindowForTheSameSelection)
{
	const int32 WindowsBefore = FSlateApplication::Get().GetAllWindows().Num();
	// Nothing is selected yet, as SetUp cleared the selection, so this call has to explain itself
	// and open nothing.
	STeskuBlockouts::Open();
	ASSERT_EQ(Notes.size(), 1u);
	EXPECT_EQ(Notes[0].Kind, ETeskuNotifyKind::Info);
	EXPECT_EQ(Notes[0].Text, "Select the blockouts to replace first: boxes or meshes named for what they stand for (Table, Chair_02), or Tesku placeholders.");
	EXPECT_EQ(FSlateApplication::Get().GetAllWindows().Num(), WindowsBefore) << "no window opens";

	AActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Chair = PlaceCube(TEXT("Chair_02"), FTransform(FVector(300.0, 0.0, 50.0)));
	AActor* Lamp = PlaceCube(TEXT("Lamp"), FTransform(FVector(600.0, 0.0, 50.0)));
	Select({Table});
	STeskuBlockouts::Open();
	const TSharedPtr<SWindow> One = STeskuBlockouts::GetOpenWindow();
	ASSERT_TRUE(One.IsValid());
	EXPECT_EQ(Utf8(One->GetTitle().ToString()), "Replace 1 blockout with Tesku assets");
	EXPECT_EQ(One->GetClientSizeInScreen(), FVector2D(940.0, 600.0));
	EXPECT_TRUE(One->HasMaximizeBox());
	EXPECT_FALSE(One->HasMinimizeBox());
	EXPECT_TRUE(One->IsVisible());

	// One actor more: the old window goes, a new one opens, a child of the main window when there is one.
	const TSharedRef<SWindow> Root = SNew(SWindow);
	FSlateApplication::Get().AddWindow(Root);
	FGlobalTabmanager::Get()->SetRootWindow(Root);
	Select({Table, Chair, Lamp});
	STeskuBlockouts::Open();
	const TSharedPtr<SWindow> Three = STeskuBlockouts::GetOpenWindow();
	ASSERT_TRUE(Three.IsValid());
	EXPECT_NE(Three, One);
	// Destruction is requested here and carried out later by Slate, so the old window is still a
	// valid object to ask.
	EXPECT_TRUE(One->IsPendingDestroy());
	EXPECT_EQ(Utf8(Three->GetTitle().ToString()), "Replace 3 blockouts with Tesku assets");
	ASSERT_EQ(Root->GetChildWindows().Num(), 1);
	EXPECT_EQ(Root->GetChildWindows()[0], Three.ToSharedRef());

	// The same actors in another order: that window comes forward and nothing is built.
	const TSharedRef<SWidget> Content = Three->GetContent();
	// A count taken before the call shows that the existing window came forward exactly once; the
	// unchanged content widget shows that its rows, and so the user's choices, were not rebuilt.
	const int32 Fronts = Three->GetBringToFrontCountForTesting();
	Select({Lamp, Table, Chair});
	STeskuBlockouts::Open();
	EXPECT_EQ(STeskuBlockouts::GetOpenWindow(), Three);
	EXPECT_EQ(Three->GetContent(), Content);
	EXPECT_EQ(Three->GetBringToFrontCountForTesting(), Fronts + 1);
	EXPECT_EQ(Root->GetChildWindows().Num(), 1);

	// One fewer: replaced again.
	Select({Lamp, Table});
	STeskuBlockouts::Open();
	EXPECT_TRUE(Three->IsPendingDestroy());
	EXPECT_EQ(Utf8(STeskuBlockouts::GetOpenWindow()->GetTitle().ToString()), "Replace 2 blockouts with Tesku assets");

	// A commandlet does nothing at all.
	const TSharedPtr<SWindow> Before = STeskuBlockouts::GetOpenWindow();
	const size_t NotesBefore = Notes.size();
	// With an empty selection an ordinary Open would add the notice seen at the start, so an
	// unchanged note count proves the early return.
	Select({});
	SetIsRunningCommandlet(true);
	STeskuBlockouts::Open();
	// The flag is global to the process, so it is put back before the checks, which could fail and
	// print.
	SetIsRunningCommandlet(false);
	EXPECT_EQ(Notes.size(), NotesBefore);
	EXPECT_EQ(STeskuBlockouts::GetOpenWindow(), Before);
}

// Two of the four selected actors drop out: one without a mesh, and a placeholder that already has
// an asset id. Table was spawned first but selected last, so the result shows selection order, not
// spawn order.
TEST_F(FTeskuBlockoutsWindowTest, SelectedBlockoutsAreListedBlockoutActorsInSelectionOrder)
{
	AActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Empty = World()->SpawnActor<AActor>(AActor::StaticClass(), FTransform::Identity);
	ATeskuPlaceholder* Downloading = SpawnPlaceholder(FVector(300.0, 0.0, 0.0));
	Downloading->AssetId = TEXT("a1");
	AActor* Chair = PlaceCube(TEXT("Chair"), FTransform(FVector(600.0, 0.0, 50.0)));
	Select({Chair, Empty, Downloading, Table});
	EXPECT_EQ(STeskuBlockouts::SelectedBlockouts(), (TArray<AActor*>{Chair, Table}));
}

TEST_F(FTeskuBlockoutsWindowTest, RowsShowWordsSizeAndTheirIds)
{
	// The cube is 1 m wide, so this scale gives 0.50 x 0.50 x 0.90 m, and a centre at 45 cm stands
	// it on the floor. The seats in the library have the same size.
	AActor* Oak = PlaceCube(TEXT("UiTest_OakChair"), FTransform(FRotator::ZeroRotator, FVector(0.0, 0.0, 45.0), FVector(0.5, 0.5, 0.9)));
	AActor* Plain = PlaceCube(TEXT("Cube"), FTransform(FVector(300.0, 0.0, 50.0)));
	AActor* Seat = PlaceCube(TEXT("Seat"), FTransform(FRotator::ZeroRotator, FVector(600.0, 0.0, 45.0), FVector(0.5, 0.5, 0.9)));
	const TSharedRef<STeskuBlockouts> Window = Show({Oak, Plain, Seat});
	ASSERT_EQ(Window->GetRows().Num(), 3);
	const FTeskuBlockoutRow& OakRow = *Window->GetRows()[0];
	// The label is split at the underscore and at the capitals, and put in lower case.
	EXPECT_EQ(Utf8(OakRow.Words), "ui test oak chair");
	const FTeskuBlockoutRow& PlainRow = *Window->GetRows()[1];
	EXPECT_TRUE(PlainRow.bNeedsWords);
	// -1 means the actor is left as it is, which the row shows as a ticked Skip box.
	EXPECT_EQ(PlainRow.Chosen, -1);
	const FTeskuBlockoutRow& SeatRow = *Window->GetRows()[2];
	EXPECT_EQ(CandidateIds(SeatRow), (std::vector<std::string>{"seat-a", "seat-b", "seat-c"}));
	EXPECT_EQ(SeatRow.Chosen, 0);

	EXPECT_TRUE(HasText(Window, "0.50 x 0.50 x 0.90 m"));
	EXPECT_TRUE(HasText(Window, "1.00 x 1.00 x 1.00 m"));
	EXPECT_TRUE(HasText(Window, "Its name says nothing about it: type a word or two (table, oak chair)."));
	const TSharedPtr<SWidget> PlainSkip = TeskuUi::FindTagged(Window, TEXT("Blockouts.Skip.1"));
	ASSERT_TRUE(PlainSkip.IsValid());
	EXPECT_EQ(StaticCastSharedPtr<SCheckBox>(PlainSkip)->GetCheckedState(), ECheckBoxState::Checked);
	for (const TCHAR* Id : {TEXT("Blockouts.Words.0"), TEXT("Blockouts.Skip.0"), TEXT("Blockouts.Choice.2.0"), TEXT("Blockouts.Choice.2.1"), TEXT("Blockouts.Choice.2.2"),
			 TEXT("Blockouts.Scene"), TEXT("Blockouts.Fit"), TEXT("Blockouts.Search"), TEXT("Blockouts.Replace"), TEXT("Blockouts.Cancel")})
	{
		EXPECT_TRUE(TeskuUi::FindTagged(Window, Id).IsValid()) << Utf8(Id);
	}
	// Ids read Blockouts.Choice.row.candidate. Row 2 has three candidates, 0 to 2, so there must
	// be no fourth toggle.
	EXPECT_FALSE(TeskuUi::FindTagged(Window, TEXT("Blockouts.Choice.2.3")).IsValid());
	EXPECT_EQ(StaticCastSharedPtr<SCheckBox>(TeskuUi::FindTagged(Window, TEXT("Blockouts.Choice.2.0")))->GetCheckedState(), ECheckBoxState::Checked);
	EXPECT_TRUE(HasText(Window, "Replace 1")) << "the seat only: the others have nothing chosen";

	// The plain cube is never asked for.
	Window->AskSearch();
	ASSERT_TRUE(SearchEnds(*Window));
	EXPECT_EQ(Queries(), (std::vector<std::string>{"ui test oak chair", "seat"}));

	// The picture a person looks at (Scripts/widget-picture.sh), with one row waiting for the search.
	Search.Hold();
	// The first search is over, so only this row has changed words. Holding its request keeps the
	// "asking" text on screen for the check and the snapshot.
	Window->OnWordsCommitted(0, TEXT("oak stool"));
	Window->AskSearch();
	ASSERT_TRUE(Search.WaitHeld());
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(HasText(Window, "Nothing in the project or the library matches yet; asking Tesku's search..."));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Windows.Last(), TEXT("blockouts-window")));
	Search.Release();
	ASSERT_TRUE(SearchEnds(*Window));
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(HasText(Window, "Nothing in the project or the library matches these words yet."));
}

// The values 0.55 and 0.54 sit on either side of the step from "a bit different" to "a very
// different size". A candidate without a size match gets no words about size at all.
TEST(TeskuBlockoutsTexts, WhereAndSizeFitOfACandidate)
{
	struct FCase
	{
		ETeskuCandidateSource Source;
		TOptional<double> SizeMatch;
		const char* Text;
	};
	const FCase Cases[] = {
		{ETeskuCandidateSource::Project, 0.8, "In this project, about the same size"},
		{ETeskuCandidateSource::Library, 0.55, "In your library: downloads, a bit different in size"},
		{ETeskuCandidateSource::Search, 0.54, "Tesku search: downloads, a very different size"},
		{ETeskuCandidateSource::Search, {}, "Tesku search: downloads"},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuBlockoutCandidate Candidate;
		Candidate.Source = Case.Source;
		Candidate.SizeMatch = Case.SizeMatch;
		EXPECT_EQ(Utf8(STeskuBlockouts::WhereSizeText(Candidate).ToString()), Case.Text);
	}
	// The input is in centimetres: 80.5 cm is 0.805 m, shown with two decimals as 0.81.
	EXPECT_EQ(Utf8(STeskuBlockouts::SizeText(FVector(120.0, 80.5, 75.0)).ToString()), "1.20 x 0.81 x 0.75 m");
}

// Each case starts from the three tagged seats and runs its steps. A pick belongs to the asset and
// not to the index, and it lasts until that asset or the row's words go.
TEST_F(FTeskuBlockoutsWindowTest, ChoicesFollowTheUserAcrossMergesAndEdits)
{
	TaggedSeats();
	// The only search answer in this test. Its name holds both words, so it is placed ahead of the
	// seats, which match by tag, and pushes each of them down by one.
	const TArray<TSharedPtr<FJsonObject>> Better = {Json(R"({"pbr_asset_id":"ui-blockout-match","mesh_asset_id":"m1","name":"Oak Chair","verdict":"match"})")};
	struct FCase
	{
		const char* Name;
		TFunction<void(STeskuBlockouts&)> Steps;
		int32 Chosen;
		// Tells a choice the user made, "leave it" included, from the default first candidate.
		// Only the former must survive a merge.
		bool bUserPicked;
	};
	// In the second case the pick is seat-c at index 2; one search row goes in front, so it must
	// be found at 3. In the third the pick is the search row itself, which new scene words drop,
	// so the row falls back to seat-a at 0 as a default. Index 7 is outside the three candidates
	// and ends as -1, still counted as the user's choice.
	const FCase Cases[] = {
		{"a new row takes its first", [](STeskuBlockouts&) {}, 0, false},
		{"a pick is kept at its new index", [&Better](STeskuBlockouts& W) { W.SetChoice(0, 2); W.SetSearchAnswers(0, Better); }, 3, true},
		{"a pick that is gone goes back to the first",
			[&Better](STeskuBlockouts& W) { W.SetSearchAnswers(0, Better); W.SetChoice(0, 0); W.OnSceneCommitted(TEXT("kitchen")); }, 0, false},
		{"Leave it holds through merges", [&Better](STeskuBlockouts& W) { W.SetChoice(0, -1); W.SetSearchAnswers(0, Better); }, -1, true},
		{"an index it has not leaves it", [](STeskuBlockouts& W) { W.SetChoice(0, 7); }, -1, true},
		{"new words start over", [](STeskuBlockouts& W) { W.SetChoice(0, 2); W.OnWordsCommitted(0, TEXT("seat")); }, 0, false},
		{"the same words in other case and spaces change nothing", [](STeskuBlockouts& W) { W.SetChoice(0, 2); W.OnWordsCommitted(0, TEXT("  OAK   Chair ")); }, 2, true},
		{"scene words that differ in case and spaces change nothing",
			[](STeskuBlockouts& W) { W.OnSceneCommitted(TEXT("Kitchen")); W.SetChoice(0, 2); W.OnSceneCommitted(TEXT("  kitchen ")); }, 2, true},
	};
	for (const FCase& Case : Cases)
	{
		// Every case gets its own actor and window, but the scene words carry over: after a case
		// has committed "kitchen", later windows start with it and must still list three seats.
		AActor* Chair = PlaceCube(TEXT("OakChair"), FTransform(FRotator::ZeroRotator, FVector(0.0, 0.0, 45.0), FVector(0.5, 0.5, 0.9)));
		const TSharedRef<STeskuBlockouts> Window = Show({Chair});
		// The cases use fixed indices, so they only mean something if the list starts with three
		// entries.
		ASSERT_EQ(Window->GetRows()[0]->Candidates.Num(), 3) << Case.Name;
		Case.Steps(*Window);
		const FTeskuBlockoutRow& Row = *Window->GetRows()[0];
		EXPECT_EQ(Row.Chosen, Case.Chosen) << Case.Name;
		EXPECT_EQ(Row.bUserPicked, Case.bUserPicked) << Case.Name;
	}
	// The merged search row is offered first, from the search.
	AActor* Chair = PlaceCube(TEXT("OakChair"), FTransform(FRotator::ZeroRotator, FVector(0.0, 0.0, 45.0), FVector(0.5, 0.5, 0.9)));
	const TSharedRef<STeskuBlockouts> Window = Show({Chair});
	Window->SetSearchAnswers(0, Better);
	EXPECT_EQ(CandidateIds(*Window->GetRows()[0]), (std::vector<std::string>{"ui-blockout-match", "seat-a", "seat-b", "seat-c"}));
	EXPECT_EQ(Window->GetRows()[0]->Candidates[0].Source, ETeskuCandidateSource::Search);
	EXPECT_TRUE(TeskuUi::FindTagged(Window, TEXT("Blockouts.Choice.0.3")).IsValid()) << "the row's toggles were rebuilt";
}

// Follows one window through opening, an unchanged repeat, new scene words and edits during a
// running search. The query log grows across the steps, so later checks count from the earlier
// ones.
TEST_F(FTeskuBlockoutsWindowTest, TheSearchAsksEachChangedRowOnceWithTheSceneWords)
{
	AActor* Chair = PlaceCube(TEXT("Chair"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(300.0, 0.0, 50.0)));
	Search.Names["chair"] = "Oak Chair";
	const TSharedRef<STeskuBlockouts> Window = Show({Chair, Table}, true);
	ASSERT_FALSE(Window->GetSearchJobId().IsEmpty()) << "asked on opening";
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "Asking Tesku's search...");
	ASSERT_TRUE(SearchEnds(*Window));
	EXPECT_EQ(Queries(), (std::vector<std::string>{"chair", "table"}));
	// The key is the words and the scene words joined by a bar. A row whose key still matches what
	// it was last asked is skipped, which is why the next AskSearch sends nothing.
	EXPECT_EQ(Utf8(Window->GetRows()[0]->AskedKey), "chair|");
	EXPECT_EQ(CandidateIds(*Window->GetRows()[0]), (std::vector<std::string>{"s-chair-pbr"}));
	EXPECT_EQ(Window->GetRows()[0]->Chosen, 0);
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "");

	// Nothing changed: nothing is sent and the status line stays.
	Window->AskSearch();
	EXPECT_TRUE(Window->GetSearchJobId().IsEmpty());
	EXPECT_EQ(Queries().size(), 2u);

	// Scene words go into every query; the next window starts with them.
	Window->OnSceneCommitted(TEXT(" rustic kitchen "));
	// The spaces around the scene words are trimmed, or they would show up in the queries and in
	// the key. Both rows are asked again, because the scene part of both keys changed.
	ASSERT_TRUE(SearchEnds(*Window));
	EXPECT_EQ(Queries(), (std::vector<std::string>{"chair", "table", "chair rustic kitchen", "table rustic kitchen"}));
	EXPECT_EQ(Utf8(Window->GetRows()[0]->AskedKey), "chair|rustic kitchen");
	EXPECT_EQ(Utf8(Show({Chair})->GetSceneWords()), "rustic kitchen");

	// An edit while a search runs asks once more when it ends, for that row only.
	Search.Hold();
	Window->OnWordsCommitted(0, TEXT("stool"));
	ASSERT_TRUE(Search.WaitHeld());
	Window->OnWordsCommitted(1, TEXT("desk"));
	// Four earlier queries plus "stool". The edit to "desk" has to wait for the held search and
	// must not start a second one beside it.
	EXPECT_EQ(Queries().size(), 5u);
	Search.Release();
	// Both conditions are needed: the count alone is reached while the follow-up still runs, and
	// an empty job id alone does not show that the follow-up was sent.
	ASSERT_TRUE(FPlaceTest::PumpUntil([this, &Window] { return Queries().size() == 6u && Window->GetSearchJobId().IsEmpty(); }));
	EXPECT_EQ(Queries().back(), "desk rustic kitchen");
	EXPECT_EQ(Queries()[4], "stool rustic kitchen");
}

// One query fails and the other succeeds in the same search. The good row must be merged, and the
// failed one must stay open for another try.
TEST_F(FTeskuBlockoutsWindowTest, AFailedQueryIsSaidAndCanBeAskedAgain)
{
	AActor* Chair = PlaceCube(TEXT("Chair"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(300.0, 0.0, 50.0)));
	Search.Names["chair"] = "Oak Chair";
	// A status the client does not retry, so the query fails at once.
	Search.Failures["table"] = 400;
	const TSharedRef<STeskuBlockouts> Window = Show({Chair, Table}, true);
	ASSERT_TRUE(SearchEnds(*Window));
	// rfind with position 0 is a starts-with test. The service's reason follows the colon and is
	// left open here.
	EXPECT_TRUE(Utf8(Window->GetStatusText().ToString()).rfind("Tesku's search did not answer for every blockout: ", 0) == 0) << Utf8(Window->GetStatusText().ToString());
	EXPECT_EQ(CandidateIds(*Window->GetRows()[0]), (std::vector<std::string>{"s-chair-pbr"})) << "the answered row is merged";
	// An empty key marks the row as not asked, so the Search button sends "table" again, while the
	// chair row keeps its key and is skipped.
	EXPECT_TRUE(Window->GetRows()[1]->AskedKey.IsEmpty());

	// The button asks the failed row again, and only it.
	Search.Failures.clear();
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, TEXT("Blockouts.Search")).ToSharedRef()));
	ASSERT_TRUE(SearchEnds(*Window));
	EXPECT_EQ(Queries(), (std::vector<std::string>{"chair", "table", "table"}));
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "");
}

TEST_F(FTeskuBlockoutsWindowTest, ACancelledSearchChangesNoRowAndAClosedWindowIgnoresItsEnd)
{
	AActor* Chair = PlaceCube(TEXT("Chair"), FTransform(FVector(0.0, 0.0, 50.0)));
	Search.Names["chair"] = "Oak Chair";
	// Set before the window is shown, because the search starts on opening and could otherwise be
	// answered before the cancel.
	Search.Hold();
	const TSharedRef<STeskuBlockouts> Window = Show({Chair}, true);
	ASSERT_TRUE(Search.WaitHeld());
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Window->GetSearchJobId()).HasValue());
	Search.Release();
	ASSERT_TRUE(SearchEnds(*Window));
	EXPECT_TRUE(Window->GetRows()[0]->Candidates.IsEmpty());
	EXPECT_TRUE(Window->GetRows()[0]->AskedKey.IsEmpty()) << "asked again next time";
	Window->AskSearch();
	ASSERT_TRUE(SearchEnds(*Window));
	// The cancelled request was logged as well, so the repeat makes two.
	EXPECT_EQ(Queries().size(), 2u);
	EXPECT_EQ(CandidateIds(*Window->GetRows()[0]), (std::vector<std::string>{"s-chair-pbr"}));

	// A window gone while its search runs: the search ends without it.
	Search.Hold();
	TWeakPtr<STeskuBlockouts> Gone;
	FString JobId;
	{
		AActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(300.0, 0.0, 50.0)));
		const TSharedRef<STeskuBlockouts> Closing = Show({Table}, true);
		Gone = Closing;
		JobId = Closing->GetSearchJobId();
		FSlateApplication::Get().DestroyWindowImmediately(Windows.Last());
		Windows.Pop();
	}
	ASSERT_TRUE(Search.WaitHeld());
	// The request is still held here, so this shows that a running search does not own the widget.
	// Releasing it afterwards lets the job finish with no window to report to.
	EXPECT_FALSE(Gone.IsValid());
	Search.Release();
	// The job is looked up by its id, as the window that knew it is gone.
	ASSERT_TRUE(FPlaceTest::PumpUntil([&JobId] { const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId); return Job.IsValid() && Job->bFinalized.load(); }));
}

TEST_F(FTeskuBlockoutsWindowTest, WithoutAKeyOnlyTheProjectAndLibraryAreSearched)
{
	// The endpoint still points at the fake service, so a request sent by mistake would show up in
	// Service.Count().
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}, {TEXT("api_endpoint"), FString(Service.ApiRoot())}, {TEXT("cache_dir"), CacheDir},
		{TEXT("downloads_dir"), DownloadsDir}});
	AActor* Seat = PlaceCube(TEXT("Seat"), FTransform(FVector(0.0, 0.0, 50.0)));
	const TSharedRef<STeskuBlockouts> Window = Show({Seat}, true);
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "Tesku's search needs your API key (Tesku tab > settings); the project and the library are searched.");
	EXPECT_TRUE(Window->GetSearchJobId().IsEmpty());
	EXPECT_EQ(Window->GetRows()[0]->Candidates.Num(), 3);
	EXPECT_TRUE(Window->GetRows()[0]->AskedKey.IsEmpty());
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FTeskuBlockoutsWindowTest, ReplaceSendsTheChosenAndSaysWhatHappened)
{
	// Makes seat-a look imported while seat-b stays a library download, so one replace covers both
	// ways of naming an asset.
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("seat-a"), TEXT("/Game/Tesku/SM_SeatA.SM_SeatA")}}; };
	AActor* First = PlaceCube(TEXT("Seat"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Second = PlaceCube(TEXT("Seat"), FTransform(FVector(300.0, 0.0, 50.0)));
	AActor* Deleted = PlaceCube(TEXT("Seat"), FTransform(FVector(600.0, 0.0, 50.0)));
	AActor* Plain = PlaceCube(TEXT("Cube"), FTransform(FVector(900.0, 0.0, 50.0)));
	const TSharedRef<STeskuBlockouts> Window = Show({First, Second, Deleted, Plain});
	ASSERT_EQ(Utf8(Window->GetRows()[0]->Candidates[0].AssetPath), "/Game/Tesku/SM_SeatA.SM_SeatA");
	Window->SetChoice(1, 1);
	// Destroyed after the window has built its rows. The row is still there with a choice, and
	// must be left out of the count and the request.
	World()->DestroyActor(Deleted);
	EXPECT_EQ(Window->ChosenCount(), 2) << "the deleted and the plain blockout are not counted";
	const TSharedRef<SWidget> Replace = TeskuUi::FindTagged(Window, TEXT("Blockouts.Replace")).ToSharedRef();
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(HasText(Window, "Replace 2"));

	// A failure of the whole command: said on the status line, window and choices kept.
	InterceptReplace("The blockout Seat is not in the level.", true);
	ASSERT_TRUE(FSlateTesting::Click(Replace));
	ASSERT_EQ(Sent.size(), 1u);
	// First goes out with its default choice, seat-a, by asset_path because it is in the project;
	// Second goes out with seat-b by asset_id. The exact text also fixes the order of the rows and
	// that fitting is off at the start.
	EXPECT_EQ(Sent[0], std::string(R"({"replacements":[{"actor":")") + Utf8(First->GetPathName()) + R"(","asset_path":"/Game/Tesku/SM_SeatA.SM_SeatA"},{"actor":")"
		+ Utf8(Second->GetPathName()) + R"(","asset_id":"seat-b"}],"fit_to_box":false})");
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "The blockout Seat is not in the level.");
	EXPECT_FALSE(Windows.Last()->IsPendingDestroy());
	EXPECT_EQ(Window->GetRows()[1]->Chosen, 1);

	// Per-item failures: each one said, also without a message, and the window stays.
	InterceptReplace(R"({"replaced":[],"failed":[{"actor":"Seat","error":"there is no Static Mesh at /Game/X."},{"actor":"Seat2","error":"it was chosen twice; the first choice is used."}]})");
	ASSERT_TRUE(FSlateTesting::Toggle(TeskuUi::FindTagged(Window, TEXT("Blockouts.Fit")).ToSharedRef()));
	ASSERT_TRUE(FSlateTesting::Click(Replace));
	ASSERT_EQ(Sent.size(), 2u);
	EXPECT_NE(Sent[1].find(R"("fit_to_box":true)"), std::string::npos);
	ASSERT_EQ(Notes.size(), 1u);
	EXPECT_EQ(Notes[0].Kind, ETeskuNotifyKind::Failure);
	EXPECT_EQ(Notes[0].Text, "Seat: there is no Static Mesh at /Game/X.\nSeat2: it was chosen twice; the first choice is used.");
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), Notes[0].Text);
	EXPECT_FALSE(Windows.Last()->IsPendingDestroy());

	// A mixed result: the message comes first, then the failure, and one failed entry is enough to
	// keep the window open. The text comes from the reply's message; it is not counted from the
	// two replaced entries.
	InterceptReplace(R"({"replaced":[{},{}],"failed":[{"actor":"Seat","error":"the blockout is no longer in the level."}],"message":"Replaced 1 blockout."})");
	ASSERT_TRUE(FSlateTesting::Click(Replace));
	ASSERT_EQ(Notes.size(), 2u);
	EXPECT_EQ(Notes[1].Text, "Replaced 1 blockout.\nSeat: the blockout is no longer in the level.");
	EXPECT_FALSE(Windows.Last()->IsPendingDestroy());

	// Everything replaced: said, and the window closes.
	InterceptReplace(R"({"replaced":[{},{}],"failed":[],"message":"Replaced 2 blockouts."})");
	ASSERT_TRUE(FSlateTesting::Click(Replace));
	ASSERT_EQ(Notes.size(), 3u);
	EXPECT_EQ(Notes[2].Kind, ETeskuNotifyKind::Success);
	EXPECT_EQ(Notes[2].Text, "Replaced 2 blockouts.");
	EXPECT_TRUE(Windows.Last()->IsPendingDestroy());
}

TEST_F(FTeskuBlockoutsWindowTest, NothingChosenSendsNothing)
{
	AActor* Seat = PlaceCube(TEXT("Seat"), FTransform(FVector(0.0, 0.0, 50.0)));
	const TSharedRef<STeskuBlockouts> Window = Show({Seat});
	Window->SetChoice(0, -1);
	InterceptReplace("{}");
	// Called directly, since the button is disabled with nothing chosen. This checks that
	// Replace() itself refuses and sends no command.
	Window->Replace();
	EXPECT_TRUE(Sent.empty());
	EXPECT_EQ(Utf8(Window->GetStatusText().ToString()), "Pick what goes in at least one place.");
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(HasText(Window, "Replace 0"));
	EXPECT_FALSE(TeskuUi::FindTagged(Window, TEXT("Blockouts.Replace"))->IsEnabled());

	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, TEXT("Blockouts.Cancel")).ToSharedRef()));
	EXPECT_TRUE(Windows.Last()->IsPendingDestroy());
}

TEST_F(FTeskuBlockoutsWindowTest, TheWindowKeepsThePanelControlRules)
{
	// One row with candidates and one that needs words, so both forms of a row are on screen when
	// the panel is checked.
	AActor* Seat = PlaceCube(TEXT("Seat"), FTransform(FVector(0.0, 0.0, 50.0)));
	AActor* Plain = PlaceCube(TEXT("Cube"), FTransform(FVector(300.0, 0.0, 50.0)));
	Show({Seat, Plain});
	const FTeskuPanelTables Tables = {TEXT("STeskuBlockouts"), STeskuBlockouts::UiActions(), STeskuBlockouts::UiInputs()};
	// Fixed counts of the declared tables. A control added to or removed from them has to be
	// reflected here on purpose.
	EXPECT_EQ(Tables.Actions.Num(), 1);
	EXPECT_EQ(Tables.Inputs.Num(), 7);
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Windows.Last(), Tables);
	EXPECT_TRUE(Findings.IsEmpty()) << Utf8(FString::Join(Findings, TEXT(" | ")));
}
