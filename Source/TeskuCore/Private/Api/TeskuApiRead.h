// How the library records read the service's JSON, beside the shared readers of TeskuApiJson.h:
// every read tolerates a null object, a missing key and a value of another type, so that record
// parsers never fail.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuApiRead
{
	using UE::Tesku::Api::ArrayField;
	using UE::Tesku::Api::AsObjectOrNull;
	using UE::Tesku::Api::ObjectField;
	/** A string, number or boolean as its text; empty otherwise. */
	using UE::Tesku::Api::PlainText;

	/** The value of Key, or null when the object is null or lacks it. */
	inline TSharedPtr<FJsonValue> Field(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return Object.IsValid() ? Object->TryGetField(Key) : TSharedPtr<FJsonValue>();
	}

	/** The boolean of Key; unset when missing or of another JSON type. */
	inline TOptional<bool> Bool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Field(Object, Key);
		if (!Value.IsValid() || Value->Type != EJson::Boolean) { return TOptional<bool>(); }
		return Value->AsBool();
	}

	/** The number of Key; unset when missing or of another JSON type. */
	inline TOptional<double> Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Field(Object, Key);
		if (!Value.IsValid() || Value->Type != EJson::Number) { return TOptional<double>(); }
		return Value->AsNumber();
	}

	/** The object elements of Key, in order; other elements are skipped. */
	inline TArray<TSharedPtr<FJsonObject>> Objects(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<TSharedPtr<FJsonObject>> Out;
		if (const TArray<TSharedPtr<FJsonValue>>* Elements = ArrayField(Object, Key))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Elements)
			{
				if (TSharedPtr<FJsonObject> Row = AsObjectOrNull(Element)) { Out.Add(MoveTemp(Row)); }
			}
		}
		return Out;
	}

	/** The first non-empty text among the keys, in order. */
	inline FString FirstString(const TSharedPtr<FJsonObject>& Object, std::initializer_list<const TCHAR*> Keys)
	{
		for (const TCHAR* Key : Keys)
		{
			FString Text = PlainText(Object, Key);
			if (!Text.IsEmpty()) { return Text; }
		}
		return FString();
	}
}
