// FHttpServerResponse: a reply a route handler hands to its completion callback.
#pragma once

#include "CoreMinimal.h"
#include "HttpServerConstants.h"

/** Status, headers and body of one reply. The server writes Content-Length and Connection itself. */
struct HTTPSERVER_API FHttpServerResponse
{
	EHttpServerResponseCodes Code = EHttpServerResponseCodes::Ok;
	/** Each value is written as a header line of its own. */
	TMap<FString, TArray<FString>> Headers;
	TArray<uint8> Body;

	/** 200 with the text as UTF-8 and the content type. */
	static TUniquePtr<FHttpServerResponse> Create(const FString& Text, const FString& ContentType);
	/** 200 with the bytes and the content type. */
	static TUniquePtr<FHttpServerResponse> Create(TArray<uint8>&& RawBytes, const FString& ContentType);
	/** 200 with no body. */
	static TUniquePtr<FHttpServerResponse> Ok();
	/** The code with a JSON body {"errorCode": ..., "errorMessage": ...}. */
	static TUniquePtr<FHttpServerResponse> Error(EHttpServerResponseCodes ResponseCode, const FString& ErrorCode = FString(), const FString& ErrorMessage = FString());
};
