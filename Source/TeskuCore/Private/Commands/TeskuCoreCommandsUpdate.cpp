// The update check: one authenticated ask of the service for the newest plug-in build for this
// engine, whose outcome lands in the account state.
#include "Commands/TeskuCoreCommands.h"

#include <limits>
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "TeskuVersion.h"

namespace
{
	/** The leading decimal integer of a part (blanks and a sign allowed first), held to int64. */
	int64 LeadingNumber(const FString& Part)
	{
		// Text after the digits is ignored and a part without digits gives 0: " -12rc" reads as
		// -12, "beta" as 0.
		int32 Index = 0;
		while (Index < Part.Len() && FChar::IsWhitespace(Part[Index]))
		{
			++Index;
		}
		bool bNegative = false;
		if (Index < Part.Len() && (Part[Index] == TEXT('+') || Part[Index] == TEXT('-')))
		{
			bNegative = Part[Index] == TEXT('-');
			++Index;
		}
		// Counted as a magnitude up to just past int64's reach, so a long run of digits saturates.
		uint64 Magnitude = 0;
		// 2^63, one more than the largest int64 and exactly the magnitude of the smallest, so one
		// cap serves both signs.
		constexpr uint64 Cap = (uint64)std::numeric_limits<int64>::max() + 1;
		for (; Index < Part.Len() && Part[Index] >= TEXT('0') && Part[Index] <= TEXT('9'); ++Index)
		{
			const uint64 Digit = (uint64)(Part[Index] - TEXT('0'));
			// The test comes before the multiplication, which could otherwise wrap. With
			// 922337203685477580 counted and a 9 to come, (Cap - 9) / 10 is 922337203685477579, so
			// the result is Cap. Once there it stays there, whatever digits follow.
			Magnitude = Magnitude > (Cap - Digit) / 10 ? Cap : Magnitude * 10 + Digit;
		}
		if (bNegative)
		{
			// Cap itself does not fit in int64, so the smallest value is returned directly instead
			// of negating a cast.
			return Magnitude >= Cap ? std::numeric_limits<int64>::min() : -(int64)Magnitude;
		}
		return Magnitude >= Cap ? std::numeric_limits<int64>::max() : (int64)Magnitude;
	}

	// What a finished check leaves in the account state. Latest stays empty when the service
	// offers nothing for this engine.
	struct FUpdateOutcome
	{
		FString Latest;
		bool bAvailable = false;
		FString Note;
	};

	// All four fields change under one lock, so a reader holding it never sees the version of one
	// check beside the note of another.
	void StoreOutcome(const FUpdateOutcome& Outcome)
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		State.LatestVersion = Outcome.Latest;
		State.bUpdateAvailable = Outcome.bAvailable;
		State.UpdateCheckedAt = FDateTime::UtcNow();
		State.UpdateNote = Outcome.Note;
	}

	// The key and endpoint are captured by value, because the work can outlive the settings that
	// CheckUpdate passes by reference.
	FTeskuJobManager::FWork UpdateWork(const FTeskuEffectiveSettings& Settings)
	{
		return [ApiKey = Settings.ApiKey, Endpoint = Settings.ApiEndpoint](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(ApiKey, Endpoint);
			FTeskuRequestOptions Options;
			Options.bRetry = true;
			Options.TimeoutSeconds = 120.0f;
			Options.Cancel = Context.CancelFlag();

			const FString Current = FTeskuVersion::Get();
			const FString Engine = FTeskuVersion::EngineMinor();
			TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("current"), Current);
			Result->SetStringField(TEXT("engine"), Engine);
			Result->SetStringField(TEXT("download_url"), FTeskuVersion::DownloadUrl());
			Result->SetBoolField(TEXT("authenticated"), true);
			// Defaults for the outcomes that offer nothing: they return with false and a null
			// latest, and only a version found below overwrites the two fields.
			Result->SetBoolField(TEXT("update_available"), false);
			Result->SetField(TEXT("latest"), MakeShared<FJsonValueNull>());

			const FString Path = FString::Printf(TEXT("/addons?addon=%s&engine=%s"), FTeskuVersion::AddonName(), *Engine);
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), Path, nullptr, Options);

			FUpdateOutcome Outcome;
			if (Answer.HasError())
			{
				const FTeskuError& Error = Answer.GetError();
				// The service knows no such add-on or engine: nothing is offered.
				if (Error.Kind != ETeskuErrorKind::Api || (Error.Status != 400 && Error.Status != 404))
				{
					// Leaves before StoreOutcome, so after a network fault, for example, the
					// account state keeps the result and time of the last completed check.
					return MakeError(Answer.StealError());
				}
				Outcome.Note = TEXT("No update available.");
			}
			else
			{
				Outcome.Latest = FTeskuCoreCommands::LatestVersionFor(Answer.GetValue(), Engine);
				if (Outcome.Latest.IsEmpty())
				{
					Outcome.Note = FString::Printf(TEXT("No update available for Unreal Engine %s."), *Engine);
				}
				else
				{
					// An offered version equal to or older than the current one counts as up to
					// date. With 1.4.2 installed and 1.10.0 offered, the second parts decide, 4
					// against 10, and the update is available.
					Outcome.bAvailable = FTeskuCoreCommands::CompareVersions(Current, Outcome.Latest) < 0;
					Outcome.Note = Outcome.bAvailable
						? FString::Printf(TEXT("Tesku %s is available for Unreal Engine %s (you have %s)."), *Outcome.Latest, *Engine, *Current)
						: FString::Printf(TEXT("Tesku %s is up to date."), *Current);
					Result->SetStringField(TEXT("latest"), Outcome.Latest);
					Result->SetBoolField(TEXT("update_available"), Outcome.bAvailable);
				}
			}
			StoreOutcome(Outcome);
			Context.Info(Outcome.Note);
			return MakeValue(Result);
		};
	}
}

FTeskuCommandResult FTeskuCoreCommands::CheckUpdate(const TSharedPtr<FJsonObject>& Params)
{
	// A session that cannot be opened ends here, before a job exists, so bUpdateCheckStarted is
	// left alone and CheckUpdateOnce can still try later.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	const TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("check_update"), Params,
		FName(TEXT("account")), TEXT("The account is being refreshed."), TEXT("Checking for updates..."), UpdateWork(Session.GetValue()));
	if (Started.HasValue())
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		// Set only when the job really started. A check asked for by hand sets it too, and
		// CheckUpdateOnce then does not start another.
		State.bUpdateCheckStarted = true;
	}
	return JobStartReply(Started);
}

bool FTeskuCoreCommands::CheckUpdateOnce()
{
	{
		// The inner block releases the lock before the settings are read and the command runs, so
		// it is not held across either.
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		if (State.bUpdateCheckStarted)
		{
			return false;
		}
	}
	// Without a key nothing is marked as started, so a later call, made once a key is configured,
	// can still run the check.
	if (FTeskuConfig::Effective().ApiKey.IsEmpty())
	{
		return false;
	}
	return FTeskuCommandRegistry::Get().Execute(FName(TEXT("check_update")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0).Ok();
}

// Reads three shapes of answer. For engine "5.4", {"latest":{"5.4":{"version":"1.2.0"}}},
// {"latest":{"5.4":"1.2.0"}} and the flat {"version":"1.2.0"} all give "1.2.0". Empty text means
// that no version is offered.
FString FTeskuCoreCommands::LatestVersionFor(const TSharedPtr<FJsonObject>& Answer, const FString& Engine)
{
	if (!Answer.IsValid())
	{
		return FString();
	}
	const TSharedPtr<FJsonObject>* Latest = nullptr;
	if (Answer->TryGetObjectField(TEXT("latest"), Latest))
	{
		const TSharedPtr<FJsonObject>* Entry = nullptr;
		if ((*Latest)->TryGetObjectField(Engine, Entry))
		{
			return FTeskuParams::Str(*Entry, TEXT("version"), FString());
		}
		FString Text;
		if ((*Latest)->TryGetStringField(Engine, Text))
		{
			return Text;
		}
		// Once a "latest" object is present it decides alone: with no entry for this engine the
		// top-level version is not used, as it may belong to another engine.
		return FString();
	}
	return FTeskuParams::Str(Answer, TEXT("version"), FString());
}

// Returns -1, 0 or 1 from the first part that differs, compared as numbers, so 1.10 is above 1.9.
// Missing parts count as 0, which makes 1.2 equal to 1.2.0. Text after a part's digits has no
// weight, so 1.2.0-beta also equals 1.2.0.
int32 FTeskuCoreCommands::CompareVersions(const FString& A, const FString& B)
{
	TArray<FString> PartsA;
	TArray<FString> PartsB;
	// The last argument drops empty parts, so "1..2" is read as 1.2.
	A.ParseIntoArray(PartsA, TEXT("."), true);
	B.ParseIntoArray(PartsB, TEXT("."), true);
	const int32 Count = FMath::Max(PartsA.Num(), PartsB.Num());
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const int64 NumberA = PartsA.IsValidIndex(Index) ? LeadingNumber(PartsA[Index]) : 0;
		const int64 NumberB = PartsB.IsValidIndex(Index) ? LeadingNumber(PartsB[Index]) : 0;
		if (NumberA != NumberB)
		{
			return NumberA < NumberB ? -1 : 1;
		}
	}
	return 0;
}
