/*
 * Builds JSON Schema fragments as plain FJsonObject trees for describing command parameters. Small
 * builders make the schema of one value, and Object gathers named ones into a closed parameter
 * object that refuses names it does not list. Typed and Numeric write the shared keywords, and a
 * limit that is not wanted is left out rather than written as a special value. The keywords must
 * stay those that ValidateInto reads, since one it does not know is passed over without a message.
 */
#include "Commands/TeskuSchema.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	// An empty description leaves the key out, which keeps nested schemas such as array items
	// short.
	TSharedPtr<FJsonObject> Typed(const TCHAR* TypeName, const FString& Desc)
	{
		TSharedPtr<FJsonObject> Schema = MakeShared<FJsonObject>();
		Schema->SetStringField(TEXT("type"), TypeName);
		if (!Desc.IsEmpty())
		{
			Schema->SetStringField(TEXT("description"), Desc);
		}
		return Schema;
	}

	// The sentinels are compared exactly, so a real bound of 0 is still written.
	TSharedPtr<FJsonObject> Numeric(const TCHAR* TypeName, const FString& Desc, double Minimum, double Maximum)
	{
		TSharedPtr<FJsonObject> Schema = Typed(TypeName, Desc);
		if (Minimum != FTeskuSchema::NoMinimum)
		{
			Schema->SetNumberField(TEXT("minimum"), Minimum);
		}
		if (Maximum != FTeskuSchema::NoMaximum)
		{
			Schema->SetNumberField(TEXT("maximum"), Maximum);
		}
		return Schema;
	}

	TArray<TSharedPtr<FJsonValue>> StringValues(const TArray<FString>& Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Text : Texts)
		{
			Values.Add(MakeShared<FJsonValueString>(Text));
		}
		return Values;
	}
}

// A negative length means no limit, so (Desc, 1, -1) writes minLength 1 and no maxLength, while 0
// is written as a real bound.
TSharedPtr<FJsonObject> FTeskuSchema::String(const FString& Desc, int32 MinLength, int32 MaxLength)
{
	TSharedPtr<FJsonObject> Schema = Typed(TEXT("string"), Desc);
	if (MinLength >= 0)
	{
		Schema->SetNumberField(TEXT("minLength"), MinLength);
	}
	if (MaxLength >= 0)
	{
		Schema->SetNumberField(TEXT("maxLength"), MaxLength);
	}
	return Schema;
}

TSharedPtr<FJsonObject> FTeskuSchema::Integer(const FString& Desc, double Minimum, double Maximum)
{
	return Numeric(TEXT("integer"), Desc, Minimum, Maximum);
}

TSharedPtr<FJsonObject> FTeskuSchema::Number(const FString& Desc, double Minimum, double Maximum)
{
	return Numeric(TEXT("number"), Desc, Minimum, Maximum);
}

TSharedPtr<FJsonObject> FTeskuSchema::Bool(const FString& Desc)
{
	return Typed(TEXT("boolean"), Desc);
}

TSharedPtr<FJsonObject> FTeskuSchema::Enum(const TArray<FString>& Values, const FString& Desc)
{
	TSharedPtr<FJsonObject> Schema = Typed(TEXT("string"), Desc);
	Schema->SetArrayField(TEXT("enum"), StringValues(Values));
	return Schema;
}

// Without Items the elements are not checked at all; the counts follow the same
// negative-means-none rule as String.
TSharedPtr<FJsonObject> FTeskuSchema::Array(const TSharedPtr<FJsonObject>& Items, const FString& Desc, int32 MinItems, int32 MaxItems)
{
	TSharedPtr<FJsonObject> Schema = Typed(TEXT("array"), Desc);
	if (Items.IsValid())
	{
		Schema->SetObjectField(TEXT("items"), Items);
	}
	if (MinItems >= 0)
	{
		Schema->SetNumberField(TEXT("minItems"), MinItems);
	}
	if (MaxItems >= 0)
	{
		Schema->SetNumberField(TEXT("maxItems"), MaxItems);
	}
	return Schema;
}

TSharedPtr<FJsonObject> FTeskuSchema::StringArray(const FString& Desc)
{
	TSharedPtr<FJsonObject> Schema = Typed(TEXT("array"), Desc);
	Schema->SetObjectField(TEXT("items"), Typed(TEXT("string"), FString()));
	return Schema;
}

// At least one id is needed and each must hold a character. With MaxCount 50 the list takes 1 to
// 50 ids; a negative MaxCount lifts the upper limit.
TSharedPtr<FJsonObject> FTeskuSchema::Ids(const FString& Desc, int32 MaxCount)
{
	return Array(String(FString(), 1, -1), Desc, 1, MaxCount);
}

TSharedPtr<FJsonObject> FTeskuSchema::AnyObject(const FString& Desc)
{
	return Typed(TEXT("object"), Desc);
}

// Writes "type" as an array of names, which Typed cannot do; ValidateInto accepts a value that
// fits at least one of them.
TSharedPtr<FJsonObject> FTeskuSchema::OneOfTypes(const TArray<FString>& TypeNames, const FString& Desc)
{
	TSharedPtr<FJsonObject> Schema = MakeShared<FJsonObject>();
	Schema->SetArrayField(TEXT("type"), StringValues(TypeNames));
	if (!Desc.IsEmpty())
	{
		Schema->SetStringField(TEXT("description"), Desc);
	}
	return Schema;
}

// A property given twice keeps its last schema. Names in Required are not compared with Properties
// here.
TSharedPtr<FJsonObject> FTeskuSchema::Object(const TArray<FTeskuSchemaProperty>& Properties, const TArray<FString>& Required)
{
	TSharedPtr<FJsonObject> Schema = Typed(TEXT("object"), FString());
	TSharedPtr<FJsonObject> PropertyObject = MakeShared<FJsonObject>();
	for (const FTeskuSchemaProperty& Property : Properties)
	{
		PropertyObject->SetObjectField(Property.Get<0>(), Property.Get<1>());
	}
	Schema->SetObjectField(TEXT("properties"), PropertyObject);
	Schema->SetBoolField(TEXT("additionalProperties"), false);
	if (Required.Num() > 0)
	{
		Schema->SetArrayField(TEXT("required"), StringValues(Required));
	}
	return Schema;
}

TSharedPtr<FJsonObject> FTeskuSchema::Empty()
{
	return Object({}, {});
}

// Changes the given schema in place and returns the same pointer, so a schema shared between
// properties would get the default everywhere. The validator does not read "default" and fills
// nothing in.
TSharedPtr<FJsonObject> FTeskuSchema::WithDefault(TSharedPtr<FJsonObject> Schema, const TSharedPtr<FJsonValue>& Value)
{
	if (Schema.IsValid())
	{
		Schema->SetField(TEXT("default"), Value);
	}
	return Schema;
}
