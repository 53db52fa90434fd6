// FHttpResponseImpl: the answer of one request, filled in on the HTTP thread.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Interfaces/IHttpResponse.h"

namespace UE::Http::Private
{
	class FHttpResponseImpl final : public IHttpResponse
	{
	public:
		FHttpResponseImpl(const FString& InUrl, int32 InResponseCode);

		FString GetURL() const override;
		FString GetURLParameter(const FString& ParameterName) const override;
		FString GetHeader(const FString& HeaderName) const override;
		TArray<FString> GetAllHeaders() const override;
		FString GetContentType() const override;
		uint64 GetContentLength() const override;
		/** Complete once the request has finished; read it only then. */
		const TArray<uint8>& GetContent() const override;
		int32 GetResponseCode() const override;
		FString GetContentAsString() const override;
		FString GetEffectiveURL() const override;

		// The HTTP thread's side.
		/** A repeated header's values are joined with ", ". */
		void AddHeader(const FString& Name, const FString& Value);
		void AppendContent(const uint8* Data, int64 Num);
		void SetEffectiveUrl(const FString& Url);

	private:
		mutable FCriticalSection Lock;
		const FString Url;
		FString EffectiveUrl;
		const int32 ResponseCode;
		TMap<FString, FString> Headers;
		TArray<uint8> Content;
	};
}
