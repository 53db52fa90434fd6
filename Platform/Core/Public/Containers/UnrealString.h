// FString: UTF-16 text. Equality, ordering and hashing ignore case, as the engine's do.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Misc/CString.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

namespace ESearchCase
{
	// Stores text as UTF-16 code units in one std::u16string and builds searching, editing,
	// comparison and formatting on it. Lengths and indexes count code units, so a character
	// outside the basic plane takes two. For formatting, Printf turns each argument into a tagged
	// FFormatArg through MakeFormatArg and hands the array to FormatText, which returns the
	// finished text. Many pointer overloads take null as empty text, and several FString overloads
	// forward to them by pointer alone. The free Lex functions at the end let generic code convert
	// values by overload.
	enum Type { CaseSensitive, IgnoreCase };
}

namespace ESearchDir
{
	enum Type { FromStart, FromEnd };
}

namespace UE::Core::Private
{
	/** One argument of a formatted text, captured with its type. */
	struct FFormatArg
	{
		// Names the union member that was written: Signed goes with I, Unsigned with U, Double
		// with D, WideText with W, NarrowText with N and Pointer with P. Reading another member
		// would misread the value.
		enum EKind : uint8 { Signed, Unsigned, Double, WideText, NarrowText, Pointer };
		EKind Kind;
		// The pointers are borrowed, not copied, so the text they name must live until the
		// formatting is done.
		union
		{
			int64 I;
			uint64 U;
			double D;
			const TCHAR* W;
			const ANSICHAR* N;
			const void* P;
		};
	};

	// Widens a value to the largest type of its family, so the formatter has few cases to handle:
	// an int32 of -1 is stored as I = -1 and a uint8 of 200 as U = 200. A single TCHAR is an
	// unsigned integer here, so u'A' is stored as 65.
	template <typename T>
	FFormatArg MakeFormatArg(const T& Value)
	{
		using DecayedType = std::decay_t<T>;
		FFormatArg Arg{};
		// The order of the tests matters. Bool is itself an integral type and must come before the
		// integers, and the text pointers must come before the general pointer case or they would
		// be stored as plain addresses. A literal decays to a pointer without const, hence both
		// forms are tested. The size test in the last branch depends on T, so it fails only for a
		// type that reaches it.
		if constexpr (std::is_same_v<DecayedType, bool>) { Arg.Kind = FFormatArg::Signed; Arg.I = Value ? 1 : 0; }
		else if constexpr (std::is_enum_v<DecayedType>) { Arg.Kind = FFormatArg::Signed; Arg.I = (int64)Value; }
		else if constexpr (std::is_floating_point_v<DecayedType>) { Arg.Kind = FFormatArg::Double; Arg.D = (double)Value; }
		else if constexpr (std::is_integral_v<DecayedType> && std::is_signed_v<DecayedType>) { Arg.Kind = FFormatArg::Signed; Arg.I = (int64)Value; }
		else if constexpr (std::is_integral_v<DecayedType>) { Arg.Kind = FFormatArg::Unsigned; Arg.U = (uint64)Value; }
		else if constexpr (std::is_same_v<DecayedType, const TCHAR*> || std::is_same_v<DecayedType, TCHAR*>) { Arg.Kind = FFormatArg::WideText; Arg.W = Value; }
		else if constexpr (std::is_same_v<DecayedType, const ANSICHAR*> || std::is_same_v<DecayedType, ANSICHAR*>) { Arg.Kind = FFormatArg::NarrowText; Arg.N = Value; }
		else if constexpr (std::is_pointer_v<DecayedType> || std::is_null_pointer_v<DecayedType>) { Arg.Kind = FFormatArg::Pointer; Arg.P = (const void*)Value; }
		else { static_assert(sizeof(T) == 0, "Printf takes numbers and text pointers; pass *String for an FString"); }
		return Arg;
	}

	CORE_API std::u16string FormatText(const TCHAR* Format, const FFormatArg* Args, int32 NumArgs);
}

class CORE_API FString
{
public:
	using ElementType = TCHAR;

	FString() = default;
	// Null gives an empty string. The constructor is implicit, so a TCHAR literal can be passed
	// wherever an FString is expected.
	FString(const TCHAR* Text) : Data(Text ? Text : u"") {}
	/** Narrow text is taken as UTF-8. */
	FString(const ANSICHAR* Text);
	// Copies exactly Count units without looking for a terminator, so Text must have that many;
	// embedded nulls are kept. A negative Count gives an empty string.
	FString(int32 Count, const TCHAR* Text) : Data(Text ? std::u16string(Text, Text + (Count > 0 ? Count : 0)) : std::u16string()) {}
	explicit FString(std::u16string_view Text) : Data(Text) {}
	// Takes over the buffer instead of copying it, as FormatText's result does on its way out of
	// Printf.
	explicit FString(std::u16string&& Text) : Data(MoveTemp(Text)) {}
	explicit FString(const std::string& Utf8);
	FString(const FString&) = default;
	FString(FString&&) noexcept = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&&) noexcept = default;
	FString& operator=(const TCHAR* Text) { Data = Text ? Text : u""; return *this; }

	/** The text, never null. */
	const TCHAR* operator*() const { return Data.c_str(); }
	// Counts code units without the terminator, including any null stored inside the text.
	int32 Len() const { return (int32)Data.size(); }
	bool IsEmpty() const { return Data.empty(); }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }
	// Index Len() is allowed and reads the terminator, though IsValidIndex refuses it: for "abc",
	// index 3 passes here but is not a valid index. Never write anything but null there.
	TCHAR& operator[](int32 Index) { check(Index >= 0 && Index <= Len()); return Data[(SIZE_T)Index]; }
	const TCHAR& operator[](int32 Index) const { check(Index >= 0 && Index <= Len()); return Data[(SIZE_T)Index]; }
	// With no slack this also asks for the memory to be given back, while Reset keeps the buffer
	// for reuse.
	void Empty(int32 Slack = 0) { Data.clear(); if (Slack > 0) { Data.reserve((SIZE_T)Slack); } else { Data.shrink_to_fit(); } }
	void Reset(int32 Slack = 0) { Data.clear(); if (Slack > 0) { Data.reserve((SIZE_T)Slack); } }
	void Reserve(int32 Count) { if (Count > 0) { Data.reserve((SIZE_T)Count); } }
	void Shrink() { Data.shrink_to_fit(); }
	// Leaves out the terminator. Common standard libraries keep short text inside the object, so a
	// result above zero doesn't prove a heap allocation.
	SIZE_T GetAllocatedSize() const { return Data.capacity() * sizeof(TCHAR); }

	FString& Append(const TCHAR* Text) { if (Text) { Data += Text; } return *this; }
	// Reads Count units even past a null, so Text must be at least that long. Null text or a Count
	// of zero or less adds nothing.
	FString& Append(const TCHAR* Text, int32 Count) { if (Text && Count > 0) { Data.append(Text, (SIZE_T)Count); } return *this; }
	FString& Append(const FString& Text) { Data += Text.Data; return *this; }
	FString& AppendChar(TCHAR Char) { Data.push_back(Char); return *this; }
	FString& AppendChars(const TCHAR* Text, int32 Count) { return Append(Text, Count); }
	FString& AppendInt(int32 Value);
	FString& operator+=(const FString& Text) { Data += Text.Data; return *this; }
	FString& operator+=(const TCHAR* Text) { return Append(Text); }
	FString& operator+=(TCHAR Char) { Data.push_back(Char); return *this; }
	FString& operator/=(const FString& Path);
	FString& operator/=(const TCHAR* Path) { return *this /= FString(Path); }
	// An index out of range goes to the nearest end: on "abc", -1 inserts at the front and 99
	// appends.
	void InsertAt(int32 Index, TCHAR Char) { Data.insert(Data.begin() + Clamp(Index), Char); }
	void InsertAt(int32 Index, const FString& Text) { Data.insert((SIZE_T)Clamp(Index), Text.Data); }
	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true);

	FString Left(int32 Count) const;
	FString LeftChop(int32 Count) const;
	FString Right(int32 Count) const;
	FString RightChop(int32 Count) const;
	FString Mid(int32 Start, int32 Count = MAX_int32) const;
	// The Inline cuts build the shorter string and move it in, so treat pointers and views taken
	// earlier as stale.
	void LeftInline(int32 Count, bool bAllowShrinking = true) { *this = Left(Count); }
	void LeftChopInline(int32 Count, bool bAllowShrinking = true) { *this = LeftChop(Count); }
	void RightInline(int32 Count, bool bAllowShrinking = true) { *this = Right(Count); }
	void RightChopInline(int32 Count, bool bAllowShrinking = true) { *this = RightChop(Count); }
	void MidInline(int32 Start, int32 Count = MAX_int32, bool bAllowShrinking = true) { *this = Mid(Start, Count); }

	int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		// Only the pointer is passed on, so a null inside SubStr ends the text searched for.
		return Find(*SubStr, SearchCase, SearchDir, StartPosition);
	}
	bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(*SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool FindChar(TCHAR Char, int32& OutIndex) const;
	bool FindLastChar(TCHAR Char, int32& OutIndex) const;
	template <typename PredicateType>
	int32 FindLastCharByPredicate(PredicateType Predicate, int32 Count = MAX_int32) const
	{
		// Count limits the search to the first Count units. For '/' in "a/b/c" the full search
		// returns 3, while a Count of 3 starts at index 2 and returns 1. A Count of zero or less
		// starts below 0 and finds nothing.
		for (int32 Index = (Count < Len() ? Count : Len()) - 1; Index >= 0; --Index) { if (Predicate(Data[(SIZE_T)Index])) { return Index; } }
		return INDEX_NONE;
	}

	bool StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool RemoveFromStart(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) { return RemoveFromStart(*Prefix, SearchCase); }
	bool RemoveFromEnd(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) { return RemoveFromEnd(*Suffix, SearchCase); }

	// Case counts by default here and in Compare, unlike in the operators: "abc" == "ABC" holds,
	// but "abc" Equals "ABC" does not.
	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	FString ToLower() const&;
	FString ToLower() &&;
	FString ToUpper() const&;
	FString ToUpper() &&;
	void ToLowerInline();
	void ToUpperInline();

	FString TrimStart() const&;
	FString TrimEnd() const&;
	FString TrimStartAndEnd() const&;
	// Chosen for temporaries: trims the string's own buffer and moves it into the result, which is
	// a value and so doesn't refer to the dying temporary.
	FString TrimStart() && { TrimStartInline(); return MoveTemp(*this); }
	FString TrimEnd() && { TrimEndInline(); return MoveTemp(*this); }
	FString TrimStartAndEnd() && { TrimStartAndEndInline(); return MoveTemp(*this); }
	void TrimStartInline();
	void TrimEndInline();
	void TrimStartAndEndInline() { TrimEndInline(); TrimStartInline(); }
	FString TrimQuotes(bool* bQuotesRemoved = nullptr) const;
	void TrimCharInline(TCHAR Char, bool* bCharRemoved = nullptr);

	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const&;
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) &&;
	int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	void ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	FString ReplaceCharWithEscapedChar() const;
	/** Escapes each of the characters (default: backslash, line feed, carriage return, tab, single
	 *  and double quote) with a backslash, in place. */
	FString& ReplaceCharWithEscapedCharInline(const TArray<TCHAR>* Chars = nullptr);
	FString ReplaceQuotesWithEscapedQuotes() const;

	bool Split(const FString& InS, FString* LeftS, FString* RightS,
		ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const;
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bCullEmpty = true) const;
	int32 ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter = nullptr, bool bCullEmpty = true) const;
	int32 ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty = true) const;

	FString Reverse() const;
	void ReverseString();
	FString LeftPad(int32 ChCount) const;
	FString RightPad(int32 ChCount) const;
	bool IsNumeric() const;

	// Pushes the character whatever it is, so a null character gives a string of length 1 rather
	// than an empty one.
	static FString Chr(TCHAR Char) { FString Out; Out.Data.push_back(Char); return Out; }
	static FString ChrN(int32 Count, TCHAR Char) { FString Out; if (Count > 0) { Out.Data.assign((SIZE_T)Count, Char); } return Out; }
	static FString FromInt(int32 Value);
	/** The shortest text that reads back as the same double, with at least the given fraction digits. */
	static FString SanitizeFloat(double Value, int32 MinFractionalDigits = 1);
	static FString Join(const TArray<FString>& Parts, const TCHAR* Separator);
	template <typename RangeType, typename ProjectionType>
	static FString JoinBy(const RangeType& Range, const TCHAR* Separator, ProjectionType Projection)
	{
		FString Out;
		// A flag rather than a test for empty output, so that an empty first part still gets its
		// separator: "" and "b" joined with "," give ",b". An empty range gives an empty string.
		bool bFirst = true;
		for (const auto& Item : Range)
		{
			if (!bFirst) { Out += Separator; }
			bFirst = false;
			Out += Projection(Item);
		}
		return Out;
	}

	/** Formats with the engine's printf rules: %s takes a TCHAR pointer (*String). */
	template <typename... ArgTypes>
	static FString Printf(const TCHAR* Format, const ArgTypes&... Args)
	{
		// C++ has no zero-length arrays, so a call without arguments can't build Packed. Its
		// format still goes through FormatText.
		if constexpr (sizeof...(ArgTypes) == 0)
		{
			return FString(UE::Core::Private::FormatText(Format, nullptr, 0));
		}
		else
		{
			// Holds borrowed text pointers. A temporary in the call, such as *(A + B), lives until
			// the full expression ends, so it outlasts the formatting.
			const UE::Core::Private::FFormatArg Packed[] = {UE::Core::Private::MakeFormatArg(Args)...};
			return FString(UE::Core::Private::FormatText(Format, Packed, (int32)sizeof...(ArgTypes)));
		}
	}
	// Printf finishes its own string before anything is appended, so an argument may point into
	// this very string.
	template <typename... ArgTypes>
	FString& Appendf(const TCHAR* Format, const ArgTypes&... Args) { return Append(Printf(Format, Args...)); }

	/** The UTF-16 code units, for the stand-in's own code. */
	const std::u16string& GetStdString() const { return Data; }
	// Gives direct write access to the buffer; a change of length through it can invalidate
	// pointers, views and iterators.
	std::u16string& GetStdString() { return Data; }
	// The view doesn't own the text: it must not outlive this string or be used after a change to
	// it.
	std::u16string_view View() const { return Data; }
	/** The text as UTF-8. */
	std::string ToUtf8() const;

	// Iteration covers the Len() code units and stops before the terminator.
	auto begin() { return Data.begin(); }
	auto end() { return Data.end(); }
	auto begin() const { return Data.begin(); }
	auto end() const { return Data.end(); }

	friend FString operator+(const FString& A, const FString& B) { FString Out(A); Out += B; return Out; }
	// Appends to the temporary's buffer, so in A + B + C only the first step copies A and the
	// second reuses that result.
	friend FString operator+(FString&& A, const FString& B) { A += B; return MoveTemp(A); }
	friend FString operator+(const FString& A, const TCHAR* B) { FString Out(A); Out += B; return Out; }
	friend FString operator+(FString&& A, const TCHAR* B) { A += B; return MoveTemp(A); }
	friend FString operator+(const TCHAR* A, const FString& B) { FString Out(A); Out += B; return Out; }
	friend FString operator+(const FString& A, TCHAR B) { FString Out(A); Out += B; return Out; }
	friend FString operator/(const FString& A, const FString& B) { FString Out(A); Out /= B; return Out; }
	friend FString operator/(const FString& A, const TCHAR* B) { FString Out(A); Out /= B; return Out; }
	friend FString operator/(const TCHAR* A, const FString& B) { FString Out(A); Out /= B; return Out; }

	friend bool operator==(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); }
	// Null compares as empty text. The comparison works on terminated text, so whatever follows a
	// null inside A is not looked at.
	friend bool operator==(const FString& A, const TCHAR* B) { return FCString::Stricmp(*A, B ? B : u"") == 0; }
	friend bool operator==(const TCHAR* A, const FString& B) { return B == A; }
	friend bool operator!=(const FString& A, const FString& B) { return !(A == B); }
	friend bool operator!=(const FString& A, const TCHAR* B) { return !(A == B); }
	friend bool operator!=(const TCHAR* A, const FString& B) { return !(B == A); }
	// The other three orderings derive from this one, so they agree on ignoring case. Texts that
	// differ only in case are neither less nor greater, and both <= and >= hold for them.
	friend bool operator<(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; }
	friend bool operator>(const FString& A, const FString& B) { return B < A; }
	friend bool operator<=(const FString& A, const FString& B) { return !(B < A); }
	friend bool operator>=(const FString& A, const FString& B) { return !(A < B); }

private:
	// Len() itself is kept, since inserting there means appending. With length 3, -5 becomes 0, 3
	// stays 3 and 7 becomes 3.
	int32 Clamp(int32 Index) const { return Index < 0 ? 0 : (Index > Len() ? Len() : Index); }

	// The string's whole state. std::u16string keeps a null after the last unit, which is what
	// operator* and operator[] at Len() rely on.
	std::u16string Data;
};

/** Hashes ignore case, so that maps and sets keyed by FString ignore case too. */
CORE_API uint32 GetTypeHash(const FString& Text);

/** Lexical conversions used by the engine's generic code. */
CORE_API FString LexToString(const FString& Value);
CORE_API FString LexToString(int32 Value);
CORE_API FString LexToString(int64 Value);
CORE_API FString LexToString(uint32 Value);
CORE_API FString LexToString(uint64 Value);
CORE_API FString LexToString(double Value);
CORE_API FString LexToString(float Value);
CORE_API FString LexToString(bool Value);
// Without this overload a text pointer would pick the bool one, because C++ prefers the built-in
// pointer-to-bool conversion to building an FString.
CORE_API FString LexToString(const TCHAR* Value);
// OutValue's type selects the overload and must match exactly, as it binds by non-const reference.
// Nothing is returned, so a caller that must know whether the text parsed needs LexTryParseString.
CORE_API void LexFromString(int32& OutValue, const TCHAR* Text);
CORE_API void LexFromString(int64& OutValue, const TCHAR* Text);
CORE_API void LexFromString(uint32& OutValue, const TCHAR* Text);
CORE_API void LexFromString(float& OutValue, const TCHAR* Text);
CORE_API void LexFromString(double& OutValue, const TCHAR* Text);
CORE_API void LexFromString(bool& OutValue, const TCHAR* Text);
CORE_API void LexFromString(FString& OutValue, const TCHAR* Text);
CORE_API bool LexTryParseString(int32& OutValue, const TCHAR* Text);
CORE_API bool LexTryParseString(int64& OutValue, const TCHAR* Text);
CORE_API bool LexTryParseString(float& OutValue, const TCHAR* Text);
CORE_API bool LexTryParseString(double& OutValue, const TCHAR* Text);
CORE_API bool LexTryParseString(bool& OutValue, const TCHAR* Text);

// GetData and GetNum give generic code a pointer and a length. The pointer is never null, even for
// an empty string, but holds only until the string changes; the length leaves out the terminator.
inline const TCHAR* GetData(const FString& Text) { return *Text; }
inline int32 GetNum(const FString& Text) { return Text.Len(); }
