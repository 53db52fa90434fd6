// The working state of one whole-library read and one page as the page reader gives it.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuLibraryApi.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "Storage/TeskuStorage.h"

struct FTeskuLibraryService::FListedPage
{
	/** The page's rows in service order, without ids the read took before. */
	TArray<FTeskuAssetModel> Assets;
	/** One per row: 1 when the row counts as minted. */
	TArray<uint8> Minted;
	/** Kinds learnt while reading the page (true: material). */
	TMap<FString, bool> Kinds;
	/** Rows the service returned, before repeats were dropped. */
	int32 Returned = 0;
	/** Where the next older page starts; empty when none. */
	FString NextCursor;
	bool bHasMore = false;
};

/** Made on the job's thread from what the job captured; owned by the job body. */
struct FTeskuLibraryService::FListingRead
{
	FListingRead(const FTeskuEffectiveSettings& Settings, const std::atomic<bool>* CancelFlag)
		: Client(Settings.ApiKey, Settings.ApiEndpoint), Api(Client), Storage(Settings.Storage())
	{
		Options.Cancel = CancelFlag;
	}
	FListingRead(const FListingRead&) = delete;
	FListingRead& operator=(const FListingRead&) = delete;

	FTeskuHttpClient Client;
	FTeskuLibraryApi Api;
	FTeskuRequestOptions Options;
	FTeskuStorage Storage;
	/** The listing's rows when the read began, by id; empty in an older read. */
	TMap<FString, FTeskuAssetModel> KnownRows;
	/** Whether the projects cache holds the asset minted. */
	TMap<FString, bool> MintedById;
	/** Kinds known so far: the kinds cache at the start, plus what the read learns. */
	TMap<FString, bool> KindById;
	/** Ids taken in this read. */
	TSet<FString> Seen;
	/** Cursors this read has asked with: a listing that leads back to one of them goes round in a circle. */
	TSet<FString> AskedCursors;
	int32 DetailsAsked = 0;
	int32 DetailBudget = MAX_int32;
	int32 MaterialsFound = 0;
	int32 PicturesFetched = 0;
	/** Rows the read may still look at for pictures. */
	int32 PictureBudget = FTeskuLibraryService::AllPictureRows;
	/** Called with the page built so far while its details are still asked for. */
	TFunction<void(const FListedPage&)> OnPartial;
};
