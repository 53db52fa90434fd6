// Reading the recipe manifest: the file itself (size-capped) and the small value shapes its keys
// hold (number pairs, triples, colours, wave lists).
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

namespace TeskuRecipeContent
{
	/** A manifest larger than this is refused as unreadable rather than read into memory. */
	constexpr int64 MaxManifestBytes = 16 * 1024 * 1024;

	/** "manifest.json" of the source folder as a JSON object; null when it is missing, too large, not JSON or not an object. */
	TSharedPtr<FJsonObject> ReadManifest(const FString& SourceDir);

	/** The numbers of the array under Key when it holds at least MinCount elements; false (Out untouched) otherwise. */
	bool ReadNumbers(const FJsonObject& Object, const TCHAR* Key, int32 MinCount, TArray<double>& OutNumbers);

	/** The first two numbers of the array under Key into Out; false, Out untouched, for fewer than two. */
	bool ReadPair(const FJsonObject& Object, const TCHAR* Key, FVector2D& Out);

	/** The member of Object named Key (without regard to case) when it is an object; null otherwise. */
	TSharedPtr<FJsonObject> FindObjectMember(const FJsonObject& Object, const FString& Key);

	/** Whether the array under Key names at least one element. */
	bool HasListItems(const FJsonObject& Object, const TCHAR* Key);
}
