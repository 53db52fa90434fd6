// FJsonValue and its kinds: one node of a JSON tree, with the engine's conversions between kinds.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"

class FJsonObject;

namespace UE::Json::Private { struct FJsonValueText; }

/** One JSON value. Reading it as another kind follows the engine's rules; a failed read gives false. */
class JSON_API FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	/** The number, or 0 when the value does not read as one. */
	double AsNumber() const;
	/** The text, or empty when the value does not read as text. */
	FString AsString() const;
	/** The truth, or false when the value does not read as a boolean. */
	bool AsBool() const;
	/** The elements, or an empty array for any other kind. */
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	/** The object, or a new empty object for any other kind. */
	TSharedPtr<FJsonObject> AsObject() const;

	virtual bool TryGetNumber(double& OutNumber) const { return false; }
	bool TryGetNumber(float& OutNumber) const;
	/** Whole-number reads round half away from zero and fail when the number is out of the type's range. */
	bool TryGetNumber(int8& OutNumber) const;
	bool TryGetNumber(int16& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	bool TryGetNumber(uint8& OutNumber) const;
	bool TryGetNumber(uint16& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(uint64& OutNumber) const;
	virtual bool TryGetString(FString& OutString) const { return false; }
	virtual bool TryGetBool(bool& OutBool) const { return false; }
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const { return false; }
	virtual bool TryGetArray(TArray<TSharedPtr<FJsonValue>>*& OutArray) { return false; }
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const { return false; }
	virtual bool TryGetObject(TSharedPtr<FJsonObject>*& OutObject) { return false; }

	bool IsNull() const { return Type == EJson::Null || Type == EJson::None; }

	/** Same kind and same content; text compares without regard to case, numbers by value. */
	static bool CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs);

	EJson Type = EJson::None;

protected:
	FJsonValue() = default;

	/** The text behind the value, when it has one, so that large whole numbers read exactly. */
	virtual const FString* GetExactText() const { return nullptr; }
	/** The text the writer puts out as it is: a string's, or a number string's; null for other values. */
	virtual const FString* GetWrittenText() const { return nullptr; }

	// The writer reads the text in place instead of through a copy.
	friend struct UE::Json::Private::FJsonValueText;
};

/** A JSON string. */
class JSON_API FJsonValueString : public FJsonValue
{
public:
	explicit FJsonValueString(const FString& InValue) : Value(InValue) { Type = EJson::String; }
	explicit FJsonValueString(FString&& InValue) : Value(MoveTemp(InValue)) { Type = EJson::String; }

	using FJsonValue::TryGetNumber;
	/** Only text that IsNumeric reads as a number. */
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetString(FString& OutString) const override { OutString = Value; return true; }
	/** "true", "yes", "on" and non-zero numbers are true, any other text false. */
	bool TryGetBool(bool& OutBool) const override;

protected:
	const FString* GetExactText() const override { return &Value; }
	const FString* GetWrittenText() const override { return &Value; }

	FString Value;
};

/** A JSON number. A number read from JSON text keeps that text, which is what it reads as text. */
class JSON_API FJsonValueNumber : public FJsonValue
{
public:
	explicit FJsonValueNumber(double InValue) : Value(InValue) { Type = EJson::Number; }
	/** A number with the text it was read from. */
	FJsonValueNumber(double InValue, FString&& InSourceText) : Value(InValue), SourceText(MoveTemp(InSourceText)) { Type = EJson::Number; }

	using FJsonValue::TryGetNumber;
	bool TryGetNumber(double& OutNumber) const override { OutNumber = Value; return true; }
	bool TryGetString(FString& OutString) const override;
	/** Any number but 0 is true. */
	bool TryGetBool(bool& OutBool) const override { OutBool = Value != 0.0; return true; }

	/** The text the number was read from; empty when it was made in code. */
	const FString& GetSourceText() const { return SourceText; }

protected:
	const FString* GetExactText() const override { return SourceText.IsEmpty() ? nullptr : &SourceText; }

	double Value;
	FString SourceText;
};

/** A JSON number held as its text, written out exactly as that text. */
class JSON_API FJsonValueNumberString : public FJsonValue
{
public:
	explicit FJsonValueNumberString(const FString& InValue) : Value(InValue) { Type = EJson::Number; }

	using FJsonValue::TryGetNumber;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetString(FString& OutString) const override { OutString = Value; return true; }
	bool TryGetBool(bool& OutBool) const override;

protected:
	const FString* GetExactText() const override { return &Value; }
	const FString* GetWrittenText() const override { return &Value; }

	FString Value;
};

/** A JSON boolean. */
class JSON_API FJsonValueBoolean : public FJsonValue
{
public:
	explicit FJsonValueBoolean(bool bInValue) : bValue(bInValue) { Type = EJson::Boolean; }

	using FJsonValue::TryGetNumber;
	/** true reads as 1, false as 0. */
	bool TryGetNumber(double& OutNumber) const override { OutNumber = bValue ? 1.0 : 0.0; return true; }
	bool TryGetString(FString& OutString) const override;
	bool TryGetBool(bool& OutBool) const override { OutBool = bValue; return true; }

protected:
	bool bValue;
};

/** A JSON array. */
class JSON_API FJsonValueArray : public FJsonValue
{
public:
	explicit FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InValue) : Value(InValue) { Type = EJson::Array; }
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InValue) : Value(MoveTemp(InValue)) { Type = EJson::Array; }

	bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override { OutArray = &Value; return true; }
	bool TryGetArray(TArray<TSharedPtr<FJsonValue>>*& OutArray) override { OutArray = &Value; return true; }

protected:
	TArray<TSharedPtr<FJsonValue>> Value;
};

/** A JSON object. */
class JSON_API FJsonValueObject : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InValue) : Value(MoveTemp(InValue)) { Type = EJson::Object; }

	bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override { OutObject = &Value; return true; }
	bool TryGetObject(TSharedPtr<FJsonObject>*& OutObject) override { OutObject = &Value; return true; }

protected:
	TSharedPtr<FJsonObject> Value;
};

/** JSON null. */
class JSON_API FJsonValueNull : public FJsonValue
{
public:
	FJsonValueNull() { Type = EJson::Null; }
};
