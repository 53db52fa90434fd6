// TJsonReader: JSON text waiting to be read by FJsonSerializer::Deserialize, and the reason it failed.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"

/** Holds the text to read. The reading is strict JSON; see FJsonSerializer::Deserialize. */
template <class CharType = TCHAR>
class TJsonReader
{
	static_assert(std::is_same_v<CharType, TCHAR>, "The JSON reader reads TCHAR text");

public:
	explicit TJsonReader(FString InText) : Text(MoveTemp(InText)) {}
	virtual ~TJsonReader() = default;

	/** Why the last read failed, with the line and column; empty after a good read. */
	const FString& GetErrorMessage() const { return ErrorMessage; }

	const FString& GetSourceText() const { return Text; }
	void SetErrorMessage(FString InMessage) { ErrorMessage = MoveTemp(InMessage); }

private:
	FString Text;
	FString ErrorMessage;
};

/** Makes JSON readers over text. */
template <class CharType = TCHAR>
class TJsonReaderFactory
{
public:
	static TSharedRef<TJsonReader<CharType>> Create(const FString& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(JsonString);
	}
	static TSharedRef<TJsonReader<CharType>> Create(FString&& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(MoveTemp(JsonString));
	}
};
