// FTeskuAssetModel: the system's one record of an asset in the account's library, read from the
// service's answers and kept in the library caches.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

class FJsonObject;
class FJsonValue;

/** One asset of the account's library. A record whose AssetId is empty stands for "no record". */
struct TESKUCORE_API FTeskuAssetModel
{
	/** The asset's id on the service; empty for "no record". */
	FString AssetId;
	/** The id of the asset's library entry, as the service sends it. */
	FString LibraryAssetId;
	/** The name as the service stores it (often a generated placeholder). */
	FString RawName;
	/** What people see: the enrichment's display name, else RawName, else AssetId. */
	FString Name;
	/** RawName is one the service made up for an asset of a generated image. */
	bool bPlaceholderName = false;
	/** The service's file name of the asset, kept apart from the name. */
	FString FileName;
	/** Thumbnail address from the service; never written to the cache. */
	FString ThumbnailUrl;
	/** The service's enrichment (mint) status word, as sent. */
	FString EnrichedStatus;
	/** The service can deliver a USDZ package of the asset. */
	bool bHasUsd = true;
	/** Made in a studio graph; set by callers and kept in the cache. */
	bool bFromGraph = false;
	/** The formats the service offers, in its order. */
	TArray<FString> AvailableFormats;
	/** The service's enrichment record as received; shared between copies, never changed. */
	TSharedPtr<FJsonObject> Enrichment;
	/** The enrichment's category term. */
	FString Category;
	/** The enrichment's tag terms, in the service's order. */
	TArray<FString> Tags;
	/** Lower-cased words to match local searches against (BuildSearchText). */
	FString SearchText;
	/** Creation time on the service (UTC); zero when none was given. */
	FDateTime CreatedAt;
	/** The project the record is cached under; set by callers. */
	FString ProjectId;

	/** An asset object of the service's answers. */
	static FTeskuAssetModel FromJson(const TSharedPtr<FJsonObject>& Json);
	/** A row of the library listing. */
	static FTeskuAssetModel FromLibraryRow(const TSharedPtr<FJsonObject>& Row);
	/** The cache form written by ToJson. */
	static FTeskuAssetModel FromCache(const TSharedPtr<FJsonObject>& Json);
	/** A new object in the cache form. */
	TSharedPtr<FJsonObject> ToJson() const;

	/** The name and the enrichment's descriptive terms, white space collapsed, lower-cased. */
	static FString BuildSearchText(const FString& Name, const TSharedPtr<FJsonObject>& Enrichment);
	/** The text of one enrichment term (a string or a small object). */
	static FString TermString(const TSharedPtr<FJsonValue>& Value);
	/** Milliseconds since 1970 or ISO 8601 text; the zero time for anything else. */
	static FDateTime ParseTimestamp(const TSharedPtr<FJsonValue>& Value);
	/** A name the service generated ("generated", "image", "<x>-image-<number>", blank). */
	static bool IsPlaceholderName(const FString& Name);

	/** "minted", "minting", "failed" or "not_minted" for an enrichment status word. */
	static FString MintStateOf(const FString& Status);
	FString MintState() const { return MintStateOf(EnrichedStatus); }
	/** Minted on the service; an enrichment without a status counts as minted. */
	bool IsMinted() const;
	bool IsPending() const;
	bool IsFailed() const;

	static const TCHAR* MintedState() { return TEXT("minted"); }
	static const TCHAR* MintingState() { return TEXT("minting"); }
	static const TCHAR* FailedState() { return TEXT("failed"); }
	static const TCHAR* NotMintedState() { return TEXT("not_minted"); }
};
