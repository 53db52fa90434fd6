/*
 * Stores the reflected members of structs and objects as JSON records and reads them back, each
 * entry pairing a member's C++ type text with its value. Writing has two routes, a tree of JSON
 * values and a direct UTF-8 writer, which must agree, so a change to one usually needs the other
 * changed too. Large bytes leave the document for a shared list of sections, and the record keeps
 * only an index and a size. Reading follows the record's keys, checks each entry's type against
 * the member and then reads by kind; entries that do not fit are logged and the rest still read.
 */
#include "UObject/PropertyRecord.h"

#include <cmath>
#include <cstring>
#include "CoreUObjectLog.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Base64.h"
#include "Serialization/BulkData.h"
#include "Serialization/BulkDataDecoding.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/ObjectRedirector.h"
#include "Packages/PackageLoading.h"
#include "UObject/PropertyKinds.h"
#include "UObject/PropertyRecordReading.h"
#include "UObject/PropertyText.h"
#include "Serialization/JsonUtf8Writer.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject;
using namespace UE::CoreUObject::Private;

namespace
{
	// WriteRecordUtf8 spells these two keys again as literals in its stored prefix, so a change
	// here must be made there as well.
	const FString TypeKey = TEXT("type");
	const FString ValueKey = TEXT("value");

	// The first match wins, so a property that also derives from a later kind still gets its bulk
	// or own form. WriteValue repeats these tests in the same order; keep the two lists in step.
	// Callers static_cast on the answer, so each kind must imply the class it was tested with.
	ERecordKind ClassifyRecordKind(const FProperty* Property)
	{
		if (dynamic_cast<const FBulkDataProperty*>(Property)) { return ERecordKind::Bulk; }
		if (dynamic_cast<const IRecordJsonValue*>(Property)) { return ERecordKind::Own; }
		if (dynamic_cast<const FBoolProperty*>(Property)) { return ERecordKind::Bool; }
		if (dynamic_cast<const FNumericProperty*>(Property)) { return ERecordKind::Number; }
		if (dynamic_cast<const FStrProperty*>(Property)) { return ERecordKind::Str; }
		if (dynamic_cast<const FNameProperty*>(Property)) { return ERecordKind::Name; }
		if (dynamic_cast<const FTextProperty*>(Property)) { return ERecordKind::Text; }
		if (dynamic_cast<const FEnumProperty*>(Property)) { return ERecordKind::Enum; }
		if (dynamic_cast<const FObjectProperty*>(Property)) { return ERecordKind::Object; }
		if (dynamic_cast<const FSoftObjectProperty*>(Property)) { return ERecordKind::SoftObject; }
		if (dynamic_cast<const FStructProperty*>(Property)) { return ERecordKind::Struct; }
		if (dynamic_cast<const FArrayProperty*>(Property)) { return ERecordKind::Array; }
		if (dynamic_cast<const FSetProperty*>(Property)) { return ERecordKind::Set; }
		if (dynamic_cast<const FMapProperty*>(Property)) { return ERecordKind::Map; }
		return ERecordKind::Other;
	}

}

// The property must not be null, because typeid on a null pointer's target throws. The chain of
// casts runs once per dynamic type on each thread; later calls only compare type pointers.
UE::CoreUObject::Private::ERecordKind UE::CoreUObject::Private::RecordKind(const FProperty* Property)
{
	return CachedPropertyKind<ERecordKind, &ClassifyRecordKind>(Property);
}

namespace
{
	TSharedPtr<FJsonValue> WriteValue(const FProperty* Property, const void* Value, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk);

	// No default value is passed to compare with, so the text describes the value by itself and
	// not as a difference from something else.
	FString ExportText(const FProperty* Property, const void* Value)
	{
		FString Text;
		Property->ExportTextItem_Direct(Text, Value, nullptr, nullptr, PPF_None);
		return Text;
	}

	// JSON numbers have no form for NaN or the infinities, so these become the strings "nan",
	// "inf" and "-inf", which ReadValue accepts for floating-point members only. A finite number
	// keeps the digits of its exported text and is not formatted a second time.
	TSharedPtr<FJsonValue> WriteFloatingPoint(double Number, const FString& Shortest)
	{
		if (std::isnan(Number)) { return MakeShared<FJsonValueString>(TEXT("nan")); }
		if (std::isinf(Number)) { return MakeShared<FJsonValueString>(Number > 0 ? TEXT("inf") : TEXT("-inf")); }
		return MakeShared<FJsonValueNumberString>(Shortest);
	}

	// A value kept in a section is stored as an object with these two keys, for example section 2
	// and bytes 4096. FindBulkSection checks both when reading.
	const FString SectionKey = TEXT("section");
	const FString BytesKey = TEXT("bytes");

	// The caller must have set Size, since it alone decides whether a section is made. No bytes
	// gives JSON null and adds nothing to the list, so indices count only sections with content.
	TSharedPtr<FJsonValue> AddSection(FRecordBulkSection&& Written, FRecordBulkSections& Bulk)
	{
		if (Written.Size == 0) { return MakeShared<FJsonValueNull>(); }
		TSharedRef<FJsonObject> Section = MakeShared<FJsonObject>();
		// Taken before the Add below, so it names the slot about to be filled: with two sections
		// in the list, the new one is 2.
		Section->SetNumberField(SectionKey, Bulk.Sections.Num());
		Section->SetNumberField(BytesKey, (double)Written.Size);
		Bulk.Sections.Add(MoveTemp(Written));
		return MakeShared<FJsonValueObject>(Section);
	}

	// Without a section list the bytes go into the document itself as Base64 text, which ReadBulk
	// recognises by its being a string. With a list, the section either points at the pending data
	// or holds its bytes.
	TSharedPtr<FJsonValue> WriteBulk(const FByteBulkData& Data, FRecordBulkSections* Bulk)
	{
		if (!Bulk)
		{
			const TConstArrayView<uint8> Bytes = Data.GetView();
			return MakeShared<FJsonValueString>(FBase64::Encode(Bytes.GetData(), (uint32)Bytes.Num()));
		}
		FRecordBulkSection Written;
		if (Bulk->bStreamPending && Data.IsPending())
		{
			// Only the address is kept, so the member must stay alive and in place until the
			// section has been consumed.
			Written.Pending = &Data;
			Written.Size = Data.CountBytes();
		}
		else
		{
			// A null result counts as zero bytes, and AddSection then writes null.
			Written.Bytes = Data.GetShared();
			Written.Size = Written.Bytes.IsValid() ? Written.Bytes->Num() : 0;
		}
		return AddSection(MoveTemp(Written), *Bulk);
	}

	/** The index of the section the value names (INDEX_NONE for a null value); false when it names none of the record's sections. */
	bool FindBulkSection(const FJsonValue& Json, const FPropertyRecordOptions& Options, int32& OutIndex)
	{
		// Set before any test, so a caller sees INDEX_NONE both for a null value and after a
		// failure; only the return value tells them apart.
		OutIndex = INDEX_NONE;
		if (Json.Type == EJson::Null) { return true; }
		const TSharedPtr<FJsonObject>* Section = nullptr;
		int32 Index = INDEX_NONE;
		int64 Size = -1;
		// The index is checked before it is used, and the stored size must match the section
		// exactly: an entry saying 2048 bytes is refused if its section holds 2000. A section that
		// has only pending or borrowed data, without Bytes, is refused too.
		if (!Options.Bulk || !Json.TryGetObject(Section) || !(*Section)->TryGetNumberField(SectionKey, Index) || !(*Section)->TryGetNumberField(BytesKey, Size)
			|| !Options.Bulk->Sections.IsValidIndex(Index) || !Options.Bulk->Sections[Index].Bytes.IsValid() || Options.Bulk->Sections[Index].Bytes->Num() != Size)
		{
			return false;
		}
		OutIndex = Index;
		return true;
	}

	// Accepts three forms: Base64 text, null, and an object naming a section. Each failure returns
	// before Data is touched.
	bool ReadBulk(FByteBulkData& Data, const FJsonValue& Json, const FPropertyRecordOptions& Options)
	{
		// Base64 text: an undo snapshot's, or a package of an earlier build's.
		if (Json.Type == EJson::String)
		{
			TArray<uint8> Bytes;
			if (!FBase64::Decode(Json.AsString(), Bytes)) { return false; }
			Data.SetBytes(MoveTemp(Bytes));
			return true;
		}
		int32 Index = INDEX_NONE;
		if (!FindBulkSection(Json, Options, Index)) { return false; }
		if (Index == INDEX_NONE)
		{
			// Null is what AddSection writes for zero bytes, so it means empty data and must clear
			// whatever the member held before.
			Data.Reset();
			return true;
		}
		TSharedPtr<FBulkDataDecoded> Decoded;
		// The decoded form is moved out of its slot, so it is handed over once; a second value
		// naming the same section would get the bytes without it.
		if (Options.Decoded && Options.Decoded->IsValidIndex(Index)) { Decoded = MoveTemp((*Options.Decoded)[Index]); }
		Data.SetShared(Options.Bulk->Sections[Index].Bytes, MoveTemp(Decoded));
		return true;
	}

	/**
	 * The bytes of one element when the element is plain numbers laid out with nothing else (a number,
	 * or a struct of numbers such as a vector), else 0. Such an array can be stored as its bytes.
	 */
	int32 PlainElementBytes(const FProperty* Property)
	{
		// A struct of three doubles gives 8 + 8 + 8 = 24. One member that is not a plain number,
		// such as a bool or a string, makes the whole struct 0, and so does a struct with no
		// members.
		const ERecordKind Kind = RecordKind(Property);
		if (Kind == ERecordKind::Number)
		{
			// The size comes from the C++ type text, so a numeric property with any other text is
			// not plain and its arrays are written element by element.
			const FString& Type = Property->GetCachedCPPType();
			if (Type == TEXT("int8") || Type == TEXT("uint8")) { return 1; }
			if (Type == TEXT("int16") || Type == TEXT("uint16")) { return 2; }
			if (Type == TEXT("int32") || Type == TEXT("uint32") || Type == TEXT("float")) { return 4; }
			if (Type == TEXT("int64") || Type == TEXT("uint64") || Type == TEXT("double")) { return 8; }
			return 0;
		}
		const FStructProperty* Struct = Kind == ERecordKind::Struct ? static_cast<const FStructProperty*>(Property) : nullptr;
		// Structs with a text form or a bulk record of their own are stored in that form, so their
		// members must not be treated as loose numbers.
		if (!Struct || Struct->GetStruct()->GetCppStructOps().HasTextItems() || Struct->GetStruct()->GetCppStructOps().HasBulkRecord()) { return 0; }
		// The sum ignores padding: an int8 and an int32 give 5, though such a struct usually takes
		// 8 bytes in C++. Callers therefore compare the result with the real distance between two
		// elements.
		int32 Total = 0;
		for (const FProperty* Field : Struct->GetStruct()->GetProperties())
		{
			const int32 Bytes = PlainElementBytes(Field);
			if (Bytes == 0) { return 0; }
			Total += Bytes;
		}
		return Total;
	}

	/** Arrays of plain elements of at least this many bytes go into a section; smaller ones stay readable in the document. */
	constexpr int64 MinSectionArrayBytes = 1024;

	/**
	 * The array's elements as one block of bytes, when they are plain and their C++ elements are exactly
	 * their numbers (no padding, no member the table does not name); empty otherwise.
	 */
	TConstArrayView<uint8> PlainArrayBytes(const FArrayProperty* Array, const void* Value)
	{
		const UE::CoreUObject::FScriptArrayOps& Ops = Array->GetArrayOps();
		void* Mutable = const_cast<void*>(Value);
		const int32 Num = Ops.Num(Value);
		// Two elements are needed because the stride is measured between the first and the second.
		const int32 ElementBytes = Num >= 2 ? PlainElementBytes(Array->Inner) : 0;
		// Worked out in 64 bits so that a large array cannot overflow. With 12-byte elements, 85
		// of them make 1020 bytes and stay in the document, while 86 make 1032 and may go into a
		// section.
		if (ElementBytes == 0 || (int64)Num * ElementBytes < MinSectionArrayBytes) { return {}; }
		const uint8* First = static_cast<const uint8*>(Ops.GetElement(Mutable, 0));
		// A larger stride means there are bytes the property table does not account for, such as
		// padding, and copying the block would store them too.
		if (static_cast<const uint8*>(Ops.GetElement(Mutable, 1)) - First != ElementBytes) { return {}; }
		// The view points into the array's own memory, so it ends with the next resize or
		// destruction of the array.
		return TConstArrayView<uint8>(First, (int64)Num * ElementBytes);
	}

	/** Reads an array stored as a section back into its elements; false when the bytes do not fit. */
	bool ReadPlainArray(const FArrayProperty* Array, void* Value, const FJsonValue& Json, const FPropertyRecordOptions& Options)
	{
		const int32 ElementBytes = PlainElementBytes(Array->Inner);
		TSharedPtr<const TArray<uint8>> Bytes;
		// The array is still untouched when this fails. The byte count must be a whole number of
		// elements: 1030 bytes of 12-byte elements leave 10 over and are refused.
		if (ElementBytes == 0 || !ReadBulkSection(Json, Options, Bytes) || !Bytes.IsValid() || Bytes->Num() % ElementBytes != 0) { return false; }
		const UE::CoreUObject::FScriptArrayOps& Ops = Array->GetArrayOps();
		// The stride of the C++ array must be the stored element's size, as when it was written.
		Ops.Resize(Value, 2);
		// Two elements are made only to measure the stride; the final size is set afterwards, once
		// the layout is known to match.
		const bool bFits = static_cast<uint8*>(Ops.GetElement(Value, 1)) - static_cast<uint8*>(Ops.GetElement(Value, 0)) == ElementBytes;
		Ops.Resize(Value, bFits ? Bytes->Num() / ElementBytes : 0);
		// Copying raw bytes is valid because the elements are numbers without gaps. The size test
		// avoids asking for element 0 of an empty array.
		if (bFits && Bytes->Num() > 0) { std::memcpy(Ops.GetElement(Value, 0), Bytes->GetData(), (size_t)Bytes->Num()); }
		return bFits;
	}

	// The tree route, which recurses through structs and containers with the same SkipFlags and
	// Bulk. The order of the tests must stay that of ClassifyRecordKind, or the two routes would
	// choose different forms for one property.
	TSharedPtr<FJsonValue> WriteValue(const FProperty* Property, const void* Value, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk)
	{
		if (dynamic_cast<const FBulkDataProperty*>(Property)) { return WriteBulk(*static_cast<const FByteBulkData*>(Value), Bulk); }
		if (const IRecordJsonValue* Own = dynamic_cast<const IRecordJsonValue*>(Property)) { return Own->WriteRecordValue(Value); }
		if (const FBoolProperty* Bool = dynamic_cast<const FBoolProperty*>(Property)) { return MakeShared<FJsonValueBoolean>(Bool->GetPropertyValue(Value)); }
		if (const FNumericProperty* Number = dynamic_cast<const FNumericProperty*>(Property))
		{
			if (Number->IsFloatingPoint()) { return WriteFloatingPoint(Number->GetFloatingPointPropertyValue(Value), ExportText(Property, Value)); }
			return MakeShared<FJsonValueNumberString>(ExportText(Property, Value));
		}
		if (dynamic_cast<const FStrProperty*>(Property)) { return MakeShared<FJsonValueString>(*static_cast<const FString*>(Value)); }
		if (dynamic_cast<const FNameProperty*>(Property)) { return MakeShared<FJsonValueString>(static_cast<const FName*>(Value)->ToString()); }
		// Only the display string is kept; ReadValue builds a new text from it with
		// FText::FromString.
		if (dynamic_cast<const FTextProperty*>(Property)) { return MakeShared<FJsonValueString>(static_cast<const FText*>(Value)->ToString()); }
		if (dynamic_cast<const FEnumProperty*>(Property)) { return MakeShared<FJsonValueString>(ExportText(Property, Value)); }
		if (const FObjectProperty* Object = dynamic_cast<const FObjectProperty*>(Property))
		{
			// A reference is stored as the object's path, not its contents, and is resolved again
			// by ReadReference. No object is null, which reads back as None.
			const UObject* Referenced = Object->GetObjectPropertyValue(Value);
			if (!Referenced) { return MakeShared<FJsonValueNull>(); }
			return MakeShared<FJsonValueString>(Referenced->GetPathName());
		}
		if (dynamic_cast<const FSoftObjectProperty*>(Property)) { return MakeShared<FJsonValueString>(static_cast<const FSoftObjectPtr*>(Value)->ToString()); }
		if (const FStructProperty* Struct = dynamic_cast<const FStructProperty*>(Property))
		{
			const UScriptStruct* Type = Struct->GetStruct();
			// Types with a record of their own keep their large bytes in a section when there are sections.
			if (Bulk && Type->GetCppStructOps().HasBulkRecord()) { return Type->GetCppStructOps().WriteBulkRecord(Value, *Bulk); }
			// Types with a text form of their own (paths) keep it; the others are records of their fields.
			if (Type->GetCppStructOps().HasTextItems()) { return MakeShared<FJsonValueString>(ExportText(Property, Value)); }
			return MakeShared<FJsonValueObject>(WriteRecord(Type, Value, SkipFlags, Bulk));
		}
		if (const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property))
		{
			// A large array of numbers goes into a section as its bytes, written straight from the array.
			if (Bulk)
			{
				const TConstArrayView<uint8> Plain = PlainArrayBytes(Array, Value);
				// An empty view means the array is small or not plain, and its elements are
				// written one by one below.
				if (Plain.Num() > 0) { return WriteBulkSection(Plain, *Bulk); }
			}
			TArray<TSharedPtr<FJsonValue>> Items;
			// The element accessors take a mutable pointer; the array is only read here.
			void* Mutable = const_cast<void*>(Value);
			for (int32 Index = 0; Index < Array->GetArrayOps().Num(Value); ++Index)
			{
				Items.Add(WriteValue(Array->Inner, Array->GetArrayOps().GetElement(Mutable, Index), SkipFlags, Bulk));
			}
			return MakeShared<FJsonValueArray>(Items);
		}
		if (const FSetProperty* Set = dynamic_cast<const FSetProperty*>(Property))
		{
			TArray<TSharedPtr<FJsonValue>> Items;
			Set->GetSetOps().ForEach(const_cast<void*>(Value), [&](void* Element) { Items.Add(WriteValue(Set->ElementProp, Element, SkipFlags, Bulk)); });
			return MakeShared<FJsonValueArray>(Items);
		}
		if (const FMapProperty* Map = dynamic_cast<const FMapProperty*>(Property))
		{
			// A map becomes an array of two-element arrays, because keys can be of types that JSON
			// object keys, being text, cannot hold. A map from 1 to "a" is written as [[1,"a"]].
			TArray<TSharedPtr<FJsonValue>> Pairs;
			Map->GetMapOps().ForEach(const_cast<void*>(Value), [&](void* Key, void* MapValue) {
				TArray<TSharedPtr<FJsonValue>> Pair;
				Pair.Add(WriteValue(Map->KeyProp, Key, SkipFlags, Bulk));
				Pair.Add(WriteValue(Map->ValueProp, MapValue, SkipFlags, Bulk));
				Pairs.Add(MakeShared<FJsonValueArray>(Pair));
			});
			return MakeShared<FJsonValueArray>(Pairs);
		}
		// A property of no listed kind is stored as its exported text, which the last line of
		// ReadValue imports again.
		return MakeShared<FJsonValueString>(ExportText(Property, Value));
	}

	// Declared ahead because the two functions call each other: a struct value is a record, and a
	// record is made of values.
	void WriteRecordUtf8(const UStruct* Struct, const void* Container, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk, UE::Json::Private::FJsonUtf8Writer& Writer);

	/** WriteValue's value, written straight into the writer (the same bytes its tree makes). */
	void WriteValueUtf8(const FProperty* Property, const void* Value, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk, UE::Json::Private::FJsonUtf8Writer& Writer)
	{
		// A case that returns has written its value; one that breaks leaves it to the tree at the
		// end. A case must therefore decide to break before it writes anything, or the value would
		// appear twice.
		switch (RecordKind(Property))
		{
		case ERecordKind::Bool:
			Writer.Bool(static_cast<const FBoolProperty*>(Property)->GetPropertyValue(Value));
			return;
		case ERecordKind::Number:
		{
			const FNumericProperty* Number = static_cast<const FNumericProperty*>(Property);
			if (Number->IsFloatingPoint())
			{
				const double Floating = Number->GetFloatingPointPropertyValue(Value);
				// The last argument is the number of characters, here and for the infinities
				// below.
				if (std::isnan(Floating)) { Writer.String(TEXT("nan"), 3); return; }
				if (std::isinf(Floating)) { Writer.String(Floating > 0 ? TEXT("inf") : TEXT("-inf"), Floating > 0 ? 3 : 4); return; }
			}
			Writer.NumberText(ExportText(Property, Value));
			return;
		}
		case ERecordKind::Str:
			Writer.String(*static_cast<const FString*>(Value));
			return;
		case ERecordKind::Name:
			Writer.String(static_cast<const FName*>(Value)->ToString());
			return;
		case ERecordKind::Text:
			Writer.String(static_cast<const FText*>(Value)->ToString());
			return;
		case ERecordKind::Enum:
			Writer.String(ExportText(Property, Value));
			return;
		case ERecordKind::Object:
		{
			const UObject* Referenced = static_cast<const FObjectProperty*>(Property)->GetObjectPropertyValue(Value);
			if (!Referenced) { Writer.Null(); }
			else { Writer.String(Referenced->GetPathName()); }
			return;
		}
		case ERecordKind::SoftObject:
			Writer.String(static_cast<const FSoftObjectPtr*>(Value)->ToString());
			return;
		case ERecordKind::Struct:
		{
			const UScriptStruct* Type = static_cast<const FStructProperty*>(Property)->GetStruct();
			// Tested before the text form, as in WriteValue, so a type that has both gets the same
			// form on either route.
			if (Bulk && Type->GetCppStructOps().HasBulkRecord()) { break; }
			if (Type->GetCppStructOps().HasTextItems()) { Writer.String(ExportText(Property, Value)); return; }
			WriteRecordUtf8(Type, Value, SkipFlags, Bulk, Writer);
			return;
		}
		case ERecordKind::Array:
		{
			const FArrayProperty* Array = static_cast<const FArrayProperty*>(Property);
			// The view only decides the route here; WriteValue asks for it again and adds the
			// section, so the section is added once.
			if (Bulk && PlainArrayBytes(Array, Value).Num() > 0) { break; }
			Writer.BeginArray();
			void* Mutable = const_cast<void*>(Value);
			const int32 Num = Array->GetArrayOps().Num(Value);
			// Stops as soon as the writer has failed, which saves walking the rest of a long
			// array.
			for (int32 Index = 0; Index < Num && Writer.IsOk(); ++Index)
			{
				WriteValueUtf8(Array->Inner, Array->GetArrayOps().GetElement(Mutable, Index), SkipFlags, Bulk, Writer);
			}
			Writer.EndArray();
			return;
		}
		case ERecordKind::Set:
		{
			const FSetProperty* Set = static_cast<const FSetProperty*>(Property);
			Writer.BeginArray();
			// Uses the same ForEach walk as WriteValue, so both routes put the elements in the
			// same order.
			Set->GetSetOps().ForEach(const_cast<void*>(Value), [&](void* Element) { WriteValueUtf8(Set->ElementProp, Element, SkipFlags, Bulk, Writer); });
			Writer.EndArray();
			return;
		}
		case ERecordKind::Map:
		{
			const FMapProperty* Map = static_cast<const FMapProperty*>(Property);
			Writer.BeginArray();
			Map->GetMapOps().ForEach(const_cast<void*>(Value), [&](void* Key, void* MapValue) {
				Writer.BeginArray();
				WriteValueUtf8(Map->KeyProp, Key, SkipFlags, Bulk, Writer);
				WriteValueUtf8(Map->ValueProp, MapValue, SkipFlags, Bulk, Writer);
				Writer.EndArray();
			});
			Writer.EndArray();
			return;
		}
		case ERecordKind::Other:
			Writer.String(ExportText(Property, Value));
			return;
		case ERecordKind::Bulk:
		{
			// The section WriteBulk names, with its size left to be counted: the same bytes once it is filled in.
			const FByteBulkData& Data = *static_cast<const FByteBulkData*>(Value);
			// The size can be left open only if the list streams pending data, allows counting
			// later, and this data can be captured. Otherwise WriteBulk handles the member and
			// sets the size at once.
			if (!Bulk || !Bulk->bStreamPending || !Bulk->bCountSnapshotsLater || !Data.CanSnapshotPending()) { break; }
			FRecordBulkSection Written;
			Written.Snapshot = Data.SnapshotPending();
			// Nothing has been written or added to the list yet, so falling back to the tree is
			// still possible.
			if (!Written.Snapshot) { break; }
			const int32 Section = Bulk->Sections.Num();
			Bulk->Sections.Add(MoveTemp(Written));
			Writer.BeginObject();
			Writer.Key(SectionKey);
			Writer.Number(Section);
			Writer.Key(BytesKey);
			// The offset is taken after the key and directly before the 0, so it marks where the
			// real size belongs. Writing anything between these two calls would make it point
			// elsewhere.
			Bulk->SizesToFill.Add({Writer.GetWrittenBytes(), Section});
			Writer.Number(0);
			Writer.EndObject();
			return;
		}
		default:
			break;
		}
		// Bulk members, own JSON kinds, records of their own and arrays in sections: through their small tree.
		const TSharedPtr<FJsonValue> Tree = WriteValue(Property, Value, SkipFlags, Bulk);
		Writer.Value(Tree.Get());
	}

	/** Whether two members of the struct's table share a name (a record's keys ignore case), which a tree would merge. */
	bool HasRepeatedNames(const UStruct* Struct, const TArray<FProperty*>& Properties)
	{
		// The answer is kept per thread for a struct and its member count, so a table that has
		// gained or lost members is examined again.
		struct FEntry
		{
			const UStruct* Struct;
			int32 Count;
			bool bRepeated;
		};
		thread_local TArray<FEntry> Known;
		for (const FEntry& Entry : Known)
		{
			if (Entry.Struct == Struct && Entry.Count == Properties.Num()) { return Entry.bRepeated; }
		}
		TSet<FName> Names;
		bool bRepeated = false;
		for (const FProperty* Property : Properties)
		{
			bool bSeen = false;
			// FName comparison ignores case, just as record keys do, so "Health" and "health"
			// count as the same name.
			Names.Add(Property->GetFName(), &bSeen);
			bRepeated |= bSeen;
		}
		Known.Add({Struct, Properties.Num(), bRepeated});
		return bRepeated;
	}

	void WriteRecordUtf8(const UStruct* Struct, const void* Container, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk, UE::Json::Private::FJsonUtf8Writer& Writer)
	{
		const TArray<FProperty*> Properties = Struct->GetProperties();
		if (HasRepeatedNames(Struct, Properties))
		{
			// The direct route would write both members under keys that the tree merges into one,
			// so such a struct is written through the tree to keep the output equal.
			Writer.Value(*WriteRecord(Struct, Container, SkipFlags, Bulk));
			return;
		}
		Writer.BeginObject();
		for (const FProperty* Property : Properties)
		{
			if (Property->HasAnyPropertyFlags(SkipFlags)) { continue; }
			// A failed writer's output is of no use, so the object is left unclosed.
			if (!Writer.IsOk()) { return; }
			// The entry's name, its type and the value's key are the same every time: written once, then copied.
			const TArray<uint8>& Prefix = Property->GetRecordPrefix([Property]() {
				// The object is opened only so that the helper writer accepts a key, and the reset
				// then drops the opening brace from the bytes. What remains is the member's name,
				// the start of its entry, its type and the "value" key; the EndObject after the
				// value closes that entry.
				TArray<uint8> Bytes;
				UE::Json::Private::FJsonUtf8Writer Made(Bytes);
				Made.BeginObject();
				Bytes.Reset();
				Made.Key(Property->GetName());
				Made.BeginObject();
				Made.KeyAscii("type");
				Made.String(Property->GetCachedCPPType());
				Made.KeyAscii("value");
				return Bytes;
			});
			Writer.KeyedObjectKey(Prefix);
			WriteValueUtf8(Property, Property->ContainerPtrToValuePtr<void>(Container), SkipFlags, Bulk, Writer);
			Writer.EndObject();
		}
		Writer.EndObject();
	}

}

namespace UE::CoreUObject::Private
{
	/**
	 * The member a record's entry names. While packages load, thousands of records of the same few
	 * types name the same members: each name is looked up once per type and load.
	 */
	const FProperty* FindRecordMember(const UStruct* Struct, const FString& Name)
	{
		// FNAME_Find looks a name up without adding it, so unknown keys in a record do not fill
		// the name table.
		if (!IsLoadingPackage()) { return Struct->FindPropertyByName(FName(*Name, FNAME_Find)); }
		struct FCache
		{
			uint64 Load = 0;
			TMap<const UStruct*, TMap<FString, const FProperty*>> ByType;
		};
		thread_local FCache Cache;
		// A new outermost load empties the cache, so property pointers remembered during an
		// earlier load are not used again.
		if (Cache.Load != GetOutermostLoadCount())
		{
			Cache.ByType.Reset();
			Cache.Load = GetOutermostLoadCount();
		}
		TMap<FString, const FProperty*>& Members = Cache.ByType.FindOrAdd(Struct);
		// Find returns a pointer to the stored pointer. A stored null is therefore a hit as well,
		// and a name the type lacks is not looked up again during the load.
		if (const FProperty* const* Known = Members.Find(Name)) { return *Known; }
		const FProperty* Found = Struct->FindPropertyByName(FName(*Name, FNAME_Find));
		Members.Add(Name, Found);
		return Found;
	}

	/** An entry's type text and value: its "type" read as text and its "value" (keys ignore case), as field lookups read them. */
	bool ReadTypedEntry(const FJsonObject& Entry, FString& OutType, TSharedPtr<FJsonValue>& OutValue)
	{
		// Both keys must be present and the type must be text. Should a key occur twice in
		// different case, the later one counts. A value that is JSON null is still a value, which
		// null references and empty bulk data rely on.
		bool bType = false;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Entry.Values)
		{
			if (Member.Key.Equals(TypeKey, ESearchCase::IgnoreCase)) { bType = Member.Value.IsValid() && Member.Value->TryGetString(OutType); }
			else if (Member.Key.Equals(ValueKey, ESearchCase::IgnoreCase)) { OutValue = Member.Value; }
		}
		return bType && OutValue.IsValid();
	}

	FString OwnerName(const FPropertyRecordOptions& Options)
	{
		return Options.Owner ? Options.Owner->GetPathName() : FString(TEXT("A record"));
	}

	/** Reads a value from its text form into a scratch copy first, so a failure leaves it unchanged. */
	bool ImportFromText(const FProperty* Property, void* Value, const FString& Text)
	{
		const TCHAR* After = Property->ImportText_Direct(*Text, Value, nullptr, PPF_None);
		if (!After) { return false; }
		Text::SkipWhitespace(After);
		// The whole text must be used up apart from trailing whitespace: for an integer, "12 " is
		// accepted, but "12abc" is refused because "abc" is left over.
		return *After == 0;
	}

}

UObject* UE::CoreUObject::Private::FindOrLoadReferenced(const FString& Path)
{
	// An object already in memory is preferred to loading. The load is quiet because ReadReference
	// gives its own warning, with the owner and member named.
	UObject* Found = StaticFindObject(nullptr, nullptr, *Path);
	return Found ? Found : StaticLoadObject(nullptr, nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
}

namespace
{
	UObject* ResolveReference(const FString& Path, const UClass* Class, const FPropertyRecordOptions& Options)
	{
		// A resolver in the options replaces the usual search entirely; there is no second attempt
		// if it finds nothing.
		UObject* Found = Options.ResolveObject ? Options.ResolveObject(Path, Class) : FindOrLoadReferenced(Path);
		// A reference to an asset that was moved follows the redirector left behind.
		for (int32 Hops = 0; Hops < 8; ++Hops)
		{
			// Cast gives null for a null object, so a redirector without a destination ends the
			// walk with nothing found. The limit of eight steps keeps redirectors that point at
			// each other from looping forever.
			const UObjectRedirector* Redirector = Cast<UObjectRedirector>(Found);
			// A member whose own class is a redirector wants the redirector itself, so it is not
			// followed.
			if (!Redirector || (Class && Class->IsChildOf(UObjectRedirector::StaticClass()))) { break; }
			Found = Redirector->DestinationObject;
		}
		return Found;
	}
}

namespace UE::CoreUObject::Private
{
	// Returns true even when the object is missing or of the wrong class: the entry was well
	// formed, so the member becomes None with one warning here, and the caller does not report a
	// value that does not fit.
	bool ReadReference(const FObjectProperty* Property, void* Value, const FString& Path, const FPropertyRecordOptions& Options)
	{
		UObject* Referenced = ResolveReference(Path, Property->GetPropertyClass(), Options);
		if (!Referenced || !Referenced->IsA(Property->GetPropertyClass()))
		{
			UE_LOG(LogLinker, Warning, TEXT("%s: %s refers to %s, which is missing; it is read as None"), *OwnerName(Options), *Property->GetName(), *Path);
			Referenced = nullptr;
		}
		Property->SetObjectPropertyValue(Value, Referenced);
		return true;
	}

	// The checks run from name to shape to type, and the outputs fill in that order. OutProperty
	// is set for OtherType and Typed, while OutType and OutValue are to be relied on only for
	// those two results.
	ERecordField CheckRecordField(const UStruct* Struct, const FString& Key, const TSharedPtr<FJsonValue>& Field, EPropertyFlags SkipFlags,
		const FProperty*& OutProperty, FString& OutType, TSharedPtr<FJsonValue>& OutValue)
	{
		OutProperty = FindRecordMember(Struct, Key);
		// Members with these flags are left out when writing, so an entry for one is treated like
		// a name the struct does not have.
		if (!OutProperty || OutProperty->HasAnyPropertyFlags(SkipFlags)) { return ERecordField::Unknown; }
		const TSharedPtr<FJsonObject>* Entry = nullptr;
		if (!Field.IsValid() || !Field->TryGetObject(Entry) || !ReadTypedEntry(**Entry, OutType, OutValue)) { return ERecordField::NotTyped; }
		// Types must match exactly, with no conversion: a value stored as "float" is not read into
		// a "double" member. Bulk data is the exception, as its property can accept other stored
		// type names.
		if (!OutType.Equals(OutProperty->GetCachedCPPType(), ESearchCase::CaseSensitive)
			&& !(dynamic_cast<const FBulkDataProperty*>(OutProperty) && FBulkDataProperty::ReadsStoredType(OutType)))
		{
			return ERecordField::OtherType;
		}
		return ERecordField::Typed;
	}

	// Only a typed entry gets as far as the member. The other results return without touching it,
	// so it keeps what the container held before.
	void ReadRecordField(const UStruct* Struct, void* Container, const FString& Key, const TSharedPtr<FJsonValue>& Field, const FPropertyRecordOptions& Options)
	{
		const FProperty* Property = nullptr;
		FString Type;
		TSharedPtr<FJsonValue> Value;
		switch (CheckRecordField(Struct, Key, Field, Options.SkipFlags, Property, Type, Value))
		{
		case ERecordField::Unknown:
			UE_LOG(LogLinker, Verbose, TEXT("%s: no stored member %s in %s; skipped"), *OwnerName(Options), *Key, *Struct->GetName());
			return;
		case ERecordField::NotTyped:
			UE_LOG(LogLinker, Warning, TEXT("%s: the entry %s is not a typed value; skipped"), *OwnerName(Options), *Key);
			return;
		case ERecordField::OtherType:
			UE_LOG(LogLinker, Log, TEXT("%s: %s was stored as %s, not %s; it keeps its default"), *OwnerName(Options), *Key, *Type, *Property->GetCPPType());
			return;
		case ERecordField::Typed:
			ReadTypedValue(Property, Property->ContainerPtrToValuePtr<void>(Container), Key, *Value, Options);
			return;
		}
	}

	// A value that cannot be read ends in a warning and not in an error to the caller, so one bad
	// member does not stop the rest of the record.
	void ReadTypedValue(const FProperty* Property, void* Value, const FString& Key, const FJsonValue& Json, const FPropertyRecordOptions& Options)
	{
		if (!ReadValue(Property, Value, Json, Options))
		{
			UE_LOG(LogLinker, Warning, TEXT("%s: the value of %s does not fit its type; it keeps its default"), *OwnerName(Options), *Key);
		}
	}

	// False means the JSON does not fit the property. The JSON type is checked before most
	// conversions, so a number is not taken for a string member, nor a string for a bool.
	bool ReadValue(const FProperty* Property, void* Value, const FJsonValue& Json, const FPropertyRecordOptions& Options)
	{
		const ERecordKind Kind = RecordKind(Property);
		if (Kind == ERecordKind::Bulk) { return ReadBulk(*static_cast<FByteBulkData*>(Value), Json, Options); }
		if (Kind == ERecordKind::Own) { return dynamic_cast<const IRecordJsonValue*>(Property)->ReadRecordValue(Value, Json, Options); }
		if (Kind == ERecordKind::Bool)
		{
			const FBoolProperty* Bool = static_cast<const FBoolProperty*>(Property);
			if (Json.Type != EJson::Boolean) { return false; }
			Bool->SetPropertyValue(Value, Json.AsBool());
			return true;
		}
		if (Kind == ERecordKind::Number)
		{
			const FNumericProperty* Number = static_cast<const FNumericProperty*>(Property);
			FString Text;
			// A string is accepted for a floating-point member only as one of the three words
			// WriteFloatingPoint writes; "1.5" in quotes is refused.
			if (Json.Type == EJson::String && Number->IsFloatingPoint())
			{
				Text = Json.AsString();
				if (Text == TEXT("nan")) { Number->SetFloatingPointPropertyValue(Value, std::nan("")); return true; }
				if (Text == TEXT("inf")) { Number->SetFloatingPointPropertyValue(Value, HUGE_VAL); return true; }
				if (Text == TEXT("-inf")) { Number->SetFloatingPointPropertyValue(Value, -HUGE_VAL); return true; }
				return false;
			}
			// The number is taken as text and imported by the property, so this code does not
			// itself pass it through a double, which cannot hold an integer such as
			// 9007199254740993 exactly.
			if (Json.Type != EJson::Number || !Json.TryGetString(Text)) { return false; }
			return ImportFromText(Property, Value, Text);
		}
		if (Kind == ERecordKind::Str || Kind == ERecordKind::Name || Kind == ERecordKind::Text)
		{
			if (Json.Type != EJson::String) { return false; }
			const FString Text = Json.AsString();
			if (Kind == ERecordKind::Str) { *static_cast<FString*>(Value) = Text; }
			else if (Kind == ERecordKind::Name) { *static_cast<FName*>(Value) = FName(*Text); }
			else { *static_cast<FText*>(Value) = FText::FromString(Text); }
			return true;
		}
		if (Kind == ERecordKind::Enum)
		{
			const FEnumProperty* Enum = static_cast<const FEnumProperty*>(Property);
			if (Json.Type != EJson::String) { return false; }
			// Enums are matched by name, so a stored value survives renumbering of the enum, while
			// a name that no longer exists fails.
			const int32 Index = Enum->GetEnum()->GetIndexByNameString(Json.AsString());
			if (Index == INDEX_NONE) { return false; }
			Enum->SetValue(Value, Enum->GetEnum()->GetValueByIndex(Index));
			return true;
		}
		if (Kind == ERecordKind::Object)
		{
			const FObjectProperty* Object = static_cast<const FObjectProperty*>(Property);
			// An explicit null clears the reference, even if the member's default was an object.
			if (Json.Type == EJson::Null)
			{
				Object->SetObjectPropertyValue(Value, nullptr);
				return true;
			}
			if (Json.Type != EJson::String) { return false; }
			return ReadReference(Object, Value, Json.AsString(), Options);
		}
		if (Kind == ERecordKind::SoftObject)
		{
			if (Json.Type != EJson::String) { return false; }
			// Only the path is set; unlike a hard reference, no object is looked up here.
			static_cast<FSoftObjectPtr*>(Value)->SetPath(FSoftObjectPath(Json.AsString()));
			return true;
		}
		if (Kind == ERecordKind::Struct)
		{
			const FStructProperty* Struct = static_cast<const FStructProperty*>(Property);
			const UScriptStruct* Type = Struct->GetStruct();
			// Such a type has this form only when it was written with a section list. Without one
			// it was written as text or as a plain record, so a string goes on to the checks
			// below.
			if (Type->GetCppStructOps().HasBulkRecord() && Json.Type == EJson::Object)
			{
				return Type->GetCppStructOps().ReadBulkRecord(Value, *Json.AsObject(), Options);
			}
			if (Type->GetCppStructOps().HasTextItems())
			{
				if (Json.Type != EJson::String) { return false; }
				return ImportFromText(Property, Value, Json.AsString());
			}
			if (Json.Type != EJson::Object) { return false; }
			// Members that fail are reported one by one inside, so the struct itself counts as
			// read. Members the record does not mention keep their values.
			ReadRecord(Type, Value, *Json.AsObject(), Options);
			return true;
		}
		if (Kind == ERecordKind::Array)
		{
			const FArrayProperty* Array = static_cast<const FArrayProperty*>(Property);
			// An object here can only be a reference to a section, since an array written element
			// by element is a JSON array. Both forms are accepted whatever the array's size.
			if (Json.Type == EJson::Object) { return ReadPlainArray(Array, Value, Json, Options); }
			if (Json.Type != EJson::Array) { return false; }
			const UE::CoreUObject::FScriptArrayOps& Ops = Array->GetArrayOps();
			// Emptied first so that each element starts afresh and takes nothing over from the old
			// contents.
			Ops.Resize(Value, 0);
			for (const TSharedPtr<FJsonValue>& Item : Json.AsArray())
			{
				// The slot is added before reading and removed again on failure, so for an int32
				// array [1,"x",3] becomes 1, 3. Later elements move up and do not keep their
				// stored positions.
				const int32 Index = Ops.Num(Value);
				Ops.Resize(Value, Index + 1);
				// An element that does not read is left out; the others still count.
				if (!Item.IsValid() || !ReadValue(Array->Inner, Ops.GetElement(Value, Index), *Item, Options)) { Ops.Resize(Value, Index); }
			}
			return true;
		}
		if (Kind == ERecordKind::Set)
		{
			const FSetProperty* Set = static_cast<const FSetProperty*>(Property);
			if (Json.Type != EJson::Array) { return false; }
			// The stored elements replace the set; they are not merged into its defaults.
			Set->GetSetOps().Empty(Value);
			for (const TSharedPtr<FJsonValue>& Item : Json.AsArray())
			{
				Set->GetSetOps().Add(Value, [&](void* Element) { return Item.IsValid() && ReadValue(Set->ElementProp, Element, *Item, Options); });
			}
			return true;
		}
		if (Kind == ERecordKind::Map)
		{
			const FMapProperty* Map = static_cast<const FMapProperty*>(Property);
			if (Json.Type != EJson::Array) { return false; }
			Map->GetMapOps().Empty(Value);
			for (const TSharedPtr<FJsonValue>& Item : Json.AsArray())
			{
				// An item that is not an array of exactly two values, such as [1,2,3], is passed
				// over and the other pairs are still read.
				if (!Item.IsValid() || Item->Type != EJson::Array || Item->AsArray().Num() != 2) { continue; }
				const TArray<TSharedPtr<FJsonValue>>& Pair = Item->AsArray();
				Map->GetMapOps().Add(Value, [&](void* Key, void* MapValue) {
					// The key is read first, and the value only if the key succeeded; the pair is
					// reported as read only when both were.
					return Pair[0].IsValid() && Pair[1].IsValid() && ReadValue(Map->KeyProp, Key, *Pair[0], Options)
						&& ReadValue(Map->ValueProp, MapValue, *Pair[1], Options);
				});
			}
			return true;
		}
		return Json.Type == EJson::String && ImportFromText(Property, Value, Json.AsString());
	}
}

namespace UE::CoreUObject
{
	IRecordJsonValue::~IRecordJsonValue() = default;

	// With bStreamPending the section borrows the caller's memory, which must then stay alive and
	// unchanged until the section is consumed. Otherwise the bytes are copied and the caller may
	// release them at once.
	TSharedPtr<FJsonValue> WriteBulkSection(TConstArrayView<uint8> Bytes, FRecordBulkSections& Bulk)
	{
		FRecordBulkSection Written;
		Written.Size = Bytes.Num();
		if (Bulk.bStreamPending) { Written.Borrowed = Bytes; }
		else if (Bytes.Num() > 0) { Written.Bytes = MakeShared<const TArray<uint8>>(Bytes.GetData(), Bytes.Num()); }
		return AddSection(MoveTemp(Written), Bulk);
	}

	// The section shares ownership of the block, so nothing is copied and the caller may drop its
	// own pointer. A null or empty block gives JSON null.
	TSharedPtr<FJsonValue> WriteSharedBulkSection(TSharedPtr<const TArray<uint8>> Bytes, FRecordBulkSections& Bulk)
	{
		FRecordBulkSection Written;
		Written.Size = Bytes.IsValid() ? Bytes->Num() : 0;
		if (Written.Size > 0) { Written.Bytes = MoveTemp(Bytes); }
		return AddSection(MoveTemp(Written), Bulk);
	}

	// True does not promise bytes: a JSON null succeeds with OutBytes null, meaning empty. Callers
	// have to test both, as ReadPlainArray does.
	bool ReadBulkSection(const FJsonValue& Json, const FPropertyRecordOptions& Options, TSharedPtr<const TArray<uint8>>& OutBytes)
	{
		OutBytes.Reset();
		int32 Index = INDEX_NONE;
		if (!FindBulkSection(Json, Options, Index)) { return false; }
		if (Index != INDEX_NONE) { OutBytes = Options.Bulk->Sections[Index].Bytes; }
		return true;
	}

	TSharedRef<FJsonObject> WriteRecord(const UStruct* Struct, const void* Container, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk)
	{
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		for (const FProperty* Property : Struct->GetProperties())
		{
			if (Property->HasAnyPropertyFlags(SkipFlags)) { continue; }
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TypeKey, Property->GetCachedCPPType());
			// Writing a value can append sections, so the order of the members decides the section
			// numbers. WriteRecordUtf8 walks the members in the same order for that reason.
			Entry->SetField(ValueKey, WriteValue(Property, Property->ContainerPtrToValuePtr<void>(Container), SkipFlags, Bulk));
			Record->SetObjectField(Property->GetName(), Entry);
		}
		return Record;
	}

	// The record's keys drive the reading, not the struct's members, so a member without an entry
	// is left as it is. Call it on a container that already holds its defaults.
	void ReadRecord(const UStruct* Struct, void* Container, const FJsonObject& Record, const FPropertyRecordOptions& Options)
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Record.Values) { ReadRecordField(Struct, Container, Field.Key, Field.Value, Options); }
	}

	TSharedRef<FJsonObject> WriteObjectRecord(const UObject* Object, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk)
	{
		return WriteRecord(Object->GetClass(), Object, SkipFlags, Bulk);
	}

	// If Bulk gained entries in SizesToFill, the output still holds 0 in place of those sizes, and
	// they have to be filled in before the record can be read back.
	void WriteObjectRecordUtf8(const UObject* Object, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk, UE::Json::Private::FJsonUtf8Writer& Writer)
	{
		WriteRecordUtf8(Object->GetClass(), Object, SkipFlags, Bulk, Writer);
	}

	void ReadObjectRecord(UObject* Object, const FJsonObject& Record, const FPropertyRecordOptions& Options)
	{
		// Works on a copy so that the caller's options stay unchanged. An owner that is already
		// set is kept, so log messages name the object the caller chose.
		FPropertyRecordOptions WithOwner = Options;
		if (!WithOwner.Owner) { WithOwner.Owner = Object; }
		ReadRecord(Object->GetClass(), Object, Record, WithOwner);
	}
}
