// The host's request checks, run before any route sees a request, and its token maker.
#include "Server/TeskuHttpHost.h"

#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Misc/Guid.h"

bool FTeskuHttpHost::Preprocess(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (!IsLoopback(Request))
	{
		return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Only loopback connections are accepted."));
	}
	// A page in a browser could otherwise reach the local servers through the user's own browser.
	if (!Header(Request, TEXT("Origin")).IsEmpty())
	{
		return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Browser origins are not accepted."));
	}
	// Another Host name is how DNS rebinding shows itself.
	const FString Host = Header(Request, TEXT("Host"));
	if (!Host.IsEmpty() && !IsLocalHost(Host))
	{
		return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Host must be 127.0.0.1 or localhost."));
	}
	if (Request.Verb == EHttpServerRequestVerbs::VERB_OPTIONS)
	{
		return Reject(OnComplete, 405, TEXT("not_allowed"), TEXT("CORS is not supported."));
	}
	if (!ConstantTimeEquals(Header(Request, TEXT("Authorization")), TEXT("Bearer ") + BearerToken))
	{
		return Reject(OnComplete, 401, TEXT("unauthorized"), TEXT("A valid bearer token is required."));
	}
	if ((int64)Request.Body.Num() > MaxBodyBytes)
	{
		return Reject(OnComplete, 413, TEXT("too_large"), TEXT("Request body exceeds 2 MB."));
	}
	const bool bSendsBody = Request.Verb == EHttpServerRequestVerbs::VERB_POST || Request.Verb == EHttpServerRequestVerbs::VERB_PUT;
	if (bSendsBody && Request.Body.Num() > 0)
	{
		const FString ContentType = Header(Request, TEXT("Content-Type"));
		if (!ContentType.IsEmpty() && !ContentType.StartsWith(TEXT("application/json"), ESearchCase::IgnoreCase))
		{
			return Reject(OnComplete, 415, TEXT("unsupported_media_type"), TEXT("Send application/json."));
		}
	}
	return false;
}

bool FTeskuHttpHost::Reject(const FHttpResultCallback& OnComplete, int32 Status, const FString& Code, const FString& Message)
{
	OnComplete(Error(Status, Code, Message));
	return true;
}

bool FTeskuHttpHost::IsLoopback(const FHttpServerRequest& Request)
{
	if (!Request.PeerAddress.IsValid() || !Request.PeerAddress->IsValid()) { return false; }
	const FString Address = Request.PeerAddress->ToString(false);
	return Address.Equals(TEXT("127.0.0.1"), ESearchCase::IgnoreCase) || Address.Equals(TEXT("::1"), ESearchCase::IgnoreCase)
		|| Address.Equals(TEXT("::ffff:127.0.0.1"), ESearchCase::IgnoreCase) || Address.StartsWith(TEXT("127."), ESearchCase::CaseSensitive);
}

bool FTeskuHttpHost::IsLocalHost(const FString& Host)
{
	FString Name = Host;
	if (Host.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
	{
		int32 Close = INDEX_NONE;
		if (Host.FindChar(TEXT(']'), Close)) { Name = Host.Mid(1, Close - 1); }
	}
	else
	{
		int32 Colon = INDEX_NONE;
		if (Host.FindChar(TEXT(':'), Colon)) { Name = Host.Left(Colon); }
	}
	return Name.Equals(TEXT("127.0.0.1"), ESearchCase::IgnoreCase) || Name.Equals(TEXT("localhost"), ESearchCase::IgnoreCase)
		|| Name.Equals(TEXT("::1"), ESearchCase::IgnoreCase);
}

bool FTeskuHttpHost::ConstantTimeEquals(const FString& A, const FString& B)
{
	if (A.Len() != B.Len()) { return false; }
	const TCHAR* Left = *A;
	const TCHAR* Right = *B;
	uint32 Difference = 0;
	for (int32 Index = 0; Index < A.Len(); ++Index)
	{
		Difference |= (uint32)(uint16)(Left[Index] ^ Right[Index]);
	}
	return Difference == 0;
}

FString FTeskuHttpHost::MakeToken()
{
	return FGuid::NewGuid().ToString(EGuidFormats::DigitsLower);
}
