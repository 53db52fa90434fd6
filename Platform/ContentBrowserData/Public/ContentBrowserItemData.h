// FContentBrowserItemDataAttributeValue: one attribute of a Content Browser item (a string, a name
// or a text), as the browser's filters and columns read it.
#pragma once

#include "CoreMinimal.h"

enum class EContentBrowserItemDataAttributeValueType : uint8
{
	None,
	String,
	Name,
	Text,
};

class CONTENTBROWSERDATA_API FContentBrowserItemDataAttributeValue
{
public:
	FContentBrowserItemDataAttributeValue() = default;
	explicit FContentBrowserItemDataAttributeValue(const FString& InValue) : ValueType(EContentBrowserItemDataAttributeValueType::String), StringValue(InValue) {}
	explicit FContentBrowserItemDataAttributeValue(const TCHAR* InValue) : FContentBrowserItemDataAttributeValue(FString(InValue)) {}
	explicit FContentBrowserItemDataAttributeValue(FName InValue) : ValueType(EContentBrowserItemDataAttributeValueType::Name), NameValue(InValue) {}
	explicit FContentBrowserItemDataAttributeValue(const FText& InValue) : ValueType(EContentBrowserItemDataAttributeValueType::Text), TextValue(InValue) {}

	bool IsValid() const { return ValueType != EContentBrowserItemDataAttributeValueType::None; }
	EContentBrowserItemDataAttributeValueType GetValueType() const { return ValueType; }

	/** The value as the type it was made with; other types give an empty value. */
	const FString& GetValueString() const { return StringValue; }
	FName GetValueName() const { return NameValue; }
	const FText& GetValueText() const { return TextValue; }

	/** The value in the asked form, converted from the stored one. */
	template <typename T>
	T GetValue() const;

private:
	EContentBrowserItemDataAttributeValueType ValueType = EContentBrowserItemDataAttributeValueType::None;
	FString StringValue;
	FName NameValue;
	FText TextValue;
};

template <>
CONTENTBROWSERDATA_API FString FContentBrowserItemDataAttributeValue::GetValue<FString>() const;
template <>
CONTENTBROWSERDATA_API FName FContentBrowserItemDataAttributeValue::GetValue<FName>() const;
template <>
CONTENTBROWSERDATA_API FText FContentBrowserItemDataAttributeValue::GetValue<FText>() const;
