// Small helpers of the JSON suite: read text into a tree and write a tree back as text.
#pragma once

#include <string>

#include "CoreMinimal.h"
#include "Serialization/JsonSerializer.h"

namespace JsonTest
{
	/** Any one value, or null with the reader's message in OutError. */
	inline TSharedPtr<FJsonValue> ReadValue(const FString& Text, FString* OutError = nullptr)
	{
		TSharedPtr<FJsonValue> Value;
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		if (!FJsonSerializer::Deserialize(Reader, Value))
		{
			if (OutError) { *OutError = Reader->GetErrorMessage(); }
			return nullptr;
		}
		return Value;
	}

	inline TSharedPtr<FJsonObject> ReadObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		return FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object) ? Object : nullptr;
	}

	inline FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		return FJsonSerializer::Serialize(Object, Writer) ? Out : FString(TEXT("<failed>"));
	}

	inline FString Pretty(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		const auto Writer = TJsonWriterFactory<>::Create(&Out);
		return FJsonSerializer::Serialize(Object, Writer) ? Out : FString(TEXT("<failed>"));
	}

	/** One value on its own, written condensed. */
	inline FString CondensedValue(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		return FJsonSerializer::Serialize(Value, FString(), Writer) ? Out : FString(TEXT("<failed>"));
	}

	inline FString Keys(const FJsonObject& Object)
	{
		FString Out;
		for (const auto& Pair : Object.Values)
		{
			Out += Out.IsEmpty() ? Pair.Key : TEXT(",") + Pair.Key;
		}
		return Out;
	}

	/** Arrays nested Depth deep, as UTF-8 text. */
	inline std::string NestedArrays(int32 Depth)
	{
		return std::string((size_t)Depth, '[') + std::string((size_t)Depth, ']');
	}
}
