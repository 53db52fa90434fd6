// FTeskuImportTags: the gameplay tags an import gives an asset's record (created in the project's
// "TeskuTags.ini" when new), the tag-safe form of vocabulary words, and the source package's digest.
#pragma once

#include "CoreMinimal.h"

class UObject;
class UTeskuAssetUserData;

class TESKUEDITOR_API FTeskuImportTags
{
public:
	/** At most this many tags new to the project are created by one call, so one package cannot flood the tag file. */
	static constexpr int32 MaxNewTagsPerCall = 64;
	/** The tag source the importer's tags are added to. */
	static const TCHAR* const TagSourceName;

	/** The tag-safe spelling of a word, TeskuTags::MakeTagSafe. */
	static FString MakeTagSafe(const FString& Text);
	/** The tag names the record's vocabulary gives, in order, each once (without case). */
	static TArray<FString> CollectTagNames(const UTeskuAssetUserData& Record);
	/**
	 * Replaces the record's gameplay tags with those of its vocabulary, creating missing ones; with an
	 * asset, also stores their names as its "TeskuTags" metadata. The number of tags the record holds.
	 */
	static int32 WriteImportGameplayTags(UObject* Asset, UTeskuAssetUserData* Record, TArray<FString>& Warnings);
	/** The file's SHA-256 as 64 lower-case hex digits, read in pieces; "" when it cannot be read. */
	static FString HashFileSha256(const FString& Path);
};
