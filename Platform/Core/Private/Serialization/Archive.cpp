/*
 * Moves basic values to and from an archive with one operator per type, so the same call serves
 * saving and loading, and the order of the calls fixes the stored layout. Names and times pass
 * through a plain local that is assigned back only when loading. Bad input is reported through the
 * archive's error state, not a return value, so callers test that state after loading.
 */
#include "Serialization/Archive.h"

#include "Misc/DateTime.h"
#include "Misc/Guid.h"
#include "Misc/Timespan.h"
#include "UObject/NameTypes.h"

FArchive::~FArchive() = default;

FString FArchive::GetArchiveName() const { return TEXT("FArchive"); }

bool FArchive::IsAcceptableCount(int64 Count, int64 ElementSize)
{
	const int64 Bytes = Count * (ElementSize > 0 ? ElementSize : 1);
	const int64 Size = IsLoading() ? TotalSize() : -1;
	// When saving, or when TotalSize is negative, Remaining stays -1 and only the sign and
	// MaxSerializeSize limits apply.
	const int64 Remaining = Size >= 0 ? Size - Tell() : -1;
	// A count read from a file may be garbage: it may not promise more bytes than are left.
	if (Count < 0 || Bytes > MaxSerializeSize || (Remaining >= 0 && Bytes > Remaining))
	{
		SetCriticalError();
		return false;
	}
	return true;
}

FArchive& operator<<(FArchive& Ar, bool& Value)
{
	uint32 Word = Value ? 1 : 0;
	Ar << Word;
	if (Ar.IsLoading())
	{
		// A bool takes a whole 32-bit word; a loaded word above 1 sets the error and gives false.
		if (Word > 1) { Ar.SetError(); }
		Value = Word == 1;
	}
	return Ar;
}

// The sign of the stored count picks the unit size: positive for one byte, negative for two. "Hi"
// is saved as 3 and then H, i, 0.
FArchive& operator<<(FArchive& Ar, FString& Value)
{
	if (Ar.IsLoading())
	{
		int32 SaveNum = 0;
		Ar << SaveNum;
		Value.Reset();
		if (Ar.IsError() || SaveNum == 0) { return Ar; }
		const bool bWide = SaveNum < 0;
		// -MIN_int32 has no positive twin.
		if (SaveNum == MIN_int32) { Ar.SetCriticalError(); return Ar; }
		const int32 Count = bWide ? -SaveNum : SaveNum;
		// Must come before the resize, so a refused count never reaches the allocation.
		if (!Ar.IsAcceptableCount(Count, bWide ? 2 : 1)) { return Ar; }
		std::u16string& Text = Value.GetStdString();
		Text.resize((SIZE_T)Count);
		if (bWide)
		{
			Ar.Serialize(Text.data(), (int64)Count * 2);
		}
		else
		{
			std::string Narrow((SIZE_T)Count, '\0');
			Ar.Serialize(Narrow.data(), Count);
			for (int32 Index = 0; Index < Count; ++Index) { Text[(SIZE_T)Index] = (char16_t)(uint8)Narrow[(SIZE_T)Index]; }
		}
		// The stored text ends with its terminator, which the string does not keep.
		if (!Text.empty() && Text.back() == 0) { Text.pop_back(); }
		if (Ar.IsError()) { Value.Reset(); }
		return Ar;
	}

	const std::u16string& Text = Value.GetStdString();
	if (Text.empty())
	{
		int32 Zero = 0;
		return Ar << Zero;
	}
	bool bPureAnsi = true;
	// Loading widens each byte to one unit, so units up to 0xFF survive the one-byte form.
	for (const char16_t Char : Text) { if (Char > 0xFF) { bPureAnsi = false; break; } }
	int32 SaveNum = (int32)Text.size() + 1;
	if (bPureAnsi)
	{
		Ar << SaveNum;
		std::string Narrow;
		Narrow.reserve(Text.size() + 1);
		for (const char16_t Char : Text) { Narrow.push_back((char)(uint8)Char); }
		Narrow.push_back('\0');
		Ar.Serialize(Narrow.data(), (int64)Narrow.size());
	}
	else
	{
		SaveNum = -SaveNum;
		Ar << SaveNum;
		std::u16string Wide = Text;
		Wide.push_back(0);
		Ar.Serialize(Wide.data(), (int64)Wide.size() * 2);
	}
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FName& Value)
{
	FString Text = Ar.IsLoading() ? FString() : Value.ToString();
	Ar << Text;
	if (Ar.IsLoading()) { Value = Ar.IsError() ? FName() : FName(*Text); }
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FGuid& Value) { return Ar << Value.A << Value.B << Value.C << Value.D; }

FArchive& operator<<(FArchive& Ar, FDateTime& Value)
{
	int64 Ticks = Value.GetTicks();
	Ar << Ticks;
	if (Ar.IsLoading()) { Value = FDateTime(Ticks); }
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FTimespan& Value)
{
	int64 Ticks = Value.GetTicks();
	Ar << Ticks;
	if (Ar.IsLoading()) { Value = FTimespan(Ticks); }
	return Ar;
}
