/*
 * Copies a JSON tree so that changes to the copy's objects and arrays never reach the source. The
 * two overloads call each other, one level of nesting per call, so the recursion is as deep as the
 * tree.
 */
#include "TeskuJson.h"

TSharedPtr<FJsonObject> FTeskuJson::DeepCopy(const TSharedPtr<FJsonObject>& Object)
{
	TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	if (Object.IsValid())
	{
		for (const auto& Field : Object->Values)
		{
			Copy->SetField(Field.Key, DeepCopy(Field.Value));
		}
	}
	return Copy;
}

// A null pointer becomes a JSON null, so the copy holds no null pointers.
TSharedPtr<FJsonValue> FTeskuJson::DeepCopy(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
	{
		return MakeShared<FJsonValueNull>();
	}
	switch (Value->Type)
	{
	case EJson::String:
		return MakeShared<FJsonValueString>(Value->AsString());
	case EJson::Number:
		return MakeShared<FJsonValueNumber>(Value->AsNumber());
	case EJson::Boolean:
		return MakeShared<FJsonValueBoolean>(Value->AsBool());
	case EJson::Array:
	{
		TArray<TSharedPtr<FJsonValue>> Elements;
		const TArray<TSharedPtr<FJsonValue>>* Source = nullptr;
		if (Value->TryGetArray(Source))
		{
			Elements.Reserve(Source->Num());
			for (const TSharedPtr<FJsonValue>& Element : *Source) { Elements.Add(DeepCopy(Element)); }
		}
		return MakeShared<FJsonValueArray>(Elements);
	}
	case EJson::Object:
	{
		const TSharedPtr<FJsonObject>* Source = nullptr;
		return MakeShared<FJsonValueObject>(DeepCopy(Value->TryGetObject(Source) ? *Source : TSharedPtr<FJsonObject>()));
	}
	// JSON null and the None type both end here.
	default:
		return MakeShared<FJsonValueNull>();
	}
}
