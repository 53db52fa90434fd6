// The update check: the version lookup's answers and notes, once per run, and the version rules.
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCoreCommands.h"
#include "CoreCommandTestSupport.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuVersion.h"

using namespace JobTest;

// Pins the ordering rules that decide whether a version counts as newer. Parts are compared as
// numbers, so 0.1.10 comes after 0.1.9, which a comparison of text would get wrong.
TEST(TeskuUpdateCheck, CompareVersionsPartByPart)
{
	struct FCase
	{
		const char* A;
		const char* B;
		int32 Order;
	};
	// Missing parts count as 0, so 0.1 equals 0.1.0 and an empty text equals 0.0. A part is read
	// up to its first character that is not a digit: "3-beta" is 3 and "x" is 0. Leading space is
	// ignored, "1..2" equals "1.2", and a minus sign is honoured, which puts -1 below 0.
	const FCase Cases[] = {
		{"0.1.9", "0.1.10", -1},
		{"0.2", "0.1.10", 1},
		{"0.1", "0.1.0", 0},
		{"1.0.0", "0.9.9", 1},
		{"1.2.3-beta", "1.2.3", 0},
		{"1..2", "1.2", 0},
		{" 2.x", "2.0", 0},
		{"", "0.0", 0},
		{"-1", "0", -1},
		// Digits beyond int64's reach are held at its top, never wrapped.
		{"99999999999999999999999.1", "9223372036854775807.1", 0},
		{"99999999999999999999999", "1", 1},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuCoreCommands::CompareVersions(FString(UTF8_TO_TCHAR(Case.A)), FString(UTF8_TO_TCHAR(Case.B))), Case.Order) << Case.A << " vs " << Case.B;
		// The same pair the other way round must give the opposite sign, so a rule that treats
		// only one side specially is caught.
		EXPECT_EQ(FTeskuCoreCommands::CompareVersions(FString(UTF8_TO_TCHAR(Case.B)), FString(UTF8_TO_TCHAR(Case.A))), -Case.Order) << Case.B << " vs " << Case.A;
	}
}

TEST(TeskuUpdateCheck, LatestVersionForReadsThePerEngineEntryOrTheFlatVersion)
{
	// The flat 9.9.9 is there to be ignored: once "latest" is an object, only the entry of the
	// asked engine counts. Entries come in two forms, an object with a "version" and a plain
	// string.
	const TSharedPtr<FJsonObject> PerEngine =
		JsonObject(R"({"version":"9.9.9","latest":{"5.7":{"version":"1.4.0","releasedAt":"x"},"5.8":{"version":"1.5.0"},"5.9":"1.6.0"}})");
	struct FCase
	{
		TSharedPtr<FJsonObject> Answer;
		const TCHAR* Engine;
		const char* Version;
	};
	// Engine 5.6 has no entry and gives an empty text, not 9.9.9. The flat version is used when
	// "latest" is absent or null, and an empty or null answer gives an empty text as well.
	const FCase Cases[] = {
		{PerEngine, TEXT("5.7"), "1.4.0"},
		{PerEngine, TEXT("5.8"), "1.5.0"},
		{PerEngine, TEXT("5.9"), "1.6.0"},
		{PerEngine, TEXT("5.6"), ""},
		{JsonObject(R"({"version":"1.2.3","name":"unreal"})"), TEXT("5.7"), "1.2.3"},
		{JsonObject(R"({"version":"1.2.3","latest":null})"), TEXT("5.7"), "1.2.3"},
		{JsonObject(R"({})"), TEXT("5.7"), ""},
		{nullptr, TEXT("5.7"), ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FTeskuCoreCommands::LatestVersionFor(Case.Answer, Case.Engine)), Case.Version) << Utf8(Case.Engine) << " " << Condensed(Case.Answer);
	}
}

class FTeskuUpdateCheckTest : public FTeskuCoreCommandsTest
{
protected:
	/** Runs check_update against the answer and gives its finished job. */
	TSharedRef<FTeskuJob> CheckWith(FFakeResponse Answer)
	{
		FakeAccount::RouteAddons(Service, std::move(Answer));
		return FinishedJob(Result(TEXT("check_update")));
	}

	// Builds the state again on each call, so it has to be called after the check whose outcome is
	// wanted.
	static TSharedPtr<FJsonObject> AccountBlock() { return FTeskuCoreCommands::BuildState()->GetObjectField(TEXT("account")); }
};

TEST_F(FTeskuUpdateCheckTest, CheckUpdateOnceAsksTheServiceOncePerRunWithTheEngine)
{
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
	// The ids are noted before the call, so that jobs left in the manager by earlier work are not
	// taken for the new one.
	TSet<FString> Earlier;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false)) { Earlier.Add(Job->Id); }
	EXPECT_TRUE(FTeskuCoreCommands::CheckUpdateOnce());
	// The job may have ended, and even been finalized, before the call returned: it is the one
	// job the manager did not hold before, whatever its state.
	TArray<TSharedRef<FTeskuJob>> Jobs;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		if (!Earlier.Contains(Job->Id)) { Jobs.Add(Job); }
	}
	ASSERT_EQ(Jobs.Num(), 1);
	EXPECT_EQ(Utf8(Jobs[0]->Kind), "check_update");
	ASSERT_TRUE(WaitFinalized(Jobs[0]));

	// The first job has ended by now, so this refusal comes from the once per run rule and not
	// from a check that is still going.
	EXPECT_FALSE(FTeskuCoreCommands::CheckUpdateOnce());
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty());
	const std::vector<FFakeRequest> Seen = Service.Requests("GET", FakeAccount::Api("/addons"));
	// The size is asserted before the first request is read. One request after two calls shows
	// that the second never reached the service.
	ASSERT_EQ(Seen.size(), 1u);
	EXPECT_EQ(Seen[0].QueryParam("addon"), "unreal");
	EXPECT_EQ(Seen[0].QueryParam("engine"), Utf8(FTeskuVersion::EngineMinor()));
	EXPECT_EQ(Seen[0].Header("Authorization"), "Bearer " + Utf8(TestKey));

	// A direct command is not held to once per run.
	FinishedJob(Result(TEXT("check_update")));
	// One request from CheckUpdateOnce and one from the direct command make two.
	EXPECT_EQ(FakeAccount::AddonsRequests(Service), 2u);
}

TEST_F(FTeskuUpdateCheckTest, CheckUpdateOnceWithoutAKeyAsksNothing)
{
	ForgetKey();
	// Without a key the call stops before any request and leaves the flag unset, so the one check
	// of this run is not used up and can still be made once there is a key.
	EXPECT_FALSE(FTeskuCoreCommands::CheckUpdateOnce());
	const FTeskuEnvelope Direct = Run(TEXT("check_update"));
	EXPECT_EQ(ErrorCode(Direct), "auth");
	EXPECT_EQ(Service.Count(), 0u);
	// The flag belongs to the shared account state, so it is read under that state's lock.
	FScopeLock ScopeLock(&FTeskuAccountState::Get().Lock);
	EXPECT_FALSE(FTeskuAccountState::Get().bUpdateCheckStarted);
}

TEST_F(FTeskuUpdateCheckTest, AHeldAccountKeyRefusesTheCheckAndLeavesTheFlagUnset)
{
	std::atomic<bool> Release{false};
	// Occupies the "account" key that check_update needs. The text given here is the one the
	// refused command must return with its "busy" code. Release is shared with the job and has to
	// outlive it.
	const TSharedRef<FTeskuJob> Holder = StartJob(TEXT("account_holder"), WaitsFor(Release), FName(TEXT("account")), TEXT("The account is being refreshed."));
	EXPECT_FALSE(FTeskuCoreCommands::CheckUpdateOnce());
	const FTeskuEnvelope Refused = Run(TEXT("check_update"));
	EXPECT_EQ(ErrorCode(Refused), "busy");
	EXPECT_EQ(ErrorMessage(Refused), "The account is being refreshed.");
	{
		FScopeLock ScopeLock(&FTeskuAccountState::Get().Lock);
		EXPECT_FALSE(FTeskuAccountState::Get().bUpdateCheckStarted);
	}
	Release = true;
	// Release is a local variable that the job reads, so the test must not return while the job is
	// still running.
	ASSERT_TRUE(WaitFinalized(Holder));
}

TEST_F(FTeskuUpdateCheckTest, ANewerFlatVersionIsAnUpdateShownInTheState)
{
	// 99.0.0 stands far above the current version, so the test does not change when the plugin's
	// own version goes up.
	const TSharedRef<FTeskuJob> Job = CheckWith(FFakeResponse::Json(200, R"({"version":"99.0.0"})"));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	const TSharedPtr<FJsonObject> Outcome = Job->GetResult();
	EXPECT_EQ(Keys(Outcome), (std::vector<std::string>{"current", "engine", "download_url", "authenticated", "update_available", "latest"}));
	EXPECT_EQ(Outcome->GetStringField(TEXT("current")), FTeskuVersion::Get());
	EXPECT_EQ(Outcome->GetStringField(TEXT("engine")), FTeskuVersion::EngineMinor());
	EXPECT_EQ(Outcome->GetStringField(TEXT("download_url")), FString(FTeskuVersion::DownloadUrl()));
	EXPECT_TRUE(Outcome->GetBoolField(TEXT("authenticated")));
	EXPECT_TRUE(Outcome->GetBoolField(TEXT("update_available")));
	EXPECT_EQ(Utf8(Outcome->GetStringField(TEXT("latest"))), "99.0.0");

	// The same outcome has to reach the account block that the interface reads, with the note
	// equal to the job's closing message.
	const TSharedPtr<FJsonObject> Account = AccountBlock();
	EXPECT_TRUE(Account->GetBoolField(TEXT("update_available")));
	EXPECT_EQ(Utf8(Account->GetStringField(TEXT("latest_version"))), "99.0.0");
	EXPECT_FALSE(Account->GetStringField(TEXT("update_checked_at")).IsEmpty());
	const FString Note = Account->GetStringField(TEXT("update_note"));
	EXPECT_EQ(Note, FString::Printf(TEXT("Tesku 99.0.0 is available for Unreal Engine %s (you have %s)."), *FTeskuVersion::EngineMinor(), *FTeskuVersion::Get()));
	EXPECT_EQ(Job->GetMessage(), Note);
}

TEST_F(FTeskuUpdateCheckTest, EachAnswerGivesItsOutcomeAndNote)
{
	const FString Engine = FTeskuVersion::EngineMinor();
	const FString Current = FTeskuVersion::Get();
	// With engine 5.7 this becomes
	// {"latest":{"5.7":{"version":"99.1.0"},"4.27":{"version":"100.0.0"}}}. The higher version of
	// the other engine must not be offered.
	const std::string PerEngine = R"({"latest":{")" + Utf8(Engine) + R"(":{"version":"99.1.0"},"4.27":{"version":"100.0.0"}}})";
	const std::string SameVersion = R"({"latest":{")" + Utf8(Engine) + R"(":")" + Utf8(Current) + R"("}})";
	const FString UpToDate = FString::Printf(TEXT("Tesku %s is up to date."), *Current);
	const FString NoneForEngine = FString::Printf(TEXT("No update available for Unreal Engine %s."), *Engine);

	struct FCase
	{
		FFakeResponse Answer;
		const char* Latest;
		bool bAvailable;
		FString Note;
	};
	// A null Latest means that no version is expected, except for the same-version case, where it
	// is simply not checked. The answers 404 and 400 count as "nothing to offer" and not as
	// failures, so their jobs succeed too.
	const FCase Cases[] = {
		{FFakeResponse::Json(200, R"({"version":"0.0.1"})"), "0.0.1", false, UpToDate},
		{FFakeResponse::Json(200, PerEngine), "99.1.0", true,
			FString::Printf(TEXT("Tesku 99.1.0 is available for Unreal Engine %s (you have %s)."), *Engine, *Current)},
		{FFakeResponse::Json(200, SameVersion), nullptr, false, UpToDate},
		{FFakeResponse::Json(200, R"({"latest":{"4.27":"100.0.0"},"version":"100.0.0"})"), nullptr, false, NoneForEngine},
		{FFakeResponse::Error(404, "NOT_FOUND", "No such add-on"), nullptr, false, FString(TEXT("No update available."))},
		{FFakeResponse::Error(400, "BAD_ENGINE", "Unknown engine"), nullptr, false, FString(TEXT("No update available."))},
	};
	for (const FCase& Case : Cases)
	{
		// Clears the outcome of the case before, so that an update found there can't pass for the
		// result of this one.
		ResetAccountState();
		const TSharedRef<FTeskuJob> Job = CheckWith(Case.Answer);
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Case.Note);
		const TSharedPtr<FJsonObject> Outcome = Job->GetResult();
		EXPECT_EQ(Outcome->GetBoolField(TEXT("update_available")), Case.bAvailable) << Utf8(Case.Note);
		EXPECT_TRUE(Outcome->GetBoolField(TEXT("authenticated")));
		const TSharedPtr<FJsonObject> Account = AccountBlock();
		EXPECT_EQ(Account->GetBoolField(TEXT("update_available")), Case.bAvailable);
		EXPECT_EQ(Account->GetStringField(TEXT("update_note")), Case.Note);
		if (Case.Latest)
		{
			EXPECT_EQ(Utf8(Outcome->GetStringField(TEXT("latest"))), Case.Latest);
		}
		else if (Case.Note != UpToDate)
		{
			EXPECT_EQ(Outcome->TryGetField(TEXT("latest"))->Type, EJson::Null) << Utf8(Case.Note);
			EXPECT_EQ(Utf8(Account->GetStringField(TEXT("latest_version"))), "");
		}
	}
}

TEST_F(FTeskuUpdateCheckTest, OtherFailuresFailTheJobAndLeaveTheLastOutcome)
{
	CheckWith(FFakeResponse::Json(200, R"({"version":"99.0.0"})"));
	// No reset in between: the first check left an update in the state, and a refused key must
	// fail the job without wiping it. Compare the 404 and 400 answers above, which replace the
	// outcome.
	const TSharedRef<FTeskuJob> Failed = CheckWith(FFakeResponse::Error(401, "UNAUTHORIZED", "Bad key"));
	EXPECT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Failed->GetError().Kind, ETeskuErrorKind::Auth);
	const TSharedPtr<FJsonObject> Account = AccountBlock();
	EXPECT_TRUE(Account->GetBoolField(TEXT("update_available")));
	EXPECT_EQ(Utf8(Account->GetStringField(TEXT("latest_version"))), "99.0.0");
}
