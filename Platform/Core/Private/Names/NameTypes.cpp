/*
 * Turns text into small names and back: a name holds two indices into a shared table of texts, one
 * to compare by and one to print, plus a number split off a trailing "_123". The constructors go
 * through Init, which splits the number if asked and then finds or adds the plain text. Known
 * spellings need only a shared lock; adding one takes the lock exclusively. Printing reads the
 * text by index and writes the number behind it.
 */
#include "UObject/NameTypes.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include "Containers/StringConv.h"
#include "Misc/Char.h"

namespace
{
	// The process-wide table of name texts: entries are added, never removed, so an index stays valid.
	// Each spelling has an entry of its own (what a name prints); lookups ignore case and give the
	// entry of the first spelling added, which is what names compare by.
	class FNameTable
	{
	public:
		struct FIndices
		{
			uint32 Comparison = 0;
			uint32 Display = 0;
		};

		static FNameTable& Get()
		{
			static FNameTable* Table = new FNameTable(); // never destroyed: names outlive static destructors
			return *Table;
		}

		bool Find(std::u16string_view Text, FIndices& Out)
		{
			{
				std::shared_lock<std::shared_mutex> Lock(Mutex);
				if (FindSpelling(Text, Out)) { return true; }
			}
			const std::u16string Key = Fold(Text);
			std::shared_lock<std::shared_mutex> Lock(Mutex);
			const auto It = Indices.find(Key);
			if (It == Indices.end()) { return false; }
			// A new spelling of a known name answers with the first one added: after "Mesh",
			// finding "MESH" gives a name that prints "Mesh".
			Out.Comparison = It->second;
			Out.Display = It->second;
			return true;
		}

		FIndices FindOrAdd(std::u16string_view Text)
		{
			FIndices Found;
			{
				std::shared_lock<std::shared_mutex> Lock(Mutex);
				if (FindSpelling(Text, Found)) { return Found; }
			}
			const std::u16string Key = Fold(Text);
			std::unique_lock<std::shared_mutex> Lock(Mutex);
			// Looked up again because another thread may have added this spelling between the two
			// locks; without this the text would get a second entry.
			if (FindSpelling(Text, Found)) { return Found; }
			const uint32 NewIndex = (uint32)Entries.size();
			Entries.emplace_back(Text);
			// An existing key is left as it is, so the comparison index stays with the first
			// spelling. In a fresh table "Mesh" gets {1, 1} and then "MESH" {1, 2}: they compare
			// by the same entry but print differently.
			const auto Inserted = Indices.emplace(Key, NewIndex);
			Found = FIndices{Inserted.first->second, NewIndex};
			Spellings.emplace(std::u16string(Text), Found);
			return Found;
		}

		const std::u16string& Text(uint32 Index)
		{
			std::shared_lock<std::shared_mutex> Lock(Mutex);
			// The reference is used after the lock is released. That works because a deque does
			// not move its elements when it grows at the end, and entries are not changed or
			// removed. An index out of range reads as entry 0.
			return Entries[Index < Entries.size() ? Index : 0];
		}

	private:
		FNameTable()
		{
			// "None" must be entry 0, since Init uses index 0 for a name that is empty or not
			// found.
			Entries.emplace_back(u"None");
			Indices.emplace(u"none", 0u);
			Spellings.emplace(u"None", FIndices{0u, 0u});
		}

		/** A spelling seen before answers both indices without folding or copying the text. */
		bool FindSpelling(std::u16string_view Text, FIndices& Out) const
		{
			const auto Spelled = Spellings.find(Text);
			if (Spelled == Spellings.end()) { return false; }
			Out = Spelled->second;
			return true;
		}

		static std::u16string Fold(std::u16string_view Text)
		{
			std::u16string Out(Text);
			for (char16_t& Char : Out) { Char = FChar::ToLower(Char); }
			return Out;
		}

		std::shared_mutex Mutex;
		std::deque<std::u16string> Entries;
		std::unordered_map<std::u16string, uint32> Indices;
		struct FTextHash
		{
			using is_transparent = void;
			// Strings and views share this one hash, so a view can be looked up without building a
			// string first.
			size_t operator()(std::u16string_view Text) const { return std::hash<std::u16string_view>()(Text); }
		};
		/** Each spelling with its comparison entry and its own. */
		std::unordered_map<std::u16string, FIndices, FTextHash, std::equal_to<>> Spellings;
	};

	/** Splits a trailing "_123" into its number: no leading zero (except "_0"), fits in int32. */
	bool SplitNumber(const TCHAR* Name, int32& InOutLen, int32& OutNumber)
	{
		const int32 Len = InOutLen;
		int32 Digits = 0;
		while (Digits < Len && FChar::IsDigit(Name[Len - 1 - Digits])) { ++Digits; }
		const int32 FirstDigit = Len - Digits;
		// At least one character must stand before the underscore, so "_5" stays plain text. The
		// limit of ten digits keeps the int64 sum below from overflowing.
		if (Digits == 0 || Digits > 10 || FirstDigit < 2 || Name[FirstDigit - 1] != u'_') { return false; }
		if (Digits > 1 && Name[FirstDigit] == u'0') { return false; }
		int64 Value = 0;
		for (int32 I = FirstDigit; I < Len; ++I) { Value = Value * 10 + (Name[I] - u'0'); }
		// The stored number is one higher than the written one, so MAX_int32 would not fit.
		// "Mesh_12" gives OutNumber 13 and InOutLen 4. On failure both keep the caller's values,
		// which Init and operator== rely on.
		if (Value >= MAX_int32) { return false; }
		OutNumber = NAME_EXTERNAL_TO_INTERNAL((int32)Value);
		InOutLen = FirstDigit - 1;
		return true;
	}
}

FName::FName(const TCHAR* Name, EFindName FindType)
{
	Init(Name, Name ? FCString::Strlen(Name) : 0, FindType, true);
}

FName::FName(const ANSICHAR* Name, EFindName FindType)
{
	const FUTF8ToTCHAR Converted(Name ? Name : "");
	Init(Converted.Get(), Converted.Length(), FindType, true);
}

FName::FName(int32 Len, const TCHAR* Name, EFindName FindType)
{
	// The text needs no terminator, as nothing past Len is read.
	Init(Name, Name ? Len : 0, FindType, true);
}

FName::FName(const TCHAR* Name, int32 InNumber)
{
	// The number is given separately in its stored form, so a trailing "_3" in the text is not
	// split off but stays part of it.
	Init(Name, Name ? FCString::Strlen(Name) : 0, FNAME_Add, false);
	if (Index != 0 || InNumber != NAME_NO_NUMBER_INTERNAL) { Number = InNumber; }
}

void FName::Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber)
{
	Index = 0;
	DisplayIndex = 0;
	Number = NAME_NO_NUMBER_INTERNAL;
	if (!Name || Len <= 0) { return; }
	int32 PlainLen = Len;
	int32 ParsedNumber = NAME_NO_NUMBER_INTERNAL;
	if (bSplitNumber) { SplitNumber(Name, PlainLen, ParsedNumber); }
	const std::u16string_view Plain(Name, (SIZE_T)PlainLen);
	FNameTable& Table = FNameTable::Get();
	FNameTable::FIndices Found;
	if (FindType == FNAME_Find)
	{
		// A failed search leaves the name as None, and without the parsed number, which is set
		// only on success.
		if (!Table.Find(Plain, Found)) { return; }
	}
	else
	{
		Found = Table.FindOrAdd(Plain);
	}
	Index = Found.Comparison;
	DisplayIndex = Found.Display;
	Number = ParsedNumber;
}

FString FName::GetPlainNameString() const
{
	return FString(std::u16string_view(FNameTable::Get().Text(DisplayIndex)));
}

namespace
{
	/** The suffix of a name's number ("_3"), written from its end; answers where it starts in Digits. */
	int32 WriteNumberSuffix(int32 Number, TCHAR (&Digits)[24])
	{
		// Names are turned into text all the time (paths, records): the digits are written as such
		// rather than through the formatter.
		const int64 External = (int64)NAME_INTERNAL_TO_EXTERNAL((int64)Number);
		// External is an int64 so that neither taking one off the lowest int32 nor negating the
		// result overflows. A Number of 13 puts "_12" in the last three places and returns 21;
		// there is no terminator, so callers pass the length.
		const bool bNegative = External < 0;
		uint64 Value = (uint64)(bNegative ? -External : External);
		int32 At = UE_ARRAY_COUNT(Digits);
		do
		{
			Digits[--At] = TCHAR(u'0' + Value % 10);
			Value /= 10;
		} while (Value != 0);
		if (bNegative) { Digits[--At] = u'-'; }
		Digits[--At] = u'_';
		return At;
	}
}

FString FName::ToString() const
{
	const std::u16string& Plain = FNameTable::Get().Text(DisplayIndex);
	if (Number == NAME_NO_NUMBER_INTERNAL) { return FString(std::u16string_view(Plain)); }
	// The text is made once at its full size.
	TCHAR Digits[24];
	const int32 At = WriteNumberSuffix(Number, Digits);
	FString Out;
	Out.Reserve((int32)Plain.size() + UE_ARRAY_COUNT(Digits) - At);
	Out.AppendChars(Plain.data(), (int32)Plain.size());
	Out.AppendChars(Digits + At, UE_ARRAY_COUNT(Digits) - At);
	return Out;
}

void FName::AppendString(FString& Out) const
{
	const std::u16string& Plain = FNameTable::Get().Text(DisplayIndex);
	Out.AppendChars(Plain.data(), (int32)Plain.size());
	if (Number == NAME_NO_NUMBER_INTERNAL) { return; }
	TCHAR Digits[24];
	const int32 At = WriteNumberSuffix(Number, Digits);
	Out.AppendChars(Digits + At, UE_ARRAY_COUNT(Digits) - At);
}

bool FName::IsEqual(const FName& Other, ESearchCase::Type SearchCase) const
{
	if (SearchCase == ESearchCase::IgnoreCase) { return *this == Other; }
	// Comparing the numbers first spares building both strings when they differ.
	return Number == Other.Number && ToString().Equals(Other.ToString(), ESearchCase::CaseSensitive);
}

int32 FName::Compare(const FName& Other) const
{
	if (Index != Other.Index)
	{
		// Orders by text rather than by index, so the result does not depend on which name was
		// added first.
		const int32 TextOrder = GetPlainNameString().Compare(Other.GetPlainNameString(), ESearchCase::IgnoreCase);
		if (TextOrder != 0) { return TextOrder; }
	}
	// Numbers order by value, not as text: "Mesh_2" against "Mesh_10" gives 3 - 11 = -8, so it
	// comes first.
	return Number - Other.Number;
}

bool FName::operator==(const TCHAR* Other) const
{
	if (!Other || !*Other) { return IsNone(); }
	int32 Len = FCString::Strlen(Other);
	int32 OtherNumber = NAME_NO_NUMBER_INTERNAL;
	// Split as in Init, so that "Mesh_12" is compared as "Mesh" with number 13. Nothing is added
	// to the table.
	SplitNumber(Other, Len, OtherNumber);
	if (OtherNumber != Number) { return false; }
	const std::u16string& Mine = FNameTable::Get().Text(Index);
	return (int32)Mine.size() == Len && FCString::Strnicmp(Mine.c_str(), Other, (SIZE_T)Len) == 0;
}

bool FName::IsInTable(const TCHAR* Name)
{
	FNameTable::FIndices Ignored;
	// Searches for the whole text, ignoring case, with no number split off and nothing added.
	return Name && FNameTable::Get().Find(std::u16string_view(Name), Ignored);
}

FString LexToString(const FName& Name) { return Name.ToString(); }
void LexFromString(FName& OutName, const TCHAR* Text) { OutName = FName(Text); }
