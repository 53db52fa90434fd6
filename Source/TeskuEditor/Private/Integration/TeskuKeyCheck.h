// FTeskuKeyCheck: whether the service accepts the API key, asked the way any caller asks (the
// credits command, then the update check), followed on the core ticker so the editor never waits.
#pragma once

#include "Containers/Ticker.h"
#include "CoreMinimal.h"
#include "Styling/SlateColor.h"

class FJsonObject;

enum class ETeskuKeyCheckState : uint8
{
	Idle = 0,
	Checking = 1,
	Connected = 2,
	Failed = 3,
};

/** How a followed job ended: ok, its result (may be null) and its message or error message. */
using FTeskuJobCompletion = TFunction<void(bool bOk, const TSharedPtr<FJsonObject>& Result, const FString& Message)>;

class FTeskuKeyCheck
{
public:
	/** How often a followed job is looked at. */
	static constexpr float PollSeconds = 0.2f;

	static FTeskuKeyCheck& Get();

	/** The form of a service key: a live or test prefix (any case), 32 characters or more, no
	 *  inner space; blanks around it are ignored. */
	static bool LooksLikeKey(const FString& Text);

	/** Starts a live check now; nothing while one runs. */
	void Start();
	/** Starts one when none was started this session, none has an answer and a key is present. */
	void StartIfNeeded();
	/** Forgets the answer; checks still running answer nowhere. */
	void Reset();
	/** Ok green when connected, danger red when failed, the widget's foreground otherwise. */
	FSlateColor StatusColor() const;
	/** Module shut-down: stops following jobs, so a late answer lands nowhere. */
	void Shutdown();
	/** Jobs being followed now. */
	int32 NumFollowedJobs() const { return WaitTickers.Num(); }

	ETeskuKeyCheckState State = ETeskuKeyCheckState::Idle;
	/** Start has run in this editor session. */
	bool bStarted = false;
	/** Raised by every Start and Reset; an answer made under an older value is dropped. */
	int32 Serial = 0;
	FString StatusText;
	FString UpdateNote;

private:
	FTeskuKeyCheck() = default;

	void OnCreditsChecked(int32 StartedSerial, bool bOk, const TSharedPtr<FJsonObject>& Result, const FString& Message);
	void CheckUpdate();
	void OnUpdateChecked(int32 StartedSerial, bool bOk, const FString& Message);
	void WaitForJob(const FString& JobId, FTeskuJobCompletion Completion);

	TMap<int32, FTSTicker::FDelegateHandle> WaitTickers;
	int32 NextWaitId = 0;
};
