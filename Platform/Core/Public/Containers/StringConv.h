// Conversions between UTF-16 text and UTF-8 bytes at the boundaries (files, sockets, libraries).
// Invalid input becomes U+FFFD rather than being dropped.
#pragma once

#include <string>
#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

namespace UE::Core::Private
{
	CORE_API std::string Utf16ToUtf8(const TCHAR* Text, int32 Length);
	CORE_API std::u16string Utf8ToUtf16(const ANSICHAR* Text, int32 Length);
}

/** UTF-16 to UTF-8; Get() is null-terminated, Length() is in bytes. */
class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Text)
		: Converted(Text ? UE::Core::Private::Utf16ToUtf8(Text, FCString::Strlen(Text)) : std::string()) {}
	FTCHARToUTF8(const TCHAR* Text, int32 Length)
		: Converted(Text ? UE::Core::Private::Utf16ToUtf8(Text, Length) : std::string()) {}
	explicit FTCHARToUTF8(const FString& Text) : Converted(UE::Core::Private::Utf16ToUtf8(*Text, Text.Len())) {}

	const ANSICHAR* Get() const { return Converted.c_str(); }
	int32 Length() const { return (int32)Converted.size(); }

private:
	std::string Converted;
};

/** UTF-8 to UTF-16; Length() is in code units. */
class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Text)
		: Converted(Text ? UE::Core::Private::Utf8ToUtf16(Text, (int32)std::char_traits<char>::length(Text)) : std::u16string()) {}
	FUTF8ToTCHAR(const ANSICHAR* Text, int32 Length)
		: Converted(Text ? UE::Core::Private::Utf8ToUtf16(Text, Length) : std::u16string()) {}

	const TCHAR* Get() const { return Converted.c_str(); }
	int32 Length() const { return (int32)Converted.size(); }

private:
	std::u16string Converted;
};

using FTCHARToANSI = FTCHARToUTF8;
using FANSIToTCHAR = FUTF8ToTCHAR;

#define TCHAR_TO_UTF8(Text) (FTCHARToUTF8((const TCHAR*)(Text)).Get())
#define UTF8_TO_TCHAR(Text) (FUTF8ToTCHAR((const ANSICHAR*)(Text)).Get())
#define TCHAR_TO_ANSI(Text) TCHAR_TO_UTF8(Text)
#define ANSI_TO_TCHAR(Text) UTF8_TO_TCHAR(Text)

template <typename ToType, typename FromType>
auto StringCast(const FromType* Text)
{
	if constexpr (std::is_same_v<ToType, ANSICHAR> || std::is_same_v<ToType, UTF8CHAR>) { return FTCHARToUTF8(Text); }
	else { return FUTF8ToTCHAR(Text); }
}
