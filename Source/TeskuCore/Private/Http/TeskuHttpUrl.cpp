/*
 * Judges addresses by their text alone, without resolving a name: it reduces them to a comparable
 * origin, recognises loopback hosts and cuts them down for messages.
 */
#include "TeskuHttpUrl.h"

#include "PlatformHttp.h"

namespace UE::Tesku::Http
{
	bool ParseOrigin(const FString& Url, FOrigin& OutOrigin)
	{
		const TOptional<bool> bSecure = FPlatformHttp::IsSecureProtocol(Url);
		if (!bSecure.IsSet()) { return false; }
		for (const TCHAR Char : Url)
		{
			if (Char <= TEXT(' ') || Char == TEXT('\\') || Char == 0x7F) { return false; }
		}
		const int32 AuthorityStart = Url.Find(TEXT("://"), ESearchCase::CaseSensitive) + 3;
		int32 AuthorityEnd = AuthorityStart;
		while (AuthorityEnd < Url.Len() && Url[AuthorityEnd] != TEXT('/') && Url[AuthorityEnd] != TEXT('?') && Url[AuthorityEnd] != TEXT('#')) { ++AuthorityEnd; }
		if (Url.Mid(AuthorityStart, AuthorityEnd - AuthorityStart).Contains(TEXT("@"))) { return false; }

		OutOrigin.Scheme = bSecure.GetValue() ? TEXT("https") : TEXT("http");
		OutOrigin.Host = FPlatformHttp::GetUrlDomain(Url);
		if (OutOrigin.Host.IsEmpty()) { return false; }
		const TOptional<uint16> Port = FPlatformHttp::GetUrlPort(Url);
		OutOrigin.Port = Port.IsSet() ? (int32)Port.GetValue() : (bSecure.GetValue() ? 443 : 80);
		return true;
	}

	bool IsLoopbackHost(const FString& Host)
	{
		if (Host.Equals(TEXT("localhost"), ESearchCase::IgnoreCase) || Host == TEXT("::1") || Host == TEXT("0:0:0:0:0:0:0:1")) { return true; }
		TArray<FString> Parts;
		// Empty parts are kept, so 127.0.0..1 gives five parts and is refused instead of passing
		// as four.
		Host.ParseIntoArray(Parts, TEXT("."), false);
		if (Parts.Num() != 4 || Parts[0] != TEXT("127")) { return false; }
		for (const FString& Part : Parts)
		{
			if (Part.IsEmpty() || Part.Len() > 3) { return false; }
			for (const TCHAR Char : Part)
			{
				if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
			}
			// Reached only with one to three digits, so Atoi cannot overflow or stop at a letter.
			if (FCString::Atoi(*Part) > 255) { return false; }
		}
		return true;
	}

	FString ForMessage(const FString& Url)
	{
		for (int32 Index = 0; Index < Url.Len(); ++Index)
		{
			if (Url[Index] == TEXT('?') || Url[Index] == TEXT('#')) { return Url.Left(Index); }
		}
		return Url;
	}
}
