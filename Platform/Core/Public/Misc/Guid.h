// FGuid: a 128-bit unique id (four 32-bit parts). NewGuid draws from the system's secure random
// source, so a new GUID can serve as a token or session id.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

enum class EGuidFormats
{
	/** 32 upper-case hexadecimal digits: 00000000000000000000000000000000. */
	Digits,
	/** 32 lower-case hexadecimal digits. */
	DigitsLower,
	/** 00000000-0000-0000-0000-000000000000 */
	DigitsWithHyphens,
	/** 00000000-0000-0000-0000-000000000000, lower case */
	DigitsWithHyphensLower,
	/** {00000000-0000-0000-0000-000000000000} */
	DigitsWithHyphensInBraces,
	/** (00000000-0000-0000-0000-000000000000) */
	DigitsWithHyphensInParentheses,
	/** {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}} */
	HexValuesInBraces,
	/** 00000000-00000000-00000000-00000000 */
	UniqueObjectGuid,
	/** 22 characters of URL-safe Base64 ('-' and '_'), without padding. */
	Short,
};

struct CORE_API FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	constexpr FGuid() = default;
	constexpr FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD) : A(InA), B(InB), C(InC), D(InD) {}
	/** Reads any format that Parse reads; an unreadable text gives the zero GUID. */
	explicit FGuid(const FString& InGuidStr);

	/** A new random GUID (RFC 4122 version 4). */
	static FGuid NewGuid();
	/** Deterministic GUID from text (an MD5 of it); the same text gives the same GUID. */
	static FGuid NewDeterministicGuid(const FString& ObjectPath, uint64 Seed = 0);

	bool IsValid() const { return (A | B | C | D) != 0; }
	void Invalidate() { A = B = C = D = 0; }
	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;
	void AppendString(FString& Out, EGuidFormats Format = EGuidFormats::Digits) const { Out += ToString(Format); }

	/** Reads a GUID in any of the formats, told apart by length and punctuation. */
	static bool Parse(const FString& GuidString, FGuid& OutGuid);
	/** Reads a GUID in exactly one format. */
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	uint32& operator[](int32 Index);
	const uint32& operator[](int32 Index) const;
	friend bool operator==(const FGuid& X, const FGuid& Y) { return ((X.A ^ Y.A) | (X.B ^ Y.B) | (X.C ^ Y.C) | (X.D ^ Y.D)) == 0; }
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	friend bool operator<(const FGuid& X, const FGuid& Y)
	{
		return X.A != Y.A ? X.A < Y.A : (X.B != Y.B ? X.B < Y.B : (X.C != Y.C ? X.C < Y.C : X.D < Y.D));
	}
};

CORE_API uint32 GetTypeHash(const FGuid& Guid);
CORE_API FString LexToString(const FGuid& Guid);
CORE_API void LexFromString(FGuid& OutGuid, const TCHAR* Text);
