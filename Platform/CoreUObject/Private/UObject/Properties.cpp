/*
 * Gives each property type its text form, plus copying, comparing and type names where the type
 * needs its own. Export appends to the string it is given; import reads at a cursor and returns
 * the position after the value, or null if the text does not fit. PPF_Delimited marks a value
 * inside a list: arrays set it for their elements, which then quote strings and stop at the
 * entry's end. Most scalar importers share ReadValueToken and the strict number parsers, and write
 * to the property only once the whole token has been accepted. Type names and record prefixes are
 * made on first use and kept with the property.
 */
#include "UObject/UnrealType.h"

#include "Misc/Base64.h"
#include "Serialization/BulkData.h"

#include <limits>

#include "UObject/Class.h"
#include "UObject/PropertyText.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::CoreUObject::Private;

namespace
{
	bool IsDelimited(int32 PortFlags) { return (PortFlags & PPF_Delimited) != 0; }

	/** The value's token: the rest of the text at the top level, the list entry inside a list. */
	FString ReadValueToken(const TCHAR*& Cursor, int32 PortFlags)
	{
		// Moves the caller's own cursor, which is why importers can return their Buffer as the
		// position after the value.
		Text::SkipWhitespace(Cursor);
		if (IsDelimited(PortFlags) && *Cursor == TEXT('"'))
		{
			FString Quoted;
			// A quoted text that does not read falls through to the plain token instead of
			// failing.
			if (Text::ReadQuoted(Cursor, Quoted)) { return Quoted; }
		}
		return Text::ReadToken(Cursor, IsDelimited(PortFlags));
	}

	// Reads an optionally signed decimal number that must fill the whole token and lie within Min
	// and Max. OutValue is written on success only. "12a", "1.5" and an empty token are refused.
	bool ParseInteger(const FString& Token, int64 Min, int64 Max, int64& OutValue)
	{
		int32 Index = 0;
		const bool bNegative = Token.Len() > 0 && Token[0] == TEXT('-');
		if (Token.Len() > 0 && (Token[0] == TEXT('-') || Token[0] == TEXT('+'))) { ++Index; }
		// Refuses an empty token and a lone sign.
		if (Index >= Token.Len()) { return false; }
		// Accumulated as a negative number, whose range is the larger one.
		int64 Value = 0;
		for (; Index < Token.Len(); ++Index)
		{
			const TCHAR Char = Token[Index];
			if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
			const int64 Digit = Char - TEXT('0');
			// Tests before multiplying, since signed overflow is undefined. With Value at
			// -922337203685477580, the digit 8 gives exactly MIN_int64 and passes; for the digit 9
			// the bound is -922337203685477579, so the number is refused.
			if (Value < (MIN_int64 + Digit) / 10) { return false; }
			Value = Value * 10 - Digit;
		}
		if (!bNegative)
		{
			// 9223372036854775808 without a minus sign gets this far, but its positive form does
			// not fit an int64.
			if (Value == MIN_int64) { return false; }
			Value = -Value;
		}
		if (Value < Min || Value > Max) { return false; }
		OutValue = Value;
		return true;
	}

	bool ParseDouble(const FString& Token, double& OutValue)
	{
		return LexTryParseString(OutValue, *Token);
	}
}

FProperty::FProperty(FName InName, EPropertyFlags InFlags)
	: PropertyFlags(InFlags), Name(InName)
{
}

FProperty::~FProperty()
{
	// The property owns both cached values. Either may still be null if it was never asked for,
	// which delete accepts. No thread may still be using the references handed out.
	delete CachedCPPType.load();
	delete CachedRecordPrefix.load();
}

namespace
{
	/** The value kept in Slot, made once; another thread may make it first, and its copy is kept. */
	template <typename ValueType, typename MakeType>
	const ValueType& MakeOnce(std::atomic<const ValueType*>& Slot, MakeType&& Make)
	{
		// The acquire load pairs with the release in the exchange below, so a thread that sees the
		// pointer also sees the finished value behind it.
		if (const ValueType* Cached = Slot.load(std::memory_order_acquire)) { return *Cached; }
		const ValueType* Made = new ValueType(Make());
		const ValueType* Expected = nullptr;
		// Only one thread can swap the null for its value. For a loser the exchange puts the
		// winner's pointer into Expected; its own copy is deleted and the winner's returned, so
		// all callers get the same object. Make may thus run more than once and should have no
		// side effects.
		if (!Slot.compare_exchange_strong(Expected, Made, std::memory_order_acq_rel))
		{
			delete Made;
			return *Expected;
		}
		return *Made;
	}
}

const FString& FProperty::GetCachedCPPType() const
{
	// GetCPPType builds a new string on each call; this one returns a reference that stays valid
	// as long as the property.
	return MakeOnce(CachedCPPType, [this]() { return GetCPPType(); });
}

const TArray<uint8>& FProperty::GetRecordPrefix(TFunctionRef<TArray<uint8>()> Make) const
{
	// Make is ignored once a prefix is kept, so every caller must pass one that gives the same
	// bytes for this property.
	return MakeOnce(CachedRecordPrefix, Make);
}

UClass* FProperty::GetOwnerClass() const
{
	// Null when the owner is not a class, as for a member of a plain struct.
	return dynamic_cast<UClass*>(Owner);
}

const FString* FProperty::FindMetaData(const TCHAR* Key) const
{
	return MetaData.Find(Key);
}

const FString& FProperty::GetMetaData(const TCHAR* Key) const
{
	// A missing key gives this shared empty string, so it looks the same as a key with an empty
	// value. FindMetaData tells the two apart.
	static const FString Empty;
	const FString* Value = FindMetaData(Key);
	return Value ? *Value : Empty;
}

void FProperty::SetMetaData(const TCHAR* Key, const FString& Value)
{
	// Replaces the value of a key already present. Pointers obtained earlier from FindMetaData may
	// not survive an added key.
	MetaData.Add(Key, Value);
}

FText FProperty::GetDisplayNameText() const
{
	// An explicit DisplayName is used as it stands; otherwise the name is split into words, and
	// the type check lets a bool lose its b prefix.
	if (const FString* DisplayName = FindMetaData(TEXT("DisplayName"))) { return FText::FromString(*DisplayName); }
	return FText::FromString(NameToDisplayString(GetName(), dynamic_cast<const FBoolProperty*>(this) != nullptr));
}

void FProperty::SetAccessor(TUniquePtr<UE::CoreUObject::FPropertyAccessor> InAccessor)
{
	Accessor = MoveTemp(InAccessor);
	// An offset learned through the old accessor would point to the wrong place with the new one.
	FixedOffset.store(NoFixedOffset, std::memory_order_relaxed);
}

void* FProperty::ValuePtrIn(void* Container) const
{
	// Array elements have no accessor: they are reached through the array's ops, not through a
	// container.
	checkf(Accessor.IsValid(), TEXT("Property %s has no container (an array element)"), *GetName());
	void* Value = Accessor->Get(Container);
	// When the accessor promises a fixed offset, the distance just measured holds for every
	// container and is kept. Relaxed order is enough, as the number stands alone and threads that
	// race here store the same one.
	if (Accessor->HasFixedOffset()) { FixedOffset.store(static_cast<uint8*>(Value) - static_cast<uint8*>(Container), std::memory_order_relaxed); }
	return Value;
}

// bool

void FBoolProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += GetPropertyValue(PropertyValue) ? TEXT("True") : TEXT("False");
}

const TCHAR* FBoolProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	// The whole token must be one of the words below. Any other text, "2" included, fails and
	// leaves the value as it was.
	const FString Token = ReadValueToken(Buffer, PortFlags);
	static const TCHAR* const TrueWords[] = {TEXT("true"), TEXT("yes"), TEXT("on"), TEXT("1")};
	static const TCHAR* const FalseWords[] = {TEXT("false"), TEXT("no"), TEXT("off"), TEXT("0")};
	for (const TCHAR* Word : TrueWords)
	{
		if (Token == Word) { SetPropertyValue(PropertyValue, true); return Buffer; }
	}
	for (const TCHAR* Word : FalseWords)
	{
		if (Token == Word) { SetPropertyValue(PropertyValue, false); return Buffer; }
	}
	return nullptr;
}

// numbers

void FIntProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += FString::Printf(TEXT("%d"), *static_cast<const int32*>(PropertyValue));
}

const TCHAR* FIntProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	int64 Value = 0;
	// The limits are int32's, so 2147483648 is refused rather than wrapped, and the cast below
	// cannot lose anything.
	if (!ParseInteger(ReadValueToken(Buffer, PortFlags), MIN_int32, MAX_int32, Value)) { return nullptr; }
	*static_cast<int32*>(PropertyValue) = (int32)Value;
	return Buffer;
}

void FInt64Property::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += FString::Printf(TEXT("%lld"), (long long)*static_cast<const int64*>(PropertyValue));
}

const TCHAR* FInt64Property::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	int64 Value = 0;
	if (!ParseInteger(ReadValueToken(Buffer, PortFlags), MIN_int64, MAX_int64, Value)) { return nullptr; }
	*static_cast<int64*>(PropertyValue) = Value;
	return Buffer;
}

void FFloatProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += Text::FormatFloat(*static_cast<const float*>(PropertyValue));
}

const TCHAR* FFloatProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	double Value = 0.0;
	// Parsed as a double and then narrowed, so a float may hold a rounded form of what the text
	// says.
	if (!ParseDouble(ReadValueToken(Buffer, PortFlags), Value)) { return nullptr; }
	*static_cast<float*>(PropertyValue) = (float)Value;
	return Buffer;
}

void FDoubleProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += Text::FormatDouble(*static_cast<const double*>(PropertyValue));
}

const TCHAR* FDoubleProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	double Value = 0.0;
	if (!ParseDouble(ReadValueToken(Buffer, PortFlags), Value)) { return nullptr; }
	*static_cast<double*>(PropertyValue) = Value;
	return Buffer;
}

// strings and names

void FStrProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString& Value = *static_cast<const FString*>(PropertyValue);
	// Inside a list the quotes keep a comma or bracket in the string from being taken for the
	// list's own.
	ValueStr += IsDelimited(PortFlags) ? Text::Quote(Value) : Value;
}

const TCHAR* FStrProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	// At the top level the text is the string itself: the config file has already taken off its quotes.
	if (!IsDelimited(PortFlags))
	{
		*static_cast<FString*>(PropertyValue) = Buffer;
		// The whole text has been used up, leading and trailing spaces included, so the position
		// returned is its terminator.
		return Buffer + FCString::Strlen(Buffer);
	}
	Text::SkipWhitespace(Buffer);
	FString Value;
	if (*Buffer == TEXT('"'))
	{
		// Unlike ReadValueToken, a quoted string that does not read is an error here, and the old
		// value stays.
		if (!Text::ReadQuoted(Buffer, Value)) { return nullptr; }
	}
	else
	{
		Value = Text::ReadToken(Buffer, true);
	}
	*static_cast<FString*>(PropertyValue) = MoveTemp(Value);
	return Buffer;
}

bool FStrProperty::Identical(const void* A, const void* B, uint32) const
{
	// Case counts: "Map" and "map" are different values, so a change of case alone is seen as a
	// change.
	return static_cast<const FString*>(A)->Equals(*static_cast<const FString*>(B), ESearchCase::CaseSensitive);
}

// bulk data, as base64 text where a text form is asked for

void FBulkDataProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const TConstArrayView<uint8> Bytes = static_cast<const FByteBulkData*>(PropertyValue)->GetView();
	// Needs no quotes inside a list, because base64 uses neither commas, brackets nor spaces.
	ValueStr += FBase64::Encode(Bytes.GetData(), (uint32)Bytes.Num());
}

const TCHAR* FBulkDataProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32, FOutputDevice*) const
{
	Text::SkipWhitespace(Buffer);
	const TCHAR* End = Buffer;
	// Stops at whatever can follow the value in a list. The scan is the same at the top level, so
	// PortFlags is not needed.
	while (*End && !FChar::IsWhitespace(*End) && *End != TEXT(',') && *End != TEXT(')')) { ++End; }
	TArray<uint8> Bytes;
	// An empty run is valid and stores empty data; only text that fails to decode is refused,
	// before the property is touched.
	if (End != Buffer && !FBase64::Decode(FString((int32)(End - Buffer), Buffer), Bytes)) { return nullptr; }
	static_cast<FByteBulkData*>(PropertyValue)->SetBytes(MoveTemp(Bytes));
	return End;
}

void FBulkDataProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	*static_cast<FByteBulkData*>(Dest) = *static_cast<const FByteBulkData*>(Src);
}

bool FBulkDataProperty::Identical(const void* A, const void* B, uint32) const
{
	return static_cast<const FByteBulkData*>(A)->Identical(*static_cast<const FByteBulkData*>(B));
}

void FNameProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FName& Value = *static_cast<const FName*>(PropertyValue);
	// None is written without quotes, so the importer can tell it is the empty name.
	if (IsDelimited(PortFlags) && !Value.IsNone()) { ValueStr += Text::Quote(Value.ToString()); }
	else { ValueStr += Value.ToString(); }
}

const TCHAR* FNameProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	Text::SkipWhitespace(Buffer);
	FString Value;
	if (IsDelimited(PortFlags) && *Buffer == TEXT('"'))
	{
		if (!Text::ReadQuoted(Buffer, Value)) { return nullptr; }
	}
	else
	{
		Value = Text::ReadToken(Buffer, IsDelimited(PortFlags));
		// An unquoted None in any case becomes the empty name. Quoted text skips this test.
		if (Value.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { Value.Empty(); }
	}
	*static_cast<FName*>(PropertyValue) = Value.IsEmpty() ? FName() : FName(*Value);
	return Buffer;
}

bool FNameProperty::Identical(const void* A, const void* B, uint32) const
{
	// Names compare without regard to case, so the strings are compared instead, to notice a name
	// that changed only in case.
	return static_cast<const FName*>(A)->ToString().Equals(static_cast<const FName*>(B)->ToString(), ESearchCase::CaseSensitive);
}

// enums

FEnumProperty::FEnumProperty(FName InName, EPropertyFlags InFlags, UEnum* (*InGetEnum)(), int32 InElementSize)
	: FProperty(InName, InFlags), GetEnumFunc(InGetEnum), ElementSize(InElementSize)
{
	// GetValue and SetValue handle just these widths, and their default case takes 8 bytes for
	// granted.
	check(ElementSize == 1 || ElementSize == 2 || ElementSize == 4 || ElementSize == 8);
}

FString FEnumProperty::GetCPPType() const
{
	return GetEnum()->GetName();
}

int64 FEnumProperty::GetValue(const void* Value) const
{
	switch (ElementSize)
	{
	// One byte is read as unsigned, the wider sizes as signed: a stored 0xFF gives 255, while
	// 0xFFFF in two bytes gives -1.
	case 1: return *static_cast<const uint8*>(Value);
	case 2: return *static_cast<const int16*>(Value);
	case 4: return *static_cast<const int32*>(Value);
	default: return *static_cast<const int64*>(Value);
	}
}

void FEnumProperty::SetValue(void* Value, int64 NewValue) const
{
	switch (ElementSize)
	{
	// Keeps the low bytes only, so the value must fit the enum's size.
	case 1: *static_cast<uint8*>(Value) = (uint8)NewValue; break;
	case 2: *static_cast<int16*>(Value) = (int16)NewValue; break;
	case 4: *static_cast<int32*>(Value) = (int32)NewValue; break;
	default: *static_cast<int64*>(Value) = NewValue; break;
	}
}

void FEnumProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const int64 Value = GetValue(PropertyValue);
	const FString Name = GetEnum()->GetNameStringByValue(Value);
	// A value without a name is written as its number. The importer looks up names only.
	ValueStr += Name.IsEmpty() ? FString::Printf(TEXT("%lld"), (long long)Value) : Name;
}

const TCHAR* FEnumProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	const int32 Index = GetEnum()->GetIndexByNameString(ReadValueToken(Buffer, PortFlags));
	// An unknown name fails and leaves the old value in place.
	if (Index == INDEX_NONE) { return nullptr; }
	SetValue(PropertyValue, GetEnum()->GetValueByIndex(Index));
	return Buffer;
}

// structs

FStructProperty::FStructProperty(FName InName, EPropertyFlags InFlags, UScriptStruct* (*InGetStruct)())
	: FProperty(InName, InFlags), GetStructFunc(InGetStruct)
{
}

FString FStructProperty::GetCPPType() const
{
	return GetStruct()->GetName();
}

void FStructProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	// The flags are passed on, so a struct inside a list knows that it is an entry there.
	GetStruct()->ExportText(ValueStr, PropertyValue, (uint32)PortFlags);
}

const TCHAR* FStructProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	return GetStruct()->ImportText(Buffer, PropertyValue, (uint32)PortFlags);
}

void FStructProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	GetStruct()->CopyScriptStruct(Dest, Src);
}

bool FStructProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	// PortFlags goes along too, since the struct decides how its members are compared.
	return GetStruct()->CompareScriptStruct(A, B, PortFlags);
}

// arrays

FArrayProperty::FArrayProperty(FName InName, EPropertyFlags InFlags, FProperty* InInner, TUniquePtr<UE::CoreUObject::FScriptArrayOps> InOps)
	: FProperty(InName, InFlags), Inner(InInner), Ops(MoveTemp(InOps))
{
}

FArrayProperty::~FArrayProperty()
{
	// The array property owns the property that describes its elements.
	delete Inner;
}

FString FArrayProperty::GetCPPType() const
{
	// Nests through the element's own type name: an array of references to a class named Texture
	// gives TArray<TObjectPtr<UTexture>>.
	return FString::Printf(TEXT("TArray<%s>"), *Inner->GetCPPType());
}

void FArrayProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject*) const
{
	// The ops take a pointer that is not const; exporting only counts and reads the elements.
	void* Array = const_cast<void*>(PropertyValue);
	ValueStr += TEXT("(");
	for (int32 Index = 0; Index < Ops->Num(Array); ++Index)
	{
		if (Index > 0) { ValueStr += TEXT(","); }
		// Elements are always written in their delimited form, whatever flags the array itself was
		// given. Integers 1, 2 and 3 come out as (1,2,3), an empty array as ().
		Inner->ExportTextItem_Direct(ValueStr, Ops->GetElement(Array, Index), nullptr, Parent, PortFlags | PPF_Delimited);
	}
	ValueStr += TEXT(")");
}

const TCHAR* FArrayProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice*) const
{
	// The old elements are dropped before anything is parsed, so they are gone even if the list
	// turns out not to read.
	Ops->Resize(PropertyValue, 0);
	return Text::ReadList(Buffer, [&](const TCHAR* Item) {
		const int32 Index = Ops->Num(PropertyValue);
		// The element needs a place in the array before it can be read into. GetElement is asked
		// again after each resize, since growing may move the elements.
		Ops->Resize(PropertyValue, Index + 1);
		const TCHAR* After = Inner->ImportText_Direct(Item, Ops->GetElement(PropertyValue, Index), OwnerObject, PortFlags | PPF_Delimited);
		// An element that does not read is left out.
		if (!After) { Ops->Resize(PropertyValue, Index); }
		return After;
	});
}

bool FArrayProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	void* First = const_cast<void*>(A);
	void* Second = const_cast<void*>(B);
	// With the lengths known to be equal, one index serves both arrays. Elements are compared in
	// order, so the same values in another order differ.
	if (Ops->Num(First) != Ops->Num(Second)) { return false; }
	for (int32 Index = 0; Index < Ops->Num(First); ++Index)
	{
		if (!Inner->Identical(Ops->GetElement(First, Index), Ops->GetElement(Second, Index), PortFlags)) { return false; }
	}
	return true;
}

// other integer widths

template <typename T>
void TIntegerProperty<T>::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const T Value = *static_cast<const T*>(PropertyValue);
	// Widened so that one format serves every width; an int8 of 65 prints as 65 and not as the
	// letter A.
	if constexpr (std::is_signed_v<T>) { ValueStr += FString::Printf(TEXT("%lld"), (long long)Value); }
	else { ValueStr += FString::Printf(TEXT("%llu"), (unsigned long long)Value); }
}

template <typename T>
const TCHAR* TIntegerProperty<T>::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	const FString Token = ReadValueToken(Buffer, PortFlags);
	// uint64 has its own loop because the upper half of its range does not fit the int64 that
	// ParseInteger works with. It takes no sign at all, not even a plus.
	if constexpr (std::is_same_v<T, uint64>)
	{
		// Past the int64 range only as plain digits.
		if (Token.IsEmpty() || Token.Len() > 20) { return nullptr; }
		uint64 Value = 0;
		for (const TCHAR Char : Token)
		{
			if (Char < TEXT('0') || Char > TEXT('9')) { return nullptr; }
			const uint64 Digit = (uint64)(Char - TEXT('0'));
			// 18446744073709551615 passes: its last digit 5 gives a bound of 1844674407370955161,
			// which equals Value. A last digit of 6 lowers the bound by one, and the number is
			// refused before it can wrap.
			if (Value > (MAX_uint64 - Digit) / 10) { return nullptr; }
			Value = Value * 10 + Digit;
		}
		*static_cast<T*>(PropertyValue) = Value;
	}
	else
	{
		int64 Value = 0;
		// The type's own limits do the range check: uint8 takes 0 to 255 and refuses both -1 and
		// 256.
		if (!ParseInteger(Token, (int64)std::numeric_limits<T>::min(), (int64)std::numeric_limits<T>::max(), Value)) { return nullptr; }
		*static_cast<T*>(PropertyValue) = (T)Value;
	}
	return Buffer;
}

// The member bodies are in this file, so each width used elsewhere has to be instantiated here or
// it will not link. int32 and int64 have classes of their own above.
template class TIntegerProperty<int8>;
template class TIntegerProperty<int16>;
template class TIntegerProperty<uint8>;
template class TIntegerProperty<uint16>;
template class TIntegerProperty<uint32>;
template class TIntegerProperty<uint64>;

// text

void FTextProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString& Source = static_cast<const FText*>(PropertyValue)->ToString();
	ValueStr += IsDelimited(PortFlags) ? Text::Quote(Source) : Source;
}

const TCHAR* FTextProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	*static_cast<FText*>(PropertyValue) = FText::FromString(ReadValueToken(Buffer, PortFlags));
	return Buffer;
}

void FTextProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	*static_cast<FText*>(Dest) = *static_cast<const FText*>(Src);
}

bool FTextProperty::Identical(const void* A, const void* B, uint32) const
{
	// Compares the strings alone, with case.
	return static_cast<const FText*>(A)->ToString().Equals(static_cast<const FText*>(B)->ToString(), ESearchCase::CaseSensitive);
}

// object references

FObjectProperty::FObjectProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetClass)(), TUniquePtr<UE::CoreUObject::FObjectPtrOps> InOps)
	: FProperty(InName, InFlags), GetClassFunc(InGetClass), Ops(MoveTemp(InOps))
{
}

FObjectProperty::~FObjectProperty() = default;

FString FObjectProperty::GetCPPType() const
{
	return FString::Printf(TEXT("TObjectPtr<U%s>"), *GetPropertyClass()->GetName());
}

void FObjectProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const UObject* Object = GetObjectPropertyValue(PropertyValue);
	const FString Path = Object ? Object->GetPathName() : FString(TEXT("None"));
	// A null reference is written as None without quotes, also inside a list. A path is quoted
	// there.
	ValueStr += IsDelimited(PortFlags) && Object ? Text::Quote(Path) : Path;
}

const TCHAR* FObjectProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	const FString Path = ReadValueToken(Buffer, PortFlags);
	// Empty text and None clear the reference and count as read, unlike a path that cannot be
	// found.
	if (Path.IsEmpty() || Path == TEXT("None"))
	{
		SetObjectPropertyValue(PropertyValue, nullptr);
		return Buffer;
	}
	// Importing text may thus load the object. The property's class is passed along, and the flags
	// keep a failed load quiet, since the null returned below already tells the caller. The old
	// reference stays in that case.
	UObject* Object = StaticLoadObject(GetPropertyClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Object) { return nullptr; }
	SetObjectPropertyValue(PropertyValue, Object);
	return Buffer;
}

// soft references

FSoftObjectProperty::FSoftObjectProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetClass)())
	: FProperty(InName, InFlags), GetClassFunc(InGetClass)
{
}

FString FSoftObjectProperty::GetCPPType() const
{
	return FString::Printf(TEXT("TSoftObjectPtr<U%s>"), *GetPropertyClass()->GetName());
}

void FSoftObjectProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString Path = static_cast<const FSoftObjectPtr*>(PropertyValue)->ToString();
	ValueStr += IsDelimited(PortFlags) ? Text::Quote(Path) : Path;
}

const TCHAR* FSoftObjectProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32 PortFlags, FOutputDevice*) const
{
	const FString Path = ReadValueToken(Buffer, PortFlags);
	// Only the path is set and nothing is looked up, so this does not fail for a path that leads
	// nowhere.
	static_cast<FSoftObjectPtr*>(PropertyValue)->SetPath(FSoftObjectPath(Path));
	return Buffer;
}

void FSoftObjectProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	*static_cast<FSoftObjectPtr*>(Dest) = *static_cast<const FSoftObjectPtr*>(Src);
}

bool FSoftObjectProperty::Identical(const void* A, const void* B, uint32) const
{
	return *static_cast<const FSoftObjectPtr*>(A) == *static_cast<const FSoftObjectPtr*>(B);
}

FSoftClassProperty::FSoftClassProperty(FName InName, EPropertyFlags InFlags, UClass* (*InGetMetaClass)())
	: FSoftObjectProperty(InName, InFlags, InGetMetaClass)
{
}

FString FSoftClassProperty::GetCPPType() const
{
	return FString::Printf(TEXT("TSoftClassPtr<U%s>"), *GetMetaClass()->GetName());
}

FString NameToDisplayString(const FString& InDisplayName, bool bIsBool)
{
	FString Name = InDisplayName;
	// The b goes only before a capital: bEnabled becomes Enabled, while a bool named bounce keeps
	// its first letter.
	if (bIsBool && Name.Len() > 1 && Name[0] == TEXT('b') && FChar::IsUpper(Name[1])) { Name.RightChopInline(1); }
	FString Out;
	for (int32 Index = 0; Index < Name.Len(); ++Index)
	{
		const TCHAR Char = Name[Index];
		if (Char == TEXT('_')) { Out += TEXT(" "); continue; }
		// A capital starts a word after a small letter, or after another capital when a small
		// letter follows, which keeps runs of capitals together. For a bool, bIsHTTPServer becomes
		// "Is HTTP Server": H follows the small s, and S stands between P and a small e. Digits
		// cause no break, so Level2Name stays one word.
		const bool bBreak = Index > 0 && FChar::IsUpper(Char)
			&& (FChar::IsLower(Name[Index - 1]) || (Index + 1 < Name.Len() && FChar::IsLower(Name[Index + 1]) && FChar::IsUpper(Name[Index - 1])));
		if (bBreak && !Out.EndsWith(TEXT(" "))) { Out += TEXT(" "); }
		Out.AppendChar(Char);
	}
	// Underscores at either end have become spaces, which are taken off here.
	return Out.TrimStartAndEnd();
}
