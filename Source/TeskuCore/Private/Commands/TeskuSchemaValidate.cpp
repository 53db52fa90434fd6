// The validator of parameter schemas: every fault is collected, each message led by the path of
// the offending value; only a type mismatch stops the checks below that value.
#include "Commands/TeskuSchema.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	// A missing pointer and a JSON null count as the same thing throughout the validator.
	bool IsNullValue(const TSharedPtr<FJsonValue>& Value)
	{
		return !Value.IsValid() || Value->IsNull();
	}

	// The type is tested first because TryGetNumber also converts numeric strings; without it the
	// text "5" would pass as a number.
	bool ReadNumber(const TSharedPtr<FJsonValue>& Value, double& OutNumber)
	{
		return Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(OutNumber);
	}

	/** A schema bound read as a number and cut to int32; bounds beyond int32 are held to its range. */
	bool ReadBound(const FJsonObject& Schema, const TCHAR* Key, int32& OutBound)
	{
		double Number = 0.0;
		// NaN has no integer form, so such a bound counts as not given.
		if (!Schema.TryGetNumberField(Key, Number) || std::isnan(Number))
		{
			return false;
		}
		const double Cut = std::trunc(Number);
		// The range is tested before the cast, as casting a double outside int32 is undefined. 2.9
		// becomes 2, and 1e12 becomes MAX_int32.
		OutBound = Cut <= (double)MIN_int32 ? MIN_int32 : (Cut >= (double)MAX_int32 ? MAX_int32 : (int32)Cut);
		return true;
	}

	/** Equality of an enum member and a value: same JSON type, texts without regard to case. */
	bool EnumEquals(const TSharedPtr<FJsonValue>& Member, const TSharedPtr<FJsonValue>& Value)
	{
		const bool bMemberNull = IsNullValue(Member);
		const bool bValueNull = IsNullValue(Value);
		if (bMemberNull || bValueNull)
		{
			// Null matches null and nothing else, which also lets the code below use both
			// pointers.
			return bMemberNull && bValueNull;
		}
		// There is no conversion between types: the text "1" does not match the number 1.
		if (Member->Type != Value->Type)
		{
			return false;
		}
		switch (Value->Type)
		{
		case EJson::String:
		{
			FString A, B;
			Member->TryGetString(A);
			Value->TryGetString(B);
			return A.Len() == B.Len() && A.Equals(B, ESearchCase::IgnoreCase);
		}
		case EJson::Number:
		{
			double A = 0.0, B = 0.0;
			return Member->TryGetNumber(A) && Value->TryGetNumber(B) && A == B;
		}
		case EJson::Boolean:
		{
			bool bA = false, bB = false;
			return Member->TryGetBool(bA) && Value->TryGetBool(bB) && bA == bB;
		}
		// Arrays and objects do not match as enum members, even when their contents are equal.
		default:
			return false;
		}
	}

	// Texts are quoted and other members stand bare, so a message can tell '2' from 2, as in
	// ['auto', 2].
	FString EnumListText(const TArray<TSharedPtr<FJsonValue>>& Members)
	{
		TArray<FString> Parts;
		for (const TSharedPtr<FJsonValue>& Member : Members)
		{
			FString Text;
			if (Member.IsValid())
			{
				Member->TryGetString(Text);
			}
			const bool bIsText = Member.IsValid() && Member->Type == EJson::String;
			Parts.Add(bIsText ? FString::Printf(TEXT("'%s'"), *Text) : Text);
		}
		return FString::Printf(TEXT("[%s]"), *FString::Join(Parts, TEXT(", ")));
	}

	/** The accepted type names of a schema, or false when it names none. */
	bool ReadTypeNames(const FJsonObject& Schema, TArray<FString>& OutNames)
	{
		const TSharedPtr<FJsonValue> TypeField = Schema.TryGetField(TEXT("type"));
		if (!TypeField.IsValid())
		{
			return false;
		}
		if (TypeField->Type == EJson::Array)
		{
			Schema.TryGetStringArrayField(TEXT("type"), OutNames);
			return true;
		}
		FString Name;
		if (Schema.TryGetStringField(TEXT("type"), Name))
		{
			OutNames.Add(Name);
			return true;
		}
		return false;
	}

	// Calls itself for array elements and object fields, adding to one shared list. Path grows on
	// the way down, for example from params to params.items[2].name. Value is taken by copy so
	// that it can be replaced below.
	void ValidateInto(const TSharedPtr<FJsonObject>& Schema, TSharedPtr<FJsonValue> Value, const FString& Path, TArray<FString>& Out)
	{
		// No schema means no rules, so any value passes.
		if (!Schema.IsValid())
		{
			return;
		}
		if (!Value.IsValid())
		{
			// The checks below read Value->Type directly, so a missing value is turned into a real
			// JSON null first.
			Value = MakeShared<FJsonValueNull>();
		}

		TArray<FString> TypeNames;
		if (ReadTypeNames(*Schema, TypeNames))
		{
			bool bFits = false;
			for (const FString& TypeName : TypeNames)
			{
				bFits = bFits || FTeskuSchema::IsType(Value, TypeName);
			}
			if (!bFits)
			{
				Out.Add(FString::Printf(TEXT("%s must be %s"), *Path, *FString::Join(TypeNames, TEXT(" or "))));
				// Range, length and field checks would only repeat the same mistake for a value of
				// the wrong type.
				return;
			}
		}

		const TArray<TSharedPtr<FJsonValue>>* EnumMembers = nullptr;
		if (Schema->TryGetArrayField(TEXT("enum"), EnumMembers))
		{
			bool bFound = false;
			for (const TSharedPtr<FJsonValue>& Member : *EnumMembers)
			{
				bFound = bFound || EnumEquals(Member, Value);
			}
			if (!bFound)
			{
				// No return here: a value outside the enum still goes through the remaining
				// checks.
				Out.Add(FString::Printf(TEXT("%s must be one of %s"), *Path, *EnumListText(*EnumMembers)));
			}
		}

		double Number = 0.0;
		if (ReadNumber(Value, Number))
		{
			double Bound = 0.0;
			// Written as a negated >= so that NaN, which fails every comparison, is reported here.
			// The maximum test lets NaN through, so it gets one message when both bounds exist.
			// Both bounds are inclusive.
			if (ReadNumber(Schema->TryGetField(TEXT("minimum")), Bound) && !(Number >= Bound))
			{
				Out.Add(FString::Printf(TEXT("%s must be >= %s"), *Path, *FString::SanitizeFloat(Bound, 1)));
			}
			if (ReadNumber(Schema->TryGetField(TEXT("maximum")), Bound) && Number > Bound)
			{
				Out.Add(FString::Printf(TEXT("%s must be <= %s"), *Path, *FString::SanitizeFloat(Bound, 1)));
			}
		}

		if (Value->Type == EJson::String)
		{
			FString Text;
			Value->TryGetString(Text);
			int32 Bound = 0;
			// Len counts TCHARs, so where TCHAR is 16 bits wide a character outside the basic
			// plane counts as two.
			if (ReadBound(*Schema, TEXT("minLength"), Bound) && Text.Len() < Bound)
			{
				Out.Add(FString::Printf(TEXT("%s must be at least %d characters"), *Path, Bound));
			}
			if (ReadBound(*Schema, TEXT("maxLength"), Bound) && Text.Len() > Bound)
			{
				Out.Add(FString::Printf(TEXT("%s must be at most %d characters"), *Path, Bound));
			}
		}

		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (Value->Type == EJson::Array && Value->TryGetArray(Elements))
		{
			int32 Bound = 0;
			if (ReadBound(*Schema, TEXT("minItems"), Bound) && Elements->Num() < Bound)
			{
				Out.Add(FString::Printf(TEXT("%s must hold at least %d item(s)"), *Path, Bound));
			}
			if (ReadBound(*Schema, TEXT("maxItems"), Bound) && Elements->Num() > Bound)
			{
				Out.Add(FString::Printf(TEXT("%s must hold at most %d item(s)"), *Path, Bound));
			}
			const TSharedPtr<FJsonObject>* Items = nullptr;
			// Elements are checked even when their count is already wrong, so the caller gets all
			// the messages at once.
			if (Schema->TryGetObjectField(TEXT("items"), Items))
			{
				for (int32 Index = 0; Index < Elements->Num(); ++Index)
				{
					ValidateInto(*Items, (*Elements)[Index], FString::Printf(TEXT("%s[%d]"), *Path, Index), Out);
				}
			}
		}

		const TSharedPtr<FJsonObject>* Object = nullptr;
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		// Fields are looked at only if the schema has "properties". A schema from AnyObject
		// therefore accepts any content, and "required" has no effect without "properties".
		if (Value->Type == EJson::Object && Value->TryGetObject(Object) && Object->IsValid()
			&& Schema->TryGetObjectField(TEXT("properties"), Properties) && Properties->IsValid())
		{
			TArray<FString> Required;
			Schema->TryGetStringArrayField(TEXT("required"), Required);
			for (const FString& Name : Required)
			{
				// A field set to null counts as present here; whether null is allowed is left to
				// the type check of its own schema.
				if (!(*Object)->HasField(Name))
				{
					Out.Add(FString::Printf(TEXT("%s.%s is required"), *Path, *Name));
				}
			}

			// Without the keyword unknown fields are allowed; FTeskuSchema::Object always writes
			// false, so its schemas refuse them.
			bool bAdditional = true;
			if (Schema->HasField(TEXT("additionalProperties")))
			{
				Schema->TryGetBoolField(TEXT("additionalProperties"), bAdditional);
			}

			for (const auto& Field : (*Object)->Values)
			{
				const FString FieldPath = FString::Printf(TEXT("%s.%s"), *Path, *Field.Key);
				const TSharedPtr<FJsonObject>* PropertySchema = nullptr;
				if ((*Properties)->TryGetObjectField(Field.Key, PropertySchema) && PropertySchema->IsValid())
				{
					ValidateInto(*PropertySchema, Field.Value, FieldPath, Out);
				}
				else if (!bAdditional)
				{
					Out.Add(FString::Printf(TEXT("%s is not a known parameter"), *FieldPath));
				}
			}
		}
	}
}

// Null is settled first, so the later branches can use Value without a check. A whole number fits
// both "number" and "integer", and an unknown type name fits nothing.
bool FTeskuSchema::IsType(const TSharedPtr<FJsonValue>& Value, const FString& TypeName)
{
	if (TypeName == TEXT("null"))
	{
		return IsNullValue(Value);
	}
	if (IsNullValue(Value))
	{
		return false;
	}
	if (TypeName == TEXT("string"))
	{
		return Value->Type == EJson::String;
	}
	if (TypeName == TEXT("boolean"))
	{
		return Value->Type == EJson::Boolean;
	}
	if (TypeName == TEXT("array"))
	{
		return Value->Type == EJson::Array;
	}
	if (TypeName == TEXT("object"))
	{
		return Value->Type == EJson::Object;
	}
	double Number = 0.0;
	if (TypeName == TEXT("number"))
	{
		return ReadNumber(Value, Number);
	}
	if (TypeName == TEXT("integer"))
	{
		// Compares the number with its nearest whole number, allowing for rounding noise:
		// 3.0000000001 passes, while 2.5 is 0.5 away from 3 and fails. Infinity and NaN are not
		// integers.
		return ReadNumber(Value, Number) && std::isfinite(Number) && std::fabs(Number - std::floor(Number + 0.5)) <= 1e-9;
	}
	return false;
}

// Gives the narrowest name, so 4.0 is "integer" and 4.5 is "number".
FString FTeskuSchema::TypeOf(const TSharedPtr<FJsonValue>& Value)
{
	if (IsNullValue(Value))
	{
		return TEXT("null");
	}
	switch (Value->Type)
	{
	case EJson::String: return TEXT("string");
	case EJson::Number: return IsType(Value, TEXT("integer")) ? TEXT("integer") : TEXT("number");
	case EJson::Boolean: return TEXT("boolean");
	case EJson::Array: return TEXT("array");
	case EJson::Object: return TEXT("object");
	default: return TEXT("null");
	}
}

// An empty result means the value is valid. Path is the name that leads each message.
TArray<FString> FTeskuSchema::Validate(const TSharedPtr<FJsonObject>& Schema, const TSharedPtr<FJsonValue>& Value, const FString& Path)
{
	TArray<FString> Messages;
	ValidateInto(Schema, Value, Path, Messages);
	return Messages;
}

// A missing object is checked as an empty one, so the caller is told which required fields are
// absent instead of getting a type message.
TArray<FString> FTeskuSchema::ValidateObject(const TSharedPtr<FJsonObject>& Schema, const TSharedPtr<FJsonObject>& Object, const FString& Path)
{
	const TSharedPtr<FJsonObject> Checked = Object.IsValid() ? Object : MakeShared<FJsonObject>();
	return Validate(Schema, MakeShared<FJsonValueObject>(Checked), Path);
}
