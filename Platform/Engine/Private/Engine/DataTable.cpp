/*
 * Stores a data table's rows as typed JSON records and turns a row into a live struct when it is
 * first looked up. Two custom properties show the table to the property system as a struct path
 * and a plain JSON array, and PlainRecord and TypedRecord convert between that plain form and the
 * stored one. Once a row is live its struct is the source, and RowRecord writes a new record from
 * it for exports and copies. The row struct has to be set before rows can be added, read or found.
 */
#include "Engine/DataTable.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EngineLog.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Class.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FTableRowBase, TEXT("/Script/Engine"))

namespace UE::Engine::Private::DataTableRows
{
	const TCHAR* const RowNameKey = TEXT("Name");
	const TCHAR* const RecordTypeKey = TEXT("type");
	const TCHAR* const RecordValueKey = TEXT("value");

	// Declared ahead because the two record converters and ConvertValue call each other, going one
	// level deeper into nested structs each time.
	TSharedPtr<FJsonValue> PlainValue(const TSharedPtr<FJsonValue>& Typed, const FProperty* Property);
	TSharedPtr<FJsonValue> TypedValue(const TSharedPtr<FJsonValue>& Plain, const FProperty* Property);

	// A property that is not a struct gives null as well, so ConvertValue goes on to its container
	// checks for it.
	const UScriptStruct* RecordStructOf(const FProperty* Property)
	{
		const FStructProperty* Struct = dynamic_cast<const FStructProperty*>(Property);
		// Structs with a text form of their own (paths) are stored as that text, not as fields.
		return Struct && !Struct->GetStruct()->GetCppStructOps().HasTextItems() ? Struct->GetStruct() : nullptr;
	}

	/** A typed record ({"Field": {"type", "value"}}) as the plain export object, fields in the struct's order. */
	TSharedRef<FJsonObject> PlainRecord(const FJsonObject& Typed, const UStruct* Struct)
	{
		// The wrapper around each value is dropped: {"Count": {"type": "int32", "value": 3}}
		// becomes {"Count": 3}.
		const TSharedRef<FJsonObject> Plain = MakeShared<FJsonObject>();
		for (const FProperty* Property : Struct->GetProperties())
		{
			const TSharedPtr<FJsonObject>* Entry = nullptr;
			// A field with no entry, or whose entry is not an object, is skipped, so a partial
			// record gives a partial object rather than a failure.
			if (!Typed.TryGetObjectField(Property->GetName(), Entry)) { continue; }
			const TSharedPtr<FJsonValue> Value = (*Entry)->TryGetField(RecordValueKey);
			if (Value.IsValid()) { Plain->SetField(Property->GetName(), PlainValue(Value, Property)); }
		}
		return Plain;
	}

	/** The plain export object back as a typed record; unknown fields are left out. */
	TSharedRef<FJsonObject> TypedRecord(const FJsonObject& Plain, const UStruct* Struct)
	{
		const TSharedRef<FJsonObject> Typed = MakeShared<FJsonObject>();
		for (const FProperty* Property : Struct->GetProperties())
		{
			const TSharedPtr<FJsonValue> Value = Plain.TryGetField(Property->GetName());
			if (!Value.IsValid()) { continue; }
			const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			// The plain form carries no types, so the type comes from the property: 3 under an
			// int32 field becomes {"type": "int32", "value": 3}.
			Entry->SetStringField(RecordTypeKey, Property->GetCPPType());
			Entry->SetField(RecordValueKey, TypedValue(Value, Property));
			Typed->SetObjectField(Property->GetName(), Entry);
		}
		return Typed;
	}

	/** Walks containers and structs, converting every nested struct record one way or the other. */
	TSharedPtr<FJsonValue> ConvertValue(const TSharedPtr<FJsonValue>& Value, const FProperty* Property, bool bToPlain)
	{
		if (!Value.IsValid()) { return Value; }
		if (const UScriptStruct* Struct = RecordStructOf(Property))
		{
			// A value whose JSON shape does not fit the property is handed on as it stands, not
			// dropped; the container branch below does the same.
			if (Value->Type != EJson::Object) { return Value; }
			return MakeShared<FJsonValueObject>(bToPlain ? PlainRecord(*Value->AsObject(), Struct) : TypedRecord(*Value->AsObject(), Struct));
		}
		const FProperty* Element = nullptr;
		if (const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property)) { Element = Array->Inner; }
		else if (const FSetProperty* Set = dynamic_cast<const FSetProperty*>(Property)) { Element = Set->ElementProp; }
		const FMapProperty* Map = dynamic_cast<const FMapProperty*>(Property);
		// Leaf values end the recursion here and come back as the same shared value, not a copy.
		if ((!Element && !Map) || Value->Type != EJson::Array) { return Value; }
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
		{
			if (Element) { Items.Add(ConvertValue(Item, Element, bToPlain)); continue; }
			// A map is stored as [key, value] pairs.
			if (!Item.IsValid() || Item->Type != EJson::Array || Item->AsArray().Num() != 2) { Items.Add(Item); continue; }
			TArray<TSharedPtr<FJsonValue>> Pair;
			// Keys are converted as well as values, since a key may itself be a struct.
			Pair.Add(ConvertValue(Item->AsArray()[0], Map->KeyProp, bToPlain));
			Pair.Add(ConvertValue(Item->AsArray()[1], Map->ValueProp, bToPlain));
			Items.Add(MakeShared<FJsonValueArray>(Pair));
		}
		return MakeShared<FJsonValueArray>(Items);
	}

	TSharedPtr<FJsonValue> PlainValue(const TSharedPtr<FJsonValue>& Typed, const FProperty* Property) { return ConvertValue(Typed, Property, true); }
	TSharedPtr<FJsonValue> TypedValue(const TSharedPtr<FJsonValue>& Plain, const FProperty* Property) { return ConvertValue(Plain, Property, false); }

	/** A field's text in the CSV: the values' own text, structs and lists as "(A=1,B=2)" and "(1,2)". */
	FString CsvText(const TSharedPtr<FJsonValue>& Value, const FProperty* Property)
	{
		// A field the export left out arrives as an invalid pointer and reads the same as a JSON
		// null.
		if (!Value.IsValid() || Value->Type == EJson::Null) { return TEXT("None"); }
		if (Value->Type == EJson::Boolean) { return Value->AsBool() ? TEXT("True") : TEXT("False"); }
		if (Value->Type == EJson::Object)
		{
			const UScriptStruct* Struct = RecordStructOf(Property);
			TArray<FString> Parts;
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Value->AsObject()->Values)
			{
				// The property only follows the walk down; the text comes from the JSON value's
				// own type. A null property, as the elements of sets and maps get, therefore
				// changes nothing: a map from A to 1 is written as ((A,1)).
				const FProperty* FieldProperty = Struct ? Struct->FindPropertyByName(FName(*Field.Key)) : nullptr;
				Parts.Add(Field.Key + TEXT("=") + CsvText(Field.Value, FieldProperty));
			}
			return TEXT("(") + FString::Join(Parts, TEXT(",")) + TEXT(")");
		}
		if (Value->Type == EJson::Array)
		{
			const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property);
			TArray<FString> Parts;
			for (const TSharedPtr<FJsonValue>& Item : Value->AsArray()) { Parts.Add(CsvText(Item, Array ? Array->Inner : nullptr)); }
			return TEXT("(") + FString::Join(Parts, TEXT(",")) + TEXT(")");
		}
		return Value->AsString();
	}

	FString JsonText(const TArray<TSharedPtr<FJsonValue>>& Items)
	{
		FString Text;
		FJsonSerializer::Serialize(Items, TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	/** The value of both properties is the table itself. */
	struct FWholeTableAccessor final : UE::CoreUObject::FPropertyAccessor
	{
		void* Get(void* Container) const override { return Container; }
	};

	/** The table's stored parts: its row struct (by path) and its rows (the JSON export). */
	class FDataTableProperty final : public FProperty, public UE::CoreUObject::IRecordJsonValue
	{
	public:
		enum class EPart : uint8
		{
			RowStruct,
			Rows,
		};

		FDataTableProperty(const TCHAR* InName, EPart InPart) : FProperty(FName(InName), CPF_None), Part(InPart)
		{
			// The accessor passes the container on as the value, which is what lets TableOf turn a
			// value pointer back into the table.
			SetAccessor(TUniquePtr<UE::CoreUObject::FPropertyAccessor>(new FWholeTableAccessor()));
		}

		FString GetCPPType() const override { return Part == EPart::RowStruct ? TEXT("UScriptStruct*") : TEXT("TMap<FName,uint8*>"); }

		TSharedPtr<FJsonValue> WriteRecordValue(const void* Value) const override
		{
			const UDataTable& Table = TableOf(Value);
			if (Part == EPart::RowStruct)
			{
				// No row struct is written as JSON null, which ReadRecordValue takes back as a
				// cleared row struct.
				if (!Table.RowStruct) { return MakeShared<FJsonValueNull>(); }
				return MakeShared<FJsonValueString>(Table.RowStruct->GetPathName());
			}
			TArray<TSharedPtr<FJsonValue>> Items;
			// ExportRow goes through RowRecord, so changes made through a live row are in the
			// output.
			for (const UDataTable::FRow& Row : Table.Rows) { Items.Add(MakeShared<FJsonValueObject>(Table.ExportRow(Row))); }
			return MakeShared<FJsonValueArray>(Items);
		}

		bool ReadRecordValue(void* Value, const FJsonValue& Json, const UE::CoreUObject::FPropertyRecordOptions& Options) const override
		{
			UDataTable& Table = TableOf(Value);
			if (Part == EPart::RowStruct)
			{
				if (Json.Type == EJson::Null)
				{
					Table.RowStruct = nullptr;
					return true;
				}
				// FindObject does not load anything: the struct must already be in memory. An
				// unknown path makes the read fail and leaves the current row struct as it was.
				UScriptStruct* Struct = Json.Type == EJson::String ? FindObject<UScriptStruct>(nullptr, *Json.AsString()) : nullptr;
				if (!Struct) { return false; }
				Table.RowStruct = Struct;
				return true;
			}
			// Typing the fields takes the row struct's properties, so RowStruct has to be in place
			// before Rows is read, even for an empty array.
			if (Json.Type != EJson::Array || !Table.RowStruct) { return false; }
			TArray<UDataTable::FRow> Rows;
			for (const TSharedPtr<FJsonValue>& Item : Json.AsArray())
			{
				FString Name;
				// An entry that is not an object or has no name is passed over; the other rows
				// still load and the read still succeeds.
				if (!Item.IsValid() || Item->Type != EJson::Object || !Item->AsObject()->TryGetStringField(RowNameKey, Name) || Name.IsEmpty()) { continue; }
				UDataTable::FRow Row;
				Row.Name = FName(*Name);
				// The row gets only its record here. FindLiveRow makes the struct when someone
				// first asks for the row.
				Row.Record = TypedRecord(*Item->AsObject(), Table.RowStruct);
				Rows.Add(MoveTemp(Row));
			}
			Table.Rows = MoveTemp(Rows);
			return true;
		}

		void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
			UObject* ExportRootScope = nullptr) const override
		{
			const TSharedPtr<FJsonValue> Json = WriteRecordValue(PropertyValue);
			// The text is the struct's path, or None without one; ImportText_Direct reads both
			// back.
			if (Part == EPart::RowStruct) { ValueStr += Json->Type == EJson::Null ? FString(TEXT("None")) : Json->AsString(); }
			else { ValueStr += JsonText(Json->AsArray()); }
		}

		const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags,
			FOutputDevice* ErrorText = nullptr) const override
		{
			const FString Text(Buffer);
			TSharedPtr<FJsonValue> Json;
			if (Part == EPart::RowStruct)
			{
				Json = Text.TrimStartAndEnd() == TEXT("None") ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>())
															   : TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(Text.TrimStartAndEnd()));
			}
			else
			{
				TArray<TSharedPtr<FJsonValue>> Items;
				if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Items)) { return nullptr; }
				Json = MakeShared<FJsonValueArray>(Items);
			}
			// Text ends up in the same reader as records do, so both ways in keep the same rules.
			// A refused value is reported by a null return.
			if (!ReadRecordValue(PropertyValue, *Json, UE::CoreUObject::FPropertyRecordOptions())) { return nullptr; }
			// The buffer is parsed as one value, so all of it counts as consumed and the caller
			// gets a pointer to its terminator.
			return Buffer + FCString::Strlen(Buffer);
		}

		void CopyCompleteValue(void* Dest, const void* Src) const override
		{
			UDataTable& To = TableOf(Dest);
			const UDataTable& From = TableOf(Src);
			if (Part == EPart::RowStruct)
			{
				To.RowStruct = From.RowStruct;
				return;
			}
			TArray<UDataTable::FRow> Rows;
			for (const UDataTable::FRow& Row : From.Rows)
			{
				UDataTable::FRow Copy;
				Copy.Name = Row.Name;
				// A live row is written out anew, so the copy has the source's present values. The
				// copy gets no live struct of its own, and edits through the source's live row do
				// not reach it.
				Copy.Record = From.RowRecord(Row);
				Rows.Add(MoveTemp(Copy));
			}
			To.Rows = MoveTemp(Rows);
		}

		bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override
		{
			// Equality follows what an export would show: edits made through a live row count, and
			// the same rows in another order differ.
			FString TextA;
			FString TextB;
			ExportTextItem_Direct(TextA, A, nullptr, nullptr, 0);
			ExportTextItem_Direct(TextB, B, nullptr, nullptr, 0);
			return TextA.Equals(TextB, ESearchCase::CaseSensitive);
		}

	private:
		// The accessor gives the address as a plain pointer, so it is cast to UObject first and
		// then down to the table. Constness is dropped because this one helper serves the reading
		// and the writing methods.
		static UDataTable& TableOf(const void* Value) { return *static_cast<UDataTable*>(static_cast<UObject*>(const_cast<void*>(Value))); }

		EPart Part;
	};
}

// RowStruct is added ahead of Rows, in keeping with ReadRecordValue, which turns down rows while
// no row struct is set.
IMPLEMENT_CLASS(UDataTable,
	using FPart = UE::Engine::Private::DataTableRows::FDataTableProperty::EPart;
	Class.GetClass().AddProperty(new UE::Engine::Private::DataTableRows::FDataTableProperty(TEXT("RowStruct"), FPart::RowStruct));
	Class.GetClass().AddProperty(new UE::Engine::Private::DataTableRows::FDataTableProperty(TEXT("Rows"), FPart::Rows));
)

void UDataTable::EmptyTable()
{
	// Only the rows go. RowStruct stays, so AddRow can be used again at once.
	Rows.Reset();
}

void UDataTable::AddRow(FName RowName, const FTableRowBase& RowData)
{
	if (!RowStruct || RowName.IsNone())
	{
		UE_LOG(LogEngine, Warning, TEXT("%s: a row can be added only under a name, once the row struct is set."), *GetPathName());
		return;
	}
	FRow Row;
	Row.Name = RowName;
	// WriteRecord reads RowData by the layout of RowStruct, so the argument must really be an
	// instance of that struct. The values are captured now; later changes to RowData do not reach
	// the table.
	Row.Record = UE::CoreUObject::WriteRecord(RowStruct, &RowData);
	for (FRow& Existing : Rows)
	{
		if (Existing.Name == RowName)
		{
			// Replacing in place keeps the row's position in the table. The new row has no live
			// struct yet, so the next lookup builds one from the new record.
			Existing = MoveTemp(Row);
			return;
		}
	}
	Rows.Add(MoveTemp(Row));
}

void UDataTable::RemoveRow(FName RowName)
{
	Rows.RemoveAll([RowName](const FRow& Row) { return Row.Name == RowName; });
}

TArray<FName> UDataTable::GetRowNames() const
{
	TArray<FName> Names;
	for (const FRow& Row : Rows) { Names.Add(Row.Name); }
	return Names;
}

void* UDataTable::FindLiveRow(FName RowName, const UScriptStruct* Wanted, const FString& ContextString, bool bWarnIfRowMissing,
	TFunctionRef<FLiveRow()> MakeRow) const
{
	// Wanted may be the row struct itself or one of its bases. Anything else is refused, as the
	// caller would read the memory as the wrong type.
	if (!RowStruct || !RowStruct->IsChildOf(Wanted))
	{
		UE_LOG(LogEngine, Error, TEXT("%s: the rows of %s are not of %s."), *ContextString, *GetPathName(), Wanted ? *Wanted->GetName() : TEXT("None"));
		return nullptr;
	}
	for (const FRow& Row : Rows)
	{
		if (Row.Name != RowName) { continue; }
		// The struct is made once, on the first lookup, even though this method is const; later
		// lookups return the same one. MakeRow must supply storage that fits RowStruct, because
		// ReadRecord fills it by that struct.
		if (!Row.Live.Data)
		{
			// From now on the typed row is the stored one: changes made through it belong to the table.
			Row.Live = MakeRow();
			UE::CoreUObject::ReadRecord(RowStruct, Row.Live.Data, *Row.Record);
		}
		return Row.Live.Data;
	}
	// The flag silences only a missing row. A mismatch of structs is logged above in either case.
	if (bWarnIfRowMissing) { UE_LOG(LogEngine, Warning, TEXT("%s: no row %s in %s."), *ContextString, *RowName.ToString(), *GetPathName()); }
	return nullptr;
}

TSharedRef<FJsonObject> UDataTable::RowRecord(const FRow& Row) const
{
	// The live struct wins, since Record still holds the values from before the row went live.
	if (Row.Live.Data) { return UE::CoreUObject::WriteRecord(RowStruct, Row.Live.Data); }
	// A row without a record gives an empty object, so callers can use the result without a check.
	return Row.Record.IsValid() ? Row.Record.ToSharedRef() : MakeShared<FJsonObject>();
}

TSharedRef<FJsonObject> UDataTable::ExportRow(const FRow& Row) const
{
	const TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
	Out->SetStringField(UE::Engine::Private::DataTableRows::RowNameKey, Row.Name.ToString());
	// Without a row struct there are no fields to list, and the export holds just the row's name.
	if (RowStruct)
	{
		const TSharedRef<FJsonObject> Fields = UE::Engine::Private::DataTableRows::PlainRecord(*RowRecord(Row), RowStruct);
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Fields->Values) { Out->SetField(Field.Key, Field.Value); }
	}
	return Out;
}

FString UDataTable::GetTableAsJSON() const
{
	TArray<TSharedPtr<FJsonValue>> Items;
	for (const FRow& Row : Rows) { Items.Add(MakeShared<FJsonValueObject>(ExportRow(Row))); }
	return UE::Engine::Private::DataTableRows::JsonText(Items);
}

FString UDataTable::GetTableAsCSV() const
{
	if (!RowStruct) { return FString(); }
	const TArray<FProperty*> Fields = RowStruct->GetProperties();
	// With fields A and B the header is ---,A,B and a row R1 holding 1 and x reads R1,"1","x". Row
	// names go in without quotes.
	FString Out = TEXT("---");
	for (const FProperty* Field : Fields) { Out += TEXT(",") + Field->GetName(); }
	Out += TEXT("\n");
	for (const FRow& Row : Rows)
	{
		Out += Row.Name.ToString();
		const TSharedRef<FJsonObject> Plain = ExportRow(Row);
		for (const FProperty* Field : Fields)
		{
			const FString Text = UE::Engine::Private::DataTableRows::CsvText(Plain->TryGetField(Field->GetName()), Field);
			// Each field is quoted because struct and list texts contain commas. Quotes inside are
			// doubled, so a"b is written as "a""b".
			Out += TEXT(",\"") + Text.Replace(TEXT("\""), TEXT("\"\"")) + TEXT("\"");
		}
		Out += TEXT("\n");
	}
	return Out;
}
