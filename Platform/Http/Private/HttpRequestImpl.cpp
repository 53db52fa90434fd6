/*
 * Carries one request from set-up to at most one completion. Setters work only before processing
 * starts; ProcessRequest then hands the request to the manager's core, and the transfer reports
 * back through the Receive methods and Finish. Under the HTTP-thread policy delegates run directly
 * from those calls; otherwise events and byte counts are stored until TickGameThread delivers
 * them. Lock guards the state both threads touch, and is released before a delegate runs, so a
 * delegate may call back into the request.
 */
#include "HttpRequestImpl.h"

#include "HAL/PlatformTime.h"
#include "HttpLog.h"
#include "HttpManagerCore.h"
#include "HttpResponseImpl.h"
#include "Misc/EngineLoop.h"
#include "Misc/ScopeLock.h"
#include "PlatformHttp.h"

namespace UE::Http::Private
{
	namespace
	{
		bool HasLineBreak(const FString& Text)
		{
			for (const TCHAR Char : Text)
			{
				// A zero character counts as well, as C-style text would end there.
				if (Char == TEXT('\r') || Char == TEXT('\n') || Char == 0) { return true; }
			}
			return false;
		}

		bool IsHttpAddress(const FString& Url)
		{
			return Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
		}
	}

	FHttpRequestImpl::FHttpRequestImpl(const TSharedRef<FHttpManagerCore, ESPMode::ThreadSafe>& InCore, float InTotalTimeout, float InActivityTimeout)
		: Core(InCore)
		, TotalTimeout(InTotalTimeout)
		, ActivityTimeout(InActivityTimeout)
	{
	}

	FHttpRequestImpl::~FHttpRequestImpl() = default;

	FString FHttpRequestImpl::GetURL() const
	{
		return Url;
	}

	FString FHttpRequestImpl::GetURLParameter(const FString& ParameterName) const
	{
		return FPlatformHttp::GetUrlParameter(Url, ParameterName).Get(FString());
	}

	FString FHttpRequestImpl::GetHeader(const FString& HeaderName) const
	{
		const FString* Value = Headers.Find(HeaderName);
		return Value ? *Value : FString();
	}

	TArray<FString> FHttpRequestImpl::GetAllHeaders() const
	{
		TArray<FString> Lines;
		for (const TPair<FString, FString>& Header : Headers)
		{
			Lines.Add(Header.Key + TEXT(": ") + Header.Value);
		}
		return Lines;
	}

	FString FHttpRequestImpl::GetContentType() const
	{
		return GetHeader(TEXT("Content-Type"));
	}

	uint64 FHttpRequestImpl::GetContentLength() const
	{
		return (uint64)Payload.Num();
	}

	const TArray<uint8>& FHttpRequestImpl::GetContent() const
	{
		return Payload;
	}

	FString FHttpRequestImpl::GetVerb() const
	{
		return Verb.IsEmpty() ? FString(TEXT("GET")) : Verb;
	}

	bool FHttpRequestImpl::CanChangeSettings(const TCHAR* What) const
	{
		// The settings are read without the lock elsewhere, so every setter must pass this check
		// first: once the status leaves NotStarted they stay fixed.
		FScopeLock Guard(&Lock);
		if (Status == EHttpRequestStatus::NotStarted) { return true; }
		UE_LOG(LogHttp, Warning, TEXT("%s cannot change once the request has been processed."), What);
		return false;
	}

	void FHttpRequestImpl::SetVerb(const FString& InVerb)
	{
		if (!CanChangeSettings(TEXT("The verb"))) { return; }
		if (HasLineBreak(InVerb) || InVerb.Contains(TEXT(" ")))
		{
			UE_LOG(LogHttp, Warning, TEXT("Refusing the verb '%s'."), *InVerb.ReplaceCharWithEscapedChar());
			return;
		}
		// Stored in upper case, the form AllowsResend compares with: "put" becomes "PUT".
		Verb = InVerb.ToUpper();
	}

	void FHttpRequestImpl::SetURL(const FString& InUrl)
	{
		if (!CanChangeSettings(TEXT("The address"))) { return; }
		Url = InUrl;
	}

	void FHttpRequestImpl::SetContent(const TArray<uint8>& ContentPayload)
	{
		if (!CanChangeSettings(TEXT("The content"))) { return; }
		Payload = ContentPayload;
	}

	void FHttpRequestImpl::SetContent(TArray<uint8>&& ContentPayload)
	{
		if (!CanChangeSettings(TEXT("The content"))) { return; }
		Payload = MoveTemp(ContentPayload);
	}

	void FHttpRequestImpl::SetContentAsString(const FString& ContentString)
	{
		if (!CanChangeSettings(TEXT("The content"))) { return; }
		const FTCHARToUTF8 Utf8(*ContentString, ContentString.Len());
		Payload.Reset();
		// Only the encoded bytes are stored, without a closing zero, so the length counts bytes:
		// "é" adds two.
		Payload.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	}

	void FHttpRequestImpl::SetHeader(const FString& HeaderName, const FString& HeaderValue)
	{
		if (!CanChangeSettings(TEXT("A header"))) { return; }
		// A line break would let the text start a header (or a request) of its own.
		if (HeaderName.IsEmpty() || HasLineBreak(HeaderName) || HeaderName.Contains(TEXT(":")) || HasLineBreak(HeaderValue))
		{
			UE_LOG(LogHttp, Warning, TEXT("Refusing a malformed header '%s'."), *HeaderName.ReplaceCharWithEscapedChar());
			return;
		}
		Headers.Add(HeaderName, HeaderValue);
	}

	void FHttpRequestImpl::AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue)
	{
		const FString* Existing = Headers.Find(HeaderName);
		// With "a" stored, appending "b" sets "a, b"; going through SetHeader applies its checks
		// to the joined text.
		SetHeader(HeaderName, Existing && !Existing->IsEmpty() ? *Existing + TEXT(", ") + AdditionalHeaderValue : AdditionalHeaderValue);
	}

	bool FHttpRequestImpl::SetResponseBodyReceiveStream(TSharedRef<FArchive> Stream)
	{
		if (!CanChangeSettings(TEXT("The response stream"))) { return false; }
		ResponseStream = Stream;
		return true;
	}

	void FHttpRequestImpl::SetTimeout(float InTimeoutSecs)
	{
		if (!CanChangeSettings(TEXT("The time-out"))) { return; }
		// Zero and below are stored as 0, which GetTimeout reports as unset: -5 gives an empty
		// optional.
		TotalTimeout = InTimeoutSecs > 0.0f ? InTimeoutSecs : 0.0f;
		bTotalTimeoutSet = true;
	}

	void FHttpRequestImpl::ClearTimeout()
	{
		if (!CanChangeSettings(TEXT("The time-out"))) { return; }
		TotalTimeout = 0.0f;
		bTotalTimeoutSet = false;
	}

	TOptional<float> FHttpRequestImpl::GetTimeout() const
	{
		if (TotalTimeout > 0.0f) { return TotalTimeout; }
		return TOptional<float>();
	}

	void FHttpRequestImpl::SetActivityTimeout(float InTimeoutSecs)
	{
		if (!CanChangeSettings(TEXT("The activity time-out"))) { return; }
		ActivityTimeout = InTimeoutSecs > 0.0f ? InTimeoutSecs : 0.0f;
	}

	void FHttpRequestImpl::SetOption(const FName Option, const FString& OptionValue)
	{
		if (!CanChangeSettings(TEXT("An option"))) { return; }
		Options.Add(Option, OptionValue);
	}

	FString FHttpRequestImpl::GetOption(const FName Option) const
	{
		const FString* Value = Options.Find(Option);
		return Value ? *Value : FString();
	}

	bool FHttpRequestImpl::FollowsRedirects() const
	{
		return GetOption(FName(HttpRequestOptions::FollowRedirects)) == TEXT("true");
	}

	bool FHttpRequestImpl::AllowsResend() const
	{
		const FString Given = GetOption(FName(HttpRequestOptions::AllowResend));
		// An explicit option wins over the verb. Without one, only verbs whose repetition leaves
		// the same result are resent, so POST needs the option set to true.
		if (!Given.IsEmpty()) { return Given == TEXT("true"); }
		const FString Method = GetVerb();
		return Method == TEXT("GET") || Method == TEXT("HEAD") || Method == TEXT("OPTIONS") || Method == TEXT("PUT") || Method == TEXT("DELETE");
	}

	void FHttpRequestImpl::SetDelegateThreadPolicy(EHttpRequestDelegateThreadPolicy InThreadPolicy)
	{
		if (!CanChangeSettings(TEXT("The delegate thread policy"))) { return; }
		DelegatePolicy = InThreadPolicy;
	}

	EHttpRequestDelegateThreadPolicy FHttpRequestImpl::GetDelegateThreadPolicy() const
	{
		return DelegatePolicy;
	}

	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FHttpRequestImpl::Self()
	{
		return AsShared();
	}

	bool FHttpRequestImpl::ProcessRequest()
	{
		{
			FScopeLock Guard(&Lock);
			if (Status != EHttpRequestStatus::NotStarted)
			{
				UE_LOG(LogHttp, Warning, TEXT("ProcessRequest refused: the request to %s has been processed already."), *UrlForLog(Url));
				return false;
			}
			if (!IsHttpAddress(Url))
			{
				UE_LOG(LogHttp, Warning, TEXT("ProcessRequest refused: '%s' is no http or https address."), *UrlForLog(Url));
				Status = EHttpRequestStatus::Failed;
				FailureReason = EHttpFailureReason::Other;
				return false;
			}
			// Claimed under the lock, so of two calls at once only one gets through, and before
			// Start, since the HTTP thread may work on the request at once.
			Status = EHttpRequestStatus::Processing;
			StartSeconds = FPlatformTime::Seconds();
		}
		const TSharedPtr<FHttpManagerCore, ESPMode::ThreadSafe> PinnedCore = Core.Pin();
		if (!PinnedCore.IsValid() || !PinnedCore->Start(StaticCastSharedRef<FHttpRequestImpl>(Self())))
		{
			UE_LOG(LogHttp, Warning, TEXT("ProcessRequest refused: the HTTP module has shut down."));
			FScopeLock Guard(&Lock);
			Status = EHttpRequestStatus::Failed;
			FailureReason = EHttpFailureReason::Other;
			// Both flags are set so that a later CancelRequest returns early and no completion
			// runs; the false result is the caller's only answer.
			bFinished = true;
			bCompletionFired = true;
			return false;
		}
		return true;
	}

	void FHttpRequestImpl::CancelRequest()
	{
		// Set before anything else so that IsCancelRequested is already true when a request
		// started below reaches the thread.
		bCancelRequested.store(true);
		bool bNotStarted = false;
		{
			FScopeLock Guard(&Lock);
			if (bFinished) { return; }
			if (Status == EHttpRequestStatus::NotStarted)
			{
				// Nothing to transfer, but the completion still runs, as the caller expects.
				Status = EHttpRequestStatus::Processing;
				StartSeconds = FPlatformTime::Seconds();
				bNotStarted = true;
			}
		}
		const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe> This = StaticCastSharedRef<FHttpRequestImpl>(Self());
		const TSharedPtr<FHttpManagerCore, ESPMode::ThreadSafe> PinnedCore = Core.Pin();
		// A request never started is handed over like a normal one, then cancelled, so its
		// completion comes by the usual path. If the core refuses it, no tick would find it, so it
		// is completed right here; under the HTTP-thread policy Finish has done that already and
		// FireCompletion does nothing.
		if (bNotStarted && (!PinnedCore.IsValid() || !PinnedCore->Start(This)))
		{
			Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
			FireCompletion();
			return;
		}
		if (PinnedCore.IsValid()) { PinnedCore->Cancel(This); }
	}

	EHttpRequestStatus::Type FHttpRequestImpl::GetStatus() const
	{
		FScopeLock Guard(&Lock);
		return Status;
	}

	EHttpFailureReason FHttpRequestImpl::GetFailureReason() const
	{
		FScopeLock Guard(&Lock);
		return FailureReason;
	}

	const FHttpResponsePtr FHttpRequestImpl::GetResponse() const
	{
		FScopeLock Guard(&Lock);
		return Response;
	}

	float FHttpRequestImpl::GetElapsedTime() const
	{
		FScopeLock Guard(&Lock);
		if (Status == EHttpRequestStatus::NotStarted) { return 0.0f; }
		// EndSeconds is -1 until Finish. Started at 10.0, the request reports 2.5 at 12.5; ended
		// at 11.0, it stays at 1.0.
		return (float)((EndSeconds >= 0.0 ? EndSeconds : FPlatformTime::Seconds()) - StartSeconds);
	}

	void FHttpRequestImpl::ReceiveStatus(int32 StatusCode)
	{
		// A fresh response per status line drops the headers and body of an earlier answer, such
		// as a redirect.
		const TSharedRef<FHttpResponseImpl, ESPMode::ThreadSafe> NewResponse = MakeShared<FHttpResponseImpl>(Url, StatusCode);
		{
			FScopeLock Guard(&Lock);
			Response = NewResponse;
			if (!UsesHttpThread())
			{
				// Status codes share the queue with headers, so the game thread sees them in the
				// order they came.
				FPendingHeader& Event = PendingHeaders.AddDefaulted_GetRef();
				Event.bStatusCode = true;
				Event.StatusCode = StatusCode;
				return;
			}
		}
		StatusCodeDelegate.ExecuteIfBound(Self(), StatusCode);
	}

	void FHttpRequestImpl::ReceiveHeader(const FString& Name, const FString& Value)
	{
		TSharedPtr<FHttpResponseImpl, ESPMode::ThreadSafe> Current;
		{
			FScopeLock Guard(&Lock);
			Current = Response;
			// A header before a status line has no response to belong to and is dropped.
			if (!Current.IsValid()) { return; }
			if (!UsesHttpThread())
			{
				PendingHeaders.Add({Name, Value, false, 0});
			}
		}
		Current->AddHeader(Name, Value);
		if (UsesHttpThread()) { HeaderDelegate.ExecuteIfBound(Self(), Name, Value); }
	}

	bool FHttpRequestImpl::ReceiveBody(const uint8* Data, int64 Num)
	{
		if (Num <= 0) { return true; }
		TSharedPtr<FHttpResponseImpl, ESPMode::ThreadSafe> Current;
		{
			FScopeLock Guard(&Lock);
			// A body without a status line still gets a response, with code 0.
			if (!Response.IsValid()) { Response = MakeShared<FHttpResponseImpl>(Url, 0); }
			Current = Response;
		}
		if (ResponseStream.IsValid())
		{
			// A streamed body is not kept in the response, and the size limit does not apply to
			// it.
			ResponseStream->Serialize(const_cast<uint8*>(Data), Num);
			if (ResponseStream->IsError()) { return false; }
		}
		else
		{
			// The sum is taken in 64 bits and may equal the limit: with 1073741000 bytes held, 824
			// more fit and 825 fail. The limit also keeps the int32 cast in AppendContent in
			// range.
			if ((int64)Current->GetContent().Num() + Num > MaxResponseContentBytes)
			{
				UE_LOG(LogHttp, Warning, TEXT("The answer from %s is longer than %lld bytes; the request fails."), *UrlForLog(Url), MaxResponseContentBytes);
				return false;
			}
			Current->AppendContent(Data, Num);
		}
		{
			FScopeLock Guard(&Lock);
			BytesReceived += (uint64)Num;
		}
		ReportProgress();
		return true;
	}

	void FHttpRequestImpl::ReceiveBytesSent(uint64 InBytesSent)
	{
		{
			FScopeLock Guard(&Lock);
			// Counts are totals, not steps, and one that is not higher is ignored: after 100, a
			// report of 80 changes nothing.
			if (InBytesSent <= BytesSent) { return; }
			BytesSent = InBytesSent;
		}
		ReportProgress();
	}

	void FHttpRequestImpl::SetEffectiveUrl(const FString& InUrl)
	{
		TSharedPtr<FHttpResponseImpl, ESPMode::ThreadSafe> Current;
		{
			FScopeLock Guard(&Lock);
			Current = Response;
		}
		if (Current.IsValid()) { Current->SetEffectiveUrl(InUrl); }
	}

	void FHttpRequestImpl::ReportProgress()
	{
		// Under the game-thread policy the counts just build up, and TickGameThread reports the
		// newest in one call: 4096 then 8192 between ticks gives a single 8192.
		if (!UsesHttpThread()) { return; }
		uint64 Sent;
		uint64 Received;
		{
			FScopeLock Guard(&Lock);
			Sent = DeliveredSent = BytesSent;
			Received = DeliveredReceived = BytesReceived;
		}
		ProgressDelegate.ExecuteIfBound(Self(), Sent, Received);
	}

	void FHttpRequestImpl::Finish(EHttpRequestStatus::Type FinalStatus, EHttpFailureReason Reason)
	{
		{
			FScopeLock Guard(&Lock);
			// The first caller decides the result; a cancel racing with a normal end cannot
			// overwrite it.
			if (bFinished) { return; }
			bFinished = true;
			Status = FinalStatus;
			FailureReason = FinalStatus == EHttpRequestStatus::Succeeded ? EHttpFailureReason::None : Reason;
			EndSeconds = FPlatformTime::Seconds();
		}
		if (UsesHttpThread())
		{
			FireCompletion();
			// The list's reference may be the last one, so no member is used after this.
			if (const TSharedPtr<FHttpManagerCore, ESPMode::ThreadSafe> PinnedCore = Core.Pin()) { PinnedCore->Remove(this); }
			return;
		}
		// The game thread delivers it on its next pass: that pass runs now, not at the next frame.
		FEngineLoop::WakeUp();
	}

	bool FHttpRequestImpl::IsFinished() const
	{
		FScopeLock Guard(&Lock);
		return bFinished;
	}

	void FHttpRequestImpl::ForgetIfCompleted()
	{
		{
			FScopeLock Guard(&Lock);
			// Until the completion has run the request must stay listed, or Tick would never
			// deliver it.
			if (!bCompletionFired) { return; }
		}
		if (const TSharedPtr<FHttpManagerCore, ESPMode::ThreadSafe> PinnedCore = Core.Pin()) { PinnedCore->Remove(this); }
	}

	void FHttpRequestImpl::FireCompletion()
	{
		TSharedPtr<FHttpResponseImpl, ESPMode::ThreadSafe> Current;
		bool bConnected;
		{
			FScopeLock Guard(&Lock);
			if (bCompletionFired) { return; }
			// Setting the flag under the lock lets one caller through, so the delegate runs once
			// at most.
			bCompletionFired = true;
			Current = Response;
			bConnected = Status == EHttpRequestStatus::Succeeded;
		}
		// The response is null when neither a status nor a body arrived.
		CompleteDelegate.ExecuteIfBound(Self(), Current, bConnected);
	}

	bool FHttpRequestImpl::TickGameThread()
	{
		TArray<FPendingHeader> Events;
		bool bProgress;
		uint64 Sent;
		uint64 Received;
		bool bComplete;
		{
			FScopeLock Guard(&Lock);
			Events = MoveTemp(PendingHeaders);
			PendingHeaders.Reset();
			bProgress = BytesSent != DeliveredSent || BytesReceived != DeliveredReceived;
			Sent = DeliveredSent = BytesSent;
			Received = DeliveredReceived = BytesReceived;
			// Taken under the same lock as the events, so a true value means they are the last
			// ones. A finish that arrives while the delegates below run waits for the next pass,
			// which keeps the completion last.
			bComplete = bFinished && !bCompletionFired;
		}
		for (const FPendingHeader& Event : Events)
		{
			if (Event.bStatusCode) { StatusCodeDelegate.ExecuteIfBound(Self(), Event.StatusCode); }
			else { HeaderDelegate.ExecuteIfBound(Self(), Event.Name, Event.Value); }
		}
		if (bProgress) { ProgressDelegate.ExecuteIfBound(Self(), Sent, Received); }
		if (bComplete) { FireCompletion(); }
		// True only for the pass that found the completion due; a later call returns false.
		return bComplete;
	}
}
