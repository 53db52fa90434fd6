// The relay client's own operations: starting and stopping its thread, following the settings,
// the status, render uploads and the tuning values. The thread's work lives in FTeskuRelayCore.
#include "Server/TeskuRelayClient.h"

#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Misc/App.h"
#include "Misc/ScopeLock.h"
#include "PlatformHttp.h"
#include "Server/TeskuRelayCore.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuSettings.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"

namespace
{
	const TCHAR* const NoKeyMessage = TEXT("Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	const TCHAR* const NoThreadMessage = TEXT("The agent connection thread could not start.");
	constexpr float RequestWaitStepSeconds = 0.01f;
	/** At process exit: the longest an exchange takes to end after a stop, and a little more. */
	constexpr uint32 ExitWaitMilliseconds = 6000;

	/** The relay thread's body; it holds the core, never the client. */
	class FTeskuRelayRunnable final : public FRunnable
	{
	public:
		explicit FTeskuRelayRunnable(const TSharedRef<FTeskuRelayCore>& InCore) : Core(InCore) {}

		uint32 Run() override
		{
			Core->Run();
			Core->RunEnded->Trigger();
			return 0;
		}

		void Stop() override { Core->bStopRequested.store(true); }

	private:
		TSharedRef<FTeskuRelayCore> Core;
	};

	/** Waits up to that long until no relayed request runs. */
	void WaitForRequests(const TSharedRef<FTeskuRelayCore>& Core, double Seconds)
	{
		const double Deadline = FPlatformTime::Seconds() + Seconds;
		while (Core->InFlight.load() > 0 && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::SleepNoStats(RequestWaitStepSeconds); }
	}

	TSharedPtr<FJsonObject> MakeConnectBody()
	{
		TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetNumberField(TEXT("protocol"), FTeskuRelayClient::ProtocolVersion);
		Body->SetStringField(TEXT("app"), FTeskuRelayClient::App);
		Body->SetStringField(TEXT("addon_version"), FTeskuVersion::Get());
		Body->SetStringField(TEXT("app_version"), FTeskuVersion::Engine());
		const FString Label = FString::Printf(TEXT("%s on %s"), FApp::GetProjectName(), FPlatformProcess::ComputerName());
		Body->SetStringField(TEXT("label"), Label.Left(FTeskuRelayCore::MaxLabelChars));
		return Body;
	}
}

FTeskuRelayClient::FTeskuRelayClient()
	: Core(MakeShared<FTeskuRelayCore>())
{
	Core->Owner = this;
}

FTeskuRelayClient::~FTeskuRelayClient()
{
	// Normally stopped by the module's shut-down. Otherwise (process exit) the thread is told to
	// end and given a moment; one that does not end keeps the core alive and is left to the exit.
	Core->Owner = nullptr;
	Core->bStopRequested.store(true);
	Core->Generation.fetch_add(1);
	if (Thread)
	{
		if (Core->RunEnded->Wait(ExitWaitMilliseconds))
		{
			delete Thread;
		}
		else
		{
			(void)Runnable.Release();
		}
		Thread = nullptr;
	}
	// Requests end at their next check; the moment given here lets them finish while the
	// statics they use (made before this object) are still there.
	WaitForRequests(Core, StopWaitSeconds);
}

FTeskuRelayClient& FTeskuRelayClient::Get()
{
	static FTeskuRelayClient Client;
	return Client;
}

TValueOrError<void, FTeskuError> FTeskuRelayClient::ApplySettings()
{
	FTeskuRelayClient& Client = Get();
	Client.ApplyCount.fetch_add(1);
	const UTeskuSettings* Settings = UTeskuSettings::Get();
	if (!Settings || !Settings->bRelayEnabled)
	{
		Client.Stop();
		return MakeValue();
	}

	TValueOrError<FString, FTeskuError> Endpoint = ValidateEndpoint(CurrentEndpoint(Settings->RelayEndpoint));
	if (Endpoint.HasError())
	{
		Client.Stop();
		Client.Core->SetState(ETeskuRelayState::Off, Endpoint.GetError().Message);
		return MakeError(Endpoint.StealError());
	}
	const FString Key = FTeskuConfig::Effective().ApiKey.TrimStartAndEnd();
	if (Key.IsEmpty())
	{
		Client.Stop();
		Client.Core->SetState(ETeskuRelayState::Off, NoKeyMessage);
		return MakeError(FTeskuError::Auth(NoKeyMessage, 0));
	}

	{
		FTeskuRelayCore& Shared = *Client.Core;
		FScopeLock Guard(&Shared.StatusLock);
		// The key decides who the editor is to the service: a key that differs only in letter case is another key.
		if (Client.Thread && !Shared.bStopRequested.load() && Shared.ActiveEndpoint.Equals(Endpoint.GetValue(), ESearchCase::IgnoreCase)
			&& Shared.ApiKey.Equals(Key, ESearchCase::CaseSensitive))
		{
			return MakeValue();
		}
	}
	return Client.Start(Endpoint.GetValue(), Key);
}

TValueOrError<void, FTeskuError> FTeskuRelayClient::Start(const FString& EndpointText, const FString& InApiKey)
{
	TValueOrError<FString, FTeskuError> Validated = ValidateEndpoint(CurrentEndpoint(EndpointText));
	if (Validated.HasError()) { return MakeError(Validated.StealError()); }
	const FString Key = InApiKey.TrimStartAndEnd();
	if (Key.IsEmpty()) { return MakeError(FTeskuError::Auth(NoKeyMessage, 0)); }

	Stop();

	const FString Endpoint = Validated.StealValue();
	const TSharedPtr<FJsonObject> Body = MakeConnectBody();
	{
		FScopeLock Guard(&Core->StatusLock);
		Core->ActiveEndpoint = Endpoint;
		Core->ApiKey = Key;
		Core->ChannelToken.Empty();
		Core->ConnectBody = Body;
		Core->Status = FTeskuRelayStatus();
		Core->Status.Endpoint = Endpoint;
	}
	Core->bStopRequested.store(false);
	Core->Generation.fetch_add(1);
	Core->RunEnded->Reset();
	Core->SetState(ETeskuRelayState::Connecting, TEXT("Connecting..."));

	Runnable = MakeUnique<FTeskuRelayRunnable>(Core);
	Thread = FRunnableThread::Create(Runnable.Get(), TEXT("TeskuRelay"), 0, TPri_BelowNormal);
	if (Thread)
	{
		bThreadHeld.store(true);
		UE_LOG(LogTesku, Log, TEXT("Tesku agent connection starting (%s)"), *Endpoint);
		return MakeValue();
	}
	Runnable.Reset();
	Core->bStopRequested.store(true);
	Core->SetState(ETeskuRelayState::Off, NoThreadMessage);
	return MakeError(FTeskuError::Internal(NoThreadMessage));
}

void FTeskuRelayClient::Stop()
{
	StopCalls.fetch_add(1);
	if (!Thread) { return; }

	Core->bStopRequested.store(true);
	Core->Generation.fetch_add(1);
	Thread->WaitForCompletion();
	delete Thread;
	Thread = nullptr;
	bThreadHeld.store(false);
	Runnable.Reset();

	// Requests end at their next check (a job wait within 0.25 s); one that waits for the game
	// thread cannot finish while this holds it, and is left to end on its own.
	WaitForRequests(Core, StopWaitSeconds);

	ETeskuRelayState State;
	{
		FScopeLock Guard(&Core->StatusLock);
		Core->ChannelToken.Empty();
		State = Core->Status.State;
	}
	if (State != ETeskuRelayState::Replaced && State != ETeskuRelayState::Refused) { Core->SetState(ETeskuRelayState::Off, TEXT("Disconnected.")); }
	UE_LOG(LogTesku, Log, TEXT("Tesku agent connection stopped"));
}

FTeskuRelayStatus FTeskuRelayClient::GetStatus() const
{
	FScopeLock Guard(&Core->StatusLock);
	return Core->Status;
}

bool FTeskuRelayClient::IsConnected() const
{
	FScopeLock Guard(&Core->StatusLock);
	return Core->Status.State == ETeskuRelayState::Connected && !Core->ChannelToken.IsEmpty();
}

bool FTeskuRelayClient::IsRunning() const
{
	return bThreadHeld.load() && !Core->bStopRequested.load();
}

int32 FTeskuRelayClient::InFlightCount() const
{
	return Core->InFlight.load();
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuRelayClient::Upload(const FString& FilePath, const FString& Name, double TimeoutSeconds)
{
	checkf(!IsInGameThread(), TEXT("FTeskuRelayClient::Upload blocks; call it from a job thread"));
	FString Held;
	bool bConnected = false;
	{
		FScopeLock Guard(&Core->StatusLock);
		Held = Core->ChannelToken;
		bConnected = Core->Status.State == ETeskuRelayState::Connected;
	}
	if (Held.IsEmpty() || !bConnected)
	{
		return MakeError(FTeskuError::Service(TEXT("Not connected to Tesku agents. Turn the agent connection on first."), TEXT("relay_not_connected")));
	}
	if (!IFileManager::Get().FileExists(*FilePath)) { return MakeError(FTeskuError::Service(TEXT("The render file is gone."), TEXT("not_found"))); }

	const FString Path = FString::Printf(TEXT("/app/render?name=%s"), *FPlatformHttp::UrlEncode(Name.Left(FTeskuRelayCore::MaxLabelChars)));
	const FTeskuRelayCore::FResponse Answer = Core->Send(TEXT("POST"), Path, Held, FString(), (float)TimeoutSeconds, FilePath);
	if (Answer.Code == 0) { return MakeError(FTeskuError::Network(Answer.Error)); }
	if (Answer.Code < 200 || Answer.Code > 299) { return MakeError(FTeskuError::Api(Answer.Error, Answer.Code, FString())); }
	return MakeValue(Answer.Json);
}

TSharedPtr<FJsonObject> FTeskuRelayClient::RunRequest(const TSharedPtr<FJsonObject>& Request, int32& OutStatus)
{
	OutStatus = 200;
	return Core->RunRequest(Request, OutStatus, TOptional<int32>());
}

TArray<double> FTeskuRelayClient::GetBackoffSeconds() const
{
	FScopeLock Guard(&Core->StatusLock);
	return Core->BackoffSeconds;
}

void FTeskuRelayClient::SetBackoffSeconds(const TArray<double>& Seconds)
{
	FScopeLock Guard(&Core->StatusLock);
	Core->BackoffSeconds = Seconds;
}

int32 FTeskuRelayClient::GetPollWaitSeconds() const
{
	FScopeLock Guard(&Core->StatusLock);
	return Core->PollWaitSeconds;
}

void FTeskuRelayClient::SetPollWaitSeconds(int32 Seconds)
{
	FScopeLock Guard(&Core->StatusLock);
	Core->PollWaitSeconds = Seconds;
}
