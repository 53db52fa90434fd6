// The thumbnail jobs: the pictures of given assets (made from a material's colour map when the
// service has none) and the pictures of the open project.
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/Library/TeskuLibraryFileNames.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"

namespace
{
	using FPicture = FTeskuLibraryService::FPicture;

	/** One project's wanted assets. */
	struct FThumbnailGroup
	{
		// The id tells ListProject which kind of listing to ask for: ungrouped, collection or
		// project.
		FString ProjectId;
		TArray<FString> AssetIds;
	};

	/** The assets of a project as the service lists them: a project, a collection or the ungrouped ones. */
	TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> ListProject(const FTeskuLibraryApi& Api, const FString& ProjectId, const FTeskuRequestOptions& Options)
	{
		// The ungrouped assets come only as part of the full project listing, so that is read and
		// its projects are dropped. This costs far more than one project's listing.
		if (ProjectId == FTeskuProjectModel::UngroupedId())
		{
			TArray<FTeskuProjectModel> Projects;
			TArray<FTeskuAssetModel> Ungrouped;
			TValueOrError<void, FTeskuError> All = Api.FetchAllProjects(Projects, Ungrouped, Options);
			if (All.HasError()) { return MakeError(All.StealError()); }
			return MakeValue(MoveTemp(Ungrouped));
		}
		if (FTeskuProjectModel::IsCollectionId(ProjectId))
		{
			// A throwaway model, used only to turn the cache's prefixed id into the collection id
			// the service expects.
			FTeskuProjectModel Collection;
			Collection.Id = ProjectId;
			return Api.FetchCollectionAssets(Collection.CollectionId(), Options);
		}
		return Api.FetchProjectAssets(ProjectId, Options);
	}

	// Looks the pictures up afresh at each call, so calling it again after the downloads shows
	// what is still missing.
	TArray<FString> Unpictured(const TArray<FString>& AssetIds, const FTeskuStorage& Storage)
	{
		return AssetIds.FilterByPredicate([&Storage](const FString& AssetId) { return FTeskuLibraryService::FindThumbnail(Storage, AssetId).IsEmpty(); });
	}
}

// Tries the cheapest source first: one listing per project for many assets, then a request per
// asset for those left over, and last a picture made from a colour map. The grouping is done here,
// on the calling thread, so the job does not read the cache.
FTeskuLibraryService::FJobResult FTeskuLibraryService::LoadThumbnails(const TArray<FString>& AssetIds)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	const FTeskuEffectiveSettings Settings = Session.StealValue();
	const FTeskuStorage Storage = Settings.Storage();

	// The array keeps the caller's order and goes into the job; the set beside it serves the
	// lookups and drops repeated ids.
	TArray<FString> Wanted;
	TSet<FString> WantedSet;
	for (const FString& AssetId : AssetIds)
	{
		// Ids that cannot name a file are skipped, as a picture is stored under its asset's id.
		if (UE::Tesku::Library::NamesNoFile(AssetId) || WantedSet.Contains(AssetId) || !FindThumbnail(Storage, AssetId).IsEmpty()) { continue; }
		WantedSet.Add(AssetId);
		Wanted.Add(AssetId);
	}
	if (Wanted.Num() == 0) { return MakeError(FTeskuError::Service(TEXT("Every thumbnail is already cached."), TEXT("nothing_to_do"))); }

	TArray<FThumbnailGroup> Groups;
	TSet<FString> Grouped;
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		FThumbnailGroup Group;
		Group.ProjectId = Project.Id;
		for (const FTeskuAssetModel& Asset : Project.Assets)
		{
			// An asset goes to the first cached project that holds it. If it is in a project and
			// also in a later collection, only the project is listed for it.
			if (!WantedSet.Contains(Asset.AssetId) || Grouped.Contains(Asset.AssetId)) { continue; }
			Grouped.Add(Asset.AssetId);
			Group.AssetIds.Add(Asset.AssetId);
		}
		if (Group.AssetIds.Num() > 0) { Groups.Add(MoveTemp(Group)); }
	}
	// Wanted assets found in no cached project; there is no listing to ask, so the job fetches
	// them singly.
	TArray<FString> Leftovers = Wanted.FilterByPredicate([&Grouped](const FString& AssetId) { return !Grouped.Contains(AssetId); });

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_ids"), UE::Tesku::Api::StringValues(Wanted));
	return FTeskuJobManager::Get().Start(TEXT("load_thumbnails"), Params, NAME_None, FString(), TEXT("Loading thumbnails..."),
		[Settings, Storage, Wanted, Groups, Leftovers](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuLibraryApi Api(Client);
			const FTeskuRequestOptions Options = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());

			TArray<FString> OneByOne = Leftovers;
			TArray<FPicture> Pictures;
			for (const FThumbnailGroup& Group : Groups)
			{
				// For a few ungrouped assets, single requests are preferred to reading the whole
				// project listing.
				if (Group.ProjectId == FTeskuProjectModel::UngroupedId() && Group.AssetIds.Num() <= UngroupedDetailLimit)
				{
					OneByOne.Append(Group.AssetIds);
					continue;
				}
				// A listing that fails counts as empty: its assets are then asked for one by one.
				TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> Listed = ListProject(Api, Group.ProjectId, Options);
				TSet<FString> Paired;
				if (Listed.HasValue())
				{
					for (const FTeskuAssetModel& Asset : Listed.GetValue())
					{
						// An asset listed without a picture address is not marked as paired, so it
						// gets a second chance through its own request.
						if (Asset.ThumbnailUrl.IsEmpty() || Paired.Contains(Asset.AssetId) || !Group.AssetIds.Contains(Asset.AssetId)) { continue; }
						Paired.Add(Asset.AssetId);
						Pictures.Emplace(Asset.AssetId, Asset.ThumbnailUrl);
					}
				}
				// Of 5 assets in a group, a listing with addresses for 3 leaves 2 to ask for
				// singly; a failed listing leaves 5.
				OneByOne.Append(Group.AssetIds.FilterByPredicate([&Paired](const FString& AssetId) { return !Paired.Contains(AssetId); }));
			}
			for (const FString& AssetId : OneByOne)
			{
				// Leaves the loop but not the job, so the addresses already found are still handed
				// on and the closing report is still made.
				if (Context.IsCancelled()) { break; }
				TValueOrError<FTeskuAssetModel, FTeskuError> Detail = Api.FetchAsset(AssetId, Options);
				// A failed request is no error here: the asset may still get a picture from its
				// colour map below.
				if (Detail.HasValue() && !Detail.GetValue().ThumbnailUrl.IsEmpty()) { Pictures.Emplace(AssetId, Detail.GetValue().ThumbnailUrl); }
			}

			const TArray<FPicture> Missing = MissingThumbnails(Pictures, Storage);
			const int32 Saved = DownloadThumbnails(Client, Missing, Storage, Context, true);

			int32 Made = 0;
			// Checked against the storage after the downloads, so an asset whose download failed
			// is tried again by way of its maps.
			const TArray<FString> StillWanted = Unpictured(Wanted, Storage);
			if (StillWanted.Num() > 0 && !Context.IsCancelled())
			{
				TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Files = Api.FetchAssetFiles(StillWanted, Options);
				if (Files.HasValue())
				{
					// True for an asset that has maps and no package, false for one with a
					// package. An asset with neither gets no entry, so nothing is noted about it.
					TMap<FString, bool> Marks;
					// Carries no cancel flag, so a map being read is not broken off; cancelling is
					// tested before the next one. The size limit bounds what a single map may
					// load.
					FTeskuRequestOptions MapOptions = UE::Tesku::Api::RequestOptions(true, nullptr);
					MapOptions.MaxBodyBytes = ColourMapMaxBytes;
					const FString Folder = Storage.ThumbnailsDir();
					for (const TPair<FString, FTeskuAssetFiles>& Answer : Files.GetValue())
					{
						if (Answer.Value.bHasPackage)
						{
							Marks.Add(Answer.Key, false);
							continue;
						}
						if (Answer.Value.Maps.Num() == 0) { continue; }
						// Marked before the albedo test, so the kind is noted even when no picture
						// can be made.
						Marks.Add(Answer.Key, true);
						const FString* Albedo = Answer.Value.Maps.Find(TEXT("albedo"));
						if (!Albedo || Albedo->IsEmpty() || Context.IsCancelled() || UE::Tesku::Library::NamesNoFile(Answer.Key)) { continue; }
						Context.Progress(FString::Printf(TEXT("Making a picture from a material's colour map (%d)..."), Made + 1), -1.0f);
						TValueOrError<TArray<uint8>, FTeskuError> Bytes = Client.DownloadBytes(*Albedo, false, MapOptions);
						if (Bytes.HasError()) { continue; }
						const FString Path = FPaths::Combine(Folder, FTeskuStorage::SafeFileName(Answer.Key) + TEXT(".png"));
						// The file name is built from an asset id, so the finished path is checked
						// to lie in the thumbnails folder before anything is written there.
						if (!FTeskuFiles::IsInsideFolder(Path, Folder)) { continue; }
						TArray<uint8> Image = Bytes.StealValue();
						// The hook is called on the game thread and the job waits for its answer.
						// The bytes are moved into the call, so Image is not usable after this.
						TValueOrError<bool, FTeskuError> Written = Context.OnMain<bool>([Image = MoveTemp(Image), Path]() -> TValueOrError<bool, FTeskuError>
							{
								const FTeskuLibraryService& Service = FTeskuLibraryService::Get();
								// With no hook bound this is false, and the picture is not counted
								// as made.
								return MakeValue(Service.MakePictureHook && Service.MakePictureHook(Image, Path));
							});
						if (Written.HasValue() && Written.GetValue()) { ++Made; }
					}
					// Sent once for the whole batch, and before the change notice below.
					if (Marks.Num() > 0) { Context.PostMain([Marks]() { FTeskuLibraryService::Get().NoteKinds(Marks); }); }
				}
			}
			Context.PostMain([]() { FTeskuLibraryService::Get().Changed(); });

			const TArray<FString> Still = Unpictured(Wanted, Storage);
			// With 10 wanted, 6 downloaded and 2 made, this reads "Loaded 8 of 10 thumbnail(s)."
			// and the next line adds the 2 made ones.
			FString Message = FString::Printf(TEXT("Loaded %d of %d thumbnail(s)."), Saved + Made, Wanted.Num());
			if (Made > 0) { Message += FString::Printf(TEXT(" %d made from a material's colour map."), Made); }
			Context.Progress(Message, 1.0f);
			Context.Info(Message);

			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("thumbnails"), Saved + Made);
			Result->SetNumberField(TEXT("from_maps"), Made);
			// The number of pictures that had to be downloaded, taken before the download. What is
			// still without a picture is in "missing".
			Result->SetNumberField(TEXT("pending"), Missing.Num());
			Result->SetArrayField(TEXT("missing"), UE::Tesku::Api::StringValues(Still));
			return MakeValue(Result);
		});
}

// An open view is passed to LoadThumbnails; a project or collection gets its own job, which needs
// just one listing.
FTeskuLibraryService::FJobResult FTeskuLibraryService::ThumbnailsJob()
{
	EnsureCacheLoaded();
	const FTeskuProjectModel* Open = GetOpenProject();
	if (!Open) { return MakeError(FTeskuError::Service(TEXT("Open a project first."), TEXT("no_project"))); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }

	TArray<FString> Wanted;
	TSet<FString> WantedSet;
	for (const FTeskuAssetModel& Asset : Open->Assets)
	{
		if (WantedSet.Contains(Asset.AssetId) || !ThumbnailPath(Asset.AssetId).IsEmpty() || UE::Tesku::Library::NamesNoFile(Asset.AssetId)) { continue; }
		WantedSet.Add(Asset.AssetId);
		Wanted.Add(Asset.AssetId);
	}
	if (Wanted.Num() == 0) { return MakeError(FTeskuError::Service(TEXT("Every thumbnail is already cached."), TEXT("nothing_to_do"))); }
	// A view is put together locally and has no listing ListProject could ask for, so its assets
	// are grouped by their real projects instead.
	if (FTeskuProjectModel::IsViewId(Open->Id))
	{
		// Keeps the first rows of the view. With a limit of 3 and 10 wanted, 3 are loaded now; a
		// later call skips those that have pictures and takes the next ones.
		if (Wanted.Num() > ViewThumbnailLimit) { Wanted.SetNum(ViewThumbnailLimit); }
		return LoadThumbnails(Wanted);
	}

	// Copied because Open points into the service's own data, which may change before the job
	// runs.
	const FString ProjectId = Open->Id;
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("project_id"), ProjectId);
	return FTeskuJobManager::Get().Start(TEXT("library_thumbnails"), Params, NAME_None, FString(), TEXT("Loading thumbnails..."),
		[Settings = Session.StealValue(), ProjectId, WantedSet](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuLibraryApi Api(Client);
			const FTeskuStorage Storage = Settings.Storage();
			TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> Listed = ListProject(Api, ProjectId, UE::Tesku::Api::RequestOptions(true, Context.CancelFlag()));
			// Here the listing is the sole source of addresses, so its failure fails the job,
			// unlike in LoadThumbnails.
			if (Listed.HasError()) { return MakeError(Listed.StealError()); }
			TArray<FPicture> Pictures;
			for (const FTeskuAssetModel& Asset : Listed.GetValue())
			{
				if (WantedSet.Contains(Asset.AssetId)) { Pictures.Emplace(Asset.AssetId, Asset.ThumbnailUrl); }
			}
			const TArray<FPicture> Missing = MissingThumbnails(Pictures, Storage);
			const int32 Saved = DownloadThumbnails(Client, Missing, Storage, Context, true);
			Context.PostMain([]() { FTeskuLibraryService::Get().Changed(); });
			// Measured against the pictures to download, not the wanted assets: if 12 were wanted,
			// 9 needed a download and 8 were saved, it reads 8 of 9.
			const FString Message = FString::Printf(TEXT("Loaded %d of %d thumbnail(s)."), Saved, Missing.Num());
			Context.Progress(Message, 1.0f);
			Context.Info(Message);
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("thumbnails"), Saved);
			Result->SetNumberField(TEXT("pending"), Missing.Num());
			return MakeValue(Result);
		});
}
