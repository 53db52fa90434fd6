// FTeskuHttpResponse: the answer of one completed exchange with the service.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuHttpResponse
{
	/** HTTP status code; 0 by default. */
	int32 Status = 0;
	/** Raw body bytes; empty when a successful body went into a stream. */
	TArray<uint8> Body;
	/** Response headers, names and values trimmed. */
	TMap<FString, FString> Headers;

	/** The body as UTF-8 text, without one trailing NUL byte. */
	FString BodyAsString() const;
	/** The first header of that name (ignoring case); empty when there is none. */
	FString Header(const FString& Name) const;
};
