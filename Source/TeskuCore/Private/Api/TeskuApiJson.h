// How the API clients read the service's answers: ids and words as text, nested objects and
// arrays that may be missing or of another type. Readers never fail; a missing or mistyped key
// reads as empty.
#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include "Api/TeskuGraphRef.h"
#include "Http/TeskuRequestOptions.h"
#include "TeskuJsonRead.h"

class FJsonObject;
class FJsonValue;

namespace UE::Tesku::Api
{
	/** The studio rule: a string as sent, a number as the decimal text of its whole part, empty
	 *  for anything else. */
	FString StudioText(const TSharedPtr<FJsonValue>& Value);
	FString StudioText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);

	/** The texture rule: a string as sent, a number or boolean as its text, empty otherwise. */
	FString PlainText(const TSharedPtr<FJsonValue>& Value);
	FString PlainText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);

	// The typed field reads, shared with every module.
	using TeskuJsonRead::ArrayField;
	using TeskuJsonRead::AsObjectOrNull;
	using TeskuJsonRead::ObjectField;

	/** An array of JSON strings. */
	TArray<TSharedPtr<FJsonValue>> StringValues(const TArray<FString>& Strings);
	/** A path segment: the id percent-encoded, so that "/", "?", blanks or an id of dots alone stay inside it. */
	FString Segment(const FString& Id);

	/** The options of every API request: 120 s, the caller's cancel flag, retries as asked. */
	FTeskuRequestOptions RequestOptions(bool bRetry, const std::atomic<bool>* CancelFlag);
	/** The body of a link create: the two node ids, and the sockets when given. */
	TSharedRef<FJsonObject> LinkBody(const FString& SourceId, const FString& TargetId, const FString& SourceSocket, const FString& TargetSocket);
	/** "/mcp/projects/<project>/graphs/<graph>", both ids as path segments. */
	FString GraphPath(const FTeskuGraphRef& Graph);
}
