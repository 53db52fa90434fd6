// LogHttp: the HTTP module's log category.
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogHttp, Log, All);

namespace UE::Http::Private
{
	/** The address without its query and fragment, for log lines: presigned addresses carry
	 *  their credentials in the query. */
	FString UrlForLog(const FString& Url);
}
