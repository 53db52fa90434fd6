// Hexadecimal text of bytes.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

/** Upper-case hex, two digits per byte. */
CORE_API FString BytesToHex(const uint8* Bytes, int32 Count);
/** Lower-case hex, two digits per byte. */
CORE_API FString BytesToHexLower(const uint8* Bytes, int32 Count);
