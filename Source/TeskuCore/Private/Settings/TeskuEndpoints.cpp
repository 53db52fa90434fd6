/*
 * Holds the built-in service addresses and decides whether an address may carry the API key. All
 * parsing goes through ParseOrigin(), and an address it cannot read is never accepted.
 * CarriesKeySafely() gives a plain yes or no, while Check() adds an error that names the setting.
 */
#include "Settings/TeskuEndpoints.h"

#include "Http/TeskuHttpUrl.h"

namespace
{
	bool HasScheme(const FString& Url, const TCHAR* Scheme) { return Url.StartsWith(Scheme, ESearchCase::IgnoreCase); }
}

const TCHAR* FTeskuEndpoints::DefaultApi()
{
	return TEXT("https://api.tesku.example/api/public/v1");
}

const TCHAR* FTeskuEndpoints::DefaultRelay()
{
	return TEXT("https://agents.tesku.example");
}

const TCHAR* FTeskuEndpoints::WebSite()
{
	return TEXT("https://www.tesku.example");
}

// Lower-cased for comparison and messages; empty when the address cannot be parsed.
FString FTeskuEndpoints::HostOf(const FString& Url)
{
	// The one reading of an address that the HTTP client and every check share, so what is
	// checked is the host the request really goes to.
	UE::Tesku::Http::FOrigin Origin;
	return UE::Tesku::Http::ParseOrigin(Url, Origin) ? Origin.Host.ToLower() : FString();
}

bool FTeskuEndpoints::IsLoopbackHost(const FString& Host)
{
	return UE::Tesku::Http::IsLoopbackHost(Host);
}

bool FTeskuEndpoints::CarriesKeySafely(const FString& Url)
{
	UE::Tesku::Http::FOrigin Origin;
	if (!UE::Tesku::Http::ParseOrigin(Url, Origin)) { return false; }
	// "https" passes for any host, another scheme only for a loopback host.
	return Origin.Scheme == TEXT("https") || UE::Tesku::Http::IsLoopbackHost(Origin.Host);
}

TValueOrError<void, FTeskuError> FTeskuEndpoints::Check(const FString& Url, const FString& Name)
{
	// The scheme is tested first, so "example.com/v1" gets a message about the missing prefix
	// rather than the general one.
	if (!HasScheme(Url, TEXT("http://")) && !HasScheme(Url, TEXT("https://")))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must start with http:// or https://."), *Name)));
	}
	UE::Tesku::Http::FOrigin Origin;
	if (!UE::Tesku::Http::ParseOrigin(Url, Origin))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(
			TEXT("%s must be a plain address: no user name, @, back-slashes, blanks or control characters."), *Name)));
	}
	if (!CarriesKeySafely(Url))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must use https:// (plain http:// is allowed only to this computer)."), *Name)));
	}
	return MakeValue();
}
