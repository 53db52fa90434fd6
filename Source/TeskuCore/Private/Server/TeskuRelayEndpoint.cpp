// The relay's endpoint rules: cleaning the setting, and the check that decides whether the API key
// may be sent there. The key goes in clear only to this computer, so the host the check sees must
// be the host the request reaches: an authority with a user part, white space, control characters
// or anything but a plain host and port is refused rather than interpreted.
#include "Server/TeskuRelayClient.h"

#include "Settings/TeskuEndpoints.h"

namespace
{
	FTeskuError ExampleError()
	{
		return FTeskuError::InvalidParams(FString::Printf(TEXT("Enter the Tesku MCP address, for example %s"), FTeskuRelayClient::DefaultEndpoint()));
	}

	bool IsAsciiAlnum(TCHAR Char)
	{
		return (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
	}

	bool IsHexDigit(TCHAR Char)
	{
		return (Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('f')) || (Char >= TEXT('A') && Char <= TEXT('F'));
	}

	/** Control characters, ASCII and Unicode spaces. */
	bool IsBlankOrControl(TCHAR Char)
	{
		return Char <= 0x20 || (Char >= 0x7F && Char <= 0xA0) || Char == 0x1680 || (Char >= 0x2000 && Char <= 0x200B) || Char == 0x2028
			|| Char == 0x2029 || Char == 0x202F || Char == 0x205F || Char == 0x3000 || Char == 0xFEFF;
	}

	bool IsPort(const FString& Text)
	{
		if (Text.IsEmpty() || Text.Len() > 5) { return false; }
		for (const TCHAR Char : Text)
		{
			if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
		}
		const int32 Value = FCString::Atoi(*Text);
		return Value >= 1 && Value <= 65535;
	}

	/** "host", "host:port", "[v6]" or "[v6]:port" with a host of letters, digits, "-", "." and "_". */
	bool IsPlainAuthority(const FString& Authority)
	{
		FString Host;
		FString Port;
		bool bHasPort = false;
		if (Authority.StartsWith(TEXT("[")))
		{
			int32 Close = INDEX_NONE;
			if (!Authority.FindChar(TEXT(']'), Close) || Close < 2) { return false; }
			const FString Inside = Authority.Mid(1, Close - 1);
			for (const TCHAR Char : Inside)
			{
				if (!IsHexDigit(Char) && Char != TEXT(':') && Char != TEXT('.')) { return false; }
			}
			const FString After = Authority.Mid(Close + 1);
			if (!After.IsEmpty())
			{
				if (!After.StartsWith(TEXT(":"))) { return false; }
				bHasPort = true;
				Port = After.Mid(1);
			}
			return !bHasPort || IsPort(Port);
		}
		int32 Colon = INDEX_NONE;
		if (Authority.FindChar(TEXT(':'), Colon))
		{
			Host = Authority.Left(Colon);
			Port = Authority.Mid(Colon + 1);
			bHasPort = true;
		}
		else
		{
			Host = Authority;
		}
		if (Host.IsEmpty()) { return false; }
		for (const TCHAR Char : Host)
		{
			if (!IsAsciiAlnum(Char) && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_')) { return false; }
		}
		return !bHasPort || IsPort(Port);
	}
}

const TCHAR* FTeskuRelayClient::DefaultEndpoint()
{
	return FTeskuEndpoints::DefaultRelay();
}

FString FTeskuRelayClient::CurrentEndpoint(const FString& Setting)
{
	FString Cleaned = Setting.TrimStartAndEnd();
	while (Cleaned.EndsWith(TEXT("/"))) { Cleaned.LeftChopInline(1); }
	return Cleaned.IsEmpty() ? FString(DefaultEndpoint()) : Cleaned;
}

TValueOrError<FString, FTeskuError> FTeskuRelayClient::ValidateEndpoint(const FString& Endpoint)
{
	const FString Text = Endpoint.TrimStartAndEnd();
	const int32 SchemeEnd = Text.Find(TEXT("://"));
	if (SchemeEnd == INDEX_NONE || SchemeEnd + 3 >= Text.Len()) { return MakeError(ExampleError()); }

	const FString Scheme = Text.Left(SchemeEnd).ToLower();
	const FString Rest = Text.Mid(SchemeEnd + 3);
	int32 Slash = INDEX_NONE;
	const bool bHasPath = Rest.FindChar(TEXT('/'), Slash);
	const FString Authority = bHasPath ? Rest.Left(Slash) : Rest;
	FString Path = bHasPath ? Rest.Mid(Slash) : FString();
	if (Authority.IsEmpty()) { return MakeError(ExampleError()); }

	for (const TCHAR Char : Text)
	{
		if (IsBlankOrControl(Char))
		{
			return MakeError(FTeskuError::InvalidParams(TEXT("The Tesku MCP address may not contain spaces or control characters.")));
		}
	}
	if (Authority.Contains(TEXT("@")))
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("The Tesku MCP address may not contain a user name or password.")));
	}
	if (!IsPlainAuthority(Authority)) { return MakeError(ExampleError()); }

	while (Path.EndsWith(TEXT("/"))) { Path.LeftChopInline(1); }
	const FString Normalised = FString::Printf(TEXT("%s://%s%s"), *Scheme, *Authority, *Path);
	if ((Scheme != TEXT("https") && Scheme != TEXT("http")) || !FTeskuEndpoints::CarriesKeySafely(Normalised))
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("The agent connection only uses https (plain http is allowed to this computer, for testing).")));
	}
	return MakeValue(Normalised);
}
