// FTeskuGenerateService: the Create section behind the editor's panel and agent tools: the prompt,
// the chosen image and its candidates, the model options, the project creations are saved to,
// and the image and Create runs it starts as jobs. Game thread only; jobs hand their changes back
// through their job context.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuConditionRequest.h"
#include "Api/TeskuGen3dCatalogue.h"
#include "Api/TeskuStudioProject.h"
#include "Api/TeskuStudioTimings.h"
#include "Containers/Ticker.h"
#include "Misc/Optional.h"
#include "Services/TeskuCreateRequest.h"
#include "Services/TeskuGenerateImportRequest.h"
#include "Services/TeskuGenerateState.h"
#include "Services/TeskuPendingCreate.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJob;
class FTeskuJobContext;
class FTeskuStudioApi;
struct FTeskuStorage;

class TESKUCORE_API FTeskuGenerateService
{
public:
	using FJobResult = TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>;
	using FObjectResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;
	using FImportHook = TFunction<FObjectResult(const FTeskuGenerateImportRequest&)>;
	using FJobBody = TFunction<FObjectResult(FTeskuJobContext&)>;

	/** What a job that may need the default project copies when it starts. */
	struct FDefaultSnapshot
	{
		bool bSaveToDefault = false;
		/** At least 1. */
		int32 Number = 1;
		int32 NodeLimit = 500;
	};

	/** Most candidate images one image run makes. */
	static constexpr int32 MaxCandidates = 4;
	/** Most characters of an image label. */
	static constexpr int32 MaxLabelLength = 40;
	/** Most default projects tried before giving up. */
	static constexpr int32 DefaultProjectAttempts = 20;
	/** The largest candidate image downloaded. */
	static constexpr int64 MaxImageDownloadBytes = 32ll * 1024 * 1024;
	/** Seconds between the default project step's looks. */
	static constexpr float DefaultProjectStepSeconds = 0.25f;

	/** How long a job waits for the game thread to run the import hook (600 s; tests shorten it). */
	static double ImportMainTimeoutSeconds;
	/** A default project whose graph holds this many nodes or more is full. */
	static int32 DefaultProjectNodeLimit;
	/** The first listing switches the default mode on also in an automation-test run. */
	static bool bTestDefaultOnFirstOpen;

	static FName BusyKey() { return FName(TEXT("generate")); }
	static FName ImageBusyKey() { return FName(TEXT("generate_image")); }
	static FName ProjectsBusyKey() { return FName(TEXT("studio_projects")); }
	static const TCHAR* BusyMessage() { return TEXT("A Create run is already in progress."); }
	static const TCHAR* ImageBusyMessage() { return TEXT("Images are already being made."); }
	static const TCHAR* ProjectsBusyMessage() { return TEXT("Your projects are still loading."); }
	static const TCHAR* NoProjectMessage() { return TEXT("Choose a project under Save to, in the Create section of the Tesku tab."); }
	static const TCHAR* ReplaceMessage() { return TEXT("This replaces the image you already have."); }
	static const TCHAR* NotMintedMessage() { return TEXT("Early copy: no real-world scale, description or physics yet."); }
	static const TCHAR* NotMintedDetail()
	{
		return TEXT("Imported before Tesku finished the asset, so it has no real-world scale, description or physics yet. Tesku for Unreal "
					"re-imports it in place once Tesku mints it; tick 'Wait for the finished asset' to import the finished one instead.");
	}
	static const TCHAR* DefaultAssetName() { return TEXT("Tesku Asset"); }
	static const TCHAR* DefaultProjectChoice() { return TEXT("default"); }
	/** "Unreal %d"; a number below 1 counts as 1. */
	static FString DefaultProjectName(int32 Number) { return FString::Printf(TEXT("Unreal %d"), FMath::Max(Number, 1)); }

	static FTeskuGenerateService& Get();

	/** The editor's import pipeline; unbound until the editor module installs it. Game thread. */
	FImportHook ImportHook;
	/** Reads and checks a downloaded package before ImportHook gets it. Set on the game thread;
	 *  each job takes a copy and calls it on its own thread. */
	TFunction<TValueOrError<void, FTeskuError>(const FString& PackagePath)> PreparePackageHook;
	/** Raised after every change a view must redraw (the mint watcher raises it too). */
	FSimpleMulticastDelegate OnChanged;
	/** Poll intervals and time-outs; each job copies them when it starts. */
	FTeskuStudioTimings Timings;

	// The state and its file.

	const FTeskuGenerateState& GetState();
	/** Back to the just-built service: state, texts, projects and catalogue; the file is deleted
	 *  and the save-to choice of the user state reset. The hook, listeners and timings stay. */
	void Reset();
	/** <Saved>/Tesku/generate.json, absolute. */
	static FString StatePath();
	/** The "generate" state reply. */
	TSharedPtr<FJsonObject> StateJson();
	/** {"save_to", "loaded", "projects"}. */
	TSharedPtr<FJsonObject> SaveToStateJson();

	/** The running Create job's message, else the image job's, else the last text. */
	FString GetStatus() const;
	FString GetCreateStatus() const;
	FString GetImageStatus() const;
	/** A Create run, else an image run, holds its key; its busy message to OutMessage. */
	bool IsRunning(FString* OutMessage) const;
	bool IsCreateRunning() const;
	bool IsImageRunning() const;
	bool IsCreateFailed() const { return bCreateFailed; }
	bool IsCreateWaitingForImage() const { return PendingCreate.IsSet(); }
	bool AreProjectsLoaded() const { return bProjectsLoaded; }
	const TArray<FTeskuStudioProject>& GetProjects() const { return Projects; }
	const FTeskuGen3dCatalogue& GetCatalogue() const { return Catalogue; }

	/** An empty model, a count of 0 or less, or an empty texture stand for the stored ones. */
	FTeskuGen3dSelection Selection(const FString& Model, int32 PolygonCount, const FString& Texture);
	/** Nothing happens when the prompt is the stored one, ignoring case. */
	void SetPrompt(const FString& Prompt, bool bNotify);
	/** Stored without a change event; nothing when equal ignoring case. */
	void SetConditionPath(const FString& Path);
	/** Stored as given, not checked against the catalogue. */
	void SetModelOptions(const FString& Model, int32 PolygonCount, const FString& Texture);
	void SetWaitForMint(bool bWait);

	// The save-to project.

	/** The project new creations go to; no id yet in the default mode before it exists. */
	FTeskuStudioProject SaveTarget();
	bool SavesToDefault() const;
	/** A listed project becomes the target; leaves the default mode. */
	FObjectResult SetSaveProject(const FString& ProjectId);
	/** Enters the default mode. */
	FObjectResult SetSaveToDefault();
	/** Job create_studio_project; the new project becomes the target. */
	FJobResult CreateProject(const FString& Name);
	/** Job list_studio_projects; with bQuiet no count is logged. */
	FJobResult RefreshProjects(bool bQuiet);
	/** Job ensure_default_project. */
	FJobResult EnsureDefaultProject();
	/** A default project a job found, made or rolled over to. Game thread. */
	void UseDefaultProjectForJobs(const FTeskuStudioProject& Project, int32 Number);
	/** Drops a target the service no longer knows; the notice for the user. Game thread. */
	FString ForgetMissingProjectForJobs() { return ForgetMissingProject(); }
	/** Arms the core-ticker step that starts EnsureDefaultProject when it is due; one at most. */
	void ScheduleDefaultProject();
	/** Removes a pending default-project step (module shut-down, Reset), so it never fires. */
	void StopDefaultProjectTicker();
	bool IsDefaultProjectScheduled() const { return DefaultProjectTicker.IsValid(); }
	/** Job thread: finds, makes or rolls over the default project (one resolver at a time). */
	static TValueOrError<FTeskuStudioProject, FTeskuError> ResolveDefaultProject(FTeskuJobContext& Context, const FTeskuStudioApi& Api,
		FTeskuStudioProject Project, const FDefaultSnapshot& Snapshot);
	/** Job thread: a project the service no longer has becomes project_missing, forgetting it. */
	static FTeskuError MapProjectError(FTeskuJobContext& Context, FTeskuError Error);

	// Images.

	/** Job generate_image: Count images from the prompt (the stored one when empty). */
	FJobResult GenerateImage(const FString& Prompt, bool bReplace, int32 Count);
	/** Job upload_image: a local picture becomes the image. */
	FJobResult UploadImage(const FString& FilePath, bool bReplace);
	/** An existing .png, .jpg, .jpeg or .webp file of at most 5 MB. */
	static TValueOrError<void, FTeskuError> ValidateImageFile(const FString& Path);
	/** Index 0 or more picks by place, else by image id. */
	FObjectResult ChooseCandidate(int32 Index, const FString& ImageAssetId);
	FObjectResult ClearImage();
	/** Credits of one generated image; -1 while unknown. */
	int32 ImageCost() const;
	/** The first 40 characters, trimmed; the default asset name when nothing is left. */
	static FString LabelFromPrompt(const FString& Prompt);
	/** A generated image made for a prompt other than the current one. */
	bool IsImageFromOtherPrompt();
	/** ".png", ".jpg" or ".webp" by the bytes' signature, else by the address's extension. */
	static FString DownloadedImageExtension(const TArray<uint8>& Bytes, const FString& Url);
	/** Writes <AssetDir>/image<Extension>; the path. */
	static TValueOrError<FString, FTeskuError> WriteImageFile(const FTeskuStorage& Storage, const FString& ProjectName, const FString& ImageAssetId,
		const TArray<uint8>& Bytes, const FString& Extension);
	void ApplyCandidatesForJobs(const FTeskuGraphRef& Graph, const FString& Source, const FString& Prompt, const TArray<FTeskuImageCandidate>& Candidates);
	/** One image becomes the chosen one; the candidates are replaced (an upload has none). */
	void ApplyImageForJobs(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Source, int32 Row, const FString& Prompt,
		const FString& Label, const FString& ImageAssetId, const FString& ImagePath, const TArray<FTeskuImageCandidate>& Candidates = {});
	/** Points the image at a node of another graph, when it is still the chosen image. */
	void StoreMovedImageForJobs(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId);

	// Create runs.

	/** The Create job, or the image job that runs first when no image is chosen (or asked for). */
	FJobResult Create3dAsset(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount, const FString& Texture, bool bSpawn,
		const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition, bool bFromPrompt);
	/** Adds a Create run to the run queue (fixed now) and pumps; the queue's reply. */
	FObjectResult QueueCreate3dAsset(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount, const FString& Texture, bool bSpawn,
		const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition);
	/** A new Create run would have to wait. */
	bool MustQueueCreate() const;
	void StoreMeshNodeForJobs(const FString& MeshNodeId, const FString& SourceNodeId);
	void StoreGraphForJobs(const FTeskuGraphRef& Graph);

	// Costs and the catalogue.

	/** Credits of a Create run with the selection; -1 when no price is known. */
	int32 CreateCost(const FTeskuGen3dSelection& Selection) const;
	/** Of the stored options. */
	int32 CreateCost();
	/** Job refresh_capabilities: the catalogue from the service's capabilities. */
	FJobResult RefreshCatalogue();

private:
	friend struct FTeskuGenerateServiceTestAccess;

	FTeskuGenerateService();
	FTeskuGenerateService(const FTeskuGenerateService&) = delete;
	FTeskuGenerateService& operator=(const FTeskuGenerateService&) = delete;

	void EnsureLoaded();
	void Save();
	void Changed();
	TValueOrError<void, FTeskuError> RequireIdle(FName Key) const;

	TValueOrError<FTeskuStudioProject, FTeskuError> RequireTarget();
	void ApplyTarget(const FTeskuStudioProject& Project);
	void StoreProjects(const TArray<FTeskuStudioProject>& List);
	FString ForgetMissingProject();
	FDefaultSnapshot DefaultSnapshot() const;

	TValueOrError<FTeskuCreateRequest, FTeskuError> BuildCreateRequest(TOptional<bool> WaitForMint, const FString& Model, int32 PolygonCount,
		const FString& Texture, bool bSpawn, const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition);
	int32 NextRow() const;
	FJobResult StartCreate(const FTeskuCreateRequest& Request);

	FJobResult StartRun(const FString& Kind, const TSharedPtr<FJsonObject>& Params, FName Key, const FString& Message, FJobBody Body);
	void StartFinish(const FTeskuJob& Job);
	/** The message of the first live job under the key, or empty. */
	static FString RunningMessage(FName Key);

	TOptional<FTeskuPendingCreate> PendingCreate;
	/** The pending default-project step; expires when it ends by itself. */
	FTSTicker::FDelegateHandle DefaultProjectTicker;
	FTeskuGenerateState State;
	bool bStateLoaded = false;
	FString Status;
	FString ImageStatus;
	FString CreateStatus;
	bool bCreateFailed = false;
	TArray<FTeskuStudioProject> Projects;
	bool bProjectsLoaded = false;
	FTeskuGen3dCatalogue Catalogue;
};
