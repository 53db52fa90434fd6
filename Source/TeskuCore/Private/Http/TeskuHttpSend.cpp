// The client's exchange with the engine's HTTP module, and the retry and error-mapping loop
// around it.
#include "Http/TeskuHttpClient.h"

#include "CoreGlobals.h"
#include "HAL/Event.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuRateLimiter.h"
#include "HttpModule.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/ScopeLock.h"
#include "TeskuHttpUrl.h"
#include "TeskuLog.h"
#include "TeskuResponseSink.h"
#include "TeskuVersion.h"

namespace
{
	/** Steps of every wait, so a cancellation is noticed soon. */
	constexpr double SleepStepSeconds = 0.05;
	constexpr uint32 ExchangePollMilliseconds = 100;
	/** How long a cancelled exchange is given to finish before the waiter leaves it. */
	constexpr uint32 CancelGraceMilliseconds = 5000;
	/** The permit is asked for in slices of this length. */
	constexpr double PermitSliceSeconds = 0.5;
	/** The concurrency step when TESKU_TESTS is set. */
	constexpr double TestConcurrencyStepSeconds = 0.2;
	/** How a time-out's text reads; the retry loop counts the attempt's time-out when it sees it. */
	const TCHAR* const TimedOutText = TEXT("did not answer within");
	/** How an attempt ended by the activity time-out reads; it counts that much. */
	const TCHAR* const SilentText = TEXT("sent nothing for");
	/** The shortest time-out of an attempt cut short by the call's bound. */
	constexpr double MinAttemptSeconds = 10.0;
	/** Characters of an answer shown when it has no error message. */
	constexpr int32 DetailCharacters = 500;

	/** What the waiting thread and the HTTP thread share for one attempt; it lives while either
	 *  holds it. Once the waiter detaches, the HTTP thread's callbacks change nothing and call
	 *  nothing of the caller's. */
	struct FExchange
	{
		FEventRef Done{EEventMode::ManualReset};
		FCriticalSection Lock;
		bool bAttached = true;
		bool bCompleted = false;
		int32 Status = 0;
		EHttpFailureReason Failure = EHttpFailureReason::None;
		TMap<FString, FString> Headers;
		const TFunction<void(int64, int64)>* Progress = nullptr;

		void Detach()
		{
			FScopeLock Guard(&Lock);
			bAttached = false;
			Progress = nullptr;
		}
	};

	/** An answer longer than the cap of its request: in MiB when whole ones, else in bytes. */
	FTeskuError TooLarge(const FString& Url, int64 Cap)
	{
		const int64 MiB = 1024 * 1024;
		const FString Size = Cap % MiB == 0 ? FString::Printf(TEXT("%lld MiB"), Cap / MiB) : FString::Printf(TEXT("%lld bytes"), Cap);
		FTeskuError Error = FTeskuError::Network(FString::Printf(TEXT("The answer from %s is larger than %s."), *UE::Tesku::Http::ForMessage(Url), *Size));
		Error.Code = FTeskuHttpClient::TooLargeCode();
		return Error;
	}

	/** Sleeps on the monotonic clock in short steps; false when the cancel flag was seen. */
	bool SleepCancellably(double Seconds, const FTeskuRequestOptions& Options)
	{
		if (Seconds <= 0.0) { return true; }
		const double End = FPlatformTime::Seconds() + Seconds;
		for (;;)
		{
			if (Options.IsCancelled()) { return false; }
			const double Left = End - FPlatformTime::Seconds();
			if (Left <= 0.0) { return true; }
			FPlatformProcess::SleepNoStats((float)FMath::Min(Left, SleepStepSeconds));
		}
	}

	/** A permit of the shared limiter. A refusal means the wait is longer than a slice (a
	 *  cooldown): that wait is slept here, cancellably, instead of asking again at once. */
	bool AcquirePermit(const FTeskuRequestOptions& Options)
	{
		FTeskuRateLimiter& Limiter = FTeskuRateLimiter::Api();
		while (!Limiter.Acquire(PermitSliceSeconds))
		{
			if (Options.IsCancelled()) { return false; }
			if (!SleepCancellably(Limiter.TimeUntilAvailable(), Options)) { return false; }
		}
		return true;
	}

	double ConcurrencyStepSeconds()
	{
		static const bool bTests = !FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TESTS")).IsEmpty();
		return bTests ? TestConcurrencyStepSeconds : FTeskuHttpClient::ConcurrencyRetrySeconds;
	}

	double BackoffSeconds(int32 Attempt)
	{
		return (Attempt + 1) * FTeskuHttpClient::RetryBackoffSeconds;
	}

	bool IsRetriedServerError(int32 Status)
	{
		return Status == 500 || Status == 502 || Status == 503 || Status == 504;
	}
}

int64 FTeskuHttpClient::BodyCap(const FTeskuRequestOptions& Options)
{
	return Options.MaxBodyBytes > 0 ? FMath::Min(Options.MaxBodyBytes, MaxMemoryBodyBytes) : MaxMemoryBodyBytes;
}

TValueOrError<FTeskuHttpResponse, FTeskuError> FTeskuHttpClient::SendOnce(const FSendSpec& Spec, const FTeskuRequestOptions& Options, bool& OutCompleted) const
{
	using UE::Tesku::Http::ForMessage;
	OutCompleted = false;
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FHttpModule::Get().CreateRequest();
	Request->SetVerb(Spec.Verb);
	Request->SetURL(Spec.Url);
	Request->SetTimeout(Options.TimeoutSeconds);
	Request->SetActivityTimeout(Options.ActivityTimeoutSeconds);
	Request->SetHeader(TEXT("User-Agent"), FTeskuVersion::UserAgent());
	for (const TPair<FString, FString>& Header : Spec.Headers) { Request->SetHeader(Header.Key, Header.Value); }
	if (Spec.Body.Num() > 0) { Request->SetContent(Spec.Body); }
	// What is sent with retries off goes out once: a lost answer is the caller's to handle (a
	// run may have started), never the transport's to send again. Reads may always repeat.
	const bool bMayRepeat = Options.bRetry || Spec.Verb == TEXT("GET") || Spec.Verb == TEXT("HEAD");
	Request->SetOption(FName(HttpRequestOptions::AllowResend), bMayRepeat ? TEXT("true") : TEXT("false"));

	// Every attempt has a sink of its own: a refused answer's body never reaches the caller's
	// stream, and nothing reaches it once this attempt is over.
	// A cap of the caller's own, else the cap of the kind of call (JSON answers), else the client's.
	const int64 MemoryCap = Options.MaxBodyBytes > 0 ? BodyCap(Options) : FMath::Min(Spec.MaxBodyBytes, MaxMemoryBodyBytes);
	const TSharedRef<FTeskuResponseSink> Sink = MakeShared<FTeskuResponseSink>(Spec.ResponseStream, MemoryCap, MaxErrorBodyBytes);
	Request->SetResponseBodyReceiveStream(Sink);
	Request->SetDelegateThreadPolicy(EHttpRequestDelegateThreadPolicy::CompleteOnHttpThread);

	const TSharedRef<FExchange> Exchange = MakeShared<FExchange>();
	Request->OnStatusCodeReceived().BindLambda([Sink](FHttpRequestPtr, int32 StatusCode) { Sink->SetStatus(StatusCode); });
	Request->OnProcessRequestComplete().BindLambda([Exchange](FHttpRequestPtr Completed, FHttpResponsePtr Response, bool bConnectedSuccessfully)
		{
			FScopeLock Guard(&Exchange->Lock);
			if (Exchange->bAttached)
			{
				Exchange->bCompleted = bConnectedSuccessfully;
				Exchange->Failure = Completed.IsValid() ? Completed->GetFailureReason() : EHttpFailureReason::Other;
				if (Response.IsValid())
				{
					Exchange->Status = Response->GetResponseCode();
					for (const FString& Line : Response->GetAllHeaders())
					{
						int32 Colon = INDEX_NONE;
						if (!Line.FindChar(TEXT(':'), Colon)) { continue; }
						Exchange->Headers.Add(Line.Left(Colon).TrimStartAndEnd(), Line.Mid(Colon + 1).TrimStartAndEnd());
					}
				}
			}
			Exchange->Done->Trigger();
		});
	if (Spec.OnProgress)
	{
		Exchange->Progress = &Spec.OnProgress;
		Request->OnRequestProgress64().BindLambda([Exchange, Sink](FHttpRequestPtr ProgressRequest, uint64 /*BytesSent*/, uint64 BytesReceived)
			{
				FScopeLock Guard(&Exchange->Lock);
				if (!Exchange->bAttached || !Exchange->Progress || !Sink->IsSuccessStatus()) { return; }
				const FHttpResponsePtr Response = ProgressRequest.IsValid() ? ProgressRequest->GetResponse() : FHttpResponsePtr();
				(*Exchange->Progress)((int64)BytesReceived, Response.IsValid() ? (int64)Response->GetContentLength() : 0);
			});
	}

	const double StartedAt = FPlatformTime::Seconds();
	if (!Request->ProcessRequest()) { return MakeError(FTeskuError::Network(TEXT("Could not start the request."))); }

	while (!Exchange->Done->Wait(ExchangePollMilliseconds))
	{
		if (Options.IsCancelled())
		{
			Request->CancelRequest();
			Exchange->Done->Wait(CancelGraceMilliseconds);
			Exchange->Detach();
			Sink->Detach();
			return MakeError(FTeskuError::Cancelled());
		}
	}
	Exchange->Detach();
	Sink->Detach();

	FScopeLock Guard(&Exchange->Lock);
	OutCompleted = Exchange->bCompleted;
	if (Sink->Overflowed())
	{
		return MakeError(TooLarge(Spec.Url, MemoryCap));
	}
	if (Sink->TargetFailed()) { return MakeError(FTeskuError::Network(FString::Printf(TEXT("Could not store the answer from %s."), *ForMessage(Spec.Url)))); }
	if (!Exchange->bCompleted)
	{
		if (Exchange->Failure == EHttpFailureReason::TimedOut)
		{
			// The silence ran out before the whole time: the attempt says which one ended it.
			const bool bSilent = Options.ActivityTimeoutSeconds > 0.0f && Options.ActivityTimeoutSeconds < Options.TimeoutSeconds
				&& FPlatformTime::Seconds() - StartedAt < Options.TimeoutSeconds;
			if (bSilent)
			{
				return MakeError(FTeskuError::Network(FString::Printf(TEXT("%s %s %g s."), *ForMessage(Spec.Url), SilentText, Options.ActivityTimeoutSeconds)));
			}
			return MakeError(FTeskuError::Network(FString::Printf(TEXT("%s %s %g s."), *ForMessage(Spec.Url), TimedOutText, Options.TimeoutSeconds)));
		}
		if (Exchange->Failure == EHttpFailureReason::ConnectionError && Sink->HasStatus())
		{
			return MakeError(FTeskuError::Network(FString::Printf(TEXT("The connection to %s was closed before the answer was complete."), *ForMessage(Spec.Url))));
		}
		if (Exchange->Failure == EHttpFailureReason::Other)
		{
			return MakeError(FTeskuError::Network(FString::Printf(TEXT("The answer from %s could not be read."), *ForMessage(Spec.Url))));
		}
		return MakeError(FTeskuError::Network(FString::Printf(TEXT("Could not reach %s"), *ForMessage(Spec.Url))));
	}
	FTeskuHttpResponse Response;
	Response.Status = Exchange->Status;
	Response.Body = Sink->TakeMemory();
	Response.Headers = MoveTemp(Exchange->Headers);
	return MakeValue(MoveTemp(Response));
}

TValueOrError<FTeskuHttpResponse, FTeskuError> FTeskuHttpClient::Send(const FSendSpec& Spec, const FTeskuRequestOptions& Options) const
{
	using UE::Tesku::Http::ForMessage;
	checkf(!IsInGameThread(), TEXT("FTeskuHttpClient blocks; call it from a job thread"));
	const double ConcurrencyStep = ConcurrencyStepSeconds();
	int32 Attempt = 0;
	double ConcurrencyWaited = 0.0;
	// One bound for the whole call: retries of a service that never answers end with it.
	const double Budget = FMath::Max(Options.DeadlineSeconds > 0.0 ? Options.DeadlineSeconds : MaxCallSeconds, (double)Options.TimeoutSeconds);
	// Spent on what takes time whatever the service does: attempts that ran into their time-out,
	// and the pauses between attempts. Counted, not clocked, so the bound is the same however the
	// clock runs.
	double Spent = 0.0;
	const auto Left = [&Spent, Budget]() { return Budget - Spent; };
	for (;;)
	{
		// A job cancelled before its request left sends nothing.
		if (Options.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		if (Spec.bUseRateLimiter && !AcquirePermit(Options)) { return MakeError(FTeskuError::Cancelled()); }

		FTeskuRequestOptions Attempted = Options;
		// The last attempt gets what is left of the bound, but a few seconds at least.
		if (Left() < Options.TimeoutSeconds) { Attempted.TimeoutSeconds = (float)FMath::Max(Left(), FMath::Min(MinAttemptSeconds, (double)Options.TimeoutSeconds)); }
		bool bCompleted = false;
		TValueOrError<FTeskuHttpResponse, FTeskuError> Result = SendOnce(Spec, Attempted, bCompleted);
		if (Result.HasError())
		{
			FTeskuError Error = Result.StealError();
			if (Error.Message.Contains(TimedOutText)) { Spent += Attempted.TimeoutSeconds; }
			else if (Error.Message.Contains(SilentText)) { Spent += Attempted.ActivityTimeoutSeconds; }
			// A body over its cap comes the same way again, at the same cost.
			if (Error.Kind == ETeskuErrorKind::Cancelled || Error.Code == TooLargeCode() || Attempt >= RetryAttempts || !Options.bRetry)
			{
				return MakeError(MoveTemp(Error));
			}
			const double Wait = BackoffSeconds(Attempt);
			if (Wait >= Left())
			{
				Error.Message += FString::Printf(TEXT(" Gave up after %d attempt(s) within %g s."), Attempt + 1, Budget);
				return MakeError(MoveTemp(Error));
			}
			UE_LOG(LogTesku, Verbose, TEXT("Retrying %s %s in %g s (%s)."), *Spec.Verb, *ForMessage(Spec.Url), Wait, *Error.Message);
			if (!SleepCancellably(Wait, Options)) { return MakeError(FTeskuError::Cancelled()); }
			Spent += Wait;
			++Attempt;
			continue;
		}

		FTeskuHttpResponse Response = Result.StealValue();
		const int32 Status = Response.Status;
		if (Status >= 200 && Status <= 299) { return MakeValue(MoveTemp(Response)); }
		if (Status == 401 || Status == 403) { return MakeError(ForbiddenError(Status, Response.BodyAsString())); }

		FString Code;
		FString Message;
		ErrorBody(Response.BodyAsString(), Code, Message);
		if (Status == 429)
		{
			const FString Detail = Message.IsEmpty() ? Code : Message;
			if (Code.Equals(TEXT("QUOTA_EXCEEDED"), ESearchCase::IgnoreCase))
			{
				return MakeError(FTeskuError::Api(FString::Printf(TEXT("%s (%s)"), TEXT("Your Tesku account has reached a usage limit."), *Detail), 429, Code));
			}
			if (Code.Equals(TEXT("PBR_FAILURE_CAP_EXCEEDED"), ESearchCase::IgnoreCase))
			{
				return MakeError(FTeskuError::Api(FString::Printf(
					TEXT("Tesku has paused new PBR runs on this account after several failed ones; check the input and try again later. (%s)"), *Detail), 429, Code));
			}
			if (Code.Equals(TEXT("CONCURRENT_EXECUTION_LIMIT_EXCEEDED"), ESearchCase::IgnoreCase) && ConcurrencyWaited < ConcurrencyMaxWaitSeconds)
			{
				// Waiting out the account's own limit uses up no retry.
				UE_LOG(LogTesku, Display, TEXT("Tesku is already running as many generations as this account allows; asking again in %.0f s."), ConcurrencyStep);
				// That wait is the account's, not the call's: it spends none of the bound.
				if (!SleepCancellably(ConcurrencyStep, Options)) { return MakeError(FTeskuError::Cancelled()); }
				ConcurrencyWaited += ConcurrencyRetrySeconds;
				continue;
			}
			if (Attempt >= RetryAttempts)
			{
				return MakeError(FTeskuError::Api(Detail.IsEmpty() ? FString(TEXT("Rate limited; exceeded retry attempts."))
					: FString::Printf(TEXT("Rate limited; exceeded retry attempts. (%s)"), *Detail), 429, Code));
			}
			double Wait = BackoffSeconds(Attempt);
			const FString RetryAfter = Response.Header(TEXT("Retry-After"));
			if (!RetryAfter.IsEmpty() && FCString::IsNumeric(*RetryAfter))
			{
				Wait = FMath::Clamp(FCString::Atod(*RetryAfter), 0.0, RetryAfterMaxSeconds);
			}
			UE_LOG(LogTesku, Verbose, TEXT("Retrying %s %s in %g s (HTTP 429%s%s)."), *Spec.Verb, *ForMessage(Spec.Url), Wait,
				Code.IsEmpty() ? TEXT("") : TEXT(" "), *Code);
			if (Spec.bUseRateLimiter)
			{
				// Every caller of the service holds back, and the next permit absorbs the wait.
				FTeskuRateLimiter::Api().Cooldown(Wait);
			}
			else if (!SleepCancellably(Wait, Options))
			{
				return MakeError(FTeskuError::Cancelled());
			}
			++Attempt;
			continue;
		}
		if (IsRetriedServerError(Status) && Attempt < RetryAttempts && Options.bRetry && BackoffSeconds(Attempt) < Left())
		{
			const double Wait = BackoffSeconds(Attempt);
			UE_LOG(LogTesku, Verbose, TEXT("Retrying %s %s in %g s (HTTP %d)."), *Spec.Verb, *ForMessage(Spec.Url), Wait, Status);
			if (!SleepCancellably(Wait, Options)) { return MakeError(FTeskuError::Cancelled()); }
			Spent += Wait;
			++Attempt;
			continue;
		}
		const FString Detail = Message.IsEmpty() ? Response.BodyAsString().Left(DetailCharacters) : Message;
		return MakeError(FTeskuError::Api(FString::Printf(TEXT("Request failed: HTTP %d\n%s"), Status, *Detail), Status, Code));
	}
}
