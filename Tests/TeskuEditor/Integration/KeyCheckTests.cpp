// The API key check: its form, the live check through refresh_credits and check_update against
// the fake service, answers that arrive after a reset or a shut-down, and refusals on the way.
#include "KeyCheckSupport.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobManager.h"

// A plain TEST without the fixture, because LooksLikeKey judges text alone and needs no service,
// session key or registry.
TEST(FTeskuKeyCheckFormTest, LooksLikeKeyTakesTheFormOnly)
{
	struct FCase
	{
		const char* Text;
		bool bKey;
	};
	// The fourth and fifth rows mark the length limit: nine characters of prefix plus 23 make 32
	// and pass, while 31 fail. White space around the key is ignored, but a space inside it is
	// not. The prefix may be in capitals and has to open the text, so the long enough "sk-" and
	// "xqoj_" rows fail on the prefix alone.
	const FCase Cases[] = {
		{"qoj_live_0123456789abcdef0123456789abcdef", true},
		{"  qoj_live_0123456789abcdef0123456789abcdef\r\n", true},
		{"QOJ_TEST_ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
		{"qoj_test_x2345678901234567890123", true},
		{"qoj_test_x234567890123456789012", false},
		{"", false},
		{"qoj_live_", false},
		{"qoj_live_0123", false},
		{"qoj_live_0123456789abcdef 0123456789abcde", false},
		{"sk-0123456789abcdef0123456789abcdef0123", false},
		{"xqoj_live_0123456789abcdef0123456789abcdef", false},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(FTeskuKeyCheck::LooksLikeKey(FString(UTF8_TO_TCHAR(Case.Text))), Case.bKey) << '"' << Case.Text << '"'; }
}

TEST_F(FTeskuKeyCheckTest, AnAcceptedKeyShowsTheBalanceThenTheUpdateNote)
{
	// The delay holds the answer back while the Checking state and its text are asserted below.
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1234)).WithDelay(0.2));
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	Check.Start();
	EXPECT_TRUE(Check.bStarted);
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Checking);
	EXPECT_EQ(Utf8(Check.StatusText), "Checking the key...");
	EXPECT_EQ(Check.StatusColor().GetColorUseRule(), ESlateColorStylingMode::UseColor_Foreground);

	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Connected);
	EXPECT_EQ(Utf8(Check.StatusText), "Connected: 1,234 credits.");
	EXPECT_EQ(Check.StatusColor().GetSpecifiedColor(), StyleColor(TEXT("Tesku.Colors.Ok")));
	// The update check reports after the key check, so Connected does not yet mean a note is
	// there. This needs a second wait of its own.
	ASSERT_TRUE(UE::Testing::PumpUntil([&] { return !Check.UpdateNote.IsEmpty(); }, 30.0));
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Connected);
	EXPECT_EQ(Check.NumFollowedJobs(), 0);
	// Exactly one credits request may have gone out, and it has to carry the fixture's key as a
	// bearer token.
	const std::vector<FFakeRequest> Seen = Service.Requests("GET", FakeAccount::Api("/account/credits"));
	ASSERT_EQ(Seen.size(), 1u);
	EXPECT_EQ(Seen[0].Header("Authorization"), "Bearer " + Utf8(TestKey));
}

// The 401 route decides the outcome here. The status text is the client's own wording for that
// code, not the "Bad key" sent by the service.
TEST_F(FTeskuKeyCheckTest, ARefusedKeyFailsWithTheClientsMessageAndChecksNoUpdate)
{
	FakeAccount::RouteCredits(Service, FFakeResponse::Error(401, "UNAUTHORIZED", "Bad key"));
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
	UseKey(TEXT("qoj_live_wrongwrongwrongwrongwrongwrong00"));
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	// The key was swapped after SetUp had already reset the check, so it is reset again to start
	// from a state that belongs to the new key.
	Check.Reset();
	Check.Start();
	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Failed);
	EXPECT_EQ(Utf8(Check.StatusText), "Test failed: Invalid API key. Update it in Editor Preferences > Plugins > Tesku.");
	EXPECT_EQ(Check.StatusColor().GetSpecifiedColor(), StyleColor(TEXT("Tesku.Colors.Danger")));
	// An update check begun by mistake would run as a job. Draining first gives it time to show
	// up, so the empty note and the zero request count mean something.
	DrainTeskuJobs();
	EXPECT_TRUE(Check.UpdateNote.IsEmpty());
	EXPECT_EQ(FakeAccount::AddonsRequests(Service), 0u);

	// With the session's key gone, a reset is the idle state with nothing to say.
	UseKey(FString());
	Check.Reset();
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	EXPECT_TRUE(Check.StatusText.IsEmpty());
}

TEST_F(FTeskuKeyCheckTest, BalancesAndAnswersOfOtherShapes)
{
	struct FCase
	{
		const char* Name;
		std::string CreditsAnswer;
		const char* Status;
	};
	// The balance is read only from a numeric total_credits. A missing field or the text "12"
	// still counts as connected, just without a number. 1234567 comes out grouped in thousands.
	const FCase Cases[] = {
		{"no balance in the answer", R"({"credits":5})", "Connected."},
		{"a balance as text", R"({"total_credits":"12"})", "Connected."},
		{"a large balance", FakeAccount::CreditsBody(1234567), "Connected: 1,234,567 credits."},
	};
	FakeAccount::RouteAddons(Service, FFakeResponse::Error(500, "DOWN", "down"));
	for (const FCase& Case : Cases)
	{
		// The service lives through the whole loop, so each case routes the credits path afresh to
		// get its own answer.
		FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, Case.CreditsAnswer));
		FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
		Check.Reset();
		Check.Start();
		ASSERT_TRUE(UntilAnswered()) << Case.Name;
		DrainTeskuJobs();
		// The update check has to be over before its missing note is asserted, and the next case
		// should not begin with this one's job still followed.
		UE::Testing::PumpUntil([&] { return Check.NumFollowedJobs() == 0; }, 30.0);
		EXPECT_EQ(Check.State, ETeskuKeyCheckState::Connected) << Case.Name;
		EXPECT_EQ(Utf8(Check.StatusText), Case.Status) << Case.Name;
		// A failed update check leaves no note and the connection stands.
		EXPECT_TRUE(Check.UpdateNote.IsEmpty()) << Case.Name;
	}
}

TEST_F(FTeskuKeyCheckTest, StartWhileCheckingChangesNothingAndAResetDropsTheLateAnswer)
{
	// A stalled answer stays open until ReleaseStalled, so the check remains in Checking for as
	// long as the test needs.
	FakeAccount::RouteCredits(Service, FFakeResponse::Stalled());
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	Check.Start();
	// Serial tells one check from the next. If the second Start leaves it alone and still follows
	// one job, no new check was begun.
	const int32 Serial = Check.Serial;
	Check.Start();
	EXPECT_EQ(Check.Serial, Serial);
	EXPECT_EQ(Check.NumFollowedJobs(), 1);

	Check.Reset();
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	// The answer is let go only after the reset, which makes it late. Waiting until no job is
	// followed proves it was seen and dropped, not merely still on its way.
	Service.ReleaseStalled();
	DrainTeskuJobs();
	ASSERT_TRUE(UE::Testing::PumpUntil([&] { return Check.NumFollowedJobs() == 0; }, 30.0));
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	EXPECT_TRUE(Check.StatusText.IsEmpty());
	EXPECT_TRUE(Check.UpdateNote.IsEmpty());
}

TEST_F(FTeskuKeyCheckTest, AResetThenStartFollowsTheNewCheckOnly)
{
	// The delay keeps the first refresh running through the Reset and the second Start, so there
	// is still a job to join.
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(7)).WithDelay(0.3));
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	Check.Start();
	Check.Reset();
	Check.Start();
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Checking);
	// The running refresh is joined: both checks follow it, only the second may answer.
	EXPECT_EQ(Check.NumFollowedJobs(), 2);
	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(Utf8(Check.StatusText), "Connected: 7 credits.");
}

TEST_F(FTeskuKeyCheckTest, RefusalsAndVanishedJobsAreFailuresWithoutAKeyNothingRuns)
{
	struct FCase
	{
		const char* Name;
		FTeskuCommandResult Answer;
		const char* Status;
	};
	// A well-formed success answer whose job id belongs to no job.
	TSharedPtr<FJsonObject> Unknown = MakeShared<FJsonObject>();
	Unknown->SetStringField(TEXT("job_id"), TEXT("000000000000"));
	// An error answer passes its own message on. The other two are successes that leave no job to
	// follow, and both end in the same "stopped" text instead of staying in Checking.
	const FCase Cases[] = {
		{"refused at once", MakeError(FTeskuError::Service(TEXT("No session."), TEXT("auth"))), "Test failed: No session."},
		{"a job that is not there", MakeValue(Unknown), "Test failed: the check stopped before it answered."},
		{"no job id", MakeValue(MakeShared<FJsonObject>()), "Test failed: the check stopped before it answered."},
	};
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	for (const FCase& Case : Cases)
	{
		// Returning true makes OutAnswer the command's answer; returning false lets other commands
		// through. Each turn of the loop replaces the interceptor of the turn before.
		FTeskuCommandRegistry::Get().SetInterceptor([&Case](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
			{
				if (Name != FName(TEXT("refresh_credits"))) { return false; }
				OutAnswer = Case.Answer;
				return true;
			});
		Check.Reset();
		Check.Start();
		ASSERT_TRUE(UntilAnswered()) << Case.Name;
		EXPECT_EQ(Check.State, ETeskuKeyCheckState::Failed) << Case.Name;
		EXPECT_EQ(Utf8(Check.StatusText), Case.Status) << Case.Name;
	}

	int32 Calls = 0;
	// Counts commands of whatever name without answering them, so zero means Start ran nothing at
	// all.
	FTeskuCommandRegistry::Get().SetInterceptor([&Calls](FName, const TSharedPtr<FJsonObject>&, FTeskuCommandResult&) { ++Calls; return false; });
	UseKey(FString());
	// There is no Reset before this Start: the state is still Failed from the last case, so Start
	// itself has to bring back Idle and clear the old text.
	Check.Start();
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	EXPECT_TRUE(Check.StatusText.IsEmpty());
	EXPECT_EQ(Calls, 0);
}

// bStarted is the once-per-session mark. A call without a key leaves it unset, so the first call
// with a key still runs. Reset does not clear it, so the third call runs nothing and Calls stays
// at 1. This is why the fixture's ForgetCheck clears the flag separately.
TEST_F(FTeskuKeyCheckTest, StartIfNeededChecksAPresentKeyOncePerSession)
{
	int32 Calls = 0;
	FTeskuCommandRegistry::Get().SetInterceptor([&Calls](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
		{
			if (Name != FName(TEXT("refresh_credits"))) { return false; }
			++Calls;
			OutAnswer = MakeError(FTeskuError::Service(TEXT("No."), TEXT("auth")));
			return true;
		});
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	UseKey(FString());
	Check.StartIfNeeded();
	EXPECT_FALSE(Check.bStarted);
	UseKey(TestKey);
	Check.StartIfNeeded();
	Check.Reset();
	Check.StartIfNeeded();
	EXPECT_EQ(Calls, 1);
	EXPECT_TRUE(Check.bStarted);
}

TEST_F(FTeskuKeyCheckTest, ShutDownFollowsNoJobAndALateAnswerLandsNowhere)
{
	FakeAccount::RouteCredits(Service, FFakeResponse::Stalled());
	FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
	Check.Start();
	const int32 Serial = Check.Serial;
	Check.Shutdown();
	// Unlike Reset, which goes on following a running job until it ends, Shutdown lets go of it at
	// once.
	EXPECT_EQ(Check.NumFollowedJobs(), 0);
	EXPECT_GT(Check.Serial, Serial);
	// Nothing follows the job any more, so the check can be started again later.
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	Service.ReleaseStalled();
	DrainTeskuJobs();
	// Three polling periods give a poll left behind by mistake the chance to run and change the
	// state.
	UE::Testing::PumpFor(FTeskuKeyCheck::PollSeconds * 3);
	EXPECT_EQ(Check.State, ETeskuKeyCheckState::Idle);
	EXPECT_TRUE(Check.StatusText.IsEmpty());
}
