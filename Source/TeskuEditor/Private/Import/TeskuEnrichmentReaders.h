// The pieces of the enrichment parser: the Python-literal converter and the lenient readers of
// single fields. Only the parser and its tests use them.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "TeskuTypes.h"

class FJsonValue;

/** Any single JSON value at the top (wrapped as one array element, so trailing text is refused); null otherwise. */
TESKUEDITOR_API TSharedPtr<FJsonValue> ParseJsonValue(const FString& Text);
/** Python literal text converted to JSON text in one scan; text that is no literal comes out invalid. */
TESKUEDITOR_API FString PythonLiteralToJson(const FString& Text);
/** Copies the string literal that starts at Position as a JSON string; returns the position after it. */
TESKUEDITOR_API int32 CopyPythonString(const FString& Text, int32 Position, FString& Out);
TESKUEDITOR_API void AppendJsonEscaped(FString& Out, TCHAR Character);
/** A Python number token as JSON: no digit separators or leading plus, a digit on both sides of the point. */
TESKUEDITOR_API FString NormalizePythonNumber(const FString& Token);

/** Strings, numbers and booleans as trimmed text; "none" and "null" read as empty. */
TESKUEDITOR_API FString ReadEnrichmentString(const TSharedPtr<FJsonValue>& Value);
TESKUEDITOR_API bool ReadEnrichmentNumber(const TSharedPtr<FJsonValue>& Value, double& Out);
TESKUEDITOR_API TOptional<bool> ReadEnrichmentBool(const TSharedPtr<FJsonValue>& Value);
/** Empty, or a word that stands for a missing value ("unknown", "n/a" ...). */
TESKUEDITOR_API bool IsNullLikeText(const FString& Text);
TESKUEDITOR_API TArray<TSharedPtr<FJsonValue>> ReadValueList(const TSharedPtr<FJsonValue>& Value);
TESKUEDITOR_API TArray<FTeskuTerm> ReadTermList(const TSharedPtr<FJsonValue>& Value);
TESKUEDITOR_API TArray<FString> ReadStringList(const TSharedPtr<FJsonValue>& Value);
TESKUEDITOR_API const FTeskuTerm* FindSameTerm(const TArray<FTeskuTerm>& List, const FTeskuTerm& Term);
