/*
 * Reads and writes the named fields of a JSON object, kept in a map from name to shared value. The
 * TryGet readers look the name up through TryGetField and then leave it to the value whether it
 * can be given as the wanted type, so a field can be read as a type other than its own. The plain
 * Get readers mostly go through GetField and the value's As methods, which fall back to a default.
 * The typed setters wrap their argument in a new value node and replace a field of the same name.
 * Pointers and references to arrays and objects point into the stored values, so they hold only
 * while those values live.
 */
#include "Dom/JsonObject.h"

#include <cmath>
#include <limits>

namespace
{
	// GetArrayField returns this by reference, so it has to outlive the call; being const, it can
	// be shared by all callers.
	const TArray<TSharedPtr<FJsonValue>> GNoElements;
}

// Null means either that the name is absent or that a null pointer was stored under it. The
// returned pointer shares ownership, so the value survives a later RemoveField.
TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field ? *Field : TSharedPtr<FJsonValue>();
}

// A name stored with a null pointer counts as absent, but a field holding a JSON null is a real
// value and counts as present.
bool FJsonObject::HasField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field && Field->IsValid();
}

void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

// The result of GetField is used without a check, so this relies on it giving a valid pointer; the
// string, boolean and object getters do the same.
double FJsonObject::GetNumberField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsNumber();
}

int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	// Held to int32's range: a plain cast of a larger double is undefined.
	const double Number = std::trunc(GetNumberField(FieldName));
	// Not-a-number must be caught first: it fails both comparisons below and would reach the cast.
	if (std::isnan(Number))
	{
		return 0;
	}
	if (Number <= (double)std::numeric_limits<int32>::min())
	{
		return std::numeric_limits<int32>::min();
	}
	// Out-of-range numbers are clamped rather than refused: 3000000000 gives 2147483647.
	if (Number >= (double)std::numeric_limits<int32>::max())
	{
		return std::numeric_limits<int32>::max();
	}
	return (int32)Number;
}

// NumberType picks the overload of the value's TryGetNumber, so the public readers below differ
// only in range and rounding. A missing field returns false and leaves OutNumber untouched.
template <typename NumberType>
bool FJsonObject::TryGetNumberFieldOf(const FString& FieldName, NumberType& OutNumber) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int8& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int16& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint8& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint16& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint64& OutNumber) const { return TryGetNumberFieldOf(FieldName, OutNumber); }

// The number is held as a double, so whole numbers beyond 2^53 can lose their last digits:
// 9007199254740993 is stored as 9007199254740992.
void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsString();
}

// Numbers and booleans are accepted too, as their values can give themselves as text: true is read
// as "true".
bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetString(OutString);
}

bool FJsonObject::TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!TryGetArrayField(FieldName, Array))
	{
		return false;
	}
	// Elements are appended to what OutArray already holds. The first one that gives no text ends
	// the read with false, and the strings added before it remain.
	for (const TSharedPtr<FJsonValue>& Element : *Array)
	{
		FString Text;
		if (!Element.IsValid() || !Element->TryGetString(Text))
		{
			return false;
		}
		OutArray.Add(MoveTemp(Text));
	}
	return true;
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsBool();
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetBool(OutBool);
}

void FJsonObject::SetBoolField(const FString& FieldName, bool bInValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(bInValue));
}

// A missing field and one that is no array both look like an empty list here; TryGetArrayField
// tells them from a list that is really empty.
const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	return TryGetArrayField(FieldName, Array) ? *Array : GNoElements;
}

// On success OutArray points into the stored value, not to a copy. Replacing or removing the field
// can leave the pointer dangling.
bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetArray(OutArray);
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, TArray<TSharedPtr<FJsonValue>>& OutArray) const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!TryGetArrayField(FieldName, Array))
	{
		return false;
	}
	// Copies the list but not its elements, which stay shared with this object. On failure
	// OutArray is left as it was.
	OutArray = *Array;
	return true;
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}

// If the value is no object, AsObject gives a fresh one that is not tied to this field, so writes
// to it are lost unless it is stored with SetObjectField.
TSharedPtr<FJsonObject> FJsonObject::GetObjectField(const FString& FieldName) const
{
	return GetField<EJson::Object>(FieldName)->AsObject();
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetObject(OutObject);
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, TSharedPtr<FJsonObject>& OutObject) const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!TryGetObjectField(FieldName, Object))
	{
		return false;
	}
	OutObject = *Object;
	return true;
}

void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	// A null object is stored as a JSON null rather than a null pointer, so HasField still reports
	// the field.
	if (JsonObject.IsValid())
	{
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	}
	else
	{
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
	}
}
