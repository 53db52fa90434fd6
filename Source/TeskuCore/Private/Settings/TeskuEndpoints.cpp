#include "Settings/TeskuEndpoints.h"

namespace
{
	bool HasScheme(const FString& Url, const TCHAR* Scheme) { return Url.StartsWith(Scheme, ESearchCase::IgnoreCase); }

	bool IsLoopbackIPv4(const FString& Host)
	{
		TArray<FString> Parts;
		Host.ParseIntoArray(Parts, TEXT("."), false);
		if (Parts.Num() != 4) { return false; }
		for (int32 Index = 0; Index < 4; ++Index)
		{
			const FString& Part = Parts[Index];
			if (Part.IsEmpty() || Part.Len() > 3) { return false; }
			for (const TCHAR Char : Part)
			{
				if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
			}
			const int32 Value = FCString::Atoi(*Part);
			if (Value > 255 || (Index == 0 && Value != 127)) { return false; }
		}
		return true;
	}
}

const TCHAR* FTeskuEndpoints::DefaultApi()
{
	return TEXT("https://api.tesku.example/api/public/v1");
}

const TCHAR* FTeskuEndpoints::DefaultRelay()
{
	return TEXT("https://agents.tesku.example");
}

FString FTeskuEndpoints::HostOf(const FString& Url)
{
	const int32 SchemeEnd = Url.Find(TEXT("://"));
	if (SchemeEnd == INDEX_NONE || !(HasScheme(Url, TEXT("http://")) || HasScheme(Url, TEXT("https://")))) { return FString(); }
	FString Authority = Url.Mid(SchemeEnd + 3);
	for (const TCHAR* Stop : {TEXT("/"), TEXT("?"), TEXT("#"), TEXT("\\")})
	{
		const int32 At = Authority.Find(Stop);
		if (At != INDEX_NONE) { Authority.LeftInline(At); }
	}
	int32 UserEnd = INDEX_NONE;
	if (Authority.FindLastChar(TEXT('@'), UserEnd)) { Authority.RightChopInline(UserEnd + 1); }
	FString Host;
	if (Authority.StartsWith(TEXT("[")))
	{
		int32 Close = INDEX_NONE;
		Host = Authority.FindChar(TEXT(']'), Close) ? Authority.Mid(1, Close - 1) : FString();
	}
	else
	{
		int32 Colon = INDEX_NONE;
		Host = Authority.FindChar(TEXT(':'), Colon) ? Authority.Left(Colon) : Authority;
	}
	return Host.ToLower();
}

bool FTeskuEndpoints::IsLoopbackHost(const FString& Host)
{
	const FString Lower = Host.ToLower();
	return Lower == TEXT("localhost") || Lower == TEXT("::1") || Lower == TEXT("0:0:0:0:0:0:0:1") || IsLoopbackIPv4(Lower);
}

bool FTeskuEndpoints::CarriesKeySafely(const FString& Url)
{
	if (HasScheme(Url, TEXT("https://"))) { return true; }
	return HasScheme(Url, TEXT("http://")) && IsLoopbackHost(HostOf(Url));
}

TValueOrError<void, FTeskuError> FTeskuEndpoints::Check(const FString& Url, const FString& Name)
{
	if (!HasScheme(Url, TEXT("http://")) && !HasScheme(Url, TEXT("https://")))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must start with http:// or https://."), *Name)));
	}
	if (!CarriesKeySafely(Url))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must use https:// (plain http:// is allowed only to this computer)."), *Name)));
	}
	return MakeValue();
}
