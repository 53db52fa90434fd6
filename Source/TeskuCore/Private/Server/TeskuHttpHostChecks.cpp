// The host's request checks, run before any route sees a request, and its token maker.
#include "Server/TeskuHttpHost.h"

#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "HAL/PlatformTime.h"
#include "Misc/CString.h"
#include "Misc/Guid.h"
#include "TeskuLog.h"

// Returns true when the request was refused and its answer is taken care of, and false to let it
// go on; the two preprocessors pass the same meaning to the router. The token comes last, so a
// request refused for its address, Origin, Host or verb never adds to the count of token failures.
bool FTeskuHttpHost::CheckHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (!IsLoopback(Request))
	{
		return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Only loopback connections are accepted."));
	}
	// A page in a browser could otherwise reach the local servers through the user's own browser.
	// Every Origin line counts: an empty first one must not hide a second.
	if (const TArray<FString>* Origins = Request.Headers.Find(TEXT("Origin")))
	{
		if (Origins->Num() > 1) { return Reject(OnComplete, 400, TEXT("bad_request"), TEXT("Send at most one Origin header.")); }
		if (Origins->Num() == 1 && !(*Origins)[0].IsEmpty()) { return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Browser origins are not accepted.")); }
	}
	// Two Host headers could be read differently by two readers; an empty one names nobody.
	if (const TArray<FString>* Hosts = Request.Headers.Find(TEXT("Host")))
	{
		if (Hosts->Num() != 1 || (*Hosts)[0].TrimStartAndEnd().IsEmpty())
		{
			return Reject(OnComplete, 400, TEXT("bad_request"), TEXT("Send exactly one Host header."));
		}
		// Another Host name is how DNS rebinding shows itself.
		if (!IsLocalHost((*Hosts)[0], BoundPort))
		{
			return Reject(OnComplete, 403, TEXT("forbidden"), TEXT("Host must be 127.0.0.1 or localhost."));
		}
	}
	if (Request.Verb == EHttpServerRequestVerbs::VERB_OPTIONS)
	{
		return Reject(OnComplete, 405, TEXT("not_allowed"), TEXT("CORS is not supported."));
	}
	// The stored token's own length is tested too, so an unset or short token lets nobody in, even
	// if the header matches it. The comparison covers the word "Bearer" and its space, case
	// included.
	if (BearerToken.Len() < MinTokenLength || !ConstantTimeEquals(Header(Request, TEXT("Authorization")), TEXT("Bearer ") + BearerToken))
	{
		return RejectToken(OnComplete);
	}
	return false;
}

bool FTeskuHttpHost::PreprocessHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (CheckHeaders(Request, OnComplete)) { return true; }
	// What the body will be is known from the headers: a refusal now saves reading it.
	const FString Length = Header(Request, TEXT("Content-Length"));
	// A request without Content-Length, such as a chunked one, passes here; Preprocess measures
	// the body it really sent.
	if (!Length.IsEmpty() && FCString::Atoi64(*Length) > MaxBodyBytes)
	{
		return Reject(OnComplete, 413, TEXT("too_large"), TEXT("Request body exceeds 2 MB."));
	}
	const bool bSendsBody = Request.Verb == EHttpServerRequestVerbs::VERB_POST || Request.Verb == EHttpServerRequestVerbs::VERB_PUT;
	// A body is expected if the stated length is above 0 or a Transfer-Encoding is named. A POST
	// without a body therefore needs no Content-Type.
	const bool bHasBody = (!Length.IsEmpty() && FCString::Atoi64(*Length) > 0) || !Header(Request, TEXT("Transfer-Encoding")).IsEmpty();
	if (bSendsBody && bHasBody)
	{
		const FString ContentType = Header(Request, TEXT("Content-Type"));
		// A missing type is accepted as JSON. Only the start is compared, so "application/json;
		// charset=utf-8" passes.
		if (!ContentType.IsEmpty() && !ContentType.StartsWith(TEXT("application/json"), ESearchCase::IgnoreCase))
		{
			return Reject(OnComplete, 415, TEXT("unsupported_media_type"), TEXT("Send application/json."));
		}
	}
	return false;
}

// Repeats the header checks once the body has been read, then applies the size and type rules to
// the bytes received instead of the announced length.
bool FTeskuHttpHost::Preprocess(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (CheckHeaders(Request, OnComplete)) { return true; }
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

// Answers a wrong token with 401, at once for the first FreeTokenFailures and with a growing delay
// after that. The count is shared by all clients of the host, not kept for each one.
bool FTeskuHttpHost::RejectToken(const FHttpResultCallback& OnComplete)
{
	const double Now = FPlatformTime::Seconds();
	// The quiet time runs from the latest failure, not the first, so a steady stream of wrong
	// tokens never resets the count.
	if (TokenFailures > 0 && Now - LastTokenFailureAt >= TokenBurstQuietSeconds) { TokenFailures = 0; }
	LastTokenFailureAt = Now;
	++TokenFailures;
	if (TokenFailures <= FreeTokenFailures)
	{
		return Reject(OnComplete, 401, TEXT("unauthorized"), TEXT("A valid bearer token is required."));
	}
	// Equality, not "greater than", so the warning is logged once in each burst.
	if (TokenFailures == FreeTokenFailures + 1)
	{
		UE_LOG(LogTesku, Warning, TEXT("Requests with a wrong bearer token keep coming on port %d; their answers are slowed down"), BoundPort);
	}
	// Guessing costs time then: each further wrong token waits a little longer for its answer.
	const double Delay = FMath::Min((TokenFailures - FreeTokenFailures) * TokenFailureDelayStepSeconds, MaxTokenFailureDelaySeconds);
	// There is nothing to poll for, so the entry stays until its deadline and OnTimeout gives the
	// 401.
	Defer(OnComplete, FReplyMaker(), Delay,
		[]() { return Error(401, TEXT("unauthorized"), TEXT("A valid bearer token is required.")); });
	return true;
}

// Returns true so that a check can refuse and leave in one statement.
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

bool FTeskuHttpHost::IsLocalHost(const FString& Host, int32 Port)
{
	FString Name = Host;
	FString PortText;
	bool bHasPort = false;
	// An IPv6 address has colons of its own, so a port can be told apart only after the bracket.
	// For "[::1]:8080" Close is 4, Name is "::1" and PortText is "8080".
	if (Host.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
	{
		int32 Close = INDEX_NONE;
		if (!Host.FindChar(TEXT(']'), Close)) { return false; }
		Name = Host.Mid(1, Close - 1);
		const FString Rest = Host.Mid(Close + 1);
		// After the bracket only a port may follow.
		if (!Rest.IsEmpty())
		{
			if (Rest[0] != TEXT(':')) { return false; }
			bHasPort = true;
			PortText = Rest.Mid(1);
		}
		if (!Name.Equals(TEXT("::1"), ESearchCase::CaseSensitive)) { return false; }
	}
	else
	{
		int32 Colon = INDEX_NONE;
		// Cuts at the first colon, so a bare "::1" leaves an empty name and is refused.
		if (Host.FindChar(TEXT(':'), Colon))
		{
			Name = Host.Left(Colon);
			bHasPort = true;
			PortText = Host.Mid(Colon + 1);
		}
		if (!Name.Equals(TEXT("127.0.0.1"), ESearchCase::CaseSensitive) && !Name.Equals(TEXT("localhost"), ESearchCase::IgnoreCase)) { return false; }
	}
	if (!bHasPort) { return true; }
	// Digits only: "localhost:evil.example" or "localhost:+80" is no port of ours.
	if (PortText.IsEmpty() || PortText.Len() > 5) { return false; }
	int32 Value = 0;
	for (const TCHAR Char : PortText)
	{
		if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
		Value = Value * 10 + (Char - TEXT('0'));
	}
	// A Port of 0 accepts any well-formed port; otherwise it must be the given one.
	return Port == 0 || Value == Port;
}

// Looks at every character even after a mismatch, so the time taken does not tell how much of a
// guess was right. Only a difference in length returns early. For "a" against "b" the XOR is 0x61
// ^ 0x62 = 3, and the OR keeps those bits to the end.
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

// Gives 32 lowercase hex digits without hyphens, which need no escaping in a header or in JSON.
FString FTeskuHttpHost::MakeToken()
{
	return FGuid::NewGuid().ToString(EGuidFormats::DigitsLower);
}
