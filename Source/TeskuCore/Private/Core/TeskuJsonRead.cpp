/*
 * Reads fields from JSON objects without raising errors: a null object, a missing key and a value
 * of the wrong type all give the same empty result. The single-value and array readers build on
 * Field and FieldOf, and object values are unwrapped by AsObjectOrNull.
 */
#include "TeskuJsonRead.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuJsonRead
{
	TSharedPtr<FJsonValue> Field(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return Object.IsValid() ? Object->TryGetField(Key) : TSharedPtr<FJsonValue>();
	}

	// The type must match exactly, because AsString and its siblings can convert: a number 5 read
	// through String counts as missing, not as "5".
	TSharedPtr<FJsonValue> FieldOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, EJson Type)
	{
		TSharedPtr<FJsonValue> Value = Field(Object, Key);
		return Value.IsValid() && Value->Type == Type ? Value : TSharedPtr<FJsonValue>();
	}

	// A missing field and an empty string look the same here; Bool and Number keep "missing" apart
	// from false and 0.
	FString String(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = FieldOf(Object, Key, EJson::String);
		return Value.IsValid() ? Value->AsString() : FString();
	}

	TOptional<bool> Bool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = FieldOf(Object, Key, EJson::Boolean);
		return Value.IsValid() ? TOptional<bool>(Value->AsBool()) : TOptional<bool>();
	}

	TOptional<double> Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = FieldOf(Object, Key, EJson::Number);
		return Value.IsValid() ? TOptional<double>(Value->AsNumber()) : TOptional<double>();
	}

	TSharedPtr<FJsonObject> ObjectField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return AsObjectOrNull(Field(Object, Key));
	}

	TSharedPtr<FJsonObject> AsObjectOrNull(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Object) || !Object) { return nullptr; }
		return *Object;
	}

	// The pointer aims into the array held by the field's value, so it is good only while Object
	// lives and the field is not replaced.
	const TArray<TSharedPtr<FJsonValue>>* ArrayField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = FieldOf(Object, Key, EJson::Array);
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		return Value.IsValid() && Value->TryGetArray(Array) ? Array : nullptr;
	}

	// Copies the list but not the values: the elements are still shared with Object.
	TArray<TSharedPtr<FJsonValue>> Elements(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = ArrayField(Object, Key);
		return Array ? *Array : TArray<TSharedPtr<FJsonValue>>();
	}

	// Elements that are not objects are skipped, so positions can shift: an object, a 3 and
	// another object give two rows.
	TArray<TSharedPtr<FJsonObject>> Objects(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<TSharedPtr<FJsonObject>> Out;
		if (const TArray<TSharedPtr<FJsonValue>>* Array = ArrayField(Object, Key))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Array)
			{
				if (TSharedPtr<FJsonObject> Row = AsObjectOrNull(Element)) { Out.Add(MoveTemp(Row)); }
			}
		}
		return Out;
	}

	// Skips what is not a string: ["a", 1, "b"] gives "a" and "b". Empty strings are kept.
	TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<FString> Out;
		if (const TArray<TSharedPtr<FJsonValue>>* Array = ArrayField(Object, Key))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Array)
			{
				if (Element.IsValid() && Element->Type == EJson::String) { Out.Add(Element->AsString()); }
			}
		}
		return Out;
	}
}
