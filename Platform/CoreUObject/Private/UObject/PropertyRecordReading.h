// The steps of reading a record, shared by the reader of JSON trees and the reader of records
// prepared ahead on another thread (PreparedRecord.h), so that both read alike and log alike.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PropertyRecord.h"

class FObjectProperty;
class FProperty;

namespace UE::CoreUObject::Private
{
	/** What a stored value is written as, in WriteValue's order of tests. */
	enum class ERecordKind : uint8 { Bulk, Own, Bool, Number, Str, Name, Text, Enum, Object, SoftObject, Struct, Array, Set, Map, Other };
	ERecordKind RecordKind(const FProperty* Property);

	/** What a record's entry is for the struct: a member's value of its stored type, or one of the entries that are skipped. */
	enum class ERecordField : uint8 { Unknown, NotTyped, OtherType, Typed };

	const FProperty* FindRecordMember(const UStruct* Struct, const FString& Name);
	/** Finds the member the entry names and checks its type; no log line is written. Any thread. */
	ERecordField CheckRecordField(const UStruct* Struct, const FString& Key, const TSharedPtr<FJsonValue>& Field, EPropertyFlags SkipFlags,
		const FProperty*& OutProperty, FString& OutType, TSharedPtr<FJsonValue>& OutValue);
	/** Reads one entry of a record into the container, with its log line when it is skipped or does not fit. */
	void ReadRecordField(const UStruct* Struct, void* Container, const FString& Key, const TSharedPtr<FJsonValue>& Field, const FPropertyRecordOptions& Options);
	/** Reads a member's value of its stored type; a value that does not fit keeps the member's and is logged. */
	void ReadTypedValue(const FProperty* Property, void* Value, const FString& Key, const FJsonValue& Json, const FPropertyRecordOptions& Options);
	/** False when the JSON does not fit the property (the value may be left as it was). */
	bool ReadValue(const FProperty* Property, void* Value, const FJsonValue& Json, const FPropertyRecordOptions& Options);
	/** The object of a reference's path: found in memory, else loaded (quietly). */
	UObject* FindOrLoadReferenced(const FString& Path);
	/** Sets the reference to the object of the path, or to None with a warning when it is missing or of another class. */
	bool ReadReference(const FObjectProperty* Property, void* Value, const FString& Path, const FPropertyRecordOptions& Options);
	/** Reads a value from its text form; false unless the whole text is read. */
	bool ImportFromText(const FProperty* Property, void* Value, const FString& Text);
}
