// FName: a case-insensitive, interned name with an optional number suffix ("Mesh_3" is "Mesh"
// with number 3). Names compare by their table entry and number, so equality is cheap; each name
// also remembers the spelling it was made from, which is what it prints (as editor builds do).
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

/** The number stored for a name without suffix; stored numbers are the suffix plus one. */
#define NAME_NO_NUMBER_INTERNAL 0
#define NAME_EXTERNAL_TO_INTERNAL(x) ((x) + 1)
#define NAME_INTERNAL_TO_EXTERNAL(x) ((x) - 1)
#define NAME_NO_NUMBER NAME_INTERNAL_TO_EXTERNAL(NAME_NO_NUMBER_INTERNAL)
#define NAME_SIZE 1024

/** Built-in names; index 0 is "None". */
enum EName : uint32
{
	NAME_None = 0,
};

/** Whether constructing a name adds it to the table or only looks it up. */
enum EFindName
{
	FNAME_Find,
	FNAME_Add,
};

class CORE_API FName
{
public:
	constexpr FName() = default;
	constexpr FName(EName) {}
	FName(const TCHAR* Name, EFindName FindType = FNAME_Add);
	FName(const ANSICHAR* Name, EFindName FindType = FNAME_Add);
	FName(const FString& Name, EFindName FindType = FNAME_Add) : FName(*Name, FindType) {}
	/** A name with an explicit stored number (suffix + 1, or NAME_NO_NUMBER_INTERNAL); the text is not split. */
	FName(const TCHAR* Name, int32 InNumber);
	FName(FName Other, int32 InNumber) : Index(Other.Index), DisplayIndex(Other.DisplayIndex), Number(InNumber) {}
	FName(int32 Len, const TCHAR* Name, EFindName FindType = FNAME_Add);

	bool IsNone() const { return Index == 0 && Number == NAME_NO_NUMBER_INTERNAL; }
	bool IsValid() const { return true; }
	/** The stored number: 0 without suffix, else the suffix plus one. */
	int32 GetNumber() const { return Number; }
	void SetNumber(int32 NewNumber) { Number = NewNumber; }
	uint32 GetComparisonIndex() const { return Index; }
	uint32 GetDisplayIndex() const { return DisplayIndex; }

	/** The text with its suffix, as "Mesh_3", in this name's own spelling; "None" for NAME_None. */
	FString ToString() const;
	void ToString(FString& Out) const { Out = ToString(); }
	/** Appends ToString's text to Out, with no string of its own made on the way. */
	void AppendString(FString& Out) const;
	/** The text without the number suffix. */
	FString GetPlainNameString() const;

	/** Case-sensitive comparison of the texts; names equal ignoring case may still differ here. */
	bool IsEqual(const FName& Other, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	/** Lexical order ignoring case, then by number. */
	int32 Compare(const FName& Other) const;
	bool LexicalLess(const FName& Other) const { return Compare(Other) < 0; }
	bool FastLess(const FName& Other) const { return Index != Other.Index ? Index < Other.Index : Number < Other.Number; }

	bool operator==(const FName& Other) const { return Index == Other.Index && Number == Other.Number; }
	bool operator!=(const FName& Other) const { return !(*this == Other); }
	bool operator==(EName Other) const { return *this == FName(Other); }
	bool operator!=(EName Other) const { return !(*this == FName(Other)); }
	/** Compares with text ignoring case, without adding the text to the table. */
	bool operator==(const TCHAR* Other) const;
	bool operator!=(const TCHAR* Other) const { return !(*this == Other); }
	bool operator<(const FName& Other) const { return Compare(Other) < 0; }
	bool operator>(const FName& Other) const { return Other < *this; }

	/** Whether a name exists in the table already (without adding it). */
	static bool IsInTable(const TCHAR* Name);

private:
	void Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber);

	uint32 Index = 0;
	uint32 DisplayIndex = 0;
	int32 Number = NAME_NO_NUMBER_INTERNAL;
};

inline uint32 GetTypeHash(const FName& Name) { return HashCombineFast(Name.GetComparisonIndex(), (uint32)Name.GetNumber()); }

CORE_API FString LexToString(const FName& Name);
CORE_API void LexFromString(FName& OutName, const TCHAR* Text);

/** Orders names alphabetically (ignoring case), for sorting. */
struct FNameLexicalLess
{
	bool operator()(const FName& A, const FName& B) const { return A.LexicalLess(B); }
};

/** Orders names by table position: fast, stable within a process, not alphabetical. */
struct FNameFastLess
{
	bool operator()(const FName& A, const FName& B) const { return A.FastLess(B); }
};
