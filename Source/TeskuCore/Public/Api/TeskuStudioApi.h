// FTeskuStudioApi: typed, blocking calls to the service's studio projects, graphs, nodes and runs.
// Each call is one or a few requests through FTeskuHttpClient, so it runs on job threads only.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Api/TeskuExecutionState.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioProject.h"
#include "Http/TeskuRequestOptions.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;
class FTeskuHttpClient;

class TESKUCORE_API FTeskuStudioApi
{
public:
	/** Page size of the project listing. */
	static constexpr int32 ProjectPageLimit = 100;
	/** The listing asks for no page past this skip (plus one page). */
	static constexpr int32 ProjectSkipBound = 100000;
	/** Longest project name after cleaning, in characters. */
	static constexpr int32 ProjectNameMaxLength = 200;
	/** Prompt bounds the callers check before an image run. */
	static constexpr int32 PromptMinLength = 3;
	static constexpr int32 PromptMaxLength = 16384;
	/** Largest image file the callers upload. */
	static constexpr int64 MaxImageBytes = 5242880;
	/** How long one call may take; tests shorten it to make a call time out. */
	static float CallTimeoutSeconds;
	/** Grid steps of nodes the callers lay out. */
	static constexpr double NodeSpacingX = 400.0;
	static constexpr double NodeSpacingY = 400.0;

	static const TCHAR* NodeImage() { return TEXT("image"); }
	static const TCHAR* NodeImageGeneration() { return TEXT("image-generation"); }
	static const TCHAR* NodeImageScene() { return TEXT("image-generate-scene"); }
	static const TCHAR* NodeImageEdit() { return TEXT("image-edit"); }
	static const TCHAR* NodeGenerate3d() { return TEXT("generate-3d"); }
	static const TCHAR* NodeGeneratePbr() { return TEXT("generate-pbr-textures"); }
	static const TCHAR* ModeBlank() { return TEXT("blank"); }
	static const TCHAR* ModeObject() { return TEXT("object"); }
	static const TCHAR* ModeScene() { return TEXT("scene"); }
	static const TCHAR* SocketImage() { return TEXT("image"); }
	static const TCHAR* SocketReferences() { return TEXT("references"); }
	static const TCHAR* ImageAssetProperty() { return TEXT("image_asset_id"); }
	static const TCHAR* TextureAssetProperty() { return TEXT("texture_asset_id"); }
	static const TCHAR* ExecutionIdProperty() { return TEXT("execution_id"); }
	static const TCHAR* RootGraphId() { return TEXT("root"); }
	static const TCHAR* ProjectNotFoundCode() { return TEXT("PROJECT_NOT_FOUND"); }
	/** Mint words of FetchMintStatus and WaitForMint. */
	static const TCHAR* MintDone() { return TEXT("minted"); }
	static const TCHAR* MintFailed() { return TEXT("failed"); }
	static const TCHAR* MintTimedOut() { return TEXT("timeout"); }

	/** The client must outlive the API object; the cancel flag (may be null) is only read. */
	FTeskuStudioApi(const FTeskuHttpClient& InClient, const std::atomic<bool>* InCancelFlag);

	const FTeskuHttpClient& HttpClient() const { return Client; }
	const std::atomic<bool>* GetCancelFlag() const { return CancelFlag; }
	bool IsCancelled() const { return CancelFlag != nullptr && CancelFlag->load(); }

	// Projects, graphs and nodes. Each retries on server errors, creates included: a lost
	// answer to a create may leave a second project, node or link behind.

	/** Every project, newest first (stable by updated_at). A failing page fails the listing. */
	TValueOrError<TArray<FTeskuStudioProject>, FTeskuError> ListProjects() const;
	TValueOrError<FTeskuStudioProject, FTeskuError> CreateProject(const FString& Name) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GetProject(const FString& ProjectId) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GetGraph(const FTeskuGraphRef& Graph) const;
	/** The node, or a null object when the graph no longer has it. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FetchNode(const FTeskuGraphRef& Graph, const FString& NodeId) const;
	/** The new node's id. */
	TValueOrError<FString, FTeskuError> CreateNode(const FTeskuGraphRef& Graph, const FString& Type, double X, double Y) const;
	/** The new link's id (empty when the answer has none). Empty sockets are not sent. */
	TValueOrError<FString, FTeskuError> CreateLink(const FTeskuGraphRef& Graph, const FString& SourceId, const FString& TargetId,
		const FString& SourceSocket, const FString& TargetSocket) const;
	TValueOrError<void, FTeskuError> SetNodeImage(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const;
	TValueOrError<void, FTeskuError> SetNodeTexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& TextureAssetId) const;
	TValueOrError<void, FTeskuError> SetGenerationMode(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Mode) const;
	/** A null Options sends the built-in model and polygon count. */
	TValueOrError<void, FTeskuError> SetGeneration3dOptions(const FTeskuGraphRef& Graph, const FString& NodeId, const TSharedPtr<FJsonObject>& GenerationOptions) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GetCapabilities() const;

	// Uploads.

	/** Registers, PUTs and awaits an image on the studio route; the content type by extension. */
	TValueOrError<FString, FTeskuError> UploadImage(const TArray<uint8>& Bytes, const FString& FileName) const;

	// Runs. A start is sent once, without retries, so a run that costs credits is never submitted
	// twice; a lost answer is the caller's to resolve.

	TValueOrError<FString, FTeskuError> RunImageGeneration(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Prompt,
		const TArray<FString>& ImageAssetIds, const TArray<FString>& ReferenceAssetIds) const;
	TValueOrError<FString, FTeskuError> RunImageEdit(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId,
		const FString& Prompt, const TArray<FString>& ImageAssetIds, const TArray<FString>& ReferenceAssetIds) const;
	TValueOrError<FString, FTeskuError> RunImageTo3d(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const;
	TValueOrError<FString, FTeskuError> RunProjectPbr(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ConditioningImageAssetId) const;

	TValueOrError<FTeskuExecutionState, FTeskuError> PollExecution(const FString& ExecutionId) const;
	/** Polls at once, then every IntervalSeconds, until the run is terminal (failed runs
	 *  included), TimeoutSeconds pass, a poll fails or the cancel flag is set. */
	TValueOrError<FTeskuExecutionState, FTeskuError> WaitForExecution(const FString& ExecutionId, double IntervalSeconds, double TimeoutSeconds,
		TFunction<void(const FString&)> OnStatus = nullptr) const;
	/** The node property a finished run writes, read up to Attempts times (at least once). */
	TValueOrError<FString, FTeskuError> ReadNodeOutput(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Property,
		int32 Attempts, double IntervalSeconds) const;
	TValueOrError<FString, FTeskuError> FetchImageDownloadUrl(const FString& AssetId) const;
	/** Empty (not yet), MintDone or MintFailed. */
	TValueOrError<FString, FTeskuError> FetchMintStatus(const FString& AssetId) const;
	/** MintDone, MintFailed or MintTimedOut (a value, not an error). */
	TValueOrError<FString, FTeskuError> WaitForMint(const FString& AssetId, double IntervalSeconds, double TimeoutSeconds,
		TFunction<void(double)> OnElapsed = nullptr) const;
	/** A pause in steps of at most SleepStepSeconds that ends early as Cancelled. */
	TValueOrError<void, FTeskuError> Sleep(double Seconds) const;
	static constexpr double SleepStepSeconds = 0.25;

	// Reading what the service sent.

	/** The text rule of studio answers: a string as sent, a number as the decimal text of its
	 *  whole part (12.9 reads as 12), empty for anything else or a missing key. */
	static FString FieldText(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	static FString FieldText(const TSharedPtr<FJsonValue>& Value);
	static int32 CountNodes(const TSharedPtr<FJsonObject>& Graph);
	/** The first node whose id equals NodeId ignoring case; null when none does. */
	static TSharedPtr<FJsonObject> FindNode(const TSharedPtr<FJsonObject>& Graph, const FString& NodeId);
	/** The node's properties; never null. */
	static TSharedRef<FJsonObject> NodeProperties(const TSharedPtr<FJsonObject>& Node);
	/** The image asset id a node carries (an edit node's output first). */
	static FString NodeImageAsset(const TSharedPtr<FJsonObject>& Node);
	/** image/png, image/jpeg or image/webp by extension; empty for any other. */
	static FString ImageContentType(const FString& Path);
	/** White space collapsed, then checked for emptiness, length and a clash with a listed name. */
	static TValueOrError<FString, FTeskuError> CleanProjectName(const FString& Name, const TArray<FString>& ExistingNames);
	/** The service's answer for a deleted or unknown project. */
	static bool IsProjectMissing(const FTeskuError& Error);
	/** {"project_id", "graph_id", "node_id"}: the start of every run body. */
	static TSharedRef<FJsonObject> ExecutionTarget(const FTeskuGraphRef& Graph, const FString& NodeId);

private:
	FTeskuRequestOptions Options(bool bRetry) const;
	static FString NodePath(const FTeskuGraphRef& Graph, const FString& NodeId);
	TValueOrError<void, FTeskuError> PutNode(const FTeskuGraphRef& Graph, const FString& NodeId, const TCHAR* Action,
		const TSharedPtr<FJsonObject>& Body) const;
	/** POSTs once to /mcp/executions/<kind>; the answer's execution_id. */
	TValueOrError<FString, FTeskuError> StartExecution(const TCHAR* Kind, const TSharedRef<FJsonObject>& Body) const;

	const FTeskuHttpClient& Client;
	const std::atomic<bool>* CancelFlag = nullptr;
};
