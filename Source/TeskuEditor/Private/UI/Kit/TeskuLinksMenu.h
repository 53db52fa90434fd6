// The header's menu of links: credits, the API-key page, the web site and the problem-report mail.
#pragma once

#include "CoreMinimal.h"

class SWidget;

namespace TeskuUi
{
	/** Where bug reports go. */
	TESKUEDITOR_API extern const TCHAR* const BugReportAddress;

	/** The service's page where an API key is made or copied. */
	TESKUEDITOR_API FString ApiKeyPageUrl();
	/** The mail link to the problem-report address, its subject already encoded. */
	TESKUEDITOR_API FString BugReportMailUrl();

	/** The four-entry menu (Top up credits, Get an API key, the web site, Report a bug); nothing opens
	 *  while automation tests run. Game thread. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeLinksBlock();
}
