// The Create run: the chosen image becomes a textured 3D asset through a studio graph (image node,
// 3D node, PBR node), optionally waits for the finished package, downloads it and hands it to the
// editor's import pipeline; runs that meet a busy key wait in the run queue.
#include "Services/TeskuGenerateService.h"

#include "Api/TeskuConditionImage.h"
#include "Api/TeskuLibraryApi.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "TeskuGenerateJobs.h"

using namespace UE::Tesku::Generate;

// Time limit in seconds for the OnMain call that hands the package to the importer. RunCreate
// reads it when it reaches that step, so a change also affects runs that have already started.
double FTeskuGenerateService::ImportMainTimeoutSeconds = 600.0;

namespace
{
	/** Everything a Create job works from, copied when it starts. */
	struct FCreateJob
	{
		// Opened in StartCreate, so a run that waited in the queue works with the settings of the
		// moment it starts.
		FTeskuEffectiveSettings Settings;
		FTeskuCreateRequest Request;
		/** The stored mesh node and the image node it was made from, for reuse. */
		FString StoredMeshNodeId;
		FString StoredMeshSourceNodeId;
		// The request's name, or its label when no name was given.
		FString AssetName;
		FTeskuStudioTimings Timings;
		/** The editor's read and check of a package, run on the job's thread. */
		TFunction<TValueOrError<void, FTeskuError>(const FString&)> PreparePackage;
		// Taken in StartCreate and handed to ResolveDefaultProject, so the job's thread does not
		// read the service's own state for it.
		FTeskuGenerateService::FDefaultSnapshot Snapshot;
	};

	using FObjectResult = FTeskuGenerateService::FObjectResult;

	/** "42s" below a minute, "3m 05s" from one on. */
	FString ElapsedText(double Seconds)
	{
		// The fraction is cut, not rounded: 59.9 gives "59s". 185 gives 185 / 60 = 3 and 185 % 60
		// = 5, padded to "3m 05s".
		const int32 Whole = (int32)Seconds;
		return Whole < 60 ? FString::Printf(TEXT("%ds"), Whole) : FString::Printf(TEXT("%dm %02ds"), Whole / 60, Whole % 60);
	}

	/** The import hand-off, on the game thread. */
	FObjectResult RunImportHook(const FTeskuGenerateImportRequest& Import)
	{
		const FTeskuGenerateService::FImportHook& Hook = FTeskuGenerateService::Get().ImportHook;
		// With no hook bound the run ends in an error here, after the package has already been
		// downloaded.
		if (!Hook)
		{
			return MakeError(FTeskuError::Internal(TEXT("No import pipeline is registered.")));
		}
		return Hook(Import);
	}

	/** Writes every key of a failed run's record into the job's details. */
	void TraceFailure(FTeskuJobContext& Context, const FTeskuExecutionState& Run, const TCHAR* Stage)
	{
		const TSharedRef<FJsonObject> Details = Run.Details(Stage);
		for (const auto& Field : Details->Values)
		{
			Context.Trace(Field.Key, Field.Value);
		}
	}

	/** One node's run to its end: the run the caller started, waited for, and the asset it wrote
	 *  read back. A run that did not succeed leaves its record in the details. */
	TValueOrError<FString, FTeskuError> FollowRun(FTeskuJobContext& Context, const FTeskuStudioApi& Api, const FTeskuGraphRef& Target, const FString& Node,
		TValueOrError<FString, FTeskuError> Started, const TCHAR* Stage, const TCHAR* Label, const TCHAR* FailurePrefix, double PollSeconds,
		double TimeoutSeconds, const FTeskuStudioTimings& Timings)
	{
		// The caller makes the start request while building the arguments, so a start that failed
		// arrives here as an error and is mapped in the same way as the later ones.
		if (Started.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, Started.StealError()));
		}
		// The stage is part of the key, so the mesh and PBR runs of one job keep separate entries,
		// such as "mesh_execution_id" and "pbr_execution_id".
		Context.Trace(FString(Stage) + TEXT("_execution_id"), Started.GetValue());
		TValueOrError<FTeskuExecutionState, FTeskuError> Run = Api.WaitForExecution(Started.GetValue(), PollSeconds, TimeoutSeconds,
			[&Context, Label](const FString& Status) { Context.Progress(FString::Printf(TEXT("%s (%s)..."), Label, *ReadableStatus(Status)), -1.0f); });
		if (Run.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, Run.StealError()));
		}
		// HasError above covers a run that could not be followed. A run that was followed to an
		// unsuccessful end arrives as a value, so it needs its own test.
		if (!Run.GetValue().Succeeded())
		{
			TraceFailure(Context, Run.GetValue(), Stage);
			return MakeError(FTeskuError::Service(FailurePrefix + Run.GetValue().Failure(), TEXT("run_failed")));
		}
		// The mesh node and the PBR node are both read through the same texture asset property.
		// The timings give the number of attempts and the pause, as the output may not be readable
		// at once.
		TValueOrError<FString, FTeskuError> Output =
			Api.ReadNodeOutput(Target, Node, FTeskuStudioApi::TextureAssetProperty(), Timings.OutputAttempts, Timings.OutputRetrySeconds);
		if (Output.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, Output.StealError()));
		}
		return Output;
	}

	// The job's body, off the game thread. The first error in a step ends the run, and nodes made
	// until then stay in the graph. State is stored on the way through OnMainVoid, so a run that
	// fails in the PBR step still leaves its mesh node for the next run to reuse.
	FObjectResult RunCreate(FTeskuJobContext& Context, FCreateJob Job)
	{
		const FTeskuCreateRequest& Request = Job.Request;
		const FTeskuStudioTimings& Timings = Job.Timings;
		// For errors that come straight from an API call. FollowRun maps its own, so its errors
		// are passed on without this.
		const auto Mapped = [&Context](FTeskuError Error) { return FTeskuGenerateService::MapProjectError(Context, MoveTemp(Error)); };

		// Notes of the selection are shown as warnings; they do not stop the run.
		for (const FString& Note : Request.Selection.Notes)
		{
			Context.Warning(Note);
		}
		// Declared before the two API objects built from it, so it is destroyed after them.
		const FTeskuHttpClient Client(Job.Settings.ApiKey, Job.Settings.ApiEndpoint);
		const FTeskuStudioApi Api(Client, Context.CancelFlag());
		const FTeskuLibraryApi Library(Client);

		// In the default mode the project may not exist yet; no request goes out without one.
		TValueOrError<FTeskuStudioProject, FTeskuError> Resolved = FTeskuGenerateService::ResolveDefaultProject(Context, Api, Request.Project, Job.Snapshot);
		if (Resolved.HasError())
		{
			return MakeError(Resolved.StealError());
		}
		const FTeskuStudioProject Project = Resolved.StealValue();
		if (Project.ProjectId.IsEmpty())
		{
			return MakeError(FTeskuError::Service(FTeskuGenerateService::NoProjectMessage(), TEXT("no_project")));
		}
		// A project without a graph id is worked on in the root graph. From here on the run uses
		// Target, not Request.Graph, which may name a different place.
		const FTeskuGraphRef Target(Project.ProjectId, Project.GraphId.IsEmpty() ? FString(FTeskuStudioApi::RootGraphId()) : Project.GraphId);
		// The request's image node lives in Request.Graph. If the run resolves to another graph,
		// that node cannot be linked there, so the image gets a new node and the stored mesh node
		// is ruled out.
		const bool bMove = Request.Graph != Target;
		// Reuse needs three things: the same graph, a stored mesh node, and that this node was
		// made from the request's image node. With a stored source "n1" and a request for "n2",
		// the result is empty and a new 3D node is made.
		const FString ReusedMeshNode = !bMove && !Job.StoredMeshNodeId.IsEmpty() && Job.StoredMeshSourceNodeId == Request.SourceNodeId
			? Job.StoredMeshNodeId : FString();
		// One height for the nodes this run adds: image, 3D and PBR nodes stand in a row at zero,
		// one and two spacings.
		const double Y = NodeY(Request.Row);

		// Stays empty without a condition image and is passed on like that to RunProjectPbr.
		FString ConditionAssetId;
		if (Request.Condition.IsSet())
		{
			// The upload text is shown only when there is no asset id yet; Resolve gets the upload
			// function in either case.
			if (Request.Condition.AssetId.IsEmpty())
			{
				Context.Progress(TEXT("Uploading the condition image..."), 0.02f);
			}
			TValueOrError<FString, FTeskuError> Condition = FTeskuConditionImage::Resolve(Request.Condition,
				[&Api](const TArray<uint8>& Bytes, const FString& FileName) { return Api.UploadImage(Bytes, FileName); });
			if (Condition.HasError())
			{
				return MakeError(Mapped(Condition.StealError()));
			}
			ConditionAssetId = Condition.StealValue();
			Context.Trace(TEXT("condition_image_asset_id"), ConditionAssetId);
		}

		// The trace, the 3D node's settings and the job's result share this one object.
		const TSharedPtr<FJsonObject> Options = Request.Selection.OptionsBody();
		Context.Trace(TEXT("stage"), TEXT("mesh_setup"));
		Context.Trace(TEXT("project_id"), Target.ProjectId);
		Context.Trace(TEXT("graph_id"), Target.GraphId);
		Context.Trace(TEXT("image_asset_id"), Request.ImageAssetId);
		Context.Trace(TEXT("options"), MakeShared<FJsonValueObject>(Options));

		// Replaced below by the new node when the image moves to another graph.
		FString ImageNode = Request.SourceNodeId;
		if (bMove)
		{
			Context.Progress(FString::Printf(TEXT("Adding the image to \"%s\"..."), *Project.Name), 0.04f);
			TValueOrError<FString, FTeskuError> Node = Api.CreateNode(Target, FTeskuStudioApi::NodeImage(), 0.0, Y);
			if (Node.HasError())
			{
				return MakeError(Mapped(Node.StealError()));
			}
			// The new node is pointed at the asset the request already names, so the picture is
			// not uploaded a second time.
			TValueOrError<void, FTeskuError> Set = Api.SetNodeImage(Target, Node.GetValue(), Request.ImageAssetId);
			if (Set.HasError())
			{
				return MakeError(Mapped(Set.StealError()));
			}
			ImageNode = Node.StealValue();
			// Has to come before the mesh node is stored further down, because
			// StoreMovedImageForJobs empties MeshNodeId. The result is not looked at: the run goes
			// on even if the move could not be stored.
			Context.OnMainVoid([Target, ImageNode, ImageAssetId = Request.ImageAssetId]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService::Get().StoreMovedImageForJobs(Target, ImageNode, ImageAssetId);
					return MakeValue();
				});
		}

		FString MeshNode = ReusedMeshNode;
		// A reused node skips this whole block, the link included.
		if (MeshNode.IsEmpty())
		{
			Context.Progress(TEXT("Adding a 3D node in Tesku Studio..."), 0.07f);
			TValueOrError<FString, FTeskuError> Node = Api.CreateNode(Target, FTeskuStudioApi::NodeGenerate3d(), FTeskuStudioApi::NodeSpacingX, Y);
			if (Node.HasError())
			{
				return MakeError(Mapped(Node.StealError()));
			}
			MeshNode = Node.StealValue();
			TValueOrError<FString, FTeskuError> Link = Api.CreateLink(Target, ImageNode, MeshNode, FString(), FString());
			if (Link.HasError())
			{
				return MakeError(Mapped(Link.StealError()));
			}
		}
		Context.Trace(TEXT("source_node_id"), ImageNode);
		Context.Trace(TEXT("mesh_node_id"), MeshNode);
		// Done for a reused node too, since the model, polygon count or texture may have changed
		// since its last run.
		TValueOrError<void, FTeskuError> Configured = Api.SetGeneration3dOptions(Target, MeshNode, Options);
		if (Configured.HasError())
		{
			return MakeError(Mapped(Configured.StealError()));
		}

		Context.Progress(FString::Printf(TEXT("Generating mesh with %s..."), *Request.Selection.Model.DisplayName), 0.10f);
		Context.Trace(TEXT("stage"), TEXT("mesh"));
		// RunImageTo3d is called while the arguments are built, so the run has been asked for
		// before FollowRun begins to wait.
		TValueOrError<FString, FTeskuError> MeshAsset = FollowRun(Context, Api, Target, MeshNode, Api.RunImageTo3d(Target, MeshNode, Request.ImageAssetId),
			TEXT("mesh"), TEXT("Generating mesh"), TEXT("Mesh generation failed: "), Timings.MeshPollSeconds, Timings.MeshTimeoutSeconds, Timings);
		if (MeshAsset.HasError())
		{
			return MakeError(MeshAsset.StealError());
		}
		const FString MeshAssetId = MeshAsset.StealValue();
		Context.Trace(TEXT("mesh_asset_id"), MeshAssetId);
		// Stored only after the mesh run succeeded, so a new node whose run failed is not offered
		// for reuse. The image node goes with it because the reuse test compares both.
		Context.OnMainVoid([MeshNode, ImageNode]() -> TValueOrError<void, FTeskuError>
			{
				FTeskuGenerateService::Get().StoreMeshNodeForJobs(MeshNode, ImageNode);
				return MakeValue();
			});

		Context.Progress(TEXT("Mesh complete, adding PBR..."), 0.55f);
		// Unlike the 3D node, the PBR node is made anew in each run, even when the mesh node is
		// reused.
		TValueOrError<FString, FTeskuError> PbrNodeMade = Api.CreateNode(Target, FTeskuStudioApi::NodeGeneratePbr(), 2.0 * FTeskuStudioApi::NodeSpacingX, Y);
		if (PbrNodeMade.HasError())
		{
			return MakeError(Mapped(PbrNodeMade.StealError()));
		}
		const FString PbrNode = PbrNodeMade.StealValue();
		TValueOrError<FString, FTeskuError> PbrLink = Api.CreateLink(Target, MeshNode, PbrNode, FString(), FString());
		if (PbrLink.HasError())
		{
			return MakeError(Mapped(PbrLink.StealError()));
		}
		Context.Trace(TEXT("stage"), TEXT("pbr"));
		Context.Trace(TEXT("pbr_node_id"), PbrNode);
		// ConditionAssetId is empty when the request has no condition image.
		TValueOrError<FString, FTeskuError> PbrAsset = FollowRun(Context, Api, Target, PbrNode, Api.RunProjectPbr(Target, PbrNode, ConditionAssetId),
			TEXT("pbr"), TEXT("Adding PBR"), TEXT("PBR generation failed: "), Timings.PbrPollSeconds, Timings.PbrTimeoutSeconds, Timings);
		if (PbrAsset.HasError())
		{
			return MakeError(PbrAsset.StealError());
		}
		const FString PbrAssetId = PbrAsset.StealValue();
		Context.Trace(TEXT("pbr_asset_id"), PbrAssetId);

		// Becomes true from either of two sources: the wait below or the download link. It decides
		// the import flag, the mint watch and the closing message.
		bool bMinted = false;
		if (Request.bWaitForMint)
		{
			Context.Trace(TEXT("stage"), TEXT("mint"));
			Context.Progress(TEXT("Waiting for Tesku to mint the USD..."), 0.75f);
			// Only an error ends the run here. A mint that failed or is still open comes back as a
			// status value, and the run goes on with the early copy.
			TValueOrError<FString, FTeskuError> Mint = Api.WaitForMint(PbrAssetId, Timings.MintPollSeconds, Timings.MintTimeoutSeconds,
				[&Context](double Elapsed)
				{ Context.Progress(FString::Printf(TEXT("Waiting for Tesku to mint the USD (%s)..."), *ElapsedText(Elapsed)), -1.0f); });
			if (Mint.HasError())
			{
				return MakeError(Mapped(Mint.StealError()));
			}
			bMinted = Mint.GetValue() == FTeskuStudioApi::MintDone();
			if (!bMinted)
			{
				// Any status other than done or failed, such as one left when the wait ran out,
				// reads as "has not minted it yet".
				const TCHAR* What = Mint.GetValue() == FTeskuStudioApi::MintFailed() ? TEXT("could not mint it") : TEXT("has not minted it yet");
				Context.Warning(FString::Printf(TEXT("Tesku %s, so the early copy is imported instead. %s"), What, FTeskuGenerateService::NotMintedDetail()));
			}
		}

		Context.Trace(TEXT("stage"), TEXT("download"));
		Context.Progress(TEXT("Downloading asset..."), 0.85f);
		const FTeskuRequestOptions Download = DownloadOptions(Context.CancelFlag());
		bool bLinkMinted = false;
		// Also fills bLinkMinted, which tells whether the link leads to the minted package.
		TValueOrError<FString, FTeskuError> Url = Library.FetchUsdzDownloadUrl(PbrAssetId, bLinkMinted, Download);
		if (Url.HasError())
		{
			return MakeError(Mapped(Url.StealError()));
		}
		// A run that did not wait, or waited too briefly, can still get the minted package. False
		// from the wait and true from the link give a minted import, and then no watch is added.
		bMinted = bMinted || bLinkMinted;
		const FTeskuStorage Storage = Job.Settings.Storage();
		const FString UsdPath = Storage.AssetUsdzPath(Project.Name, PbrAssetId);
		// The path contains the project's name and an id from the service, so it must prove to lie
		// under the Projects folder before a folder is made or a file written.
		if (!FTeskuFiles::IsInsideFolder(UsdPath, FPaths::Combine(Storage.DownloadsDir, TEXT("Projects"))))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not write %s."), *UsdPath), TEXT("storage")));
		}
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(UsdPath), true);
		TValueOrError<void, FTeskuError> Downloaded = Client.DownloadToFile(Url.GetValue(), UsdPath,
			[&Context](int64 Received, int64 Total)
			{
				// Without a known total there is no percentage, and the division would be by zero.
				// With 50 of 200 bytes the text says 25% and the bar stands at 0.85 + 0.1 * 0.25 =
				// 0.875, so the download fills the stretch from 0.85 to 0.95.
				if (Total > 0)
				{
					Context.Progress(FString::Printf(TEXT("Downloading asset %d%%..."), (int32)(Received * 100 / Total)), 0.85f + 0.1f * (float)((double)Received / Total));
				}
			},
			Download);
		if (Downloaded.HasError())
		{
			return MakeError(Downloaded.StealError());
		}

		Context.Trace(TEXT("stage"), TEXT("import"));
		Context.Progress(TEXT("Importing asset..."), 0.95f);
		FTeskuGenerateImportRequest Import;
		Import.AssetId = PbrAssetId;
		Import.ProjectId = Project.ProjectId;
		Import.Project = Project.Name;
		Import.Name = Job.AssetName;
		Import.UsdPath = UsdPath;
		Import.bMinted = bMinted;
		Import.bSpawn = Request.bSpawn;
		Import.Folder = Request.Folder;
		Import.GraphId = Target.GraphId;
		// The node fields name the 3D node, while AssetId is the PBR result. The mint watch below
		// pairs them in the same way.
		Import.NodeId = MeshNode;
		Import.NodeType = FTeskuStudioApi::NodeGenerate3d();
		Import.MeshAssetId = MeshAssetId;
		// Read and checked here, off the game thread, before the editor gets it.
		if (Job.PreparePackage)
		{
			TValueOrError<void, FTeskuError> Prepared = Job.PreparePackage(UsdPath);
			if (Prepared.HasError())
			{
				FTeskuError Error = Prepared.StealError();
				// Only the text changes; the error keeps its kind and code. The hand-off below
				// uses the same prefix, so both failures read alike.
				Error.Message = FString::Printf(TEXT("Import failed: %s"), *Error.Message);
				return MakeError(MoveTemp(Error));
			}
		}
		// The job waits here for the editor's reply, up to the time limit. The request is captured
		// by value, so the lambda does not depend on this stack frame.
		FObjectResult Imported = Context.OnMain<TSharedPtr<FJsonObject>>([Import]() { return RunImportHook(Import); },
			FTeskuGenerateService::ImportMainTimeoutSeconds);
		if (Imported.HasError())
		{
			FTeskuError Error = Imported.StealError();
			Error.Message = FString::Printf(TEXT("Import failed: %s"), *Error.Message);
			return MakeError(MoveTemp(Error));
		}
		// A hook may succeed with a null reply. An empty object takes its place, so the reads
		// below and the "import" field have something to work on.
		const TSharedPtr<FJsonObject> Reply = Imported.GetValue().IsValid() ? Imported.GetValue() : MakeShared<FJsonObject>();
		FString AssetPath;
		// Stays empty when the reply names no path, and then no mint watch is added.
		Reply->TryGetStringField(TEXT("asset_path"), AssetPath);

		bool bWatched = false;
		// A watch is only for an early copy that has an imported asset to refer to.
		if (!bMinted && !AssetPath.IsEmpty())
		{
			FTeskuMintWatch Watch;
			Watch.PbrAssetId = PbrAssetId;
			Watch.AssetPath = AssetPath;
			Watch.Project = Project.Name;
			Watch.ProjectId = Project.ProjectId;
			Watch.Name = Job.AssetName;
			Watch.GraphId = Target.GraphId;
			Watch.NodeId = MeshNode;
			Watch.MeshAssetId = MeshAssetId;
			// True only if the main-thread call went through; the result reports it as
			// "mint_watch". A failure here does not fail the run, as the import is already done.
			bWatched = Context.OnMainVoid([Watch]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuMintWatcher::Get().Add(Watch);
					return MakeValue();
				}).HasValue();
		}

		TArray<TSharedPtr<FJsonValue>> Objects;
		const TArray<TSharedPtr<FJsonValue>>* Actors = nullptr;
		if (Reply->TryGetArrayField(TEXT("actors"), Actors))
		{
			for (const TSharedPtr<FJsonValue>& Actor : *Actors)
			{
				// Entries that are not strings are skipped, so they do not count as objects
				// either.
				if (Actor.IsValid() && Actor->Type == EJson::String)
				{
					Objects.Add(MakeShared<FJsonValueString>(Actor->AsString()));
				}
			}
		}
		// An import that reports no actors is still called one object: 0 names give "Imported 1
		// object(s)", 3 names give 3. The "objects" array itself stays empty in the first case.
		FString Message = FString::Printf(TEXT("Done. Imported %d object(s)."), FMath::Max(Objects.Num(), 1));
		Message += bMinted ? FString(TEXT(" Minted.")) : FString(TEXT(" ")) + FTeskuGenerateService::NotMintedMessage();
		// A run that waited was given this detail at the mint step, so only one that did not wait
		// gets it here.
		if (!bMinted && !Request.bWaitForMint)
		{
			Context.Warning(FTeskuGenerateService::NotMintedDetail());
		}
		Context.Progress(Message, 1.0f);
		Context.Info(Message);

		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("objects"), Objects);
		Result->SetStringField(TEXT("asset_path"), AssetPath);
		Result->SetStringField(TEXT("pbr_asset_id"), PbrAssetId);
		Result->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
		Result->SetStringField(TEXT("usd_path"), UsdPath);
		Result->SetBoolField(TEXT("minted"), bMinted);
		Result->SetBoolField(TEXT("mint_watch"), bWatched);
		Result->SetObjectField(TEXT("options"), Options);
		Result->SetStringField(TEXT("project"), Project.Name);
		Result->SetStringField(TEXT("project_id"), Project.ProjectId);
		Result->SetStringField(TEXT("mesh_node_id"), MeshNode);
		Result->SetStringField(TEXT("pbr_node_id"), PbrNode);
		Result->SetObjectField(TEXT("import"), Reply);
		Result->SetStringField(TEXT("units"), TEXT("m"));
		return MakeValue(Result);
	}
}

// With a chosen image, and unless bFromPrompt asks for a new one, the 3D run starts at once.
// Otherwise an image run starts, the arguments are kept in PendingCreate, and the job returned is
// the image job.
FTeskuGenerateService::FJobResult FTeskuGenerateService::Create3dAsset(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount,
	const FString& Texture, bool bSpawn, const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition, bool bFromPrompt)
{
	EnsureLoaded();
	// A busy key is refused here; QueueCreate3dAsset is the way to wait for it.
	TValueOrError<void, FTeskuError> Idle = RequireIdle(BusyKey());
	if (Idle.HasError())
	{
		return MakeError(Idle.StealError());
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	if (!bFromPrompt && !State.ImageAssetId.IsEmpty())
	{
		TValueOrError<FTeskuCreateRequest, FTeskuError> Request = BuildCreateRequest(WaitForMint, Model, PolygonCount, Texture, bSpawn, Name, Folder, Condition);
		if (Request.HasError())
		{
			return MakeError(Request.StealError());
		}
		return StartCreate(Request.GetValue());
	}
	// There is room for one pending create only, so a second request would overwrite the arguments
	// of the first.
	if (PendingCreate.IsSet() || IsImageRunning())
	{
		return MakeError(FTeskuError::Busy(TEXT("An image is already being made. Create 3D asset again once it is ready.")));
	}
	// The empty prompt stands for the stored one. Replace is true so no confirmation is asked for,
	// and a count of 1 leaves no choice to make before the 3D run.
	FJobResult Image = GenerateImage(FString(), true, 1);
	if (Image.HasError())
	{
		FTeskuError Error = Image.StealError();
		// The caller asked for a 3D asset, so a prompt that is too short is explained with the
		// other ways to get an image. Other errors pass unchanged.
		if (Error.Code.Equals(TEXT("prompt_short"), ESearchCase::IgnoreCase))
		{
			Error.Message = FString::Printf(TEXT("Generate or upload an image, or enter a prompt of at least %d characters to make one."),
				FTeskuStudioApi::PromptMinLength);
		}
		return MakeError(MoveTemp(Error));
	}
	// Filled only after the image job was accepted; a refused one leaves no pending create behind.
	FTeskuPendingCreate Pending;
	Pending.WaitForMint = WaitForMint;
	Pending.Model = Model;
	Pending.PolygonCount = PolygonCount;
	Pending.Texture = Texture;
	Pending.bSpawn = bSpawn;
	Pending.Name = Name;
	Pending.Folder = Folder;
	Pending.Condition = Condition;
	PendingCreate = MoveTemp(Pending);
	CreateStatus = TEXT("Making the image from your prompt first; the 3D asset starts when it is ready.");
	bCreateFailed = false;
	Changed();
	return Image;
}

// Waiting runs count as well as a running one. Otherwise a new run could start in the gap between
// two runs and pass those already in the queue.
bool FTeskuGenerateService::MustQueueCreate() const
{
	return FTeskuJobManager::Get().IsBusy(BusyKey()) || FTeskuRunQueue::Get().CountFor(BusyKey()) > 0;
}

FTeskuGenerateService::FObjectResult FTeskuGenerateService::QueueCreate3dAsset(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount,
	const FString& Texture, bool bSpawn, const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition)
{
	EnsureLoaded();
	// Opened only to report a missing session now; StartCreate opens its own when the run's turn
	// comes.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// Built now and copied into the starter, so choosing another image later does not change what
	// this run works on.
	TValueOrError<FTeskuCreateRequest, FTeskuError> Built = BuildCreateRequest(WaitForMint, Model, PolygonCount, Texture, bSpawn, Name, Folder, Condition);
	if (Built.HasError())
	{
		return MakeError(Built.StealError());
	}
	const FTeskuCreateRequest Request = Built.StealValue();
	const FTeskuGen3dSelection& Chosen = Request.Selection;

	FTeskuQueuedRun Run;
	Run.Kind = TEXT("create_3d_asset");
	Run.BusyKey = BusyKey();
	Run.Label = FString::Printf(TEXT("Create 3D asset: %s"), Request.Name.IsEmpty() ? *Request.Label : *Request.Name);
	Run.Detail = Chosen.Model.DisplayName + TEXT(", ") + FTeskuGen3dCatalogue::FormatCount(Chosen.PolygonCount);
	if (!Chosen.Texture.IsEmpty())
	{
		Run.Detail += TEXT(", ") + FTeskuGen3dCatalogue::TextureLabel(Chosen.Texture);
	}
	Run.Credits = CreateCost(Chosen);
	Run.Starter = [Request]() { return FTeskuGenerateService::Get().StartCreate(Request); };
	TValueOrError<FTeskuQueuedRun, FTeskuError> Added = FTeskuRunQueue::Get().Add(MoveTemp(Run));
	if (Added.HasError())
	{
		return MakeError(Added.StealError());
	}
	// Refers to the copy held by Added, so it stays valid even if Pump takes the run off the
	// queue.
	const FTeskuQueuedRun& Queued = Added.GetValue();

	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetBoolField(TEXT("queued"), true);
	Reply->SetStringField(TEXT("queue_id"), Queued.Id);
	Reply->SetStringField(TEXT("label"), Queued.Label);
	Reply->SetStringField(TEXT("detail"), Queued.Detail);
	// A cost below zero is left out of the reply.
	if (Queued.Credits >= 0)
	{
		Reply->SetNumberField(TEXT("credits"), Queued.Credits);
	}
	// Gives the run a chance to start at once. The position is asked for afterwards, so 0 means it
	// is no longer waiting and the reply says "started".
	FTeskuRunQueue::Get().Pump();
	const int32 Position = FTeskuRunQueue::Get().PositionOf(Queued.Id);
	Reply->SetNumberField(TEXT("position"), Position);
	Reply->SetBoolField(TEXT("started"), Position == 0);
	Reply->SetStringField(TEXT("message"), Position == 0 ? FString(TEXT("Nothing was running, so it started now."))
		: FString::Printf(TEXT("Added to the queue (%d waiting). It starts when the current run finishes."), FTeskuRunQueue::Get().CountFor(BusyKey())));
	return MakeValue(Reply);
}

// Reached from Create3dAsset directly and from a queued run's starter. It copies what the job
// needs from the service here, then leaves the work to RunCreate on the job's thread.
FTeskuGenerateService::FJobResult FTeskuGenerateService::StartCreate(const FTeskuCreateRequest& Request)
{
	EnsureLoaded();
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	FCreateJob Job;
	Job.Settings = Session.StealValue();
	Job.Request = Request;
	// Whether the mesh node is reused is decided on the graph the run resolves, from what is
	// stored now, not when the run was queued.
	Job.StoredMeshNodeId = State.MeshNodeId;
	Job.StoredMeshSourceNodeId = State.MeshSourceNodeId;
	Job.AssetName = Request.Name.IsEmpty() ? Request.Label : Request.Name;
	Job.Timings = Timings;
	Job.PreparePackage = PreparePackageHook;
	Job.Snapshot = DefaultSnapshot();

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetObjectField(TEXT("options"), Request.Selection.OptionsBody());
	Params->SetStringField(TEXT("project"), Request.Project.Name);
	Params->SetBoolField(TEXT("wait_for_mint"), Request.bWaitForMint);
	Params->SetStringField(TEXT("image_asset_id"), Request.ImageAssetId);
	// Only whether there is a condition image goes into the parameters, not the image itself.
	Params->SetBoolField(TEXT("condition_image"), Request.Condition.IsSet());
	// The lambda owns the job data, and RunCreate works on a copy of it. BusyKey() is the key that
	// RequireIdle and MustQueueCreate test, which keeps two create runs from overlapping.
	return StartRun(TEXT("create_3d_asset"), Params, BusyKey(), TEXT("Generating mesh..."),
		[Job = MoveTemp(Job)](FTeskuJobContext& Context) { return RunCreate(Context, Job); });
}

// Both ids are written together: RunCreate reuses the mesh node only if the stored source is the
// request's image node.
void FTeskuGenerateService::StoreMeshNodeForJobs(const FString& MeshNodeId, const FString& SourceNodeId)
{
	EnsureLoaded();
	State.MeshNodeId = MeshNodeId;
	State.MeshSourceNodeId = SourceNodeId;
	Save();
	Changed();
}

// Image jobs call this once the project is resolved, before they have an image, so the graph stays
// known even if the rest of the job fails.
void FTeskuGenerateService::StoreGraphForJobs(const FTeskuGraphRef& Graph)
{
	EnsureLoaded();
	State.ProjectId = Graph.ProjectId;
	State.GraphId = Graph.GraphId;
	Save();
}
