// How the library records read the service's JSON: the typed reads of TeskuJsonRead.h and the
// API's text rule. Every read tolerates a null object, a missing key and a value of another type,
// so that record parsers never fail.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuApiRead
{
	using TeskuJsonRead::ArrayField;
	using TeskuJsonRead::AsObjectOrNull;
	using TeskuJsonRead::Bool;
	using TeskuJsonRead::Field;
	using TeskuJsonRead::Number;
	using TeskuJsonRead::ObjectField;
	using TeskuJsonRead::Objects;
	/** A string, number or boolean as its text; empty otherwise. */
	using UE::Tesku::Api::PlainText;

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
