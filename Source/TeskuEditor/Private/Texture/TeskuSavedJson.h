// The texture jobs' JSON state files in Saved/Tesku (retexture_pending.json, pbr_queue.json,
// assemblies.json): where they are, the tolerant reader and the writer; and the two JSON builders
// their records use.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"

class FJsonObject;

namespace TeskuTexture
{
	/** The absolute path of the file in the folder "Tesku" of the project's Saved folder. */
	TESKUEDITOR_API FString SavedFilePath(const FString& FileName);
	/** The file's top-level object; a new empty object when it is missing, unreadable, not JSON or not an object. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> ReadSavedJson(const FString& FileName);
	/**
	 * Replaces the file with the object as pretty JSON (tabs, CR LF, UTF-8 without a byte-order
	 * mark), creating the folder. A reader never finds half a file: on failure the old file stays,
	 * the failure is logged with the path, and the answer is false.
	 */
	TESKUEDITOR_API bool WriteSavedJson(const FString& FileName, const TSharedPtr<FJsonObject>& Object);

	/** The text, or JSON null for the empty text. */
	TESKUEDITOR_API TSharedPtr<FJsonValue> JsonStringOrNull(const FString& Text);
	/** One JSON string per text, in order. */
	TESKUEDITOR_API TArray<TSharedPtr<FJsonValue>> JsonStringArray(const TArray<FString>& Texts);
}
