// Reading a request target ("/jobs/a%20b?wait=1&q=x+y") the way the router needs it.
#pragma once

#include <string_view>
#include "CoreMinimal.h"

namespace UE::HttpServer::Private
{
	/** The decoded path segments (empty ones dropped) and query pairs of an origin-form target.
	 *  False for a target not starting with "/" or holding a broken percent escape. */
	bool ParseRequestTarget(std::string_view Target, TArray<FString>& OutSegments, TMap<FString, FString>& OutQuery);

	/** "/" followed by the segments joined with "/". */
	FString JoinPathSegments(const TArray<FString>& Segments);
}
