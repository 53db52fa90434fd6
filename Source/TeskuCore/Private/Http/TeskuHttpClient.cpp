/*
 * Builds JSON requests to the API, decides whether the API key may go with them, and turns answers
 * into objects or errors. A request gets its full address first, then the key check, then its
 * body; only then does Send run it with its retries. Send calls back into ErrorBody and
 * ForbiddenError to read failed answers, so what reaches ParseJsonObject is the body of a 2xx
 * answer.
 */
#include "Http/TeskuHttpClient.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuEndpoints.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuHttpUrl.h"

namespace
{
	/** The service's web site, where users check their plan. */

	const TCHAR* const InvalidKeyMessage = TEXT("Invalid API key. Update it in Editor Preferences > Plugins > Tesku.");

	// These codes blame the key itself, so a 403 that carries one is an authentication error and
	// not a plan limit.
	bool IsKeyCode(const FString& Code)
	{
		for (const TCHAR* KeyCode : {TEXT("UNAUTHORIZED"), TEXT("API_KEY_MISSING"), TEXT("API_KEY_INVALID"), TEXT("API_KEY_REVOKED")})
		{
			if (Code.Equals(KeyCode, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	TArray<uint8> Utf8Bytes(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		return Bytes;
	}
}

FTeskuHttpClient::FTeskuHttpClient(FString InApiKey, FString InBaseUrl)
	: ApiKey(MoveTemp(InApiKey))
	, Root(MoveTemp(InBaseUrl))
{
	// Every trailing slash goes, so Url can join with exactly one: a root ending in "api//" gives
	// "api/jobs" for both "jobs" and "/jobs".
	while (Root.EndsWith(TEXT("/"))) { Root.LeftChopInline(1); }
}

FString FTeskuHttpClient::Url(const FString& Path) const
{
	// A full address is used as it is and may point to another host, which is why the key check
	// compares origins.
	if (Path.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Path.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase)) { return Path; }
	if (Path.StartsWith(TEXT("/"))) { return Root + Path; }
	return Root + TEXT("/") + Path;
}

// The key goes only to the origin of the API root, and only over https unless the host is this
// computer. An address that does not parse gets no key.
bool FTeskuHttpClient::SendsKeyTo(const FString& InUrl) const
{
	using namespace UE::Tesku::Http;
	FOrigin Target;
	FOrigin Api;
	if (!HasApiKey() || !ParseOrigin(InUrl, Target) || !ParseOrigin(Root, Api) || !(Target == Api)) { return false; }
	return Target.Scheme == TEXT("https") || IsLoopbackHost(Target.Host);
}

// There are three outcomes: the key is added, the request is refused, or it goes out without a
// key. The last applies to other origins and when no key is set, and is not an error.
TValueOrError<void, FTeskuError> FTeskuHttpClient::AddKey(FSendSpec& Spec) const
{
	using namespace UE::Tesku::Http;
	if (SendsKeyTo(Spec.Url))
	{
		Spec.Headers.Add(TEXT("Authorization"), TEXT("Bearer ") + ApiKey);
		// Only requests that carry the key take permits from the shared limiter.
		Spec.bUseRateLimiter = true;
		return MakeValue();
	}
	FOrigin Target;
	FOrigin Api;
	// Same origin, yet SendsKeyTo said no: what remains is http to a host that is not loopback.
	// Sending without the key would hide the reason, so the call fails here.
	if (HasApiKey() && ParseOrigin(Spec.Url, Target) && ParseOrigin(Root, Api) && Target == Api)
	{
		// The API's own address, but plain http to another computer: the key would travel in clear.
		return MakeError(FTeskuError::Network(FString::Printf(
			TEXT("The API key is only sent over https; %s is plain http to another computer. Set an https API endpoint."), *ForMessage(Root))));
	}
	return MakeValue();
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuHttpClient::JsonRequest(const FString& Verb, const FString& Path,
	const TSharedPtr<FJsonObject>& Body, const FTeskuRequestOptions& Options) const
{
	FSendSpec Spec;
	Spec.Verb = Verb;
	Spec.Url = Url(Path);
	// Applies only when the options name no cap of their own; Send picks between the two.
	Spec.MaxBodyBytes = MaxJsonBodyBytes;
	Spec.Headers.Add(TEXT("Content-Type"), TEXT("application/json"));
	Spec.Headers.Add(TEXT("Accept"), TEXT("application/json"));
	TValueOrError<void, FTeskuError> Key = AddKey(Spec);
	// Leaves before Send, so a refused request never reaches the network.
	if (Key.HasError()) { return MakeError(Key.StealError()); }
	if (Body.IsValid())
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Body.ToSharedRef(), Writer);
		Spec.Body = Utf8Bytes(Text);
	}
	TValueOrError<FTeskuHttpResponse, FTeskuError> Response = Send(Spec, Options);
	if (Response.HasError()) { return MakeError(Response.StealError()); }
	return ParseJsonObject(Response.GetValue().BodyAsString());
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuHttpClient::ParseJsonObject(const FString& Text)
{
	// A blank body, as with a 204 answer, counts as success and gives an empty object, not an
	// error.
	if (Text.TrimStartAndEnd().IsEmpty()) { return MakeValue(MakeShared<FJsonObject>()); }
	TSharedPtr<FJsonValue> Value;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Value) || !Value.IsValid())
	{
		return MakeError(FTeskuError::Json(TEXT("Malformed JSON response.")));
	}
	const TSharedPtr<FJsonObject>* Object = nullptr;
	// Valid JSON is not enough: an array such as [1] or a bare value is refused, since callers are
	// promised an object.
	if (Value->Type != EJson::Object || !Value->TryGetObject(Object) || !Object || !Object->IsValid())
	{
		return MakeError(FTeskuError::Json(TEXT("Unexpected non-object JSON response.")));
	}
	return MakeValue(*Object);
}

// Expects {"error": {"code": "...", "message": "..."}}. Any other shape leaves both texts empty,
// which callers must take as "no details"; a code that is a number is ignored.
void FTeskuHttpClient::ErrorBody(const FString& Body, FString& OutCode, FString& OutMessage)
{
	OutCode.Reset();
	OutMessage.Reset();
	TSharedPtr<FJsonObject> Root;
	if (Body.TrimStartAndEnd().IsEmpty() || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Body), Root) || !Root.IsValid()) { return; }
	const TSharedPtr<FJsonValue> ErrorValue = Root->TryGetField(TEXT("error"));
	const TSharedPtr<FJsonObject>* Error = nullptr;
	if (!ErrorValue.IsValid() || ErrorValue->Type != EJson::Object || !ErrorValue->TryGetObject(Error) || !Error || !Error->IsValid()) { return; }
	const TSharedPtr<FJsonValue> Code = (*Error)->TryGetField(TEXT("code"));
	if (Code.IsValid() && Code->Type == EJson::String) { Code->TryGetString(OutCode); }
	const TSharedPtr<FJsonValue> Message = (*Error)->TryGetField(TEXT("message"));
	if (Message.IsValid() && Message->Type == EJson::String) { Message->TryGetString(OutMessage); }
	// The texts travel on into job results, logs and every wait's answer: a service's long text
	// is kept short there.
	OutCode = FTeskuDiagnostics::CapText(OutCode);
	OutMessage = FTeskuDiagnostics::CapText(OutMessage);
}

// Meant for 401 and 403 only: whatever is not 401 is handled as a 403. A 401 always blames the
// key, without a look at the body.
FTeskuError FTeskuHttpClient::ForbiddenError(int32 Status, const FString& Body)
{
	if (Status == 401) { return FTeskuError::Auth(InvalidKeyMessage, 401); }
	FString Code;
	FString Message;
	ErrorBody(Body, Code, Message);
	if (IsKeyCode(Code)) { return FTeskuError::Auth(InvalidKeyMessage, 403); }
	// Without a code nothing points to the plan, so this stays a plain API error.
	if (Code.IsEmpty()) { return FTeskuError::Api(TEXT("Request refused: HTTP 403 Forbidden."), 403, FString()); }
	// Any other code is taken as a plan limit. Code is not empty here, so the brackets always show
	// something.
	return FTeskuError::Plan(FString::Printf(TEXT("Your Tesku plan does not include this. Check your plan at %s. (%s)"), FTeskuEndpoints::WebSite(),
		Message.IsEmpty() ? *Code : *Message));
}
