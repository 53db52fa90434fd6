// FTeskuJson: independent deep copies of JSON trees, so that no two owners share mutable parts.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

struct TESKUCORE_API FTeskuJson
{
	/** A new object with deep copies of every field, in order; never null (a null source gives an empty object). */
	static TSharedPtr<FJsonObject> DeepCopy(const TSharedPtr<FJsonObject>& Object);
	/** A new value, deep-copied; a null pointer or a value of no type gives a JSON null. */
	static TSharedPtr<FJsonValue> DeepCopy(const TSharedPtr<FJsonValue>& Value);

	FTeskuJson& operator=(const FTeskuJson&) { return *this; }
	FTeskuJson& operator=(FTeskuJson&&) { return *this; }
};
