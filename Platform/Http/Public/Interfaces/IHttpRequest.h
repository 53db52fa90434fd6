// IHttpRequest: one HTTP request of the engine's HTTP module, its states, failure reasons and
// the delegates it calls back.
//
// Delivery: with the default policy (CompleteOnGameThread) every delegate runs on the game
// thread, from the HTTP manager's tick in the engine loop. With CompleteOnHttpThread they run on
// the HTTP thread as the transfer proceeds, so a worker thread may block waiting for the
// completion. A response body stream (SetResponseBodyReceiveStream) is always written on the
// HTTP thread, and never after the completion delegate has run.
#pragma once

#include "CoreMinimal.h"
#include "HttpFwd.h"
#include "Interfaces/IHttpBase.h"

class FArchive;

namespace EHttpRequestStatus
{
	enum Type
	{
		/** Created, not processed yet. */
		NotStarted,
		/** Sent and not finished. */
		Processing,
		/** Finished without a complete answer (see GetFailureReason). */
		Failed,
		/** Finished with a complete answer, whatever its status code. */
		Succeeded,
	};

	inline const TCHAR* ToString(const Type Status)
	{
		switch (Status)
		{
		case NotStarted: return TEXT("NotStarted");
		case Processing: return TEXT("Processing");
		case Failed: return TEXT("Failed");
		case Succeeded: return TEXT("Succeeded");
		}
		return TEXT("Unknown");
	}

	inline bool IsFinished(const Type Status) { return Status == Failed || Status == Succeeded; }
}

enum class EHttpFailureReason : uint8
{
	None,
	/** No connection, refused, name not resolved, TLS refused, or the connection broke. */
	ConnectionError,
	/** CancelRequest was called. */
	Cancelled,
	/** SetTimeout's or SetActivityTimeout's time ran out. */
	TimedOut,
	/** Anything else (a refused address, a response stream that failed). */
	Other,
};

inline const TCHAR* LexToString(const EHttpFailureReason Reason)
{
	switch (Reason)
	{
	case EHttpFailureReason::None: return TEXT("None");
	case EHttpFailureReason::ConnectionError: return TEXT("ConnectionError");
	case EHttpFailureReason::Cancelled: return TEXT("Cancelled");
	case EHttpFailureReason::TimedOut: return TEXT("TimedOut");
	case EHttpFailureReason::Other: return TEXT("Other");
	}
	return TEXT("Unknown");
}

enum class EHttpRequestDelegateThreadPolicy : uint8
{
	/** Delegates run on the game thread, from the HTTP manager's tick. */
	CompleteOnGameThread,
	/** Delegates run on the HTTP thread. */
	CompleteOnHttpThread,
};

/** The request finished: bConnectedSuccessfully is true when a complete answer arrived. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestCompleteDelegate, FHttpRequestPtr /*Request*/, FHttpResponsePtr /*Response*/, bool /*bConnectedSuccessfully*/);
/** Bytes sent and received so far. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestProgressDelegate64, FHttpRequestPtr /*Request*/, uint64 /*BytesSent*/, uint64 /*BytesReceived*/);
/** One header of the answer arrived. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestHeaderReceivedDelegate, FHttpRequestPtr /*Request*/, const FString& /*HeaderName*/, const FString& /*NewHeaderValue*/);
/** The status line of the answer arrived; runs before any of its body is delivered. */
DECLARE_DELEGATE_TwoParams(FHttpRequestStatusCodeReceivedDelegate, FHttpRequestPtr /*Request*/, int32 /*StatusCode*/);

/** Names of the options SetOption understands. */
namespace HttpRequestOptions
{
	/** "true" lets the request follow up to five redirects (http and https only). Off by default. */
	inline const TCHAR* const FollowRedirects = TEXT("FollowRedirects");
	/** "true" lets the transport send the request again by itself, on a new connection, when a
	 *  kept-alive connection turns out to be closed before any answer came. "false": the request
	 *  goes out at most once, on a connection of its own; a connection lost before the answer
	 *  ends it failed (ConnectionError), since the server may have taken it. Unset: "true" for
	 *  GET, HEAD, OPTIONS, PUT and DELETE, whose repeat changes nothing, "false" for the others. */
	inline const TCHAR* const AllowResend = TEXT("AllowResend");
}

class IHttpRequest : public IHttpBase, public TSharedFromThis<IHttpRequest, ESPMode::ThreadSafe>
{
public:
	virtual FString GetVerb() const = 0;
	/** "GET" when never set. */
	virtual void SetVerb(const FString& Verb) = 0;
	/** Only http and https addresses are processed. */
	virtual void SetURL(const FString& URL) = 0;
	virtual void SetContent(const TArray<uint8>& ContentPayload) = 0;
	virtual void SetContent(TArray<uint8>&& ContentPayload) = 0;
	/** The text as UTF-8. */
	virtual void SetContentAsString(const FString& ContentString) = 0;
	/** A header name or value holding a line break is refused (it would split the request). */
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) = 0;
	virtual void AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue) = 0;

	/** The answer's body goes into Stream (on the HTTP thread) instead of GetContent. A stream
	 *  that reports an error ends the request as failed. */
	virtual bool SetResponseBodyReceiveStream(TSharedRef<FArchive> Stream) = 0;

	/** Time for the whole request, in seconds; 0 or less means none. */
	virtual void SetTimeout(float InTimeoutSecs) = 0;
	virtual void ClearTimeout() = 0;
	virtual TOptional<float> GetTimeout() const = 0;
	/** Longest time without any data moving, in seconds; 0 or less means none. */
	virtual void SetActivityTimeout(float InTimeoutSecs) = 0;

	virtual void SetOption(const FName Option, const FString& OptionValue) = 0;
	virtual FString GetOption(const FName Option) const = 0;

	virtual void SetDelegateThreadPolicy(EHttpRequestDelegateThreadPolicy InThreadPolicy) = 0;
	virtual EHttpRequestDelegateThreadPolicy GetDelegateThreadPolicy() const = 0;

	/** Starts the request; false (and nothing is called back) when it cannot be started: no
	 *  http or https address, already started, or the HTTP module shut down. */
	virtual bool ProcessRequest() = 0;
	/** Ends the request; the completion still runs, with bConnectedSuccessfully false. */
	virtual void CancelRequest() = 0;

	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() = 0;
	virtual FHttpRequestProgressDelegate64& OnRequestProgress64() = 0;
	virtual FHttpRequestHeaderReceivedDelegate& OnHeaderReceived() = 0;
	virtual FHttpRequestStatusCodeReceivedDelegate& OnStatusCodeReceived() = 0;

	virtual EHttpRequestStatus::Type GetStatus() const = 0;
	virtual EHttpFailureReason GetFailureReason() const = 0;
	/** The answer so far; null until its status line arrived. */
	virtual const FHttpResponsePtr GetResponse() const = 0;
	/** Seconds since ProcessRequest (until the request finished). */
	virtual float GetElapsedTime() const = 0;
	/** Nothing to do here: the HTTP manager drives every request. */
	virtual void Tick(float DeltaSeconds) {}
};
