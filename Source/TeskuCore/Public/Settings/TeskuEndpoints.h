// FTeskuEndpoints: the service's built-in addresses, and where the API key may be sent.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

struct TESKUCORE_API FTeskuEndpoints
{
	/** The root of the service's public REST API. */
	static const TCHAR* DefaultApi();
	/** The service's hosted agent endpoint, where the relay connects. */
	static const TCHAR* DefaultRelay();
	/** The service's web site, where the account's dashboard pages are. */
	static const TCHAR* WebSite();

	/** The host of a plain http or https address, lower-cased, without brackets or port; empty when
	 *  there is none or the address is not plain (a user part, @, back-slashes, blanks, control characters). */
	static FString HostOf(const FString& Url);
	/** "localhost", an address of 127.0.0.0/8 or ::1. */
	static bool IsLoopbackHost(const FString& Host);
	/** True when a key sent to the address is encrypted on the way or stays on this computer: a plain
	 *  https address, or http to a loopback host. */
	static bool CarriesKeySafely(const FString& Url);
	/**
	 * Succeeds for an https address and an http one to this computer. Otherwise an invalid-parameters
	 * error naming the setting: "<Name> must start with http:// or https://.", "<Name> must be a
	 * plain address: ..." (a user part, back-slashes, blanks or control characters) or
	 * "<Name> must use https:// (plain http:// is allowed only to this computer)."
	 */
	static TValueOrError<void, FTeskuError> Check(const FString& Url, const FString& Name);
};
