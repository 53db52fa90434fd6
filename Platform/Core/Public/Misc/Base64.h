// FBase64: RFC 4648 Base64, the standard alphabet with padding (or the URL-safe one).
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

enum class EBase64Mode : uint8
{
	Standard,
	/** '-' and '_' in place of '+' and '/'. */
	UrlSafe,
};

struct CORE_API FBase64
{
	/** Encodes the text's UTF-8 bytes. */
	static FString Encode(const FString& Source, EBase64Mode Mode = EBase64Mode::Standard);
	static FString Encode(const TArray<uint8>& Source, EBase64Mode Mode = EBase64Mode::Standard);
	static FString Encode(const uint8* Source, uint32 Length, EBase64Mode Mode = EBase64Mode::Standard);

	/**
	 * Decodes; false on any character outside the alphabet, padding anywhere but the end, or a
	 * length no Base64 text has. Missing padding is accepted.
	 */
	static bool Decode(const FString& Source, TArray<uint8>& OutDest, EBase64Mode Mode = EBase64Mode::Standard);
	/** Decodes to bytes and reads them as UTF-8 text. */
	static bool Decode(const FString& Source, FString& OutDest, EBase64Mode Mode = EBase64Mode::Standard);
	/** Dest must hold GetDecodedDataSize bytes. */
	static bool Decode(const TCHAR* Source, uint32 Length, uint8* Dest, EBase64Mode Mode = EBase64Mode::Standard);

	static uint32 GetEncodedDataSize(uint32 NumBytes) { return ((NumBytes + 2) / 3) * 4; }
	static uint32 GetDecodedDataSize(const FString& Source);
	static uint32 GetDecodedDataSize(const TCHAR* Source, uint32 Length);
};
