// Number text of the JSON module: strict reading and shortest writing.
#pragma once

#include "CoreMinimal.h"

namespace UE::Json::Private
{
	/** True when the text is one number in JSON's grammar (no sign but '-', no leading zeros, no "1." or ".5"). */
	bool IsJsonNumberText(const TCHAR* Text, int32 Length);
	inline bool IsJsonNumberText(const FString& Text) { return IsJsonNumberText(*Text, Text.Len()); }

	/** The correctly rounded double of JSON number text; false when the text is not a number or too large. */
	bool TryParseJsonNumber(const TCHAR* Text, int32 Length, double& OutNumber);
	/** The same, of number text in UTF-8. */
	bool TryParseJsonNumber(const char* Text, int32 Length, double& OutNumber);

	/** Whether TryParseJsonNumber reads the UTF-8 number text, without making its double where that is sure. */
	bool IsReadableJsonNumber(const char* Text, int32 Length);

	/** JSON number text, or else text that IsNumeric, as a double. */
	bool TryParseNumberText(const FString& Text, double& OutNumber);

	/** An optional sign and digits only, within the type's range. */
	bool TryParseWholeNumber(const FString& Text, int64& OutNumber);
	bool TryParseWholeNumber(const FString& Text, uint64& OutNumber);

	/**
	 * A double as JSON: whole numbers within 2^53 without a fraction, others in the shortest text that
	 * reads back the same, and null for infinities and NaN, which JSON cannot hold.
	 */
	void AppendJsonNumber(FString& Out, double Value);
	void AppendJsonNumber(FString& Out, float Value);
	void AppendJsonNumber(FString& Out, int64 Value);
	void AppendJsonNumber(FString& Out, uint64 Value);

	/** The text as a quoted JSON string: quotes, backslashes and control characters escaped, the rest as it is. */
	void AppendJsonString(FString& Out, const FString& Value);
}
