// TeskuJsonRead: reads of a JSON object's fields that take a value only of the expected JSON type.
// A null object, a missing key and a value of another type all read as missing, so a number never
// turns into a name or a path, and a malformed answer leaves a field out instead of showing a
// converted value. For reads that convert (a number as text, "yes" as true), see FTeskuParams.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"

class FJsonObject;
class FJsonValue;

namespace TeskuJsonRead
{
	/** The value of Key, of any type; null when the object is null or lacks it. */
	TESKUCORE_API TSharedPtr<FJsonValue> Field(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The value of Key when it is of Type; null otherwise. */
	TESKUCORE_API TSharedPtr<FJsonValue> FieldOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, EJson Type);

	/** The string of Key; empty when missing or of another type. */
	TESKUCORE_API FString String(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The boolean of Key; unset when missing or of another type. */
	TESKUCORE_API TOptional<bool> Bool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The number of Key; unset when missing or of another type. */
	TESKUCORE_API TOptional<double> Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);

	/** The object of Key, shared; null when missing or of another type. */
	TESKUCORE_API TSharedPtr<FJsonObject> ObjectField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The value as an object; null when it is not one. */
	TESKUCORE_API TSharedPtr<FJsonObject> AsObjectOrNull(const TSharedPtr<FJsonValue>& Value);

	/** The array of Key; null when missing or of another type. */
	TESKUCORE_API const TArray<TSharedPtr<FJsonValue>>* ArrayField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The elements of Key's array, copied; empty when missing or of another type. */
	TESKUCORE_API TArray<TSharedPtr<FJsonValue>> Elements(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The object elements of Key's array, in order; other elements are skipped. */
	TESKUCORE_API TArray<TSharedPtr<FJsonObject>> Objects(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The string elements of Key's array, in order; other elements are skipped. */
	TESKUCORE_API TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
}
