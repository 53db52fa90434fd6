// The host's readers of requests and makers of replies, shared by every route handler.
#include "Server/TeskuHttpHost.h"

#include <cstdlib>
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	/** An optional sign, then digits with at most one "." (nothing else: no exponent, no spaces). */
	bool IsPlainDecimal(const FString& Text)
	{
		int32 Index = 0;
		if (Index < Text.Len() && (Text[Index] == TEXT('+') || Text[Index] == TEXT('-'))) { ++Index; }
		bool bDot = false;
		for (; Index < Text.Len(); ++Index)
		{
			// Because letters are refused, "1e3", "0x10", "inf" and "nan" never reach strtod,
			// which would read them as numbers.
			const TCHAR Char = Text[Index];
			if (Char == TEXT('.'))
			{
				if (bDot) { return false; }
				bDot = true;
			}
			else if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
		}
		return true;
	}
}

FString FTeskuHttpHost::BodyAsString(const FHttpServerRequest& Request)
{
	int32 Length = Request.Body.Num();
	// Drops one closing zero byte, so that a terminator added to the body does not become part of
	// the text.
	if (Length > 0 && Request.Body[Length - 1] == 0) { --Length; }
	if (Length == 0) { return FString(); }
	return FString(std::string((const char*)Request.Body.GetData(), (size_t)Length));
}

// An empty or blank body counts as an empty object, so a request without parameters need not send
// "{}". Any JSON value is accepted here; BodyAsObject narrows it.
TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> FTeskuHttpHost::BodyAsValue(const FHttpServerRequest& Request)
{
	const FString Text = BodyAsString(Request);
	if (Text.TrimStartAndEnd().IsEmpty())
	{
		return MakeValue(TSharedPtr<FJsonValue>(MakeShared<FJsonValueObject>(MakeShared<FJsonObject>())));
	}
	TSharedPtr<FJsonValue> Value;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value) || !Value.IsValid())
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("The body is not valid JSON.")));
	}
	return MakeValue(MoveTemp(Value));
}

// Adds one rule to BodyAsValue: an array, string, number or null at the top is refused with an
// error of its own, while a parse error is passed on unchanged.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuHttpHost::BodyAsObject(const FHttpServerRequest& Request)
{
	TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> Value = BodyAsValue(Request);
	if (Value.HasError()) { return MakeError(Value.StealError()); }
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!Value.GetValue()->TryGetObject(Object) || !Object || !Object->IsValid())
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("The body must be a JSON object.")));
	}
	return MakeValue(*Object);
}

// Gives the first value only, and the same empty text for a missing header as for an empty one. A
// check that must count the lines, as for Origin and Host, reads Request.Headers itself.
FString FTeskuHttpHost::Header(const FHttpServerRequest& Request, const FString& Name)
{
	const TArray<FString>* Values = Request.Headers.Find(Name);
	return Values && Values->Num() > 0 ? (*Values)[0] : FString();
}

// Never fails: a missing or malformed value gives Default. So "1.5" gives 1.5 and "1,5" gives
// Default. No range is applied, so negative and very large numbers reach the caller.
double FTeskuHttpHost::QueryNumber(const FHttpServerRequest& Request, const FString& Name, double Default)
{
	const FString* Value = Request.QueryParams.Find(Name);
	if (!Value) { return Default; }
	if (!IsPlainDecimal(*Value)) { return Default; }
	// strtod reads "", "-" and "+" as 0, as a sign alone should be.
	return std::strtod(Value->ToUtf8().c_str(), nullptr);
}

// The base of the other reply makers, which is how each reply gets "no-store". The given headers
// are added afterwards, and adding to the map replaces an equal key, so a caller can override
// Cache-Control.
TUniquePtr<FHttpServerResponse> FTeskuHttpHost::Empty(int32 Status, const TMap<FString, FString>& Headers)
{
	TUniquePtr<FHttpServerResponse> Response = MakeUnique<FHttpServerResponse>();
	Response->Code = (EHttpServerResponseCodes)Status;
	Response->Headers.Add(TEXT("Cache-Control"), TArray<FString>{TEXT("no-store")});
	for (const TPair<FString, FString>& Header : Headers)
	{
		Response->Headers.Add(Header.Key, TArray<FString>{Header.Value});
	}
	return Response;
}

TUniquePtr<FHttpServerResponse> FTeskuHttpHost::Json(int32 Status, const TSharedPtr<FJsonObject>& Body, const TMap<FString, FString>& Headers)
{
	FString Text;
	// A null body is sent as "{}", so the client still gets valid JSON.
	const TSharedRef<FJsonObject> Object = Body.IsValid() ? Body.ToSharedRef() : MakeShared<FJsonObject>();
	FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return JsonText(Status, Text, Headers);
}

TUniquePtr<FHttpServerResponse> FTeskuHttpHost::JsonText(int32 Status, const FString& Body, const TMap<FString, FString>& Headers)
{
	TUniquePtr<FHttpServerResponse> Response = Empty(Status, Headers);
	// Added after the caller's headers, so this type replaces a Content-Type passed in Headers.
	Response->Headers.Add(TEXT("Content-Type"), TArray<FString>{TEXT("application/json; charset=utf-8")});
	const FTCHARToUTF8 Utf8(Body);
	// The length is that of the converted bytes, not of the string: "é" is one character but two
	// bytes. The closing zero is not counted, so it is not sent.
	Response->Body.Append((const uint8*)Utf8.Get(), Utf8.Length());
	return Response;
}

// The body is sent as UTF-8 whatever ContentType says, so a charset named there should agree.
TUniquePtr<FHttpServerResponse> FTeskuHttpHost::Text(int32 Status, const FString& Body, const FString& ContentType)
{
	TUniquePtr<FHttpServerResponse> Response = Empty(Status);
	Response->Headers.Add(TEXT("Content-Type"), TArray<FString>{ContentType});
	const FTCHARToUTF8 Utf8(Body);
	Response->Body.Append((const uint8*)Utf8.Get(), Utf8.Length());
	return Response;
}

// Builds {"ok": false, "error": {"code": ..., "message": ...}}. Clients can branch on the code,
// while the message is for people.
TUniquePtr<FHttpServerResponse> FTeskuHttpHost::Error(int32 Status, const FString& Code, const FString& Message)
{
	TSharedRef<FJsonObject> ErrorObject = MakeShared<FJsonObject>();
	ErrorObject->SetStringField(TEXT("code"), Code);
	ErrorObject->SetStringField(TEXT("message"), Message);
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetBoolField(TEXT("ok"), false);
	Body->SetObjectField(TEXT("error"), ErrorObject);
	return Json(Status, Body);
}
