/*
 * Holds one answer while it is being received: the request fills it through AddHeader,
 * AppendContent and SetEffectiveUrl, and callers read it through the getters. Headers, body and
 * effective address change under Lock; the address asked for and the code are set at construction
 * and not written again here.
 */
#include "HttpResponseImpl.h"

#include "Misc/ScopeLock.h"
#include "PlatformHttp.h"

namespace UE::Http::Private
{
	FHttpResponseImpl::FHttpResponseImpl(const FString& InUrl, int32 InResponseCode)
		: Url(InUrl)
		, EffectiveUrl(InUrl)
		, ResponseCode(InResponseCode)
	{
	}

	FString FHttpResponseImpl::GetURL() const
	{
		return Url;
	}

	FString FHttpResponseImpl::GetURLParameter(const FString& ParameterName) const
	{
		return FPlatformHttp::GetUrlParameter(Url, ParameterName).Get(FString());
	}

	FString FHttpResponseImpl::GetHeader(const FString& HeaderName) const
	{
		FScopeLock Guard(&Lock);
		const FString* Value = Headers.Find(HeaderName);
		return Value ? *Value : FString();
	}

	TArray<FString> FHttpResponseImpl::GetAllHeaders() const
	{
		FScopeLock Guard(&Lock);
		TArray<FString> Lines;
		for (const TPair<FString, FString>& Header : Headers)
		{
			Lines.Add(Header.Key + TEXT(": ") + Header.Value);
		}
		return Lines;
	}

	FString FHttpResponseImpl::GetContentType() const
	{
		return GetHeader(TEXT("Content-Type"));
	}

	uint64 FHttpResponseImpl::GetContentLength() const
	{
		// This is the length the server announced, not the bytes held. Text that is not all digits
		// gives 0, such as "12a", or "5, 5" after AddHeader joined two lines.
		const FString Value = GetHeader(TEXT("Content-Length"));
		if (Value.IsEmpty()) { return 0; }
		for (const TCHAR Char : Value)
		{
			if (Char < TEXT('0') || Char > TEXT('9')) { return 0; }
		}
		return (uint64)FCString::Atoi64(*Value);
	}

	const TArray<uint8>& FHttpResponseImpl::GetContent() const
	{
		return Content;
	}

	int32 FHttpResponseImpl::GetResponseCode() const
	{
		return ResponseCode;
	}

	FString FHttpResponseImpl::GetContentAsString() const
	{
		FScopeLock Guard(&Lock);
		if (Content.Num() == 0) { return FString(); }
		// The length is passed along, since the body has no closing zero and may contain zero
		// bytes.
		return FString(std::string(reinterpret_cast<const char*>(Content.GetData()), (size_t)Content.Num()));
	}

	FString FHttpResponseImpl::GetEffectiveURL() const
	{
		FScopeLock Guard(&Lock);
		return EffectiveUrl;
	}

	void FHttpResponseImpl::AddHeader(const FString& Name, const FString& Value)
	{
		FScopeLock Guard(&Lock);
		// A repeated name is joined, not replaced: "a" then "b" reads back as "a, b".
		if (FString* Existing = Headers.Find(Name))
		{
			*Existing += TEXT(", ");
			*Existing += Value;
			return;
		}
		Headers.Add(Name, Value);
	}

	void FHttpResponseImpl::AppendContent(const uint8* Data, int64 Num)
	{
		FScopeLock Guard(&Lock);
		// The cast holds because ReceiveBody refuses bodies beyond MaxResponseContentBytes, which
		// fits in an int32.
		Content.Append(Data, (int32)Num);
	}

	void FHttpResponseImpl::SetEffectiveUrl(const FString& InUrl)
	{
		FScopeLock Guard(&Lock);
		EffectiveUrl = InUrl;
	}
}
