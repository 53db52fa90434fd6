// How the services keep their state files: one JSON object per file, read whole, and written
// whole through the atomic file write into a folder made first.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

namespace UE::Tesku::Services
{
	/** The file's object; null when the file is missing, unreadable or not one JSON object. */
	TSharedPtr<FJsonObject> ReadJsonObject(const FString& Path);
	/** Replaces the file with the object's text (UTF-8, no byte-order mark); false with the
	 *  reason, the old file left as it was. */
	bool WriteJsonObject(const FString& Path, const TSharedRef<FJsonObject>& Object, FString* OutError = nullptr);
}
