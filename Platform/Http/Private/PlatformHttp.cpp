/*
 * Escapes and unescapes text for addresses and HTML, and picks host, port, scheme and query values
 * out of an address by scanning its text. Host and port share one path: SplitAuthority cuts out
 * the part after "://", then SplitHostPort takes it apart. The query lookup decodes names and
 * values with UrlDecode. No state is kept between calls, and an address without the part asked for
 * gives an empty or unset result.
 */
#include "PlatformHttp.h"

#include <string>
#include "Misc/EngineVersion.h"

namespace
{
	bool IsUnreserved(const unsigned char Char)
	{
		return (Char >= 'A' && Char <= 'Z') || (Char >= 'a' && Char <= 'z') || (Char >= '0' && Char <= '9') || Char == '-' || Char == '_' || Char == '.' || Char == '~';
	}

	// Returns -1 for a character that is no hex digit, which lets UrlDecode tell a real escape
	// from a stray percent sign.
	int32 HexValue(const TCHAR Char)
	{
		if (Char >= TEXT('0') && Char <= TEXT('9')) { return Char - TEXT('0'); }
		if (Char >= TEXT('a') && Char <= TEXT('f')) { return Char - TEXT('a') + 10; }
		if (Char >= TEXT('A') && Char <= TEXT('F')) { return Char - TEXT('A') + 10; }
		return -1;
	}

	/** The authority of an absolute address ("user@host:port"), or false without "scheme://". */
	bool SplitAuthority(const FString& Url, FString& OutScheme, FString& OutAuthority)
	{
		const int32 SchemeEnd = Url.Find(TEXT("://"), ESearchCase::CaseSensitive);
		// Catches both a missing "://" (INDEX_NONE) and an empty scheme in front of it.
		if (SchemeEnd <= 0) { return false; }
		for (int32 Index = 0; Index < SchemeEnd; ++Index)
		{
			const TCHAR Char = Url[Index];
			const bool bSchemeChar = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) ||
				(Index > 0 && ((Char >= TEXT('0') && Char <= TEXT('9')) || Char == TEXT('+') || Char == TEXT('-') || Char == TEXT('.')));
			if (!bSchemeChar) { return false; }
		}
		OutScheme = Url.Left(SchemeEnd).ToLower();
		const int32 Start = SchemeEnd + 3;
		int32 End = Start;
		// A backslash ends the authority too, so with a\@b after the scheme the host is a and not
		// b.
		while (End < Url.Len() && Url[End] != TEXT('/') && Url[End] != TEXT('?') && Url[End] != TEXT('#') && Url[End] != TEXT('\\')) { ++End; }
		OutAuthority = Url.Mid(Start, End - Start);
		return true;
	}

	/** Host and port text of an authority; the user part (up to the last "@") is dropped. */
	void SplitHostPort(const FString& Authority, FString& OutHost, FString& OutPort)
	{
		int32 At = INDEX_NONE;
		FString HostPort = Authority.FindLastChar(TEXT('@'), At) ? Authority.Mid(At + 1) : Authority;
		OutPort.Reset();
		// An IPv6 host holds colons itself, so its brackets are read first: "[::1]:8080" gives
		// host "::1" and port "8080". Without a closing bracket the last colon decides, as for
		// other hosts.
		if (HostPort.StartsWith(TEXT("[")))
		{
			int32 Close = INDEX_NONE;
			if (HostPort.FindChar(TEXT(']'), Close))
			{
				OutHost = HostPort.Mid(1, Close - 1);
				const FString Rest = HostPort.Mid(Close + 1);
				if (Rest.StartsWith(TEXT(":"))) { OutPort = Rest.Mid(1); }
				OutHost.ToLowerInline();
				return;
			}
		}
		int32 Colon = INDEX_NONE;
		if (HostPort.FindLastChar(TEXT(':'), Colon))
		{
			OutHost = HostPort.Left(Colon);
			OutPort = HostPort.Mid(Colon + 1);
		}
		else
		{
			OutHost = HostPort;
		}
		OutHost.ToLowerInline();
	}
}

FString FPlatformHttp::UrlEncode(const FString& UnencodedString)
{
	static const char* const Hex = "0123456789ABCDEF";
	// Escapes are made per UTF-8 byte, not per character: "é" is the bytes C3 A9 and becomes
	// "%C3%A9".
	const std::string Utf8 = UnencodedString.ToUtf8();
	FString Encoded;
	Encoded.Reserve((int32)Utf8.size());
	for (const char Signed : Utf8)
	{
		const unsigned char Char = (unsigned char)Signed;
		if (IsUnreserved(Char))
		{
			Encoded.AppendChar((TCHAR)Char);
			continue;
		}
		Encoded.AppendChar(TEXT('%'));
		Encoded.AppendChar((TCHAR)Hex[Char >> 4]);
		Encoded.AppendChar((TCHAR)Hex[Char & 15]);
	}
	return Encoded;
}

FString FPlatformHttp::UrlDecode(const FString& EncodedString)
{
	std::string Bytes;
	Bytes.reserve((size_t)EncodedString.Len());
	std::u16string Pending;
	// Escapes yield raw UTF-8 bytes while plain text is UTF-16, so plain text waits in Pending and
	// is converted before the next escaped byte goes in, which keeps the order. Converting whole
	// runs also keeps surrogate pairs together.
	auto FlushText = [&Bytes, &Pending]()
	{
		if (!Pending.empty())
		{
			Bytes += FString(std::u16string_view(Pending)).ToUtf8();
			Pending.clear();
		}
	};
	for (int32 Index = 0; Index < EncodedString.Len(); ++Index)
	{
		const TCHAR Char = EncodedString[Index];
		if (Char == TEXT('+'))
		{
			Pending.push_back(TEXT(' '));
			continue;
		}
		if (Char == TEXT('%') && Index + 2 < EncodedString.Len())
		{
			const int32 High = HexValue(EncodedString[Index + 1]);
			const int32 Low = HexValue(EncodedString[Index + 2]);
			if (High >= 0 && Low >= 0)
			{
				FlushText();
				Bytes.push_back((char)((High << 4) | Low));
				Index += 2;
				continue;
			}
		}
		Pending.push_back(Char);
	}
	FlushText();
	return FString(Bytes);
}

FString FPlatformHttp::HtmlEncode(const FString& UnencodedString)
{
	FString Encoded;
	for (const TCHAR Char : UnencodedString)
	{
		// Each character is looked at once, so the ampersands of inserted entities are not escaped
		// again.
		switch (Char)
		{
		case TEXT('&'): Encoded += TEXT("&amp;"); break;
		case TEXT('"'): Encoded += TEXT("&quot;"); break;
		case TEXT('\''): Encoded += TEXT("&#39;"); break;
		case TEXT('<'): Encoded += TEXT("&lt;"); break;
		case TEXT('>'): Encoded += TEXT("&gt;"); break;
		default: Encoded.AppendChar(Char); break;
		}
	}
	return Encoded;
}

FString FPlatformHttp::GetUrlDomain(const FString& Url)
{
	FString Scheme;
	FString Authority;
	if (!SplitAuthority(Url, Scheme, Authority)) { return FString(); }
	FString Host;
	FString Port;
	SplitHostPort(Authority, Host, Port);
	return Host;
}

TOptional<uint16> FPlatformHttp::GetUrlPort(const FString& Url)
{
	FString Scheme;
	FString Authority;
	if (!SplitAuthority(Url, Scheme, Authority)) { return TOptional<uint16>(); }
	FString Host;
	FString Port;
	SplitHostPort(Authority, Host, Port);
	// Five digits reach at most 99999, so Atoi cannot overflow and the check against 65535 below
	// is enough. The scheme's default port is not filled in.
	if (Port.IsEmpty() || Port.Len() > 5) { return TOptional<uint16>(); }
	for (const TCHAR Char : Port)
	{
		if (Char < TEXT('0') || Char > TEXT('9')) { return TOptional<uint16>(); }
	}
	const int32 Value = FCString::Atoi(*Port);
	if (Value > 65535) { return TOptional<uint16>(); }
	return (uint16)Value;
}

TOptional<bool> FPlatformHttp::IsSecureProtocol(const FString& Url)
{
	if (Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase)) { return true; }
	if (Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase)) { return false; }
	return TOptional<bool>();
}

TOptional<FString> FPlatformHttp::GetUrlParameter(const FString& Url, const FString& ParameterName)
{
	int32 Question = INDEX_NONE;
	if (!Url.FindChar(TEXT('?'), Question)) { return TOptional<FString>(); }
	FString Query = Url.Mid(Question + 1);
	int32 Hash = INDEX_NONE;
	if (Query.FindChar(TEXT('#'), Hash)) { Query = Query.Left(Hash); }
	TArray<FString> Pairs;
	// Split before decoding, so an escaped "%26" or "%3D" inside a value is not taken for a
	// separator. Empty pieces, as in "a=1&&b=2", are dropped.
	Query.ParseIntoArray(Pairs, TEXT("&"), true);
	for (const FString& Pair : Pairs)
	{
		FString Name;
		FString Value;
		// A name without "=" counts as present with an empty value; the first matching name wins.
		if (!Pair.Split(TEXT("="), &Name, &Value)) { Name = Pair; }
		if (UrlDecode(Name).Equals(ParameterName, ESearchCase::CaseSensitive)) { return UrlDecode(Value); }
	}
	return TOptional<FString>();
}

FString FPlatformHttp::GetDefaultUserAgent()
{
	const FEngineVersion& Version = FEngineVersion::Current();
	return FString::Printf(TEXT("UnrealEngine/%d.%d.%d (Linux)"), (int32)Version.GetMajor(), (int32)Version.GetMinor(), (int32)Version.GetPatch());
}
