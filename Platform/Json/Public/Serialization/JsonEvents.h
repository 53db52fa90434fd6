// A strict JSON read that builds no tree: each value is reported to a handler in document order,
// after the same checks the tree reader makes (RFC 8259, the nesting cap, number text, UTF-8 and
// lone surrogates), so a document is refused by both or by neither.
#pragma once

#include "CoreMinimal.h"

namespace UE::Json::Private
{
	/**
	 * Receives a document's values as they are read. Texts are UTF-8 that converts (TextOfUtf8 makes
	 * the FString); a number comes with its double and its text. Returning false stops the read.
	 */
	class IJsonEvents
	{
	public:
		virtual ~IJsonEvents() = default;
		virtual bool OnStartObject() = 0;
		virtual bool OnEndObject() = 0;
		virtual bool OnStartArray() = 0;
		virtual bool OnEndArray() = 0;
		virtual bool OnKey(const char* Utf8, int32 Length) = 0;
		virtual bool OnString(const char* Utf8, int32 Length) = 0;
		virtual bool OnNumber(double Number, const char* Text, int32 Length) = 0;
		virtual bool OnBool(bool bValue) = 0;
		virtual bool OnNull() = 0;

		/**
		 * Set by OnStartObject or OnStartArray: what the container holds, and its end, are then only
		 * checked, not reported (the reader clears it). A document is refused for the same faults.
		 */
		bool bSkipContainer = false;
	};

	/**
	 * Reads one whole document of UTF-8 bytes into the handler. False when it is not strict JSON, with
	 * the tree reader's message, or when the handler stopped the read (the message is then empty).
	 */
	JSON_API bool ReadDocumentEventsUtf8(const char* Text, int64 Length, IJsonEvents& Events, FString& OutError);

	/** The FString of text a handler was given. */
	JSON_API FString TextOfUtf8(const char* Utf8, int32 Length);
}
