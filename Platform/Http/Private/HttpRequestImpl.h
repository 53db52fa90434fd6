// FHttpRequestImpl: the module's request. The caller's thread sets it up; after ProcessRequest
// its settings are frozen and the HTTP thread reads them, reports the transfer's events here and
// finishes it once. Delegates run on the thread the delivery policy names.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Interfaces/IHttpRequest.h"
#include "Serialization/Archive.h"

namespace UE::Http::Private
{
	class FHttpResponseImpl;
	struct FHttpManagerCore;

	/** Bytes of an answer kept in memory at most; a longer body ends the request as failed. */
	inline constexpr int64 MaxResponseContentBytes = 1024ll * 1024 * 1024;

	class FHttpRequestImpl final : public IHttpRequest
	{
	public:
		FHttpRequestImpl(const TSharedRef<FHttpManagerCore, ESPMode::ThreadSafe>& InCore, float InTotalTimeout, float InActivityTimeout);
		~FHttpRequestImpl() override;

		// IHttpBase
		FString GetURL() const override;
		FString GetURLParameter(const FString& ParameterName) const override;
		FString GetHeader(const FString& HeaderName) const override;
		TArray<FString> GetAllHeaders() const override;
		FString GetContentType() const override;
		uint64 GetContentLength() const override;
		const TArray<uint8>& GetContent() const override;

		// IHttpRequest
		FString GetVerb() const override;
		void SetVerb(const FString& InVerb) override;
		void SetURL(const FString& InUrl) override;
		void SetContent(const TArray<uint8>& ContentPayload) override;
		void SetContent(TArray<uint8>&& ContentPayload) override;
		void SetContentAsString(const FString& ContentString) override;
		void SetHeader(const FString& HeaderName, const FString& HeaderValue) override;
		void AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue) override;
		bool SetResponseBodyReceiveStream(TSharedRef<FArchive> Stream) override;
		void SetTimeout(float InTimeoutSecs) override;
		void ClearTimeout() override;
		TOptional<float> GetTimeout() const override;
		void SetActivityTimeout(float InTimeoutSecs) override;
		void SetOption(const FName Option, const FString& OptionValue) override;
		FString GetOption(const FName Option) const override;
		void SetDelegateThreadPolicy(EHttpRequestDelegateThreadPolicy InThreadPolicy) override;
		EHttpRequestDelegateThreadPolicy GetDelegateThreadPolicy() const override;
		bool ProcessRequest() override;
		void CancelRequest() override;
		FHttpRequestCompleteDelegate& OnProcessRequestComplete() override { return CompleteDelegate; }
		FHttpRequestProgressDelegate64& OnRequestProgress64() override { return ProgressDelegate; }
		FHttpRequestHeaderReceivedDelegate& OnHeaderReceived() override { return HeaderDelegate; }
		FHttpRequestStatusCodeReceivedDelegate& OnStatusCodeReceived() override { return StatusCodeDelegate; }
		EHttpRequestStatus::Type GetStatus() const override;
		EHttpFailureReason GetFailureReason() const override;
		const FHttpResponsePtr GetResponse() const override;
		float GetElapsedTime() const override;

		// What the HTTP thread reads; frozen once the request is processing.
		const TMap<FString, FString>& GetRequestHeaders() const { return Headers; }
		const TArray<uint8>& GetPayload() const { return Payload; }
		float GetTotalTimeout() const { return TotalTimeout; }
		float GetActivityTimeout() const { return ActivityTimeout; }
		bool FollowsRedirects() const;
		/** Whether the transport may send the request again by itself (HttpRequestOptions::AllowResend). */
		bool AllowsResend() const;
		bool IsCancelRequested() const { return bCancelRequested.load(); }
		bool IsFinished() const;
		/** Leaves the manager's list when the completion has run already. */
		void ForgetIfCompleted();

		// Transfer events, on the HTTP thread.
		/** The status line of an answer (a later one, after a followed redirect, replaces it). */
		void ReceiveStatus(int32 StatusCode);
		void ReceiveHeader(const FString& Name, const FString& Value);
		/** False when the body cannot be taken (the stream failed, or it is too long). */
		bool ReceiveBody(const uint8* Data, int64 Num);
		void ReceiveBytesSent(uint64 BytesSent);
		void SetEffectiveUrl(const FString& InUrl);
		/** Ends the request once; the completion runs now (HTTP-thread policy) or on the next tick. */
		void Finish(EHttpRequestStatus::Type FinalStatus, EHttpFailureReason Reason);

		/** Game thread: runs the delegates waiting for it; true once the completion has run. */
		bool TickGameThread();

	private:
		struct FPendingHeader
		{
			FString Name;
			FString Value;
			bool bStatusCode = false;
			int32 StatusCode = 0;
		};

		bool CanChangeSettings(const TCHAR* What) const;
		TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Self();
		void FireCompletion();
		void ReportProgress();
		bool UsesHttpThread() const { return DelegatePolicy == EHttpRequestDelegateThreadPolicy::CompleteOnHttpThread; }

		const TWeakPtr<FHttpManagerCore, ESPMode::ThreadSafe> Core;

		// Settings: written before ProcessRequest only.
		FString Verb;
		FString Url;
		TMap<FString, FString> Headers;
		TArray<uint8> Payload;
		TSharedPtr<FArchive> ResponseStream;
		float TotalTimeout = 0.0f;
		bool bTotalTimeoutSet = false;
		float ActivityTimeout = 0.0f;
		TMap<FName, FString> Options;
		EHttpRequestDelegateThreadPolicy DelegatePolicy = EHttpRequestDelegateThreadPolicy::CompleteOnGameThread;

		FHttpRequestCompleteDelegate CompleteDelegate;
		FHttpRequestProgressDelegate64 ProgressDelegate;
		FHttpRequestHeaderReceivedDelegate HeaderDelegate;
		FHttpRequestStatusCodeReceivedDelegate StatusCodeDelegate;

		// State: guarded by Lock.
		mutable FCriticalSection Lock;
		EHttpRequestStatus::Type Status = EHttpRequestStatus::NotStarted;
		EHttpFailureReason FailureReason = EHttpFailureReason::None;
		TSharedPtr<FHttpResponseImpl, ESPMode::ThreadSafe> Response;
		double StartSeconds = 0.0;
		double EndSeconds = -1.0;
		bool bFinished = false;
		bool bCompletionFired = false;
		TArray<FPendingHeader> PendingHeaders;
		uint64 BytesSent = 0;
		uint64 BytesReceived = 0;
		uint64 DeliveredSent = 0;
		uint64 DeliveredReceived = 0;
		std::atomic<bool> bCancelRequested{false};
	};
}
