// The lenient reader of the service's enrichment text: JSON, or a Python literal (single quotes,
// True, None, tuples, trailing commas), whose fields may be strings that hold further literals.
// The text is converted, never evaluated.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuEnrichment.h"

class FJsonValue;

/** Parses the text into Out (reset first; RawJson is the text, kept on failure too); false with OutError on failure. */
TESKUEDITOR_API bool ParseEnrichment(const FString& Text, FTeskuEnrichment& Out, FString* OutError = nullptr);
/** The trimmed text as JSON, else as a Python literal; null when it is neither. */
TESKUEDITOR_API TSharedPtr<FJsonValue> ParseJsonOrPythonLiteral(const FString& Text);
/** A string holding an object, array or tuple text becomes the parsed value; anything else is returned unchanged. */
TESKUEDITOR_API TSharedPtr<FJsonValue> UnwrapNestedLiteral(const TSharedPtr<FJsonValue>& Value);
/** One vocabulary term from an object ({value, token, qcode, source}), a plain value or a nested literal. */
TESKUEDITOR_API FTeskuTerm ReadEnrichmentTerm(const TSharedPtr<FJsonValue>& Value);
