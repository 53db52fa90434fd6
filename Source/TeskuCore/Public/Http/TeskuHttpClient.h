// FTeskuHttpClient: the one client of the online service's REST API. Every operation blocks the
// calling thread until the exchange is over, so it runs on job and worker threads, never on the
// game thread. Failures arrive as FTeskuError.
#pragma once

#include "CoreMinimal.h"
#include "Http/TeskuHttpResponse.h"
#include "Http/TeskuRequestOptions.h"
#include "TeskuError.h"

class FArchive;
class FJsonObject;

class TESKUCORE_API FTeskuHttpClient
{
public:
	/** Retries after the first attempt (at most five attempts). */
	static constexpr int32 RetryAttempts = 4;
	/** The n-th retry waits n times this. */
	static constexpr double RetryBackoffSeconds = 1.5;
	/** Upper bound of an honoured Retry-After. */
	static constexpr double RetryAfterMaxSeconds = 60.0;
	/** Wait between asks while the account runs as many generations as it may. */
	static constexpr double ConcurrencyRetrySeconds = 20.0;
	/** Concurrency waiting after which the refusal counts as an ordinary 429. */
	static constexpr double ConcurrencyMaxWaitSeconds = 900.0;
	/** Parallel downloads of DownloadMany. */
	static constexpr int32 DownloadWorkers = 8;
	/** A body held in memory at most; a longer one fails as a network error. */
	static constexpr int64 MaxMemoryBodyBytes = 256ll * 1024 * 1024;
	/** A JSON answer of the service at most (the largest are listing pages); a longer one fails
	 *  ("answer_too_large") and is not asked for again. */
	static constexpr int64 MaxJsonBodyBytes = 16ll * 1024 * 1024;
	/** One call, retries and their pauses included, takes at most this long (or the request's own
	 *  time-out when that is longer, as for file downloads); waiting out the account's concurrency
	 *  limit does not count. */
	static constexpr double MaxCallSeconds = 300.0;
	/** What a gzip body may inflate to in memory at most. */
	static constexpr int64 MaxInflatedBytes = 512ll * 1024 * 1024;
	/** The code of an answer longer than its cap. */
	static const TCHAR* TooLargeCode() { return TEXT("too_large"); }
	/** The memory cap of a request: its own when set, never above MaxMemoryBodyBytes. */
	static int64 BodyCap(const FTeskuRequestOptions& Options);
	/** The body of a refused answer kept for its message at most (longer ones are cut). */
	static constexpr int64 MaxErrorBodyBytes = 1024 * 1024;
	/** File downloads get at least this long before the engine times them out. */
	static constexpr float MinDownloadTimeoutSeconds = 1800.0f;

	/** Every trailing "/" of the base URL (the API root) is removed. */
	FTeskuHttpClient(FString InApiKey, FString InBaseUrl);

	const FString& BaseUrl() const { return Root; }
	bool HasApiKey() const { return !ApiKey.IsEmpty(); }
	/** An absolute http or https address unchanged; any other path joined to the API root. */
	FString Url(const FString& Path) const;
	/** Whether a request to this address carries the key: only the API root's own origin
	 *  (scheme, host and port) does, and only over https or to this computer. */
	bool SendsKeyTo(const FString& Url) const;

	/** A JSON request; a blank answer is an empty object. Body may be null (no body is sent). */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> JsonRequest(const FString& Verb, const FString& Path, const TSharedPtr<FJsonObject>& Body,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;

	/** One file as a multipart form post; answers the service's JSON object. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> PostMultipartFile(const FString& Path, const FString& FieldName, const FString& FileName,
		const TArray<uint8>& Bytes, const FString& ContentType, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** PUT of bytes to a presigned storage address with exactly the given headers, never the key. */
	TValueOrError<void, FTeskuError> PutPresigned(const FString& InUrl, const TArray<uint8>& Bytes, const TMap<FString, FString>& Headers,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** GET into memory; gzip bodies are inflated. The key goes along only when bSendKey and the
	 *  address is the API's own. */
	TValueOrError<TArray<uint8>, FTeskuError> DownloadBytes(const FString& InUrl, bool bSendKey, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** Downloads each URL (key to URL) into memory, up to DownloadWorkers at once, without the
	 *  key. The first failing key (in the map's order) ends the call; it lands in *OutFailedKey. */
	TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> DownloadMany(const TMap<FString, FString>& Urls, const FTeskuRequestOptions& Options,
		FString* OutFailedKey = nullptr) const;
	/** GET streamed into DestPath (through DestPath.part), gzip bodies inflated on the way. */
	TValueOrError<void, FTeskuError> DownloadToFile(const FString& InUrl, const FString& DestPath, TFunction<void(int64, int64)> OnProgress,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;

	/** How DownloadBytes inflates a gzip body (members one after another): more than MaxBytes of
	 *  output, a body ending inside its stream, or damaged data are network errors. */
	static TValueOrError<TArray<uint8>, FTeskuError> InflateGzip(const TArray<uint8>& Body, int64 MaxBytes = MaxInflatedBytes);
	/** A JSON object from the text; blank text is an empty object. */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ParseJsonObject(const FString& Text);
	/** The code and message of the service's {"error":{...}} body; both empty otherwise. */
	static void ErrorBody(const FString& Body, FString& OutCode, FString& OutMessage);
	/** The error of a 401 or 403 answer. */
	static FTeskuError ForbiddenError(int32 Status, const FString& Body);

private:
	/** One request as Send sees it. */
	struct FSendSpec
	{
		FString Verb;
		FString Url;
		TMap<FString, FString> Headers;
		TArray<uint8> Body;
		/** Pass every attempt through FTeskuRateLimiter::Api(). */
		bool bUseRateLimiter = false;
		/** When set, a successful body goes here instead of memory. */
		TSharedPtr<FArchive> ResponseStream;
		/** When set, called on the HTTP thread as a successful body arrives. */
		TFunction<void(int64, int64)> OnProgress;
		/** The largest successful body kept in memory. */
		int64 MaxBodyBytes = MaxMemoryBodyBytes;
	};

	/** Adds the key's header (and the limiter) when the key may go to the request's address;
	 *  an error when the address is the API's own but not safe for the key. */
	TValueOrError<void, FTeskuError> AddKey(FSendSpec& Spec) const;
	/** The retry and error-mapping loop around SendOnce. */
	TValueOrError<FTeskuHttpResponse, FTeskuError> Send(const FSendSpec& Spec, const FTeskuRequestOptions& Options) const;
	/** One exchange on a new engine request. */
	TValueOrError<FTeskuHttpResponse, FTeskuError> SendOnce(const FSendSpec& Spec, const FTeskuRequestOptions& Options, bool& OutCompleted) const;

	FString ApiKey;
	FString Root;
};
