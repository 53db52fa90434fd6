// The local library view's search by meaning: find_local's parameters, the states of the count
// line and the empty grid, the service's order with repeats, and every way a search ends badly.
#include "LocalLibraryTest.h"

#include <future>
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	using FJobAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	// Holds a search open for as long as a test needs. The view's find_local is intercepted and
	// answered with a real job whose worker waits on Gate, so the busy state can be examined
	// before Finish lets the result through.
	class FLocalMeaningTest : public FLocalLibraryViewTest
	{
	protected:
		void SetUp() override
		{
			FLocalLibraryViewTest::SetUp();
			Imported(TEXT("SM_Anvil"), Tags(TEXT("a"), TEXT("Anvil")));
			Imported(TEXT("SM_Bench"), Tags(TEXT("b"), TEXT("Bench")));
			Imported(TEXT("SM_Crate"), Tags(TEXT("c"), TEXT("Crate")));
		}

		void TearDown() override
		{
			// The gate opens first, because a worker still waiting on it would never end and the
			// pump would use up its 30 seconds. The job is then finalized before the base fixture
			// takes the rest down.
			Release();
			if (Job.IsValid()) { UE::Testing::PumpUntil([this]() { return Job->bFinalized.load(); }, 30.0); }
			FLocalLibraryViewTest::TearDown();
		}

		/** find_local answers with a job that ends with Answer once released; OnRefuse answers the command itself. */
		void AnswerFindLocal(TFunction<FJobAnswer()> Answer, TOptional<FTeskuError> Refusal = {})
		{
			FTeskuCommandRegistry::Get().SetInterceptor([this, Answer, Refusal](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
			{
				// Recorded before the refusal is considered, so refused commands appear in Ran
				// too.
				Ran.Add(Name.ToString() + TEXT(" ") + FString(UTF8_TO_TCHAR(JsonText(Params).c_str())));
				if (Refusal.IsSet())
				{
					OutAnswer = MakeError(Refusal.GetValue());
					return true;
				}
				// A promise gives out its future once, so another search needs a new Gate first.
				// The shared form can be copied, which the job's function object requires.
				std::shared_future<void> Released = Gate.get_future().share();
				Job = FTeskuJobManager::Get().Start(TEXT("find_local"), Params, NAME_None, FString(), TEXT("Searching by meaning..."),
					[Released, Answer](FTeskuJobContext&) -> FJobAnswer { Released.wait(); return Answer(); }).GetValue();
				const TSharedRef<FJsonObject> Reply = MakeShared<FJsonObject>();
				Reply->SetStringField(TEXT("job_id"), Job->Id);
				OutAnswer = MakeValue(Reply);
				return true;
			});
		}

		void Release()
		{
			// Setting a promise twice throws. Finish and TearDown both come here, so the flag lets
			// the second call pass.
			if (!bReleased) { Gate.set_value(); bReleased = true; }
		}

		/** Lets the job end and the view's poll see it. */
		void Finish()
		{
			Release();
			ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Job->bFinalized.load(); }, 30.0));
			// The view polls by the monotonic clock. Moving it on by 0.2 seconds makes the poll
			// due, and a single pump then runs it.
			UE::Testing::AdvanceMonotonicClock(0.2);
			UE::Testing::PumpOnce();
		}

		// Keeps the ids in the order given, repeats included: "c", "A", "c" becomes three rows in
		// the assets array.
		static TSharedPtr<FJsonObject> Assets(std::initializer_list<const TCHAR*> Ids)
		{
			TArray<TSharedPtr<FJsonValue>> Rows;
			for (const TCHAR* Id : Ids)
			{
				const TSharedRef<FJsonObject> Row = MakeShared<FJsonObject>();
				Row->SetStringField(TEXT("asset_id"), Id);
				Rows.Add(MakeShared<FJsonValueObject>(Row));
			}
			const TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetArrayField(TEXT("assets"), Rows);
			return Result;
		}

		/** Meaning mode on, the words typed, Enter pressed. */
		void SearchFor(const TCHAR* Words)
		{
			// The mode comes before the typing, since words typed in the ordinary mode would
			// filter the tiles by name.
			View->SetSemantic(ECheckBoxState::Checked);
			const TSharedRef<SWidget> Search = FindIn(TEXT("Local.Search")).ToSharedRef();
			ASSERT_TRUE(FSlateTesting::TypeText(Search, Words));
			ASSERT_TRUE(FSlateTesting::Commit(Search));
		}

		std::promise<void> Gate;
		bool bReleased = false;
		TSharedPtr<FTeskuJob> Job;
	};
}

TEST_F(FLocalMeaningTest, EnterSearchesOnceAndTheResultKeepsTheServicesOrder)
{
	STeskuLocalLibrary& Local = MakeView();
	// Chosen to test three things at once: "c" before "a" is not the order by name, "A" differs in
	// case from the imported id, and the second "c" is a repeat.
	AnswerFindLocal([]() -> FJobAnswer { return MakeValue(Assets({TEXT("c"), TEXT("A"), TEXT("c")})); });

	SearchFor(TEXT("   "));
	EXPECT_TRUE(Ran.IsEmpty()) << "only spaces: nothing to search";
	EXPECT_EQ(Names(), "") << "typing in meaning mode filters nothing";
	Local.SetSearchText(TEXT(""));
	SearchFor(TEXT(" something to sit on "));
	// The words are sent without their outer spaces.
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), R"(find_local {"query":"something to sit on","semantic":true,"limit":0})");
	EXPECT_TRUE(Local.IsSemanticBusy());
	EXPECT_EQ(Count(), "Searching Tesku by meaning...");
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "Searching...");
	ASSERT_TRUE(FSlateTesting::Commit(FindIn(TEXT("Local.Search")).ToSharedRef()));
	EXPECT_EQ(Ran.Num(), 1) << "Enter again while it runs does nothing";

	Finish();
	EXPECT_FALSE(Local.IsSemanticBusy());
	EXPECT_EQ(Names(), "Crate,Anvil") << "relevance order, a repeated id at its first place";
	// The stored order keeps the service's answer untouched. Repeats and case are dealt with when
	// the tiles are made, which is why three ids give two tiles.
	EXPECT_EQ(Utf8(FString::Join(Local.GetSemanticOrder(), TEXT(","))), "c,A,c");
	EXPECT_EQ(Utf8(Local.SortLabel().ToString()), "By name") << "no sort was chosen";
	EXPECT_EQ(Count(), "2 of 3 Tesku assets in this project");

	// Switching the mode drops the result; on again, nothing shows before the next search.
	Local.SetSemantic(ECheckBoxState::Unchecked);
	Local.SetSemantic(ECheckBoxState::Checked);
	EXPECT_FALSE(Local.GetSemanticIds().IsSet());
	EXPECT_EQ(Names(), "");
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "Describe what you need and press Enter.");
}

TEST_F(FLocalMeaningTest, AnEmptyAnswerLeavesNoTilesAndCountsTheWholeProject)
{
	STeskuLocalLibrary& Local = MakeView();
	AnswerFindLocal([]() -> FJobAnswer { return MakeValue(Assets({})); });
	SearchFor(TEXT("a spaceship"));
	Finish();
	// A result that is set but empty means the search ran and found nothing. An unset one means no
	// search yet, and leads to a different text in the empty grid.
	ASSERT_TRUE(Local.GetSemanticIds().IsSet());
	EXPECT_EQ(Names(), "");
	EXPECT_EQ(Count(), "0 of 3 Tesku assets in this project");
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "Nothing here matches. Clear a chip or change the words.");
}

TEST_F(FLocalMeaningTest, AFailedSearchShowsWhyAndKeepsThePreviousResult)
{
	STeskuLocalLibrary& Local = MakeView();
	AnswerFindLocal([]() -> FJobAnswer { return MakeValue(Assets({TEXT("b")})); });
	SearchFor(TEXT("a bench"));
	Finish();
	ASSERT_EQ(Names(), "Bench");

	struct FCase { const char* What; TFunction<FJobAnswer()> Answer; const char* Status; };
	const FCase Cases[] = {
		{"failed", []() -> FJobAnswer { return MakeError(FTeskuError::Network(TEXT("Tesku could not be reached."))); }, "Tesku could not be reached."},
		{"failed without a message", []() -> FJobAnswer { return MakeError(FTeskuError::Network(FString())); }, "Search by meaning failed."},
	};
	for (const FCase& Case : Cases)
	{
		// The previous search has used up the old promise. The flag is reset with it, or Release
		// would skip the new gate and the job would never end.
		Gate = std::promise<void>();
		bReleased = false;
		AnswerFindLocal(Case.Answer);
		// The words are still in the box, so Enter alone starts the next search.
		ASSERT_TRUE(FSlateTesting::Commit(FindIn(TEXT("Local.Search")).ToSharedRef()));
		ASSERT_TRUE(Local.IsSemanticBusy()) << Case.What;
		EXPECT_EQ(Names(), "Bench") << "the previous result stays while it runs";
		Finish();
		EXPECT_FALSE(Local.IsSemanticBusy()) << Case.What;
		EXPECT_EQ(Count(), Case.Status) << Case.What;
		EXPECT_EQ(Names(), "Bench") << Case.What;
	}

	// A refusal is told at once and nothing is polled.
	Ran.Reset();
	// The missing answer function is never called, because the refusal returns before a job is
	// made. For the same reason Gate needs no renewal here.
	AnswerFindLocal(nullptr, FTeskuError::Busy(TEXT("A search by meaning is already running.")));
	ASSERT_TRUE(FSlateTesting::Commit(FindIn(TEXT("Local.Search")).ToSharedRef()));
	EXPECT_EQ(Ran.Num(), 1);
	EXPECT_FALSE(Local.IsSemanticBusy());
	EXPECT_EQ(Count(), "A search by meaning is already running.");
	Local.SetSemantic(ECheckBoxState::Checked);
	// Bench would have counted as one, so the zero shows that setting the box again drops the old
	// result as well as the message.
	EXPECT_EQ(Count(), "0 of 3 Tesku assets in this project") << "the box's change clears the message";
}

TEST_F(FLocalMeaningTest, AJobThatVanishedEndsTheSearchAsFailed)
{
	STeskuLocalLibrary& Local = MakeView();
	// Replies with the id of a job that the manager never started, so the first poll finds nothing
	// under it.
	FTeskuCommandRegistry::Get().SetInterceptor([](FName, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
	{
		const TSharedRef<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetStringField(TEXT("job_id"), TEXT("job-that-is-gone"));
		OutAnswer = MakeValue(Reply);
		return true;
	});
	SearchFor(TEXT("a lamp"));
	ASSERT_TRUE(Local.IsSemanticBusy());
	UE::Testing::AdvanceMonotonicClock(0.2);
	UE::Testing::PumpOnce();
	EXPECT_FALSE(Local.IsSemanticBusy());
	EXPECT_EQ(Count(), "Search by meaning failed.");
	// The ticker went with its answer: a later poll time changes nothing.
	Local.SetSemantic(ECheckBoxState::Checked);
	// The message was cleared just before. If a ticker were still polling, "Search by meaning
	// failed." would come back here.
	UE::Testing::AdvanceMonotonicClock(0.2);
	UE::Testing::PumpOnce();
	EXPECT_EQ(Count(), "0 of 3 Tesku assets in this project");
	EXPECT_FALSE(Local.IsSemanticBusy());
}

TEST_F(FLocalMeaningTest, AViewClosedWhileItsSearchRunsIsLeftAlone)
{
	MakeView();
	AnswerFindLocal([]() -> FJobAnswer { return MakeValue(Assets({TEXT("a")})); });
	SearchFor(TEXT("something heavy"));
	const TWeakPtr<STeskuLocalLibrary> Gone = View;
	// The fixture and the window both own the view, so each must let go before the weak pointer
	// can expire. The job is still waiting on its gate at this moment.
	View.Reset();
	FSlateApplication::Get().DestroyWindowImmediately(ViewWindow.ToSharedRef());
	ViewWindow.Reset();
	ASSERT_FALSE(Gone.IsValid()) << "the poll holds the view weakly";
	// The job ends and the poll comes due with no view left. The search's result has nowhere to
	// go, yet the job itself must still finish normally.
	Finish();
	UE::Testing::AdvanceMonotonicClock(0.2);
	UE::Testing::PumpOnce();
	EXPECT_TRUE(Job->IsTerminal());
}
