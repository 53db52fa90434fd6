// ObjectTools: the editor's helpers for object names and for deleting objects.
#pragma once

#include "CoreMinimal.h"

class UObject;
struct FAssetData;

namespace ObjectTools
{
	/** The name with every character that object names may not hold turned into "_". */
	ASSETTOOLS_API FString SanitizeObjectName(const FString& InObjectName);
	/** The text with every character of InvalidChars turned into "_". */
	ASSETTOOLS_API FString SanitizeInvalidChars(const FString& InText, const FString& InvalidChars);
	/**
	 * Deletes the assets that nothing outside them refers to (loaded objects or saved packages);
	 * the others are left. Answers how many were deleted.
	 */
	ASSETTOOLS_API int32 DeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation = true);
	/**
	 * Deletes the assets whatever refers to them: references in loaded objects and in saved
	 * packages become null (those packages are saved), files are removed, the objects become
	 * garbage. Assets on read-only roots are refused. Answers how many were deleted.
	 */
	ASSETTOOLS_API int32 ForceDeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool bShowConfirmation = true);
	/** DeleteObjects of the loaded assets. */
	ASSETTOOLS_API int32 DeleteAssets(const TArray<FAssetData>& AssetsToDelete, bool bShowConfirmation = true);
}
