// Basic types, character types and compiler macros of the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the vocabulary the other headers build on: integers of set width, UTF-16 text, and
// switches that make conditional code take the Linux, 64-bit, editor branches. The limits further
// down are cast to these aliases, so they keep the matching type in overloads and templates.
typedef std::uint8_t uint8;
typedef std::uint16_t uint16;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::int32_t int32;
typedef std::int64_t int64;
typedef std::size_t SIZE_T;
typedef std::ptrdiff_t SSIZE_T;
typedef std::intptr_t PTRINT;
typedef std::uintptr_t UPTRINT;

// Text is UTF-16 everywhere, as the engine keeps it on Linux.
typedef char16_t TCHAR;
// The same type as TCHAR, so overloads cannot tell them apart.
typedef char16_t WIDECHAR;
typedef char16_t UTF16CHAR;
typedef char ANSICHAR;
typedef char UTF8CHAR;
typedef char32_t UTF32CHAR;

// The second step lets a macro argument expand before the prefix is joined: with NAME defined as
// "abc", TEXT(NAME) gives u"abc", not uNAME.
#define TEXT_PASTE(x) u##x
#define TEXT(x) TEXT_PASTE(x)

#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0
#define PLATFORM_MAC 0
#define PLATFORM_DESKTOP 1
#define PLATFORM_64BITS 1
#define PLATFORM_LITTLE_ENDIAN 1
#define WITH_EDITOR 1
#define WITH_EDITORONLY_DATA 1
#define UE_BUILD_SHIPPING 0
#define UE_BUILD_DEBUG 0
#define UE_SERVER 0
#define UE_GAME 0
#define UE_EDITOR 1

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))
#define UE_NODISCARD [[nodiscard]]
// The double negation turns a value such as 4 into 1, which the expected value is compared with.
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
// Needs a real array, not a pointer; TEXT("abc") counts 4 with its terminator.
#define UE_ARRAY_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))
#define PREPROCESSOR_JOIN_INNER(a, b) a##b
#define PREPROCESSOR_JOIN(a, b) PREPROCESSOR_JOIN_INNER(a, b)
// Version is dropped; only Message reaches the compiler's warning.
#define UE_DEPRECATED(Version, Message) [[deprecated(Message)]]
#define LINE_TERMINATOR TEXT("\n")
#define LINE_TERMINATOR_ANSI "\n"

#define CORE_API_VISIBLE __attribute__((visibility("default")))
#ifndef CORE_API
#define CORE_API CORE_API_VISIBLE
#endif

enum { INDEX_NONE = -1 };

#define MAX_uint8 ((uint8)0xff)
#define MAX_uint16 ((uint16)0xffff)
#define MAX_uint32 ((uint32)0xffffffff)
#define MAX_uint64 ((uint64)0xffffffffffffffffULL)
#define MAX_int8 ((int8)0x7f)
#define MAX_int16 ((int16)0x7fff)
#define MAX_int32 ((int32)0x7fffffff)
#define MIN_int32 ((int32)0x80000000)
#define MAX_int64 ((int64)0x7fffffffffffffffLL)
#define MIN_int64 ((int64)0x8000000000000000LL)
#define MAX_flt (3.402823466e+38F)
#define MAX_dbl (1.7976931348623158e+308)

enum EForceInit { ForceInit, ForceInitToZero };
// A separate enum type, so overloads can tell NoInit from ForceInit.
enum ENoInit { NoInit };
