// FTeskuLibraryService: everything the editor knows about the account's library — the cached
// projects and collections, the open project or view, the whole-library listing, the recent and
// favourite lists and the views built from them, the selection, downloads and their progress, the
// last find, thumbnails and asset kinds — and the jobs that read and change it. Its state belongs
// to the game thread; jobs work on copies and hand their results back there. The editor module
// fills the hooks, through which the core reaches the engine (imports, materials, pictures).
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuProjectModel.h"
#include "HAL/CriticalSection.h"
#include "Services/TeskuAssetUpdate.h"
#include "Services/TeskuLibraryImportChoices.h"
#include "Services/TeskuLibraryImportRequest.h"
#include "Services/TeskuLibraryMaterialRequest.h"
#include "Services/TeskuLibraryOpenResult.h"
#include "Services/TeskuListingDemand.h"
#include "Services/TeskuTransfer.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuFavouriteList.h"
#include "Storage/TeskuProjectsCache.h"
#include "Storage/TeskuRecentList.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuHttpClient;
class FTeskuJob;
class FTeskuJobContext;
class FTeskuLibraryApi;
struct FTeskuEffectiveSettings;
struct FTeskuRequestOptions;
struct FTeskuStorage;

namespace UE::Tesku::Library
{
	struct FPrebuiltViews;
}

DECLARE_MULTICAST_DELEGATE_OneParam(FOnTeskuLibraryAssetImported, const FString& /*AssetId*/);

class TESKUCORE_API FTeskuLibraryService
{
public:
	using FJobResult = TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>;
	/** (asset id, picture address). */
	using FPicture = TTuple<FString, FString>;

	// Reading the whole library.
	/** Assets asked for by the first request of a start, new-only or full read. */
	static constexpr int32 AllFirstPage = 24;
	/** Assets asked for by every later request and every older stretch. */
	static constexpr int32 AllPageLimit = 100;
	/** Rows the listing keeps ahead of the furthest row the browser has shown. */
	static constexpr int32 AllAheadCount = 96;
	/** Rows read without a browser. */
	static constexpr int32 AllFirstRows = 120;
	/** Requests a new-only read makes before it gives the kept listing up. */
	static constexpr int32 AllTopUpRequests = 5;
	/** Older stretches one call reads at most. */
	static constexpr int32 AllMaxStretches = 40;
	/** Requests a full read makes at most. */
	static constexpr int32 AllMaxRequests = 10000;
	/** Seconds an activity note stays on the activity line. */
	static constexpr double ActivityNoteSeconds = 8.0;
	/** Seconds after a started read during which opening All starts no new one. */
	static constexpr double AllReopenSeconds = 60.0;
	/** Asset details asked for at most per page, in flight at once, and in one full read. */
	static constexpr int32 AllDetailLimit = 100;
	static constexpr int32 DetailWorkers = 6;
	static constexpr int32 FullReadDetailBudget = 300;
	/** Rows a read looks at for pictures. */
	static constexpr int32 AllPictureRows = 96;

	// Thumbnails.
	/** Threads that download thumbnails at once. */
	static constexpr int32 ThumbnailWorkers = 6;
	static constexpr double ThumbnailTimeoutSeconds = 30.0;
	/** The largest picture accepted. */
	static constexpr int64 ThumbnailMaxBytes = 32ll * 1024 * 1024;
	/** Seconds the thumbnail index is trusted without looking at the folder. */
	static constexpr double ThumbIndexMaxAgeSeconds = 2.0;
	/** Up to this many wanted assets of the ungrouped pseudo-project are looked up one by one. */
	static constexpr int32 UngroupedDetailLimit = 60;
	/** Assets of a view whose thumbnails one job loads. */
	static constexpr int32 ViewThumbnailLimit = 200;
	/** The largest colour map a picture is made from. */
	static constexpr int64 ColourMapMaxBytes = 32ll * 1024 * 1024;

	// Opening projects.
	/** A cached project opened again this soon after its last stored fetch is not read again. */
	static constexpr double ReopenThrottleSeconds = 30.0;
	/** Recent cached assets without search text read again in detail by one fetch, at most. */
	static constexpr int32 EnrichmentRecheckLimit = 12;
	/** Only assets made less than this long before a fetch are read again. */
	static constexpr double EnrichmentRecheckWindowSeconds = 86400.0;
	/** Asset ids one fetch checks for being materials, and per request. */
	static constexpr int32 KindCheckLimit = 300;
	static constexpr int32 ResolveChunkSize = 100;

	// Finding in the library.
	/** Text score for "possible" when only words were searched, or the picture missed the asset. */
	static constexpr double FindTextOnly = 0.43;
	/** Image score for "possible" when only a picture was searched. */
	static constexpr double FindImageOnly = 0.88;
	/** Least text score with which an image score counts. */
	static constexpr double FindTextAgrees = 0.40;
	static constexpr double FindMatchImage = 0.78;
	static constexpr double FindPossibleImage = 0.70;
	static constexpr double FindDefaultTolerance = 0.5;
	static constexpr int32 FindMaxResults = 20;
	/** The largest picture a find sends (5 MB). */
	static constexpr int64 FindImageMaxBytes = 5242880;
	/** Search rows tools remember at most. */
	static constexpr int32 RememberedRowsLimit = 100;

	// Importing.
	/** Auto-placed imports fill rows of this many, this far apart. */
	static constexpr int32 AutoPlaceColumns = 5;
	static constexpr double AutoPlacePitchCm = 200.0;
	/** Failed assets a summary names at most. */
	static constexpr int32 MaxReportedFailedNames = 5;
	/** The largest texture map a material import holds in memory. */
	static constexpr int64 MaterialMapMaxBytes = 128ll * 1024 * 1024;

	// Collections.
	static constexpr int32 CollectionMaxTags = 20;
	static constexpr int32 CollectionTagMaxLength = 32;
	static constexpr int32 CollectionNameMaxLength = 100;

	/** Asset entries the state reply lists for a view at most. */
	static constexpr int32 StateViewAssetLimit = 200;

	/** The process-wide service; any thread may ask for it, its state is the game thread's. */
	static FTeskuLibraryService& Get();

	// Busy keys of the library's jobs.
	static FName BusyKey() { return FName(TEXT("library")); }
	static const TCHAR* BusyMessage() { return TEXT("Library is already busy."); }
	static FName FindBusyKey() { return FName(TEXT("library_find")); }
	static const TCHAR* FindBusyMessage() { return TEXT("A library search is already running."); }
	static FName AllBusyKey() { return FName(TEXT("library_all")); }
	static const TCHAR* AllBusyMessage() { return TEXT("Your library is already being read."); }
	static FName CollectionsBusyKey() { return FName(TEXT("tesku.collections")); }
	static const TCHAR* CollectionsBusyMessage() { return TEXT("A collection change is running."); }

	// The hooks the editor module fills. Game thread only; each caller tests a hook before it calls it.
	/** Imports one downloaded package; answers the imported asset's description. */
	TFunction<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(const FTeskuLibraryImportRequest&)> ImportHook;
	/** Reads and checks a downloaded package before ImportHook gets it. Set on the game thread;
	 *  each import job takes a copy and calls it on its own thread. */
	TFunction<TValueOrError<void, FTeskuError>(const FString& PackagePath)> PreparePackageHook;
	/** Object path of the project asset imported from a library asset; empty when none. */
	TFunction<FString(const FString& AssetId)> FindImportedAssetHook;
	/** Writes a thumbnail picture (.png) made from an image's bytes; true when written. */
	TFunction<bool(const TArray<uint8>& ImageBytes, const FString& PngPath)> MakePictureHook;
	/** Every imported library asset: library asset id to object path. */
	TFunction<TMap<FString, FString>()> FindImportedAssetsHook;
	/** Builds a material asset from a library asset that has texture maps only. */
	TFunction<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(const FTeskuLibraryMaterialRequest&)> MaterialHook;

	/** Raised on the game thread when anything panels show has changed. */
	FSimpleMulticastDelegate OnChanged;
	/** Raised when an import of a library asset finished. */
	FOnTeskuLibraryAssetImported OnAssetImported;

	// The projects cache and the open project or view.
	/** The projects cache, loaded first when needed. A caller may write to it, so handing it out
	 *  counts as a change of the library (GetRevision); readers take ReadCache. */
	FTeskuProjectsCache& GetCache();
	/** The projects cache to read, loaded first when needed. */
	const FTeskuProjectsCache& ReadCache();
	/** Changes whenever the cache, the whole-library listing or the asset kinds may have changed (and
	 *  whenever the cache is handed out for writing): what is worked out from them alone stays valid
	 *  while it is the same. */
	uint64 GetRevision() const { return Revision; }
	/** Forgets everything held in memory; files, hooks, events and the find serial stay. */
	void Reset();
	/**
	 * Reads and parses the projects cache and the whole-library listing on a worker, so that their
	 * first use finds them ready (and the names in the thumbnails folder, when not known yet); the game thread takes the results over once the worker is done (or
	 * at that first use, waiting for it). A file that changed since the worker read it is read again
	 * there. Nothing when both are loaded already or a read runs.
	 */
	void PreloadFiles();
	/** A read started by PreloadFiles has not been taken over yet. */
	bool IsPreloading() const { return Preloaded.IsValid(); }
	const FString& GetOpenProjectId();
	/** The built view for a view id, the cached project or collection otherwise; null when none. */
	const FTeskuProjectModel* GetOpenProject();
	/** Opens the id, remembered in the per-project user state across restarts. */
	void SetOpenProjectId(const FString& Id);
	/** The display name of a cached project, the pseudo-project or a view; other ids unchanged. */
	FString ProjectNameOf(const FString& Id);

	/** Opens a project, collection ("collection:<id>") or view, answered from the cache or the view,
	 *  with the project's assets read again in the background when that is due. */
	TValueOrError<FTeskuLibraryOpenResult, FTeskuError> OpenProject(const FString& Id);
	/** Reads the open project (or the whole library, for All) again now. */
	TValueOrError<FTeskuLibraryOpenResult, FTeskuError> RefreshProjectAssets();

	// The recent list and the favourites.
	/** The asset was used; an empty id changes nothing. A view id as project is not stored. */
	void RecordRecent(const FString& AssetId, const FString& Name, const FString& ProjectId);
	/** True when the favourites changed. */
	bool SetFavourite(const FString& AssetId, bool bFavourite);
	/** Newest star first. */
	TArray<FString> FavouriteIds();
	bool IsFavourite(const FString& AssetId);

	// The views All, Recent and Favourites.
	/** The view, rebuilt first when stale; null for any id that is not one of the three views. */
	const FTeskuProjectModel* GetView(const FString& Id);
	/** "all", "recent", "favourites"/"favorites" and "collection-<id>" as their view ids; any
	 *  other id unchanged. */
	static FString ResolveViewId(const FString& Id);
	void InvalidateViews();
	/** Changes whenever the views' rows are written again (and only then); no two builds share one. */
	uint64 GetViewsBuild() const { return ViewsBuild; }
	/** The asset's row in All came from the whole-library listing. */
	bool IsListed(const FString& AssetId);
	/** How many rows at the start of All came from the listing: exactly the listed ones. */
	int32 ListedRowsOfAll();
	const FTeskuAllListing& GetAllListing();

	// Reading the whole library.
	/** A start, new-only or full read (bFull) as the job "load_all_assets". */
	FJobResult LoadAllAssets(bool bFull);
	/** The next older stretches as the job "load_more_assets". */
	FJobResult LoadMoreAssets();
	/** What the library browser wants read: Position is one past the furthest row of All it has
	 *  shown, Listed the rows it holds that come from the listing. */
	void SetListingDemand(ETeskuListingDemand Demand, int32 Position, int32 Listed);
	/** An older read is wanted now. */
	bool WantsMoreListing();
	/** A listing read runs. */
	bool IsListingRead() const;
	/** The running read is fetching this asset's picture. */
	bool IsPictureComing(const FString& AssetId) const;
	/** What the library does in the background; empty when idle. */
	FString Activity(bool* bOutBusy = nullptr) const;
	/** Shows a note on the activity line for ActivityNoteSeconds. */
	void SetActivityNote(const FString& Note);

	// Newer versions of imported assets, and thumbnails on disk.
	/** Imported assets with a newer minted version, sorted by name; null means the hook's map. */
	TArray<FTeskuAssetUpdate> FindUpdates(const TMap<FString, FString>* Imported = nullptr);
	/** Imports the newer versions over the imported meshes; no ids means every update. */
	FJobResult UpdateAssets(const TArray<FString>& AssetIds);
	/** An import of the asset finished: it joins a selection that is not empty. */
	void NoteImported(const FString& AssetId);
	/** The asset's picture in the thumbnails folder; empty when there is none. */
	FString ThumbnailPath(const FString& AssetId);
	/** The thumbnails folder holds a picture at all: when not, ThumbnailPath is empty for every asset. */
	bool HasThumbnails();

	/** The thumbnail file of an asset: the folder's first file (in case-insensitive order) named
	 *  the asset's safe file name with one extension; empty when none, or for an empty id. */
	static FString FindThumbnail(const FTeskuStorage& Storage, const FString& AssetId);
	/** The pairs, in order, with an id and an address, each id once, whose picture is not on disk. */
	static TArray<FPicture> MissingThumbnails(const TArray<FPicture>& Pictures, const FTeskuStorage& Storage);
	/** Downloads the pictures into the thumbnails folder, ThumbnailWorkers at a time; answers how
	 *  many were written. Job threads only. */
	static int32 DownloadThumbnails(const FTeskuHttpClient& Client, const TArray<FPicture>& Pictures, const FTeskuStorage& Storage,
		FTeskuJobContext& Context, bool bReport);
	/** ".png", ".jpg" or ".webp" from the bytes, else from the address's extension; empty otherwise. */
	static FString ImageExtension(const TArray<uint8>& Bytes, const FString& Url);

	/** The "load_thumbnails" job of the given assets that have no thumbnail yet. */
	FJobResult LoadThumbnails(const TArray<FString>& AssetIds);
	/** The thumbnails of the open project or view. */
	FJobResult ThumbnailsJob();

	// Asset kinds: material (texture maps only) or model (a package).
	static const TCHAR* KindModel() { return TEXT("model"); }
	static const TCHAR* KindMaterial() { return TEXT("material"); }
	/** "material", "model", or empty when not known. */
	FString KindOf(const FString& AssetId);
	/** KindOf is "material". */
	bool IsMaterial(const FString& AssetId);
	/** Records asset id to is-material; saves and notifies only when something changed. */
	void NoteKinds(const TMap<FString, bool>& Found);

	// Transfers, downloaded packages and the selection.
	/** A job holds the busy key "library"; OutMessage gets its busy message. */
	bool IsBusy(FString* OutMessage = nullptr) const;
	/** None removes the record; any other state sets all three fields. Any thread. */
	void SetTransfer(const FString& AssetId, ETeskuTransferState State, float Fraction, const FString& Message);
	/** A copy of the asset's transfer; a record in state None when it has none. Any thread. */
	FTeskuTransfer GetTransfer(const FString& AssetId) const;
	bool HasActiveTransfers() const;
	const TSet<FString>& GetDownloaded() const { return Downloaded; }
	/** Looks again at the packages in the downloads folder. */
	void RefreshDownloaded();
	const TSet<FString>& GetSelectedAssetIds() const { return SelectedAssetIds; }
	/** Selects or unselects assets of the open project (or the last find); answers {"selected": [...]}. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SelectAssets(const TArray<FString>& AssetIds, bool bAll, bool bSelect);
	/** The project an asset belongs to and its name; false when no record knows. */
	bool ResolveAssetProject(const FString& AssetId, FString& OutProjectId, FString& OutProjectName);
	/** The library asset id that belongs to an asset id; empty when none. */
	FString LibraryAssetIdOf(const FString& AssetId);

	// Finding in the library.
	/** Starts the "find_in_library" job by words, a picture or both; its rows become the last find. */
	FJobResult FindInLibrary(const FString& Query, const FString& ImagePath, const TArray<FString>& Kinds, int32 Limit, bool bFetchThumbnails,
		bool bWholeLibrary);
	/** A picture a find can send: none, or an existing .png, .jpg, .jpeg or .webp of at most 5 MB. */
	static TValueOrError<void, FTeskuError> CheckFindImage(const FString& ImagePath);
	/** Forgets the last find (the whole-library flag stays). */
	void ClearFind();
	/** The service's text and image searches merged and judged, best first. Job threads only. */
	static TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> SearchMerged(const FTeskuEffectiveSettings& Settings, const FString& Query,
		const TArray<uint8>& ImageBytes, const FString& ImageName, const TArray<FString>& Kinds, const FTeskuRequestOptions& Options);
	/** A words-only search with words-only verdicts. Job threads only. */
	static TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> SearchByMeaning(const FTeskuEffectiveSettings& Settings, const FString& Query,
		const TArray<FString>& Kinds, const FTeskuRequestOptions& Options);
	/** One result row per asset from the service's rows (text first), kept to the kinds when given. */
	static TArray<TSharedPtr<FJsonObject>> MergeSearchRows(const TArray<TSharedPtr<FJsonObject>>& TextRows, const TArray<TSharedPtr<FJsonObject>>& ImageRows,
		const TArray<FString>& Kinds);
	/** Writes each row's verdict and orders the rows best first (stable). */
	static void JudgeSearchResults(TArray<TSharedPtr<FJsonObject>>& Rows, bool bHasWords, bool bHasImage);
	/** "match", "possible" or "weak"; an unset score counts as 0. */
	static FString VerdictFor(TOptional<double> ImageScore, TOptional<double> TextScore, bool bHasWords, bool bHasImage);
	/** Each row's place on the tolerance slider, within its verdict's band. */
	static TArray<double> MatchStrengths(const TArray<TSharedPtr<FJsonObject>>& Rows);
	static bool PassesTolerance(double Strength, double Tolerance);
	/** Puts rows tools used in front of the remembered rows. */
	void RememberSearchRows(const TArray<TSharedPtr<FJsonObject>>& Rows);
	const TArray<TSharedPtr<FJsonObject>>& GetRememberedRows() const { return RememberedRows; }
	/** The cached assets matching every word: {"query", "matches": [...]}. */
	TSharedPtr<FJsonObject> SearchLocal(const FString& Query);

	// The last find.
	const TArray<TSharedPtr<FJsonObject>>& GetFindResults() const { return FindResults; }
	const FString& GetFindQuery() const { return FindQuery; }
	const FString& GetFindImage() const { return FindImage; }
	int32 GetFindSerial() const { return FindSerial; }
	bool IsFindWholeLibrary() const { return bFindWholeLibrary; }

	// Replies.
	/** One asset's cached record, project, mint state, package, imported asset and thumbnail. */
	TSharedPtr<FJsonObject> AssetInfo(const FString& AssetId);
	/** The library's whole state for panels and agents. */
	TSharedPtr<FJsonObject> State();

	// Imports.
	/** Starts the library import "import_assets" of the assets; no ids means the selection. */
	FJobResult ImportAssets(const TArray<FString>& AssetIds, bool bForceRedownload, bool bAutoPlace, bool bSpawn, const FString& Folder, bool bReimport,
		bool bAsLook, const FTeskuLibraryImportChoices& Choices);

	/** Queues the import behind the library's running work; OnStarted gets the job when it starts. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> QueueImport(const TArray<FString>& AssetIds, bool bForceRedownload, bool bAutoPlace, bool bSpawn,
		const FString& Folder, bool bReimport, bool bAsLook, const FTeskuLibraryImportChoices& Choices, TFunction<void(const TSharedRef<FTeskuJob>&)> OnStarted);
	/** A job holds "library" or a run waits for it. */
	bool MustQueueImport() const;

	// Keeping the cache in line with the service.
	/** Lists the projects and collections into the cache ("sync_projects"). */
	FJobResult SyncProjects();
	/** Reads one asset again into its cached record ("refresh_asset"). */
	FJobResult RefreshAsset(const FString& AssetId);

	// Collections.
	FJobResult AddToCollection(const FString& CollectionId, const TArray<FString>& AssetIds, const TArray<FString>& LibraryIds);
	FJobResult CreateCollection(const FString& Name, const TArray<FString>& AssetIds, const TArray<FString>& LibraryIds, const TArray<FString>& Tags);
	/** An empty id means the open collection. */
	FJobResult RemoveFromCollection(const FString& CollectionId, const TArray<FString>& AssetIds, const TArray<FString>& LibraryIds);
	FJobResult RenameCollection(const FString& CollectionId, const FString& NewName);
	FJobResult DeleteCollection(const FString& CollectionId);
	/** Trimmed, blank and case repeats dropped; too long or too many fail. */
	static TValueOrError<TArray<FString>, FTeskuError> CleanCollectionTags(const TArray<FString>& Tags);
	/** "collection:<id>", "collection-<id>" (any case) or "<id>" as the collection's own id. */
	static FString BareCollectionId(const FString& CollectionId);
	/** The cached collections in cache order; valid until the cache changes. */
	TArray<const FTeskuProjectModel*> Collections();

private:
	friend struct FTeskuLibraryServiceTesting;
	/** A collection change on the job thread; bOutReached once a changing request was sent. */
	using FCollectionWork = TFunction<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(const FTeskuLibraryApi&, const FTeskuRequestOptions&, bool& bOutReached)>;
	struct FListingRead;
	struct FPreloadedFiles;
	struct FListedPage;

	FTeskuLibraryService();
	FTeskuLibraryService(const FTeskuLibraryService&) = delete;
	FTeskuLibraryService& operator=(const FTeskuLibraryService&) = delete;

	/** Marks the views and the thumbnail index stale and raises OnChanged. */
	void Changed();
	/** Loads the projects cache once and settles the open project. */
	void EnsureCacheLoaded();
	/** Writes the projects cache file and marks the views stale. */
	void SaveCache();
	/** Reads the listing, the recent list and the favourites once. */
	void EnsureViewFilesLoaded();
	/** The preload's projects cache, when it read the file at Path as it is now; waits for the worker. */
	TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> TakePreloadedCache(const FString& Path);
	/** The preload's listing, when it read the file at Path as it is now; waits for the worker. */
	TOptional<FTeskuAllListing> TakePreloadedListing(const FString& Path);
	/** Takes whatever the preload read that is not loaded yet (the game thread's part of a preload). */
	void ApplyPreload();
	/** The preload's names of the thumbnails folder, when its worker is done and nothing as sure is known. */
	void TakePreloadedPictures();
	/** Waits for the preload's worker, leaving its results where they are (tests). */
	void WaitForPreloadRead() const;
	/** Rebuilds the three views when they are stale. */
	void EnsureViews();
	/** Reads the thumbnails folder again when it was never read, was marked stale or was read long enough ago. */
	void EnsureThumbnailIndex();
	/** Loads the cache and the view files; when this took both from one preload, the views its
	 *  worker built from them are taken too. */
	void LoadViewSources();
	/** The views built from the cache and listing now held; the game thread writes the two lists. */
	void TakeBuiltViews(UE::Tesku::Library::FPrebuiltViews& Built);
	/** Reads "asset_details.json" once. */
	void EnsureKindsLoaded();
	FString KindsPath() const;
	/** Writes the favourites; an unreadable file found at load is moved aside first. */
	void SaveFavourites(const FString& Path);
	/** The "open_project" job. */
	FJobResult StartFetchProject(const FString& Id, const TOptional<FTeskuProjectModel>& Known, bool bHoldBusyKey, const FString& Message);
	/** A project's or collection's assets read from the service. Job threads only. */
	static TValueOrError<FTeskuProjectModel, FTeskuError> FetchProject(const FTeskuHttpClient& Client, const FString& Id, const TOptional<FTeskuProjectModel>& Known,
		FTeskuJobContext& Context);

	/** Takes a listing, saves it and notifies. */
	void ApplyAllListing(const FTeskuAllListing& NewListing);
	/** Asset id to minted, over the cached projects. */
	TMap<FString, bool> MintedMap() const;
	/** Applies a step of a read on the game thread and waits for it. */
	static TValueOrError<void, FTeskuError> ShowListing(FTeskuJobContext& Context, const TMap<FString, bool>& Kinds, const FTeskuAllListing* Listing,
		bool bPicturesArrived, const TArray<FPicture>* Pictures);
	/** Older stretches after the end of the listing, while they are wanted. */
	static TValueOrError<void, FTeskuError> ReadOlderStretches(FListingRead& Read, FTeskuJobContext& Context, FTeskuAllListing& Listing);
	/** One page with its kinds and the details the listing leaves open. */
	static TValueOrError<FListedPage, FTeskuError> ReadListingPage(FListingRead& Read, const FString& Cursor, int32 Limit);
	/** The pictures of a range of a page that should be fetched. */
	static TArray<FPicture> PicturesWanted(FListingRead& Read, const FListedPage& Page, int32 Start, int32 Count);
	/** Downloads a pictures list and counts it in the read. */
	static int32 FetchListingPictures(FListingRead& Read, FTeskuJobContext& Context, const TArray<FPicture>& Pictures);
	/** The first entry whose count is not 0 (an unknown count is not 0), else the first entry. */
	static FString FirstWithAssets(const TArray<FTeskuProjectModel>& Projects);
	/** Replaces the cached collections with a re-read list, keeping their loaded assets. */
	void ApplyCollections(const TArray<FTeskuProjectModel>& Collections, const FString& TargetId, const TOptional<TArray<FTeskuAssetModel>>& TargetAssets);
	/** Takes out of a sync's listing what was stored since the sync started (refreshed assets, re-read
	 *  projects, a changed collection list), so the merge keeps the newer records. */
	void KeepStoredDuringSync(TArray<FTeskuProjectModel>& Listed, TArray<FTeskuAssetModel>& Ungrouped);
	/** Runs a collection change as a job under CollectionsBusyKey, then re-reads the collections. */
	FJobResult StartCollectionJob(const FString& Kind, const TSharedPtr<FJsonObject>& Params, const FString& Progress, FCollectionWork Work);
	/** A queued import left the line without starting: its assets still queued for no other import lose that state. */
	void ForgetQueuedImport(const FString& RunId);
	/** Seconds a hook call may wait for the game thread (tests shorten it). */
	static double HookTimeoutSeconds;
	/** Requests a full read makes at most (tests shorten it). */
	static int32 AllRequestBound;

	// In declaration order of the service's record.
	mutable FCriticalSection TransfersLock;
	TMap<FString, FTeskuTransfer> Transfers;
	FTeskuProjectsCache Cache;
	bool bCacheLoaded = false;
	FString CachePath;
	FString OpenProjectId;
	TSet<FString> SelectedAssetIds;
	TArray<TSharedPtr<FJsonObject>> RememberedRows;
	TMap<FString, FDateTime> ProjectFetchedAt;
	TSet<FString> Downloaded;
	bool bDownloadedKnown = false;
	TArray<TSharedPtr<FJsonObject>> FindResults;
	FString FindQuery;
	FString FindImage;
	int32 FindSerial = 0;
	bool bFindWholeLibrary = false;
	ETeskuListingDemand ListingDemand = ETeskuListingDemand::FirstRows;
	/** The two numbers given with the demand. */
	struct FDemandArgs
	{
		int32 Position = 0;
		int32 Listed = 0;
	} ListingDemandArgs;
	TSet<FString> ListedIds;
	/** Counts the listings AllListing has held; ListedIds was made from the one numbered ListedIdsOf. */
	uint32 ListingNumber = 0;
	uint32 ListedIdsOf = ~0u;
	int32 ListedRows = 0;
	FString ActivityNote;
	/** Platform seconds when the note was set. */
	double ActivityNoteAt = 0.0;
	TSet<FString> PicturesComing;
	FTeskuAllListing AllListing;
	FTeskuRecentList Recent;
	FTeskuFavouriteList Favourites;
	bool bViewFilesLoaded = false;
	FTeskuProjectModel AllView;
	FTeskuProjectModel RecentView;
	FTeskuProjectModel FavouritesView;
	bool bViewsStale = true;
	uint64 ViewsBuild = 0;
	uint64 Revision = 0;
	/** The files PreloadFiles reads; null when none is waiting to be taken over. */
	TSharedPtr<FPreloadedFiles> Preloaded;
	FDateTime AllReadStartedAt;
	TMap<FString, FString> ThumbnailIndex;
	FString ThumbnailsDir;
	double ThumbnailIndexBuiltAt = 0.0;
	bool bThumbnailIndexStale = true;
	/** The thumbnails folder's stamp when its names were read, and whether it was old enough then
	 *  that a later change of a name surely changes it. */
	FDateTime ThumbnailsStamp;
	bool bThumbnailsStampSettled = false;
	TSharedPtr<FJsonObject> KindsDocument;
	TMap<FString, bool> Kinds;
	bool bKindsLoaded = false;
	/** Queued import runs (queue id) to their asset ids. */
	TMap<FString, TArray<FString>> QueuedImports;
	/** "favourites.json" was there but unreadable when loaded: it is moved aside before the next save. */
	bool bFavouritesFileUnreadable = false;
	/** What was stored on the game thread since the running sync started. */
	struct FStoredDuringSync
	{
		bool bWatching = false;
		TSet<FString> AssetIds;
		TSet<FString> ProjectIds;
		bool bCollectionsChanged = false;
	} StoredDuringSync;
};
