/*
 * Splits the reading of a JSON record into two passes. PrepareRecord matches each field to a
 * property and has PrepareValue turn its JSON into a typed value, recursing through structs and
 * arrays. ReadPreparedRecord later walks the entries in the same order and writes them into a
 * container, where references are resolved as well. Entries point into the JSON tree rather than
 * copying it, so the tree must stay alive and unchanged until the second pass is done.
 */
#include "UObject/PreparedRecord.h"

#include <cstring>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "UObject/Class.h"
#include "UObject/PropertyRecordReading.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace UE::CoreUObject::Private;

	/** What ReadValue would do with the JSON, done now where it needs nothing but the value; else the JSON is kept. */
	FPreparedValue PrepareValue(const FProperty* Property, const FJsonValue& Json, EPropertyFlags SkipFlags)
	{
		// Starts out as AsJson with its JSON set, so a case that cannot convert simply breaks. A
		// string given for a bool, for one, stays JSON, and ReadValue decides about it in the
		// second pass.
		FPreparedValue Out;
		Out.Json = &Json;
		switch (RecordKind(Property))
		{
		case ERecordKind::Bool:
			if (Json.Type == EJson::Boolean)
			{
				Out.Kind = EPreparedValue::Bool;
				Out.bBool = Json.AsBool();
			}
			break;
		case ERecordKind::Number:
		{
			// Only numbers that read whole: the rest (nan, inf, a bad number) is read from the JSON as before.
			FString Text;
			// The number is written in the property's own format into the 8 aligned bytes of
			// Number. If the import fails, Kind stays AsJson and those bytes are not looked at.
			if (Json.Type == EJson::Number && Json.TryGetString(Text) && ImportFromText(Property, Out.Number, Text)) { Out.Kind = EPreparedValue::Number; }
			break;
		}
		case ERecordKind::Str:
		case ERecordKind::Text:
		case ERecordKind::SoftObject:
			if (Json.Type == EJson::String)
			{
				const ERecordKind Kind = RecordKind(Property);
				// All three keep only the string; the FText or soft path is built from it when the
				// value is set.
				Out.Kind = Kind == ERecordKind::Str ? EPreparedValue::Str : Kind == ERecordKind::Text ? EPreparedValue::Text : EPreparedValue::SoftObject;
				Out.Text = Json.AsString();
			}
			break;
		case ERecordKind::Name:
			if (Json.Type == EJson::String)
			{
				Out.Kind = EPreparedValue::Name;
				Out.Name = FName(*Json.AsString());
			}
			break;
		case ERecordKind::Enum:
			if (Json.Type == EJson::String)
			{
				const UEnum* Enum = static_cast<const FEnumProperty*>(Property)->GetEnum();
				const int32 Index = Enum->GetIndexByNameString(Json.AsString());
				// An unknown enum name stays JSON, so that the ordinary reader answers for it.
				if (Index != INDEX_NONE)
				{
					const int64 Value = Enum->GetValueByIndex(Index);
					// Stored as a full int64 whatever the enum's size; SetValue narrows it to the
					// property's width later.
					std::memcpy(Out.Number, &Value, sizeof(Value));
					Out.Kind = EPreparedValue::Enum;
				}
			}
			break;
		case ERecordKind::Object:
			// Only the path is noted here. Finding the object is left to ReadReference in the
			// second pass.
			if (Json.Type == EJson::Null) { Out.Kind = EPreparedValue::NullObject; }
			else if (Json.Type == EJson::String)
			{
				Out.Kind = EPreparedValue::ObjectPath;
				Out.Text = Json.AsString();
			}
			break;
		case ERecordKind::Struct:
		{
			const UScriptStruct* Type = static_cast<const FStructProperty*>(Property)->GetStruct();
			// A struct whose ops report a bulk record or text items has a form of its own, so its
			// JSON is kept whole for the ordinary reader.
			if (!Type->GetCppStructOps().HasBulkRecord() && !Type->GetCppStructOps().HasTextItems() && Json.Type == EJson::Object)
			{
				Out.Kind = EPreparedValue::Struct;
				Out.Fields = PrepareRecord(Type, *Json.AsObject(), SkipFlags);
			}
			break;
		}
		case ERecordKind::Array:
			if (Json.Type == EJson::Array)
			{
				const FProperty* Inner = static_cast<const FArrayProperty*>(Property)->Inner;
				const TArray<TSharedPtr<FJsonValue>>& Items = Json.AsArray();
				TSharedRef<TArray<FPreparedValue>> Elements = MakeShared<TArray<FPreparedValue>>();
				Elements->Reserve(Items.Num());
				for (const TSharedPtr<FJsonValue>& Item : Items)
				{
					if (Item.IsValid()) { Elements->Add(PrepareValue(Inner, *Item, SkipFlags)); }
					// No value at all: an element that does not read, left out when the array is read.
					else { Elements->AddDefaulted(); }
				}
				Out.Kind = EPreparedValue::Array;
				Out.Elements = Elements;
			}
			break;
		default:
			break;
		}
		return Out;
	}

	/** What ReadValue answers for the JSON the value was prepared from. */
	bool ReadPreparedValue(const FProperty* Property, void* Value, const FPreparedValue& Prepared, const FPropertyRecordOptions& Options)
	{
		switch (Prepared.Kind)
		{
		case EPreparedValue::AsJson:
			// Json is null only for the default elements that stand for missing array items. They
			// answer false here, which makes the Array case drop them.
			return Prepared.Json && ReadValue(Property, Value, *Prepared.Json, Options);
		case EPreparedValue::Bool:
			static_cast<const FBoolProperty*>(Property)->SetPropertyValue(Value, Prepared.bBool);
			return true;
		case EPreparedValue::Number:
			// Number already holds the value as the property stores it, so the property copies
			// just its own width.
			Property->CopyCompleteValue(Value, Prepared.Number);
			return true;
		case EPreparedValue::Str:
			*static_cast<FString*>(Value) = Prepared.Text;
			return true;
		case EPreparedValue::Name:
			*static_cast<FName*>(Value) = Prepared.Name;
			return true;
		case EPreparedValue::Text:
			*static_cast<FText*>(Value) = FText::FromString(Prepared.Text);
			return true;
		case EPreparedValue::Enum:
		{
			int64 Number = 0;
			std::memcpy(&Number, Prepared.Number, sizeof(Number));
			static_cast<const FEnumProperty*>(Property)->SetValue(Value, Number);
			return true;
		}
		case EPreparedValue::NullObject:
			static_cast<const FObjectProperty*>(Property)->SetObjectPropertyValue(Value, nullptr);
			return true;
		case EPreparedValue::ObjectPath:
			return ReadReference(static_cast<const FObjectProperty*>(Property), Value, Prepared.Text, Options);
		case EPreparedValue::SoftObject:
			static_cast<FSoftObjectPtr*>(Value)->SetPath(FSoftObjectPath(Prepared.Text));
			return true;
		case EPreparedValue::Struct:
			// Counts as read even if some field inside did not: the record reader reports no
			// result.
			ReadPreparedRecord(*Prepared.Fields, Value, Options);
			return true;
		case EPreparedValue::Array:
		{
			const FArrayProperty* Array = static_cast<const FArrayProperty*>(Property);
			const UE::CoreUObject::FScriptArrayOps& Ops = Array->GetArrayOps();
			// The array is replaced, not extended, so old elements go first.
			Ops.Resize(Value, 0);
			for (const FPreparedValue& Element : *Prepared.Elements)
			{
				// Each element is read in place at the end, and the array shrinks again if that
				// fails. With three elements of which the second fails, the third lands at index 1
				// and the length ends at 2.
				const int32 Index = Ops.Num(Value);
				Ops.Resize(Value, Index + 1);
				// An element that does not read is left out; the others still count.
				if (!ReadPreparedValue(Array->Inner, Ops.GetElement(Value, Index), Element, Options)) { Ops.Resize(Value, Index); }
			}
			return true;
		}
		}
		// Every kind returns above, so only a value outside the enum gets here.
		return false;
	}
}

namespace UE::CoreUObject::Private
{
	TSharedRef<FPreparedRecord> PrepareRecord(const UStruct* Struct, const FJsonObject& Record, EPropertyFlags SkipFlags)
	{
		TSharedRef<FPreparedRecord> Prepared = MakeShared<FPreparedRecord>();
		Prepared->Struct = Struct;
		Prepared->Entries.Reserve(Record.Values.Num());
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Record.Values)
		{
			// The entry is added before the check, so skipped fields keep their place and the log
			// lines their order.
			FPreparedEntry& Entry = Prepared->Entries.AddDefaulted_GetRef();
			Entry.Key = &Field.Key;
			Entry.Field = &Field.Value;
			const FProperty* Property = nullptr;
			FString Type;
			TSharedPtr<FJsonValue> Value;
			// The property goes into the entry only after this check; a null there marks the field
			// as skipped.
			if (CheckRecordField(Struct, Field.Key, Field.Value, SkipFlags, Property, Type, Value) != ERecordField::Typed) { continue; }
			Entry.Property = Property;
			// The value is held by the tree, which outlives this.
			Entry.Value = PrepareValue(Property, *Value, SkipFlags);
		}
		return Prepared;
	}

	void ReadPreparedRecord(const FPreparedRecord& Prepared, void* Container, const FPropertyRecordOptions& Options)
	{
		for (const FPreparedEntry& Entry : Prepared.Entries)
		{
			if (!Entry.Property)
			{
				// Skipped: read again as the tree's reader does, for its log line.
				ReadRecordField(Prepared.Struct, Container, *Entry.Key, *Entry.Field, Options);
				continue;
			}
			void* Target = Entry.Property->ContainerPtrToValuePtr<void>(Container);
			// Json is set here, because PrepareValue fills it for every entry with a property.
			// This path takes the key as well, which ReadPreparedValue does not. A value that
			// fails does not stop the entries after it.
			if (Entry.Value.Kind == EPreparedValue::AsJson) { ReadTypedValue(Entry.Property, Target, *Entry.Key, *Entry.Value.Json, Options); }
			else { ReadPreparedValue(Entry.Property, Target, Entry.Value, Options); }
		}
	}
}
