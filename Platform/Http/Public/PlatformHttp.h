// FPlatformHttp: address helpers of the HTTP module (encoding, parts of an address).
#pragma once

#include "CoreMinimal.h"

struct HTTP_API FPlatformHttp
{
	/** Percent-encodes the UTF-8 bytes of the text, keeping letters, digits and "-_.~". */
	static FString UrlEncode(const FString& UnencodedString);
	/** Undoes UrlEncode; "+" reads as a blank, a malformed escape is kept as it is. */
	static FString UrlDecode(const FString& EncodedString);
	/** Escapes &, <, >, " and '. */
	static FString HtmlEncode(const FString& UnencodedString);

	/** The host of an absolute address, lower-cased, without user, port or IPv6 brackets;
	 *  empty when the address has no "scheme://" part. */
	static FString GetUrlDomain(const FString& Url);
	/** The port written in the address, if any. */
	static TOptional<uint16> GetUrlPort(const FString& Url);
	/** True for https, false for http, unset for anything else. */
	static TOptional<bool> IsSecureProtocol(const FString& Url);
	/** The decoded value of a query parameter; unset when absent. */
	static TOptional<FString> GetUrlParameter(const FString& Url, const FString& ParameterName);

	static FString GetDefaultUserAgent();
};
