// FTeskuHttpHost: the one loopback HTTP listener of the process, with its request checks, its
// readers and reply makers for route handlers, and replies held back until a condition is met.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HttpResultCallback.h"
#include "HttpServerResponse.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;
class IHttpRouter;
struct FHttpServerRequest;

/** The loopback listener of the local servers; its routes are bound by the MCP and control servers. Game thread only. */
class TESKUCORE_API FTeskuHttpHost
{
public:
	/** Makes a reply, or answers null while there is none to send yet. */
	using FReplyMaker = TFunction<TUniquePtr<FHttpServerResponse>()>;

	/** The serve commandlet's port when none is given. */
	static constexpr int32 DefaultPort = 9887;
	/** The lowest and highest port the host listens on; lower ones belong to system services. */
	static constexpr int32 MinPort = 1024;
	static constexpr int32 MaxPort = 65535;
	/** Largest request body accepted (2 MB). */
	static constexpr int64 MaxBodyBytes = 2097152;
	/** Longest time a reply is held back. */
	static constexpr double MaxWaitSeconds = 50.0;
	/** How often held replies are polled. */
	static constexpr float PollIntervalSeconds = 0.1f;
	/** Shortest bearer token accepted: a shorter one could be guessed. */
	static constexpr int32 MinTokenLength = 16;
	/** Wrong tokens of a burst answered at once; later ones wait longer and longer. */
	static constexpr int32 FreeTokenFailures = 10;
	/** What each wrong token past the free ones adds to the wait of its 401, up to the most. */
	static constexpr double TokenFailureDelayStepSeconds = 0.2;
	static constexpr double MaxTokenFailureDelaySeconds = 5.0;
	/** Without a wrong token for this long, a burst is over. */
	static constexpr double TokenBurstQuietSeconds = 30.0;

	static FTeskuHttpHost& Get();

	/**
	 * Listens on 127.0.0.1:Port with the bearer token. On the port it runs on already only the
	 * token changes; on another port it stops first. Errors (kind Service): "no_token",
	 * "short_token" (under MinTokenLength), "invalid_port" (outside 1024 to 65535), "port_in_use".
	 */
	TValueOrError<void, FTeskuError> Start(int32 Port, const FString& Token);
	/** Answers every held reply with 503 "shutting_down", unhooks from the router and stops the listeners. */
	void Stop();

	bool IsRunning() const { return Router.IsValid(); }
	/** The bound port; 0 when stopped. */
	int32 Port() const { return BoundPort; }
	/** The token requests must present; it stays after Stop. */
	const FString& Token() const { return BearerToken; }
	int32 PendingCount() const { return Pending.Num(); }
	/** The router of the bound port; null when stopped. */
	TSharedPtr<IHttpRouter> GetRouter() const { return Router; }

	/** Raised after a start that took a new router (a first start, or a restart on another port), so
	 *  route owners bind their routes there. */
	FSimpleMulticastDelegate& OnRouterChanged() { return RouterChanged; }

	/**
	 * Holds a reply: Poll is asked at once and then on every 0.1 s tick until it answers; once the
	 * time-out (held to 0..50 s) has passed, OnTimeout's reply is sent (504 "timeout" when it is
	 * unbound or answers null). OnComplete is called exactly once, by now, a tick or Stop.
	 */
	void Defer(const FHttpResultCallback& OnComplete, FReplyMaker Poll, double TimeoutSeconds, FReplyMaker OnTimeout = FReplyMaker());

	/** The body as UTF-8 text (a trailing zero byte ignored). */
	static FString BodyAsString(const FHttpServerRequest& Request);
	/** The body as JSON; an empty body is an empty object; "The body is not valid JSON." otherwise. */
	static TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> BodyAsValue(const FHttpServerRequest& Request);
	/** BodyAsValue, which must be an object: "The body must be a JSON object.". */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> BodyAsObject(const FHttpServerRequest& Request);
	/** The first value of the header (name without regard to case); empty when absent. */
	static FString Header(const FHttpServerRequest& Request, const FString& Name);
	/** A decimal query parameter ("2.5", "-3"); Default when absent or not a plain decimal. */
	static double QueryNumber(const FHttpServerRequest& Request, const FString& Name, double Default);

	/** A reply with the status, "Cache-Control: no-store" and the extra headers; no body. */
	static TUniquePtr<FHttpServerResponse> Empty(int32 Status, const TMap<FString, FString>& Headers = TMap<FString, FString>());
	/** The object written condensed (null as {}). */
	static TUniquePtr<FHttpServerResponse> Json(int32 Status, const TSharedPtr<FJsonObject>& Body, const TMap<FString, FString>& Headers = TMap<FString, FString>());
	/** Ready JSON text as "application/json; charset=utf-8". */
	static TUniquePtr<FHttpServerResponse> JsonText(int32 Status, const FString& Body, const TMap<FString, FString>& Headers = TMap<FString, FString>());
	static TUniquePtr<FHttpServerResponse> Text(int32 Status, const FString& Body, const FString& ContentType);
	/** The host's own error body, {"ok": false, "error": {"code", "message"}}, as a reply. */
	static TUniquePtr<FHttpServerResponse> Error(int32 Status, const FString& Code, const FString& Message);

	/** A new bearer token: 32 lower-case hexadecimal digits from the secure random source. */
	static FString MakeToken();

	/** The request checks, exposed for tests of the address rules. */
	static bool IsLoopback(const FHttpServerRequest& Request);
	/** A Host header naming this computer: 127.0.0.1, localhost or [::1], with no port or the
	 *  decimal port given (0 takes any decimal port). */
	static bool IsLocalHost(const FString& Host, int32 Port = 0);
	/** Equal strings, in a time that depends only on their length. */
	static bool ConstantTimeEquals(const FString& A, const FString& B);

private:
	struct FPendingReply
	{
		FHttpResultCallback OnComplete;
		FReplyMaker Poll;
		FReplyMaker OnTimeout;
		double Deadline = 0.0;
	};

	FTeskuHttpHost() = default;
	FTeskuHttpHost(const FTeskuHttpHost&) = delete;
	FTeskuHttpHost& operator=(const FTeskuHttpHost&) = delete;

	static TValueOrError<void, FTeskuError> CheckToken(const FString& Token);
	bool Preprocess(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	/** The checks that need no body, run by the server as soon as the headers are in. */
	bool PreprocessHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	/** The checks of the Preprocess table up to the token; true when one of them answered. */
	bool CheckHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	/** A 401, held back longer the more wrong tokens came in a row. */
	bool RejectToken(const FHttpResultCallback& OnComplete);
	bool TickPending(float DeltaTime);
	static bool Reject(const FHttpResultCallback& OnComplete, int32 Status, const FString& Code, const FString& Message);

	TSharedPtr<IHttpRouter> Router;
	FDelegateHandle PreprocessorHandle;
	FDelegateHandle HeaderPreprocessorHandle;
	FTSTicker::FDelegateHandle TickerHandle;
	TArray<FPendingReply> Pending;
	int32 BoundPort = 0;
	FString BearerToken;
	FSimpleMulticastDelegate RouterChanged;
	/** The wrong tokens of the current burst, and when the last one came. */
	int32 TokenFailures = 0;
	double LastTokenFailureAt = 0.0;
};
