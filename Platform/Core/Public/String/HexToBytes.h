// Bytes from hexadecimal text.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

CORE_API bool CheckTCharIsHex(const TCHAR Char);
CORE_API uint8 TCharToNibble(const TCHAR Char);
/** Writes (Len + 1) / 2 bytes; an odd-length text reads as if it had a leading 0. Returns the count. */
CORE_API int32 HexToBytes(const FString& HexString, uint8* OutBytes);
