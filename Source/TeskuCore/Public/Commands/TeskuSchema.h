// FTeskuSchema: builders of the small JSON-Schema documents that describe command parameters, and
// the validator that checks a parameter object against one.
#pragma once

#include <limits>
#include "CoreMinimal.h"
#include "Templates/Tuple.h"

class FJsonObject;
class FJsonValue;

/** One named property of an object schema, in the order it is listed. */
using FTeskuSchemaProperty = TTuple<FString, TSharedPtr<FJsonObject>>;

struct TESKUCORE_API FTeskuSchema
{
	/** Bounds that leave a number open on that side. */
	static constexpr double NoMinimum = -std::numeric_limits<double>::max();
	static constexpr double NoMaximum = std::numeric_limits<double>::max();

	/** A text; a length bound below 0 is left out. */
	static TSharedPtr<FJsonObject> String(const FString& Desc, int32 MinLength = -1, int32 MaxLength = -1);
	/** A whole number; NoMinimum and NoMaximum leave a side open. */
	static TSharedPtr<FJsonObject> Integer(const FString& Desc, double Minimum = NoMinimum, double Maximum = NoMaximum);
	/** Any number; NoMinimum and NoMaximum leave a side open. */
	static TSharedPtr<FJsonObject> Number(const FString& Desc, double Minimum = NoMinimum, double Maximum = NoMaximum);
	static TSharedPtr<FJsonObject> Bool(const FString& Desc);
	/** A text that must be one of the values (without regard to case). */
	static TSharedPtr<FJsonObject> Enum(const TArray<FString>& Values, const FString& Desc);
	/** An array; a null item schema allows any element, a count bound below 0 is left out. */
	static TSharedPtr<FJsonObject> Array(const TSharedPtr<FJsonObject>& Items, const FString& Desc, int32 MinItems = -1, int32 MaxItems = -1);
	static TSharedPtr<FJsonObject> StringArray(const FString& Desc);
	/** At least one non-empty id, at most MaxCount when that is not below 0. */
	static TSharedPtr<FJsonObject> Ids(const FString& Desc, int32 MaxCount = -1);
	/** Any object at all. */
	static TSharedPtr<FJsonObject> AnyObject(const FString& Desc);
	/** A value of any of the named types. */
	static TSharedPtr<FJsonObject> OneOfTypes(const TArray<FString>& TypeNames, const FString& Desc);
	/** An object of exactly these properties. */
	static TSharedPtr<FJsonObject> Object(const TArray<FTeskuSchemaProperty>& Properties, const TArray<FString>& Required);
	/** An object of no properties. */
	static TSharedPtr<FJsonObject> Empty();
	/** Sets "default" on the schema itself and returns it; for use while a schema is being built. */
	static TSharedPtr<FJsonObject> WithDefault(TSharedPtr<FJsonObject> Schema, const TSharedPtr<FJsonValue>& Value);

	/** True when the value is of the named type ("string", "integer", ...; null or missing is "null"). */
	static bool IsType(const TSharedPtr<FJsonValue>& Value, const FString& TypeName);
	/** The type name of a value: "integer" for a whole number, "number" for any other. */
	static FString TypeOf(const TSharedPtr<FJsonValue>& Value);
	/** The messages for the value, each starting with its path; empty when it is valid. */
	static TArray<FString> Validate(const TSharedPtr<FJsonObject>& Schema, const TSharedPtr<FJsonValue>& Value, const FString& Path);
	/** Validate of an object; a null object is checked as an empty one. */
	static TArray<FString> ValidateObject(const TSharedPtr<FJsonObject>& Schema, const TSharedPtr<FJsonObject>& Object, const FString& Path);

	FTeskuSchema& operator=(const FTeskuSchema&) { return *this; }
	FTeskuSchema& operator=(FTeskuSchema&&) { return *this; }
};
