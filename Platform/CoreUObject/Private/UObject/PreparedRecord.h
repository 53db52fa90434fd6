// A record read ahead, on the thread that parsed it, into typed values: each entry's member is
// found and its type checked, and plain values (booleans, numbers, strings, names, enums, structs
// and arrays of them) are converted. Setting them on the object later is then quick. References are
// kept as paths, and whatever needs more than the value's JSON is kept as JSON, for the object's thread.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PropertyRecord.h"

class FJsonObject;
class FJsonValue;
class FProperty;
class UStruct;

namespace UE::CoreUObject::Private
{
	struct FPreparedRecord;

	enum class EPreparedValue : uint8 { AsJson, Bool, Number, Str, Name, Text, Enum, NullObject, ObjectPath, SoftObject, Struct, Array };

	struct FPreparedValue
	{
		EPreparedValue Kind = EPreparedValue::AsJson;
		bool bBool = false;
		/** A number's bytes as its property holds them; an enum's value as an int64. */
		alignas(8) uint8 Number[8] = {};
		/** A string, a text, a reference's path or a soft path. */
		FString Text;
		FName Name;
		/** AsJson: read as the JSON reader reads it (the tree outlives the prepared record). */
		const FJsonValue* Json = nullptr;
		TSharedPtr<FPreparedRecord> Fields;
		TSharedPtr<TArray<FPreparedValue>> Elements;
	};

	struct FPreparedEntry
	{
		/** The entry's key and value in the record's tree. */
		const FString* Key = nullptr;
		const TSharedPtr<FJsonValue>* Field = nullptr;
		/** Null when the entry is skipped (read again where its log line is written). */
		const FProperty* Property = nullptr;
		FPreparedValue Value;
	};

	struct FPreparedRecord
	{
		const UStruct* Struct = nullptr;
		TArray<FPreparedEntry> Entries;
	};

	/** Any thread. The record's tree must outlive what is made of it. */
	TSharedRef<FPreparedRecord> PrepareRecord(const UStruct* Struct, const FJsonObject& Record, EPropertyFlags SkipFlags);
	/**
	 * Does what ReadRecord does with the record the prepared one was made of, with the same log lines
	 * in the same order; Options must skip the flags it was prepared with.
	 */
	void ReadPreparedRecord(const FPreparedRecord& Prepared, void* Container, const FPropertyRecordOptions& Options);
}
