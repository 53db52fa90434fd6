// FJsonObject: a JSON object whose fields keep their insertion order and ignore case in their names.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"

/** A JSON object. Fields live in a TMap, so names ignore case and iteration is insertion order. */
class JSON_API FJsonObject
{
public:
	/** The fields. A replaced field keeps its place; a removed one leaves a hole the next new field fills. */
	TMap<FString, TSharedPtr<FJsonValue>> Values;

	/** The field when it exists and is of the given type (None: any type), else a JSON null value. */
	template <EJson JsonType>
	TSharedPtr<FJsonValue> GetField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
		if (Field.IsValid() && (JsonType == EJson::None || Field->Type == JsonType))
		{
			return Field;
		}
		return MakeShared<FJsonValueNull>();
	}
	/** The field, or null when it does not exist. */
	TSharedPtr<FJsonValue> TryGetField(const FString& FieldName) const;
	bool HasField(const FString& FieldName) const;
	template <EJson JsonType>
	bool HasTypedField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
		return Field.IsValid() && Field->Type == JsonType;
	}
	void SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value);
	void RemoveField(const FString& FieldName);

	/** The field read as a number; 0 when missing or not a number. */
	double GetNumberField(const FString& FieldName) const;
	/** The field's number cut toward zero, held to the range of int32. */
	int32 GetIntegerField(const FString& FieldName) const;
	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, float& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int8& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int16& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int64& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint8& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint16& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint64& OutNumber) const;
	void SetNumberField(const FString& FieldName, double Number);

	/** The field read as text; empty when missing or not readable as text. */
	FString GetStringField(const FString& FieldName) const;
	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	/** Appends the elements up to the first one that does not read as text; true when all did. */
	bool TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const;
	void SetStringField(const FString& FieldName, const FString& StringValue);

	bool GetBoolField(const FString& FieldName) const;
	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;
	void SetBoolField(const FString& FieldName, bool bInValue);

	/** The field's elements; empty when missing or not an array. */
	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;
	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	bool TryGetArrayField(const FString& FieldName, TArray<TSharedPtr<FJsonValue>>& OutArray) const;
	void SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array);

	/** The field's object; a new empty object when missing or not an object. */
	TSharedPtr<FJsonObject> GetObjectField(const FString& FieldName) const;
	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;
	bool TryGetObjectField(const FString& FieldName, TSharedPtr<FJsonObject>& OutObject) const;
	/** A null object is stored as JSON null. */
	void SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject);

private:
	template <typename NumberType>
	bool TryGetNumberFieldOf(const FString& FieldName, NumberType& OutNumber) const;
};
