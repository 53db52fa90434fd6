// The library import ("import_assets"): chosen assets resolved to their projects, their packages
// (or a material's texture maps) downloaded, with one retry, and handed to the editor's import
// and material hooks; and imports queued behind the library's running work.
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Services/TeskuQueuedRun.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

// Resolves the chosen ids to items on the calling side, then runs them as one background job.
// ImportAssets copies everything the job needs into a setup and starts it; RunImport imports
// packages found on disk first, then downloads the rest in up to two passes. Each item goes
// through the import or material hook on the main thread, and its failure is recorded without
// stopping the others, while a cancel ends the whole job. QueueImport stores the same arguments in
// the run queue and calls ImportAssets when its turn comes. Transfer states in the library service
// show each asset's progress throughout.
double FTeskuLibraryService::HookTimeoutSeconds = 600.0;

namespace
{
	/** One asset of an import job. */
	struct FTeskuImportItem
	{
		FString AssetId;
		FString LibraryAssetId;
		FString Name;
		FString ProjectId;
		FString ProjectName;
		bool bMinted = false;
		/** A package already on disk; empty when it must be downloaded. */
		FString LocalPath;
		/** Where the download goes. */
		FString PackagePath;
	};

	/** What the job's progress texts say. */
	struct FTeskuImportWording
	{
		bool bDownloading = false;
		bool bSpawn = false;
		int32 Count = 0;

		// Index is the 1-based position of the current item, and 0 asks for the text without a
		// position. The position is capped at Count because callers pass "handled + 1", which goes
		// past the end on the retry pass: with 4 assets all handled, 5 is shown as "4 of 4".
		FString Text(int32 Index) const
		{
			const TCHAR* Verb = bDownloading ? TEXT("Downloading") : TEXT("Importing");
			const TCHAR* Where = bSpawn ? TEXT("into the level") : TEXT("into the project");
			if (Count == 1) { return FString::Printf(TEXT("%s 1 asset %s..."), Verb, Where); }
			if (Index > 0) { return FString::Printf(TEXT("%s %d of %d assets %s..."), Verb, FMath::Min(Index, Count), Count, Where); }
			return FString::Printf(TEXT("%s %d assets %s..."), Verb, Count, Where);
		}
	};

	/** The job's copy of what the caller chose. */
	struct FTeskuImportSetup
	{
		TArray<FTeskuImportItem> Items;
		bool bAutoPlace = false;
		bool bSpawn = true;
		FString Folder;
		bool bReimport = false;
		bool bAsLook = true;
		FTeskuLibraryImportChoices Choices;
		FTeskuImportWording Wording;
		/** How long a hook call may wait for the game thread. */
		double HookTimeoutSeconds = 600.0;
		/** The editor's read and check of a package, run on the job's thread. */
		TFunction<TValueOrError<void, FTeskuError>(const FString&)> PreparePackage;
	};

	// The name is followed by the first eight characters of the id, so that two assets with the
	// same name can be told apart: name "Oak" with id "0123456789ab" gives "Oak (01234567)". Items
	// without a name carry their id as the name, and then the id is returned whole.
	FString ImportLabel(const FString& AssetId, const FString& Name)
	{
		if (Name.IsEmpty() || Name == AssetId) { return AssetId; }
		return FString::Printf(TEXT("%s (%s)"), *Name, *AssetId.Left(8));
	}

	TArray<TSharedPtr<FJsonValue>> ObjectValues(const TArray<TSharedPtr<FJsonObject>>& Objects)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TSharedPtr<FJsonObject>& Object : Objects) { Values.Add(MakeShared<FJsonValueObject>(Object)); }
		return Values;
	}

	// Writes the job's parameters from the resolved items, so the ids listed are those really
	// imported, without duplicates, even when the caller passed none and the selection was used.
	// Surface alignment, location, placeholder and update targets appear only when they were
	// chosen.
	TSharedPtr<FJsonObject> ImportParams(const FTeskuImportSetup& Setup, bool bForceRedownload)
	{
		const FTeskuLibraryImportChoices& Choices = Setup.Choices;
		TArray<FString> Ids;
		for (const FTeskuImportItem& Item : Setup.Items) { Ids.Add(Item.AssetId); }
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetArrayField(TEXT("assets"), UE::Tesku::Api::StringValues(Ids));
		Params->SetBoolField(TEXT("force_redownload"), bForceRedownload);
		Params->SetBoolField(TEXT("auto_place"), Setup.bAutoPlace);
		Params->SetBoolField(TEXT("spawn"), Setup.bSpawn);
		Params->SetStringField(TEXT("folder"), Setup.Folder);
		Params->SetBoolField(TEXT("reimport"), Setup.bReimport);
		Params->SetBoolField(TEXT("as_look"), Setup.bAsLook);
		Params->SetBoolField(TEXT("keep_parts"), Choices.bKeepParts);
		Params->SetBoolField(TEXT("set_ground"), Choices.bSetGround);
		if (Choices.bAlignToSurface) { Params->SetBoolField(TEXT("align_to_surface"), true); }
		if (Choices.Location.IsSet())
		{
			// Engine centimetres become metres here, so X = 250 is written as 2.5. The rotation
			// goes out in degrees in the order roll, pitch, yaw, and only together with a
			// location.
			const FVector& Location = Choices.Location.GetValue();
			Params->SetArrayField(TEXT("location"), {MakeShared<FJsonValueNumber>(Location.X * 0.01), MakeShared<FJsonValueNumber>(Location.Y * 0.01),
				MakeShared<FJsonValueNumber>(Location.Z * 0.01)});
			Params->SetArrayField(TEXT("rotation_deg"), {MakeShared<FJsonValueNumber>(Choices.Rotation.Roll), MakeShared<FJsonValueNumber>(Choices.Rotation.Pitch),
				MakeShared<FJsonValueNumber>(Choices.Rotation.Yaw)});
		}
		if (!Choices.Placeholder.IsEmpty()) { Params->SetStringField(TEXT("placeholder"), Choices.Placeholder); }
		if (Choices.UpdateTargets.Num() > 0)
		{
			const TSharedPtr<FJsonObject> Targets = MakeShared<FJsonObject>();
			for (const TPair<FString, FString>& Target : Choices.UpdateTargets) { Targets->SetStringField(Target.Key, Target.Value); }
			Params->SetObjectField(TEXT("update_targets"), Targets);
		}
		return Params;
	}

	/** The running import: its results, failures and counters. Lives on the job's thread. */
	class FTeskuImportRun
	{
	public:
		FTeskuImportRun(const FTeskuImportSetup& InSetup, FTeskuJobContext& InContext)
			: Setup(InSetup), Context(InContext)
		{
		}

		// Both references belong to the caller, so the setup and the context must outlive the run.
		// RunImport meets this by creating the run as a local of its own.
		const FTeskuImportSetup& Setup;
		FTeskuJobContext& Context;
		TArray<TSharedPtr<FJsonObject>> Imported;
		TArray<TSharedPtr<FJsonObject>> Materials;
		TArray<TSharedPtr<FJsonObject>> Failed;
		// One label for each entry of Failed, in the same order; the summary text is built from
		// these.
		TArray<FString> FailedLabels;
		/** Items handled so far. */
		int32 Handled = 0;

		int32 Count() const { return Setup.Wording.Count; }
		// Takes the number of items already finished, so callers pass Handled - 1 while an item is
		// being worked on: the third of four shows 2 / 4 = 0.5. A count of zero is divided as one.
		float Fraction(int32 Done) const { return (float)FMath::Max(Done, 0) / (float)FMath::Max(Count(), 1); }

		// Records a final failure in the four places that show it: the transfer state, the labels
		// for the summary, the job's log and the result's "failed" list. Call it once for each
		// item, or the item is counted twice.
		void Fail(const FTeskuImportItem& Item, const FString& Reason)
		{
			FTeskuLibraryService::Get().SetTransfer(Item.AssetId, ETeskuTransferState::Failed, -1.0f, Reason);
			const FString Label = ImportLabel(Item.AssetId, Item.Name);
			FailedLabels.Add(Label);
			Context.Error(FString::Printf(TEXT("%s: %s"), *Label, *Reason));
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("asset_id"), Item.AssetId);
			Entry->SetStringField(TEXT("name"), Item.Name);
			Entry->SetStringField(TEXT("error"), Reason);
			Failed.Add(Entry);
		}

		void Finished(const FTeskuImportItem& Item)
		{
			FTeskuLibraryService::Get().SetTransfer(Item.AssetId, ETeskuTransferState::Done, -1.0f, FString());
			// The recents and the imported mark are updated through the main thread, since this
			// runs on the job's thread. The strings are copied into the callback because it may
			// run after the item is gone.
			Context.PostMain([AssetId = Item.AssetId, Name = Item.Name, ProjectId = Item.ProjectId]()
				{
					FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					Service.NoteImported(AssetId);
					Service.RecordRecent(AssetId, Name, ProjectId);
				});
		}

		/** Hands one package to the import hook. */
		TValueOrError<void, FTeskuError> ImportOne(const FTeskuImportItem& Item, const FString& PackagePath)
		{
			FTeskuLibraryService::Get().SetTransfer(Item.AssetId, ETeskuTransferState::Importing, -1.0f, FString());
			const FTeskuLibraryImportChoices& Choices = Setup.Choices;
			FTeskuLibraryImportRequest Request;
			Request.AssetId = Item.AssetId;
			Request.LibraryAssetId = Item.LibraryAssetId;
			Request.ProjectId = Item.ProjectId;
			Request.ProjectName = Item.ProjectName;
			Request.Name = Item.Name;
			Request.bMinted = Item.bMinted;
			Request.PackagePath = PackagePath;
			Request.bSpawn = Setup.bSpawn;
			Request.Folder = Setup.Folder;
			Request.bReimport = Setup.bReimport;
			Request.bAsLook = Setup.bAsLook;
			Request.bKeepParts = Choices.bKeepParts;
			Request.bSetGround = Choices.bSetGround;
			Request.bAlignToSurface = Choices.bAlignToSurface;
			// The index counts successful imports and not the item's place in the list, so a
			// failed package leaves no gap in the grid below. It also means the next package gets
			// index 0 again when the first one fails, and with it the placeholder.
			Request.Index = Imported.Num();
			Request.Count = Count();
			if (const FString* Target = Choices.UpdateTargets.Find(Item.AssetId))
			{
				// An asset with an update target replaces that existing asset, so the job-wide
				// choices are overridden for this item alone: it is reimported, nothing is spawned
				// and no look is made.
				Request.bReimport = true;
				Request.ReimportTarget = *Target;
				Request.bSpawn = false;
				Request.bAsLook = false;
			}
			Request.Location = Choices.Location.Get(FVector::ZeroVector);
			Request.Rotation = Choices.Rotation;
			if (Setup.bAutoPlace)
			{
				// Lays the packages out in rows of AutoPlaceColumns, one pitch apart. If there
				// were 4 columns, index 5 would land in column 5 % 4 = 1 and row 5 / 4 = 1. The
				// offset is turned by the chosen rotation before it is added, so the grid follows
				// the placement's own axes.
				const double Pitch = FTeskuLibraryService::AutoPlacePitchCm;
				const FVector Offset((Request.Index % FTeskuLibraryService::AutoPlaceColumns) * Pitch, (Request.Index / FTeskuLibraryService::AutoPlaceColumns) * Pitch, 0.0);
				Request.Location += Choices.Rotation.RotateVector(Offset);
			}
			if (Request.Index == 0) { Request.Placeholder = Choices.Placeholder; }

			// A package is read and checked here, off the game thread: a large or hostile one is
			// refused without the editor or the servers waiting for it.
			if (Setup.PreparePackage)
			{
				TValueOrError<void, FTeskuError> Prepared = Setup.PreparePackage(PackagePath);
				if (Prepared.HasError()) { return MakeError(Prepared.StealError()); }
			}
			// The hook is looked up and called on the main thread, and this thread waits for its
			// answer for at most the setup's timeout. A hook that was never registered becomes an
			// ordinary error, which Settle turns into a failed item.
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Context.OnMain<TSharedPtr<FJsonObject>>(
				[&Request]() -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
				{
					const FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					if (!Service.ImportHook) { return MakeError(FTeskuError::Internal(TEXT("No import pipeline is registered."))); }
					return Service.ImportHook(Request);
				},
				Setup.HookTimeoutSeconds);
			if (Answer.HasError()) { return MakeError(Answer.StealError()); }
			// A hook may succeed with a null answer; an empty object takes its place so that the
			// result still has an entry with the asset id and package path. An asset id written by
			// the hook is kept.
			TSharedPtr<FJsonObject> Entry = Answer.GetValue().IsValid() ? Answer.GetValue() : MakeShared<FJsonObject>();
			if (!Entry->HasField(TEXT("asset_id"))) { Entry->SetStringField(TEXT("asset_id"), Item.AssetId); }
			Entry->SetStringField(TEXT("usdz_path"), PackagePath);
			Imported.Add(Entry);
			Finished(Item);
			return MakeValue();
		}

		/** Builds a material from downloaded maps through the material hook. */
		TValueOrError<void, FTeskuError> BuildMaterial(const FTeskuImportItem& Item, TMap<FString, TArray<uint8>> Maps)
		{
			FTeskuLibraryService::Get().SetTransfer(Item.AssetId, ETeskuTransferState::Importing, -1.0f, FString());
			FTeskuLibraryMaterialRequest Request;
			Request.AssetId = Item.AssetId;
			Request.Name = Item.Name;
			Request.Maps = MoveTemp(Maps);
			// Same hand-over as in ImportOne, with the maps passed in memory and no package file.
			// Without a material hook the error carries its own code, and Settle fails just this
			// asset.
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Context.OnMain<TSharedPtr<FJsonObject>>(
				[&Request]() -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
				{
					const FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					if (!Service.MaterialHook)
					{
						return MakeError(FTeskuError::Service(TEXT("This asset is a material (maps only), and nothing here can build one."), TEXT("no_material_builder")));
					}
					return Service.MaterialHook(Request);
				},
				Setup.HookTimeoutSeconds);
			if (Answer.HasError()) { return MakeError(Answer.StealError()); }
			TSharedPtr<FJsonObject> Entry = Answer.GetValue().IsValid() ? Answer.GetValue() : MakeShared<FJsonObject>();
			// Here the id and name are written over whatever the hook put in its answer. The entry
			// goes to Materials and not to Imported, so materials do not use up places in the
			// auto-place grid.
			Entry->SetStringField(TEXT("asset_id"), Item.AssetId);
			Entry->SetStringField(TEXT("name"), Item.Name);
			Materials.Add(Entry);
			Finished(Item);
			return MakeValue();
		}

		/** A hook's or step's error: a cancel ends the job, anything else fails the item. */
		TValueOrError<void, FTeskuError> Settle(const FTeskuImportItem& Item, TValueOrError<void, FTeskuError> Outcome)
		{
			if (Outcome.HasValue()) { return MakeValue(); }
			if (Outcome.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Outcome.StealError()); }
			Fail(Item, Outcome.GetError().Message);
			return MakeValue();
		}
	};

	/** Removes the transfers of the job's items that are still under way, on every way out. */
	struct FTeskuImportTransfersGuard
	{
		// Refers to the setup's list, which must stay alive until the guard is destroyed.
		const TArray<FTeskuImportItem>& Items;
		~FTeskuImportTransfersGuard()
		{
			for (const FTeskuImportItem& Item : Items)
			{
				// Only active transfers are reset, so the outcomes already recorded for other
				// items stay visible after a cancel or an early return.
				if (FTeskuLibraryService::Get().GetTransfer(Item.AssetId).IsActive())
				{
					FTeskuLibraryService::Get().SetTransfer(Item.AssetId, ETeskuTransferState::None, -1.0f, FString());
				}
			}
		}
	};

	/** The whole job body. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunImport(const FTeskuEffectiveSettings& Settings, const FTeskuImportSetup& Setup, FTeskuJobContext& Context)
	{
		FTeskuLibraryService& Service = FTeskuLibraryService::Get();
		const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
		const FTeskuLibraryApi Api(Client);
		// The job's cancel flag goes into each request, so a cancel can also stop a running
		// transfer. It then comes back as an error of kind Cancelled, which is checked for after
		// each call and never counted as a failed item.
		const FTeskuRequestOptions Options = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());
		// Maps are held in memory and not streamed to a file, so their requests get a size limit
		// of their own. Package downloads keep the plain options.
		FTeskuRequestOptions MapOptions = Options;
		MapOptions.MaxBodyBytes = FTeskuLibraryService::MaterialMapMaxBytes;
		const FTeskuImportTransfersGuard Guard{Setup.Items};
		FTeskuImportRun Run(Setup, Context);
		const FTeskuImportWording& Wording = Setup.Wording;

		// All items are marked as waiting before the first one starts. The guard already exists at
		// this point, so a cancel during the first item clears the marks of all the others.
		for (const FTeskuImportItem& Item : Setup.Items) { Service.SetTransfer(Item.AssetId, ETeskuTransferState::Queued, -1.0f, FString()); }

		// Holds pointers into Setup.Items, which is const here and so cannot reallocate under
		// them.
		TArray<const FTeskuImportItem*> ToDownload;
		for (const FTeskuImportItem& Item : Setup.Items)
		{
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			// Items without a file on disk are put aside, and the ones that have it are imported
			// straight away. The import order, and so the auto-place grid, can differ from the
			// order of the chosen ids for this reason.
			if (Item.LocalPath.IsEmpty())
			{
				ToDownload.Add(&Item);
				continue;
			}
			++Run.Handled;
			Context.Progress(Wording.Text(Run.Handled), Run.Fraction(Run.Handled - 1));
			TValueOrError<void, FTeskuError> Settled = Run.Settle(Item, Run.ImportOne(Item, Item.LocalPath));
			if (Settled.HasError()) { return MakeError(Settled.StealError()); }
		}

		// The latest download failure by asset id. The second pass overwrites the first one's
		// text, so the final report gives the reason of the last try.
		TMap<FString, FString> Reasons;
		// The second pass takes only the items whose download failed in the first. An item refused
		// by a hook or by the package check is settled as failed at once and not tried again. With
		// 5 downloads of which 2 fail, pass 0 handles 5 and pass 1 handles 2.
		for (int32 Pass = 0; Pass < 2 && ToDownload.Num() > 0; ++Pass)
		{
			const bool bRetryPass = Pass == 1;
			if (bRetryPass) { Context.Progress(FString::Printf(TEXT("Retrying %d failed asset(s)..."), ToDownload.Num()), -1.0f); }

			// Both maps start empty in each pass, so a retry asks for the download addresses again
			// and does not reuse those that just failed.
			TMap<FString, FTeskuAssetFiles> Files;
			TMap<FString, FString> Errors;
			// Ids are asked for in slices of at most DownloadBatchLimit, and the last slice may be
			// shorter: with a limit of 50, 120 items would go out as 50, 50 and 20.
			for (int32 Start = 0; Start < ToDownload.Num(); Start += FTeskuLibraryApi::DownloadBatchLimit)
			{
				Context.Progress(Wording.Text(Run.Handled + 1), -1.0f);
				TArray<FString> Slice;
				for (int32 Index = Start; Index < FMath::Min(Start + FTeskuLibraryApi::DownloadBatchLimit, ToDownload.Num()); ++Index)
				{
					Slice.Add(ToDownload[Index]->AssetId);
				}
				TMap<FString, FString> SliceErrors;
				TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Answer = Api.FetchAssetFiles(Slice, Options, &SliceErrors);
				if (Answer.HasError())
				{
					if (Answer.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Answer.StealError()); }
					// Without the files nothing can be downloaded: every waiting item fails now.
					for (const FTeskuImportItem* Item : ToDownload) { Run.Fail(*Item, Answer.GetError().Message); }
					// Emptying the list skips the download loop below, the retry pass and the
					// final failure loop, so these items are not reported a second time. Items
					// imported from disk earlier keep their results.
					ToDownload.Empty();
					break;
				}
				TMap<FString, bool> Kinds;
				for (TPair<FString, FTeskuAssetFiles>& Entry : Answer.GetValue())
				{
					// An entry with neither a package nor maps says nothing about its kind and is
					// not noted. The kind is read before the next line moves the entry away.
					if (Entry.Value.bHasPackage || Entry.Value.Maps.Num() > 0) { Kinds.Add(Entry.Key, Entry.Value.IsMaterial()); }
					Files.Add(Entry.Key, MoveTemp(Entry.Value));
				}
				Errors.Append(SliceErrors);
				if (Kinds.Num() > 0) { Context.PostMain([Kinds]() { FTeskuLibraryService::Get().NoteKinds(Kinds); }); }
			}

			TArray<const FTeskuImportItem*> Again;
			for (const FTeskuImportItem* Item : ToDownload)
			{
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				// Counted in the first pass only. A retried item was counted already, and a second
				// increment would push the progress past the total.
				if (!bRetryPass) { ++Run.Handled; }
				Context.Progress(Wording.Text(Run.Handled), Run.Fraction(Run.Handled - 1));
				const FTeskuAssetFiles* Known = Files.Find(Item->AssetId);
				const FString PackageUrl = Known ? Known->UsdzUrl : FString();
				// Maps are used only when there is no package address; an asset that has both is
				// imported as a package.
				if (PackageUrl.IsEmpty() && Known && Known->IsMaterial())
				{
					Service.SetTransfer(Item->AssetId, ETeskuTransferState::Downloading, -1.0f, FString());
					FString FailedMap;
					// The maps succeed or fail together: one bad map sends the whole material to
					// the next pass, with the name of that map in the reason.
					TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> Maps = Client.DownloadMany(Known->Maps, MapOptions, &FailedMap);
					if (Maps.HasError())
					{
						if (Maps.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Maps.StealError()); }
						Reasons.Add(Item->AssetId, FString::Printf(TEXT("downloading the %s map failed: %s"), *FailedMap, *Maps.GetError().Message));
						Again.Add(Item);
						continue;
					}
					TValueOrError<void, FTeskuError> Settled = Run.Settle(*Item, Run.BuildMaterial(*Item, Maps.StealValue()));
					if (Settled.HasError()) { return MakeError(Settled.StealError()); }
					continue;
				}
				if (!PackageUrl.IsEmpty())
				{
					IFileManager::Get().MakeDirectory(*FPaths::GetPath(Item->PackagePath), true);
					Service.SetTransfer(Item->AssetId, ETeskuTransferState::Downloading, 0.0f, FString());
					const int32 Handled = Run.Handled;
					const int32 Count = Run.Count();
					// The progress callback works with copies of the counters and the item
					// pointer. When the server gives no total size, the transfer gets -1 for an
					// unknown fraction and the job's text is left alone; otherwise 3 of 8 bytes
					// reads as 37%, since the division drops the remainder.
					TValueOrError<void, FTeskuError> Downloaded = Client.DownloadToFile(PackageUrl, Item->PackagePath,
						[&Service, &Context, Item, Handled, Count](int64 Received, int64 Total)
						{
							Service.SetTransfer(Item->AssetId, ETeskuTransferState::Downloading, Total > 0 ? (float)Received / (float)Total : -1.0f, FString());
							if (Total > 0)
							{
								Context.Progress(FString::Printf(TEXT("Downloading %s (%d/%d) %d%%..."), *Item->Name, Handled, Count, (int32)(Received * 100 / Total)), -1.0f);
							}
						},
						Options);
					if (Downloaded.HasError())
					{
						if (Downloaded.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Downloaded.StealError()); }
						Reasons.Add(Item->AssetId, Downloaded.GetError().Message);
						Again.Add(Item);
						continue;
					}
					TValueOrError<void, FTeskuError> Settled = Run.Settle(*Item, Run.ImportOne(*Item, Item->PackagePath));
					if (Settled.HasError()) { return MakeError(Settled.StealError()); }
					continue;
				}
				// Reached when the asset has neither a package address nor maps to build from. The
				// server's own reason is preferred, and the item is tried again like any failed
				// download.
				const FString* Refused = Errors.Find(Item->AssetId);
				Reasons.Add(Item->AssetId, Refused && !Refused->IsEmpty() ? *Refused : FString(TEXT("no download URL available.")));
				Again.Add(Item);
			}
			if (!bRetryPass)
			{
				for (const FTeskuImportItem* Item : Again)
				{
					Context.Warning(FString::Printf(TEXT("%s: %s (will retry)"), *ImportLabel(Item->AssetId, Item->Name), *Reasons.FindRef(Item->AssetId)));
				}
			}
			ToDownload = MoveTemp(Again);
		}
		// What is left here failed its download in both passes, and only now is it recorded as
		// failed.
		for (const FTeskuImportItem* Item : ToDownload) { Run.Fail(*Item, Reasons.FindRef(Item->AssetId)); }

		// Materials count as imported in the total. With 2 models, 1 material and 1 failure out of
		// 4, the summary reads "Done: 3/4 imported. 1 as a material. Failed (1): ..." and then the
		// failed label.
		const int32 Made = Run.Imported.Num() + Run.Materials.Num();
		FString Summary = FString::Printf(TEXT("Done: %d/%d imported."), Made, Run.Count());
		if (Run.Materials.Num() > 0) { Summary += FString::Printf(TEXT(" %d as a material."), Run.Materials.Num()); }
		if (Run.FailedLabels.Num() > 0)
		{
			// Caps the number of names listed; the remaining ones are only counted, as in ", +3
			// more".
			const int32 Shown = FMath::Min(Run.FailedLabels.Num(), FTeskuLibraryService::MaxReportedFailedNames);
			FString Names = FString::Join(TArray<FString>(Run.FailedLabels.GetData(), Shown), TEXT(", "));
			if (Run.FailedLabels.Num() > Shown) { Names += FString::Printf(TEXT(", +%d more"), Run.FailedLabels.Num() - Shown); }
			Summary += FString::Printf(TEXT(" Failed (%d): %s."), Run.FailedLabels.Num(), *Names);
		}
		Context.Progress(Summary, 1.0f);
		if (Run.FailedLabels.Num() == 0) { Context.Info(Summary); }
		else { Context.Warning(Summary); }

		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("imported"), ObjectValues(Run.Imported));
		Result->SetArrayField(TEXT("materials"), ObjectValues(Run.Materials));
		Result->SetArrayField(TEXT("failed"), ObjectValues(Run.Failed));
		Result->SetStringField(TEXT("summary"), Summary);
		// A partial success counts as success, with the failures listed in the result. When
		// nothing was made the job must end in an error, so the result is first stored on the job
		// itself; otherwise the list of failures would be lost.
		if (Made > 0) { return MakeValue(Result); }
		Context.MutableJob().SetResult(Result);
		return MakeError(FTeskuError::Service(Summary, TEXT("import_failed")));
	}
}

// Waiting runs count as well as the running one, so a new import does not overtake those queued
// before it.
bool FTeskuLibraryService::MustQueueImport() const
{
	return IsBusy() || FTeskuRunQueue::Get().CountFor(BusyKey()) > 0;
}

// Starts the job or returns an error before anything has begun: busy, no session, an unknown id or
// nothing to import. All lookups in the open project, cache and listings happen here, and the job
// gets only copies.
FTeskuLibraryService::FJobResult FTeskuLibraryService::ImportAssets(const TArray<FString>& AssetIds, bool bForceRedownload, bool bAutoPlace, bool bSpawn,
	const FString& Folder, bool bReimport, bool bAsLook, const FTeskuLibraryImportChoices& Choices)
{
	FString Holder;
	if (IsBusy(&Holder)) { return MakeError(FTeskuError::Busy(Holder.IsEmpty() ? FString(BusyMessage()) : Holder)); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	const FTeskuEffectiveSettings Settings = Session.StealValue();
	const FTeskuStorage Storage = Settings.Storage();

	FTeskuImportSetup Setup;
	TSet<FString> Seen;
	TArray<FString> Missing;
	const FTeskuProjectModel* Open = GetOpenProject();
	const FString OpenId = Open ? Open->Id : FString();
	const auto AddItem = [this, &Setup](const FTeskuAssetModel& Asset, FString ProjectId)
	{
		// A view is not a real project, so the item is filed under the asset's own project, or as
		// ungrouped when it has none. The project's name matters further down, where it forms part
		// of the package path.
		if (FTeskuProjectModel::IsViewId(ProjectId)) { ProjectId = Asset.ProjectId.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : Asset.ProjectId; }
		FTeskuImportItem& Item = Setup.Items.AddDefaulted_GetRef();
		Item.AssetId = Asset.AssetId;
		Item.LibraryAssetId = Asset.LibraryAssetId;
		Item.Name = Asset.Name.IsEmpty() ? Asset.AssetId : Asset.Name;
		Item.ProjectId = ProjectId;
		Item.ProjectName = ProjectNameOf(ProjectId);
		Item.bMinted = Asset.IsMinted();
	};
	if (AssetIds.Num() > 0)
	{
		for (const FString& AssetId : AssetIds)
		{
			if (Seen.Contains(AssetId)) { continue; }
			Seen.Add(AssetId);
			// The sources are tried from the richest to the poorest: open project, projects cache,
			// full listing, then remembered search rows. The first hit wins, so an asset present
			// in several projects is filed under the open one.
			if (const FTeskuAssetModel* Found = Open ? Open->FindAsset(AssetId) : nullptr)
			{
				AddItem(*Found, OpenId);
				continue;
			}
			FString ProjectId;
			if (const FTeskuAssetModel* Found = Cache.FindAsset(AssetId, &ProjectId))
			{
				AddItem(*Found, ProjectId);
				continue;
			}
			if (const FTeskuAssetModel* Found = GetAllListing().Assets.FindByPredicate([&AssetId](const FTeskuAssetModel& Asset) { return Asset.AssetId == AssetId; }))
			{
				AddItem(*Found, Found->ProjectId.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : Found->ProjectId);
				continue;
			}
			TSharedPtr<FJsonObject> Row;
			for (const TArray<TSharedPtr<FJsonObject>>* Rows : {&FindResults, &RememberedRows})
			{
				const TSharedPtr<FJsonObject>* Hit = Rows->FindByPredicate([&AssetId](const TSharedPtr<FJsonObject>& Each)
					{
						return Each.IsValid() && UE::Tesku::Api::PlainText(Each, TEXT("pbr_asset_id")) == AssetId;
					});
				if (Hit)
				{
					Row = *Hit;
					break;
				}
			}
			if (!Row.IsValid())
			{
				Missing.Add(AssetId);
				continue;
			}
			// A search row supplies just a name and project ids, so the library id stays empty.
			// The first listed project is used, or ungrouped when there is none.
			FTeskuAssetModel Minimal;
			Minimal.AssetId = AssetId;
			Minimal.Name = UE::Tesku::Api::PlainText(Row, TEXT("name"));
			const TArray<TSharedPtr<FJsonValue>>* Projects = UE::Tesku::Api::ArrayField(Row, TEXT("project_ids"));
			const FString First = Projects && Projects->Num() > 0 ? UE::Tesku::Api::PlainText((*Projects)[0]) : FString();
			AddItem(Minimal, First.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : First);
		}
	}
	else if (Open)
	{
		// With no ids given, the selection decides which assets are taken and the open project
		// decides their order. Selected ids that are not in the open project are passed over
		// without an error.
		for (const FTeskuAssetModel& Asset : Open->Assets)
		{
			if (!SelectedAssetIds.Contains(Asset.AssetId) || Seen.Contains(Asset.AssetId)) { continue; }
			Seen.Add(Asset.AssetId);
			AddItem(Asset, OpenId);
		}
	}
	// A single unknown id refuses the whole request, so the caller never gets an import that
	// quietly lacks some of its assets.
	if (Missing.Num() > 0)
	{
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("These assets are not in the open project: %s. Open their project first."), *FString::Join(Missing, TEXT(", "))), TEXT("unknown_asset")));
	}
	if (Setup.Items.Num() == 0) { return MakeError(FTeskuError::Service(TEXT("Select at least one importable asset."), TEXT("nothing_to_do"))); }

	for (FTeskuImportItem& Item : Setup.Items)
	{
		// The download target is set even for items that turn out to be on disk. An empty
		// LocalPath is the signal to download, which is why a forced download skips the disk
		// lookup; otherwise the project's own file is preferred to any other cached copy.
		Item.PackagePath = Storage.AssetUsdzPath(Item.ProjectName, Item.AssetId);
		if (bForceRedownload) { continue; }
		Item.LocalPath = IFileManager::Get().FileExists(*Item.PackagePath) ? Item.PackagePath : Storage.FindCachedUsd(Item.AssetId);
		// One missing package is enough to make the progress texts say "Downloading" for the whole
		// job.
		Setup.Wording.bDownloading |= Item.LocalPath.IsEmpty();
	}
	if (bForceRedownload) { Setup.Wording.bDownloading = true; }
	Setup.bAutoPlace = bAutoPlace;
	Setup.bSpawn = bSpawn;
	Setup.Folder = Folder;
	Setup.bReimport = bReimport;
	Setup.bAsLook = bAsLook;
	Setup.Choices = Choices;
	Setup.Wording.bSpawn = bSpawn;
	Setup.Wording.Count = Setup.Items.Num();
	// The timeout and the package check are copied along with the choices, so the job works with
	// the values in force when it was started.
	Setup.HookTimeoutSeconds = HookTimeoutSeconds;
	Setup.PreparePackage = PreparePackageHook;

	// Settings and setup are captured by value because the job runs on after this call returns.
	// The last callback looks again at which packages are on disk and announces the change.
	return FTeskuJobManager::Get().Start(TEXT("import_assets"), ImportParams(Setup, bForceRedownload), BusyKey(), BusyMessage(), Setup.Wording.Text(0),
		[Settings, Setup](FTeskuJobContext& Context) { return RunImport(Settings, Setup, Context); },
		[](const FTeskuJob&)
		{
			FTeskuLibraryService& Service = FTeskuLibraryService::Get();
			Service.RefreshDownloaded();
			Service.Changed();
		});
}

// Answers with the place in the queue and not with a job; the job is handed to OnStarted once it
// has started. Errors that ImportAssets finds, such as an unknown id, come up only at that later
// time.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryService::QueueImport(const TArray<FString>& AssetIds, bool bForceRedownload, bool bAutoPlace,
	bool bSpawn, const FString& Folder, bool bReimport, bool bAsLook, const FTeskuLibraryImportChoices& Choices, TFunction<void(const TSharedRef<FTeskuJob>&)> OnStarted)
{
	EnsureCacheLoaded();
	// The selection is copied now, so changing it while the run waits does not change what is
	// imported.
	TArray<FString> Ids = AssetIds.Num() > 0 ? AssetIds : SelectedAssetIds.Array();
	if (Ids.Num() == 0) { return MakeError(FTeskuError::Service(TEXT("Select at least one importable asset."), TEXT("nothing_to_do"))); }
	TArray<FString> Labels;
	for (const FString& Id : Ids)
	{
		const FTeskuAssetModel* Cached = Cache.FindAsset(Id);
		Labels.Add(ImportLabel(Id, Cached ? Cached->Name : FString()));
	}

	// The queue names the run when it takes it; the run's callbacks need that name.
	const TSharedRef<FString> RunId = MakeShared<FString>();
	FTeskuQueuedRun Run;
	Run.Kind = TEXT("import_assets");
	Run.BusyKey = BusyKey();
	Run.Label = Ids.Num() == 1 ? FString::Printf(TEXT("Import: %s"), *Labels[0]) : FString::Printf(TEXT("Import: %d assets"), Ids.Num());
	Run.Detail = bSpawn ? TEXT("into the level") : TEXT("into the project");
	Run.Credits = 0;
	Run.Starter = [Ids, bForceRedownload, bAutoPlace, bSpawn, Folder, bReimport, bAsLook, Choices, OnStarted, RunId]() -> FJobResult
	{
		FTeskuLibraryService& Service = FTeskuLibraryService::Get();
		FJobResult Started = Service.ImportAssets(Ids, bForceRedownload, bAutoPlace, bSpawn, Folder, bReimport, bAsLook, Choices);
		if (Started.HasValue())
		{
			// The entry must go once the job has started. If it stayed, a later ForgetQueuedImport
			// could clear the "queued" marks that now belong to the running job.
			Service.QueuedImports.Remove(*RunId);
			if (OnStarted) { OnStarted(Started.GetValue()); }
		}
		return Started;
	};
	Run.OnLeave = [RunId](const FString&) { FTeskuLibraryService::Get().ForgetQueuedImport(*RunId); };
	TValueOrError<FTeskuQueuedRun, FTeskuError> Added = FTeskuRunQueue::Get().Add(MoveTemp(Run));
	if (Added.HasError()) { return MakeError(Added.StealError()); }
	const FTeskuQueuedRun& Queued = Added.GetValue();
	*RunId = Queued.Id;
	// Remembers which assets this run is waiting for, so that ForgetQueuedImport can take back the
	// marks set on the next line.
	QueuedImports.Add(Queued.Id, Ids);
	for (const FString& Id : Ids) { SetTransfer(Id, ETeskuTransferState::Queued, -1.0f, FString()); }
	Changed();

	const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetBoolField(TEXT("queued"), true);
	Answer->SetStringField(TEXT("queue_id"), Queued.Id);
	Answer->SetStringField(TEXT("label"), Queued.Label);
	Answer->SetStringField(TEXT("detail"), Queued.Detail);
	Answer->SetNumberField(TEXT("position"), FTeskuRunQueue::Get().PositionOf(Queued.Id));
	Answer->SetStringField(TEXT("message"), FString::Printf(TEXT("%s waits for the library: it starts by itself when the run before it ends."), *Queued.Label));
	return MakeValue(Answer);
}

// Takes back the marks of a run that left the queue. A run that started has no entry any more, so
// the call then does nothing.
void FTeskuLibraryService::ForgetQueuedImport(const FString& RunId)
{
	TArray<FString> Ids;
	if (!QueuedImports.RemoveAndCopyValue(RunId, Ids)) { return; }
	TSet<FString> StillWaiting;
	for (const TPair<FString, TArray<FString>>& Other : QueuedImports) { StillWaiting.Append(Other.Value); }
	bool bCleared = false;
	for (const FString& Id : Ids)
	{
		// A mark stays while another queued import still wants the asset, or when its transfer has
		// moved on from "queued". If one run holds A and B and another holds B and C, dropping the
		// first clears only A.
		if (StillWaiting.Contains(Id) || GetTransfer(Id).State != ETeskuTransferState::Queued) { continue; }
		SetTransfer(Id, ETeskuTransferState::None, -1.0f, FString());
		bCleared = true;
	}
	if (bCleared) { Changed(); }
}
