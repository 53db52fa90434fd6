// FJsonSerializer: JSON text to the value tree and back.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"

namespace UE::Json::Private
{
	/** Reads one whole JSON document; false with a message (line and column) when it is not strict JSON. */
	JSON_API bool ParseDocument(const FString& Text, bool bNumbersAsStrings, TSharedPtr<FJsonValue>& OutValue, FString& OutError);
	/** The same, of UTF-8 bytes (a file's), read without a UTF-16 copy of the whole text. */
	JSON_API bool ParseDocumentUtf8(const char* Text, int64 Length, bool bNumbersAsStrings, TSharedPtr<FJsonValue>& OutValue, FString& OutError);
	/**
	 * The same, leaving out the values at a path of member names ("*" steps into each element of an
	 * array): they are checked as strictly as the rest, so the answer is the same, but not built.
	 */
	JSON_API bool ParseDocumentUtf8(const char* Text, int64 Length, bool bNumbersAsStrings, TConstArrayView<const TCHAR*> LeftOut, TSharedPtr<FJsonValue>& OutValue, FString& OutError);
	/** Appends the object as condensed JSON in UTF-8, as the condensed writer would write it; false for a cycle or too deep a tree. */
	JSON_API bool WriteObjectUtf8(const FJsonObject& Object, TArray<uint8>& Out);

	/** Write a tree into a writer; false when it holds a cycle or nests deeper than MaxNestingDepth. */
	JSON_API bool WriteObject(FJsonWriterBase& Writer, const FJsonObject& Object);
	JSON_API bool WriteArray(FJsonWriterBase& Writer, const TArray<TSharedPtr<FJsonValue>>& Array);
	JSON_API bool WriteValue(FJsonWriterBase& Writer, const TSharedPtr<FJsonValue>& Value, const FString& Identifier);
}

/** Reads and writes JSON documents. */
class FJsonSerializer
{
public:
	enum class EFlags : uint8
	{
		None = 0,
		/** Numbers become FJsonValueNumberString, keeping their text when written back. */
		StoreNumbersAsStrings = 1,
	};

	/** The document must be one object. OutObject is left alone when reading fails. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonObject>& OutObject, EFlags Flags = EFlags::None)
	{
		TSharedPtr<FJsonValue> Value;
		if (!Read(*Reader, Flags, Value))
		{
			return false;
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Value->Type != EJson::Object || !Value->TryGetObject(Object))
		{
			Reader->SetErrorMessage(TEXT("The document is not a JSON object."));
			return false;
		}
		OutObject = *Object;
		return true;
	}

	/** The document must be one array. OutArray is left alone when reading fails. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray, EFlags Flags = EFlags::None)
	{
		TSharedPtr<FJsonValue> Value;
		if (!Read(*Reader, Flags, Value))
		{
			return false;
		}
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (Value->Type != EJson::Array || !Value->TryGetArray(Array))
		{
			Reader->SetErrorMessage(TEXT("The document is not a JSON array."));
			return false;
		}
		OutArray = *Array;
		return true;
	}

	/** Any one JSON value, scalars included. OutValue is left alone when reading fails. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonValue>& OutValue, EFlags Flags = EFlags::None)
	{
		return Read(*Reader, Flags, OutValue);
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		return Finish(UE::Json::Private::WriteObject(*Writer, *Object), *Writer, bCloseWriter);
	}

	/** A null object writes nothing and gives false. */
	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		return Object.IsValid() && Serialize(Object.ToSharedRef(), Writer, bCloseWriter);
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		return Finish(UE::Json::Private::WriteArray(*Writer, Array), *Writer, bCloseWriter);
	}

	/** A value, as a member named Identifier of the object being written, or on its own when Identifier is empty. */
	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonValue>& Value, const FString& Identifier, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		return Finish(UE::Json::Private::WriteValue(*Writer, Value, Identifier), *Writer, bCloseWriter);
	}

private:
	template <class CharType>
	static bool Read(TJsonReader<CharType>& Reader, EFlags Flags, TSharedPtr<FJsonValue>& OutValue)
	{
		FString Error;
		TSharedPtr<FJsonValue> Value;
		const bool bNumbersAsStrings = ((uint8)Flags & (uint8)EFlags::StoreNumbersAsStrings) != 0;
		if (!UE::Json::Private::ParseDocument(Reader.GetSourceText(), bNumbersAsStrings, Value, Error))
		{
			Reader.SetErrorMessage(MoveTemp(Error));
			return false;
		}
		Reader.SetErrorMessage(FString());
		OutValue = MoveTemp(Value);
		return true;
	}

	static bool Finish(bool bWritten, UE::Json::Private::FJsonWriterBase& Writer, bool bCloseWriter)
	{
		if (!bWritten)
		{
			return false;
		}
		return !bCloseWriter || Writer.Close();
	}
};
