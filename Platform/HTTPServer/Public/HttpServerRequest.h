// FHttpServerRequest: one request as route handlers and preprocessors see it.
#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpServerConstants.h"
#include "IPAddress.h"

/** A parsed request. Header names are case-insensitive keys; a header sent twice has two values. */
struct HTTPSERVER_API FHttpServerRequest
{
	EHttpServerRequestVerbs Verb = EHttpServerRequestVerbs::VERB_NONE;
	/** The path without the query, percent-decoded segment by segment. */
	FHttpPath RelativePath;
	TMap<FString, TArray<FString>> Headers;
	/** The values of the route's ":name" segments, by name (without the colon); percent-decoded. */
	TMap<FString, FString> PathParams;
	/** The query's key=value pairs, percent- and "+"-decoded; a key given twice keeps the last value. */
	TMap<FString, FString> QueryParams;
	TArray<uint8> Body;
	/** The connection's peer; null when unknown. */
	TSharedPtr<FInternetAddr> PeerAddress;
};
