// IHttpBase: what requests and responses have in common (address, headers, content).
#pragma once

#include "CoreMinimal.h"

class IHttpBase
{
public:
	virtual ~IHttpBase() = default;

	/** The address the request was made for. */
	virtual FString GetURL() const = 0;
	/** The decoded value of a query parameter of the address; empty when it has none. */
	virtual FString GetURLParameter(const FString& ParameterName) const = 0;
	/** The value of a header (names compare without regard to case); empty when absent. */
	virtual FString GetHeader(const FString& HeaderName) const = 0;
	/** Every header as "Name: Value", one per entry. */
	virtual TArray<FString> GetAllHeaders() const = 0;
	virtual FString GetContentType() const = 0;
	/** The content's length in bytes (for a response, its Content-Length; 0 when not given). */
	virtual uint64 GetContentLength() const = 0;
	/** The content; for a response, complete only once the request has finished. */
	virtual const TArray<uint8>& GetContent() const = 0;
};
