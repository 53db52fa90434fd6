/*
 * Reads command parameters out of a JSON object without raising errors. A missing object, a
 * missing field or a value that cannot be converted gives the caller's default, or a null object
 * from Obj. Callers that must tell an absent field from a wrong one have to look at the object
 * themselves.
 */
#include "Commands/TeskuParams.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

bool FTeskuParams::Has(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name)
{
	if (!Params.IsValid())
	{
		return false;
	}
	const TSharedPtr<FJsonValue> Field = Params->TryGetField(Name);
	// An explicit JSON null counts as not given.
	return Field.IsValid() && !Field->IsNull();
}

FString FTeskuParams::Str(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, const FString& Default)
{
	FString Text;
	return Params.IsValid() && Params->TryGetStringField(Name, Text) ? Text : Default;
}

bool FTeskuParams::Bool(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, bool Default)
{
	bool bValue = false;
	return Params.IsValid() && Params->TryGetBoolField(Name, bValue) ? bValue : Default;
}

int32 FTeskuParams::Int(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, int32 Default)
{
	double Number = 0.0;
	if (!Params.IsValid() || !Params->TryGetNumberField(Name, Number) || std::isnan(Number))
	{
		return Default;
	}
	// Schemas bound their whole numbers; anything past int32 is held to its range rather than cast.
	const double Rounded = std::floor(Number + 0.5);
	if (Rounded <= (double)MIN_int32)
	{
		return MIN_int32;
	}
	if (Rounded >= (double)MAX_int32)
	{
		return MAX_int32;
	}
	return (int32)Rounded;
}

double FTeskuParams::Num(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, double Default)
{
	double Number = 0.0;
	return Params.IsValid() && Params->TryGetNumberField(Name, Number) ? Number : Default;
}

TSharedPtr<FJsonObject> FTeskuParams::Obj(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name)
{
	TSharedPtr<FJsonObject> Object;
	if (Params.IsValid() && Params->TryGetObjectField(Name, Object))
	{
		return Object;
	}
	return nullptr;
}

TArray<FString> FTeskuParams::Strings(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name)
{
	TArray<FString> Texts;
	if (Params.IsValid())
	{
		Params->TryGetStringArrayField(Name, Texts);
	}
	// Without a params object this is an empty array, which looks the same as an empty list that
	// was sent.
	return Texts;
}
