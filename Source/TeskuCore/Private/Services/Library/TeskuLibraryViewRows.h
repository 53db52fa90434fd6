// Writing the views' rows from the projects cache, the whole-library listing and the two lists:
// one code for the game thread's builds and for the views the preload's worker builds ahead.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuProjectModel.h"
#include "Services/TeskuLibraryIdRef.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"
#include "Storage/TeskuRecentEntry.h"

namespace UE::Tesku::Library
{
	/**
	 * Fills a view again over its old record: rows are handed out in order over the old ones, and
	 * Finish drops what is left. Every other field is as a new view's.
	 */
	class FViewWriter
	{
	public:
		FViewWriter(FTeskuProjectModel& InView, const TCHAR* Id, const TCHAR* Name);
		FTeskuAssetModel& Next()
		{
			if (Used == View.Assets.Num()) { View.Assets.AddDefaulted(); }
			return View.Assets[Used++];
		}
		int32 NumWritten() const { return Used; }
		void Finish();

	private:
		FTeskuProjectModel& View;
		int32 Used = 0;
	};

	/** Where a list entry's row comes from: the asset's first cached record and its project, else its listing row. */
	struct FRowSource
	{
		const FTeskuAssetModel* Cached = nullptr;
		const FString* CachedProject = nullptr;
		const FTeskuAssetModel* Listed = nullptr;
	};

	/**
	 * Each asset once, from the first project (collections aside) that holds it, and the listing's
	 * rows by id. The maps point at the records' own ids, so no id is copied to build them; they
	 * live no longer than the cache and listing they were made from.
	 */
	struct FViewSources
	{
		struct FCached
		{
			const FTeskuAssetModel* Asset;
			const FString* ProjectId;
		};

		explicit FViewSources(const FTeskuProjectsCache& Cache);

		/** Writes All (the listed rows first, then the cached ones the listing leaves out); fills
		 *  Listed and ListingRow as it goes. Answers how many rows came from the listing. */
		int32 WriteAll(FTeskuProjectModel& View, const FTeskuAllListing& Listing);
		FRowSource Find(const FString& AssetId) const;

		TMap<FIdRef, FCached> CachedAsset;
		TArray<TPair<FIdRef, const FTeskuAssetModel*>> CacheOrder;
		TSet<FIdRef> Listed;
		TMap<FIdRef, const FTeskuAssetModel*> ListingRow;
	};

	/** Writes a view of a list's entries, each row found through Find (FRowSource(const FString&)). */
	template <typename FindType>
	void WriteListView(FTeskuProjectModel& View, const TCHAR* Id, const TCHAR* Name, const TArray<FTeskuRecentEntry>& Entries, const FindType& Find);

	/**
	 * The views made from a cache and a listing away from the game thread, with what the game
	 * thread needs to write the two lists' views when it takes them: the asset positions by id
	 * hash, which stay true of the same cache and listing once they are moved.
	 */
	struct FPrebuiltViews
	{
		FTeskuProjectModel All;
		int32 ListedRows = 0;
		TSet<FString> ListedIds;

		static FPrebuiltViews Build(const FTeskuProjectsCache& Cache, const FTeskuAllListing& Listing);
		/** The sources of an asset in the cache and listing the views were built from. */
		FRowSource Find(const FString& AssetId, const FTeskuProjectsCache& Cache, const FTeskuAllListing& Listing) const;

	private:
		/** An asset's first record: Project INDEX_NONE for a listing row at Asset. */
		struct FAt
		{
			uint32 Hash;
			int32 Project;
			int32 Asset;
		};
		/** Sorted by hash. */
		TArray<FAt> CachedAt;
		TArray<FAt> ListedAt;
	};

	FTeskuAssetModel EntryRow(const FTeskuRecentEntry& Entry);

	template <typename FindType>
	void WriteListView(FTeskuProjectModel& View, const TCHAR* Id, const TCHAR* Name, const TArray<FTeskuRecentEntry>& Entries, const FindType& Find)
	{
		FViewWriter Writer(View, Id, Name);
		for (const FTeskuRecentEntry& Entry : Entries)
		{
			FTeskuAssetModel& Row = Writer.Next();
			const FRowSource Source = Find(Entry.AssetId);
			if (Source.Cached)
			{
				Row = *Source.Cached;
				Row.ProjectId = *Source.CachedProject;
			}
			else if (Source.Listed) { Row = *Source.Listed; }
			else { Row = EntryRow(Entry); }
			if (Row.ProjectId.IsEmpty()) { Row.ProjectId = Entry.ProjectId.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : Entry.ProjectId; }
		}
		Writer.Finish();
	}
}
