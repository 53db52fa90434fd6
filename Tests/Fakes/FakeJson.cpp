/*
 * Converts between the engine's JSON objects and UTF-8 text by way of FString, giving null for
 * text that is empty or doesn't parse as an object.
 */
#include "FakeJson.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"

std::string FakeJsonText(const TSharedPtr<FJsonObject>& Object)
{
	FString Text;
	FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text.ToUtf8();
}

TSharedPtr<FJsonObject> FakeJsonObject(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	if (Text.empty() || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(Text)), Object)) { return nullptr; }
	return Object;
}
