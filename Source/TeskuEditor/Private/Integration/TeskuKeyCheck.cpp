/*
 * Asks the service for the credit balance through the command registry and turns the end of that
 * job into State and StatusText. A good answer leads on to the update check, whose job message
 * ends up in UpdateNote. Both jobs are followed by the same ticker poll in WaitForJob, and each
 * answer carries the Serial it was asked under, so a later Start, Reset or Shutdown makes it count
 * for nothing. State, Serial and the texts are plain members of one shared instance, which the
 * settings page reads directly.
 */
#include "Integration/TeskuKeyCheck.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuConfig.h"
#include "Styling/ISlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiReplies.h"

#define LOCTEXT_NAMESPACE "TeskuKeyCheck"

namespace Tesku::Private::KeyCheck
{
	const TCHAR* const FailedPrefix = TEXT("Test failed: ");
	const TCHAR* const Vanished = TEXT("the check stopped before it answered.");
	constexpr double CommandTimeoutSeconds = 120.0;

	FTeskuEnvelope RunLocal(const TCHAR* Command)
	{
		return FTeskuCommandRegistry::Get().Execute(FName(Command), MakeShared<FJsonObject>(), ETeskuScope::Local, CommandTimeoutSeconds);
	}

	FString JobIdOf(const FTeskuEnvelope& Reply)
	{
		return FTeskuParams::Str(FTeskuParams::Obj(Reply.Body, TEXT("result")), TEXT("job_id"), FString());
	}

	FSlateColor StyleColor(const TCHAR* Name)
	{
		// Before the style set exists (a commandlet) the line keeps the widget's colour.
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(Name)) : FSlateColor::UseForeground();
	}
}

FTeskuKeyCheck& FTeskuKeyCheck::Get()
{
	static FTeskuKeyCheck Check;
	return Check;
}

// Judges the form only. Either prefix is 9 characters long, so at least 23 must follow it to reach
// 32.
bool FTeskuKeyCheck::LooksLikeKey(const FString& Text)
{
	const FString Key = Text.TrimStartAndEnd();
	const bool bPrefix = Key.StartsWith(TEXT("qoj_live_"), ESearchCase::IgnoreCase) || Key.StartsWith(TEXT("qoj_test_"), ESearchCase::IgnoreCase);
	return bPrefix && Key.Len() >= 32 && !Key.Contains(TEXT(" "));
}

void FTeskuKeyCheck::Start()
{
	using namespace Tesku::Private::KeyCheck;
	if (State == ETeskuKeyCheckState::Checking) { return; }
	bStarted = true;
	// Raised even when no check follows: State is already Connected while the update job is
	// followed, so a second Start can overlap it, and its old note must not come in late.
	++Serial;
	UpdateNote.Empty();
	if (!FTeskuConfig::Effective().HasKey())
	{
		State = ETeskuKeyCheckState::Idle;
		StatusText.Empty();
		return;
	}
	const FTeskuEnvelope Reply = RunLocal(TEXT("refresh_credits"));
	if (!Reply.Ok())
	{
		State = ETeskuKeyCheckState::Failed;
		StatusText = FString(FailedPrefix) + TeskuUi::ErrorMessage(Reply);
		return;
	}
	State = ETeskuKeyCheckState::Checking;
	StatusText = TEXT("Checking the key...");
	const int32 StartedSerial = Serial;
	WaitForJob(JobIdOf(Reply), [this, StartedSerial](bool bOk, const TSharedPtr<FJsonObject>& Result, const FString& Message)
		{ OnCreditsChecked(StartedSerial, bOk, Result, Message); });
}

void FTeskuKeyCheck::StartIfNeeded()
{
	if (!bStarted && State == ETeskuKeyCheckState::Idle && FTeskuConfig::Effective().HasKey()) { Start(); }
}

// Leaves the tickers running: a followed job is polled to its end and still counted, but its
// answer fails the Serial test. With Serial 1 at Start, Reset makes it 2, and OnCreditsChecked(1,
// ...) returns at once.
void FTeskuKeyCheck::Reset()
{
	++Serial;
	State = ETeskuKeyCheckState::Idle;
	StatusText.Empty();
	UpdateNote.Empty();
}

FSlateColor FTeskuKeyCheck::StatusColor() const
{
	using namespace Tesku::Private::KeyCheck;
	switch (State)
	{
	case ETeskuKeyCheckState::Connected: return StyleColor(TEXT("Tesku.Colors.Ok"));
	case ETeskuKeyCheckState::Failed: return StyleColor(TEXT("Tesku.Colors.Danger"));
	default: return FSlateColor::UseForeground();
	}
}

void FTeskuKeyCheck::Shutdown()
{
	++Serial;
	for (const TPair<int32, FTSTicker::FDelegateHandle>& Wait : WaitTickers) { FTSTicker::RemoveTicker(Wait.Value); }
	WaitTickers.Empty();
	// A check that was following its job would otherwise stay Checking and refuse every Start.
	if (State == ETeskuKeyCheckState::Checking)
	{
		State = ETeskuKeyCheckState::Idle;
		StatusText.Empty();
	}
}

void FTeskuKeyCheck::OnCreditsChecked(int32 StartedSerial, bool bOk, const TSharedPtr<FJsonObject>& Result, const FString& Message)
{
	using namespace Tesku::Private::KeyCheck;
	if (StartedSerial != Serial) { return; }
	if (!bOk)
	{
		State = ETeskuKeyCheckState::Failed;
		StatusText = FString(FailedPrefix) + Message;
		return;
	}
	State = ETeskuKeyCheckState::Connected;
	// A result that is missing or has no numeric total_credits still means connected, only without
	// the amount.
	const TSharedPtr<FJsonValue> Credits = Result.IsValid() ? Result->TryGetField(TEXT("total_credits")) : nullptr;
	StatusText = Credits.IsValid() && Credits->Type == EJson::Number
		? FText::Format(LOCTEXT("Connected", "Connected: {0} credits."), FText::AsNumber(Credits->AsNumber())).ToString()
		: FString(TEXT("Connected."));
	CheckUpdate();
}

void FTeskuKeyCheck::CheckUpdate()
{
	using namespace Tesku::Private::KeyCheck;
	const FTeskuEnvelope Reply = RunLocal(TEXT("check_update"));
	// A failed update check stays silent: the key has been accepted, so State remains Connected
	// and UpdateNote empty.
	if (!Reply.Ok()) { return; }
	const int32 StartedSerial = Serial;
	WaitForJob(JobIdOf(Reply), [this, StartedSerial](bool bOk, const TSharedPtr<FJsonObject>&, const FString& Message)
		{ OnUpdateChecked(StartedSerial, bOk, Message); });
}

void FTeskuKeyCheck::OnUpdateChecked(int32 StartedSerial, bool bOk, const FString& Message)
{
	if (StartedSerial == Serial && bOk) { UpdateNote = Message; }
}

void FTeskuKeyCheck::WaitForJob(const FString& JobId, FTeskuJobCompletion Completion)
{
	using namespace Tesku::Private::KeyCheck;
	const int32 WaitId = NextWaitId++;
	const FTSTicker::FDelegateHandle Handle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda(
		[this, WaitId, JobId, Completion = MoveTemp(Completion)](float) -> bool
		{
			const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
			// Status, result and messages are read only once bFinalized is set; true keeps the
			// ticker for another look in 0.2 seconds.
			if (Job.IsValid() && !Job->bFinalized.load()) { return true; }
			// Taken out before Completion runs, because Completion may call CheckUpdate and so add
			// the next wait to this same map. Returning false afterwards ends this ticker.
			WaitTickers.Remove(WaitId);
			if (!Job.IsValid())
			{
				Completion(false, nullptr, Vanished);
				return false;
			}
			const bool bOk = Job->GetStatus() == ETeskuJobStatus::Succeeded;
			Completion(bOk, Job->GetResult(), bOk ? Job->GetMessage() : Job->GetError().Message);
			return false;
		}), PollSeconds);
	WaitTickers.Add(WaitId, Handle);
}

#undef LOCTEXT_NAMESPACE
