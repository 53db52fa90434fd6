// FTeskuTextureApi: typed, blocking calls to the service's texture endpoints (PBR runs from an
// image, a mesh or a batch of meshes, retexture and PBR runs on studio graph nodes), its signed
// uploads, and the static helpers that shape retexture prompts and results. Job threads only.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Api/TeskuBatchState.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuRunState.h"
#include "Http/TeskuRequestOptions.h"
#include "Math/IntPoint.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuHttpClient;

class TESKUCORE_API FTeskuTextureApi
{
public:
	/** Poll intervals and time-outs, in seconds, by the kind of run the caller waits for. */
	static constexpr double ImagePbrPollInterval = 3.0;
	static constexpr double ImagePbrPollTimeout = 600.0;
	static constexpr double ExecutionPollInterval = 5.0;
	static constexpr double ExecutionPollTimeout = 900.0;
	static constexpr double PbrPollInterval = 10.0;
	static constexpr double PbrPollTimeout = 1800.0;
	static constexpr double EditPollInterval = 15.0;
	static constexpr double EditPollTimeout = 3600.0;
	static constexpr double BatchPollInterval = 5.0;
	static constexpr double BatchPollTimeout = 1800.0;
	static constexpr double UploadPollInterval = 2.0;
	static constexpr double UploadPollTimeout = 120.0;
	/** The batch size callers split at; ExecuteBatch sends whatever it is given. */
	static constexpr int32 MaxBatchMeshes = 4;
	/** Longest image side sent for image PBR. */
	static constexpr int32 MaxImagePbrSidePx = 2048;
	/** Step between nodes the callers add, in graph units. */
	static constexpr double NodeSpacing = 400.0;
	/** Prompt bounds of the retexture command. */
	static constexpr int32 PromptMinLength = 3;
	static constexpr int32 EditPromptMaxLength = 3000;
	static constexpr int32 ReferenceLabelMaxLength = 32;
	/** Pauses are cut into steps of this, so a cancel is noticed at once. */
	static constexpr double SleepStepSeconds = 0.1;
	/** Reads of a finished run's node output, and the pause between them. */
	static constexpr int32 NodeOutputReads = 5;
	static constexpr double NodeOutputRetrySeconds = 2.0;

	static const TCHAR* NodeImage() { return TEXT("image"); }
	static const TCHAR* NodeGenerate3d() { return TEXT("generate-3d"); }
	static const TCHAR* NodeOriginal3d() { return TEXT("original-3d-asset"); }
	static const TCHAR* Node3dEdit() { return TEXT("3d-edit"); }
	static const TCHAR* Node3dRetexture() { return TEXT("3d-retexture"); }
	static const TCHAR* NodeGeneratePbr() { return TEXT("generate-pbr-textures"); }
	static const TCHAR* SocketImage() { return TEXT("image"); }
	static const TCHAR* SocketMesh() { return TEXT("mesh"); }
	static const TCHAR* SocketReferences() { return TEXT("references"); }
	static const TCHAR* TextureAssetProperty() { return TEXT("texture_asset_id"); }
	static const TCHAR* RetextureModeEdit() { return TEXT("edit"); }
	static const TCHAR* RetextureModeBlank() { return TEXT("blank"); }
	static const TCHAR* RetextureWorkflowMultiview() { return TEXT("multiview"); }
	static const TCHAR* RetextureWorkflowSequential() { return TEXT("sequential"); }
	static const TCHAR* TilingNonTiled() { return TEXT("non_tiled"); }
	static const TCHAR* TilingAlreadyTiled() { return TEXT("already_tiled"); }
	static const TCHAR* TilingMakeTileable() { return TEXT("make_tileable"); }
	static const TCHAR* ProjectNotFoundCode() { return TEXT("PROJECT_NOT_FOUND"); }
	static const TCHAR* MeshContentType() { return TEXT("model/gltf-binary"); }
	static const TCHAR* PublicUploadsRoute() { return TEXT("/uploads"); }
	static const TCHAR* StudioUploadsRoute() { return TEXT("/mcp/v2/uploads"); }
	static const TCHAR* ReferenceLabelDefault() { return TEXT("reference"); }
	static const TCHAR* RetextureEnhanceDefault() { return TEXT("lots of fine surface detail, flat even neutral lighting, no baked shadows or highlights"); }

	static bool IsRetextureMode(const FString& Word);
	static bool IsRetextureWorkflow(const FString& Word);
	static bool IsTilingMode(const FString& Word);
	/** Node types a new retexture node may be linked from directly. */
	static bool LinksToRetexture(const FString& NodeType);
	/** generate-3d, original-3d-asset, 3d-edit or 3d-retexture. */
	static bool IsMeshNodeType(const FString& NodeType);

	/** The client must outlive the API object; the cancel flag (may be null) is only read. */
	FTeskuTextureApi(const FTeskuHttpClient& InClient, const std::atomic<bool>* InCancelFlag);

	// Graphs and nodes. Creates are sent once (no retries); reads and updates retry.

	/** The project's active graph ("root" when it names none); its name into *OutName when given. */
	TValueOrError<FTeskuGraphRef, FTeskuError> FetchProjectGraph(const FString& ProjectId, FString* OutName = nullptr) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FetchGraph(const FTeskuGraphRef& Graph) const;
	/** The node's properties (empty when it has none); NODE_NOT_FOUND when it is gone. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FetchNodeProperties(const FTeskuGraphRef& Graph, const FString& NodeId) const;
	TValueOrError<FString, FTeskuError> CreateNode(const FTeskuGraphRef& Graph, const FString& NodeType, double X, double Y) const;
	TValueOrError<FString, FTeskuError> CreateLink(const FTeskuGraphRef& Graph, const FString& SourceId, const FString& TargetId,
		const FString& SourceSocket, const FString& TargetSocket) const;
	TValueOrError<void, FTeskuError> SetNodeImage(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const;
	TValueOrError<void, FTeskuError> SetNodeTexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& AssetId) const;

	// Run starts, each sent once: a run costs credits.

	/** An unknown mode is sent as "edit", an unknown workflow as "multiview". */
	TValueOrError<FString, FTeskuError> Run3dRetexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& MeshAssetId,
		const FString& Prompt, const FString& ReferenceImageAssetId, const FString& Mode, const FString& Workflow) const;
	TValueOrError<FString, FTeskuError> RunProjectPbr(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ConditioningImageAssetId) const;
	TValueOrError<FString, FTeskuError> ExecuteImage(const FString& ImageAssetId, const FString& TilingMode, bool bDisplacement) const;
	TValueOrError<FString, FTeskuError> ExecuteMesh(const FString& MeshAssetId, const FString& ConditioningImageAssetId) const;
	/** The batch id. */
	TValueOrError<FString, FTeskuError> ExecuteBatch(const TArray<FString>& MeshAssetIds) const;

	// Polls and waits.

	TValueOrError<FTeskuRunState, FTeskuError> PollRun(const FString& ExecutionId) const;
	TValueOrError<FTeskuRunState, FTeskuError> PollPbr(const FString& ExecutionId) const;
	TValueOrError<FTeskuBatchState, FTeskuError> PollBatch(const FString& BatchId) const;
	/** Texture key (with the material's slot name when it has no "/") to download address. */
	TValueOrError<TMap<FString, FString>, FTeskuError> FetchPbrTextures(const FString& AssetId) const;
	/** The property a finished run writes into its node, allowing it to appear late. */
	TValueOrError<FString, FTeskuError> ReadNodeOutput(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Property) const;
	/** Polls at once, then every Interval, until terminal (failed runs included); progress sees
	 *  each non-terminal status. */
	TValueOrError<FTeskuRunState, FTeskuError> WaitRun(const FString& ExecutionId, double Interval, double Timeout,
		TFunction<void(const FString&)> Progress, bool bPbr) const;
	/** As WaitRun; progress sees every polled state, the final one included. */
	TValueOrError<FTeskuBatchState, FTeskuError> WaitBatch(const FString& BatchId, double Interval, double Timeout,
		TFunction<void(const FTeskuBatchState&)> Progress) const;

	// Uploads: register, PUT the bytes to the presigned address (never with the key, and only
	// over https or to this computer), then poll until the service accepts or rejects the file.

	/** The new asset id. */
	TValueOrError<FString, FTeskuError> UploadSigned(const TCHAR* Route, const TArray<uint8>& Bytes, const FString& FileName,
		const FString& ContentType, double TimeoutSeconds) const;
	TValueOrError<FString, FTeskuError> UploadMesh(const TArray<uint8>& Bytes, const FString& FileName) const;
	TValueOrError<FString, FTeskuError> UploadStudioMesh(const TArray<uint8>& Bytes, const FString& FileName) const;
	/** PNG, JPEG or WebP by the name's extension; any other name is refused before anything is sent. */
	TValueOrError<FString, FTeskuError> UploadStudioImage(const TArray<uint8>& Bytes, const FString& FileName) const;
	/** Why a readiness answer was rejected, in words; empty when it says nothing. */
	static FString RejectionReason(const TSharedPtr<FJsonObject>& Response);
	/** Where a registered upload's bytes go. */
	struct FSignedUpload
	{
		FString AssetId;
		FString UploadUrl;
		/** As the answer gave them, with ContentType added unless they name one. */
		TMap<FString, FString> Headers;
	};
	/** The registration answer read: an id and an https (or this computer's) address, or an error. */
	static TValueOrError<FSignedUpload, FTeskuError> ReadUploadRegistration(const TSharedPtr<FJsonObject>& Answer, const FString& ContentType);

	// Request bodies and answers.

	static TSharedRef<FJsonObject> ImageExecutionBody(const FString& ImageAssetId, const FString& TilingMode, bool bDisplacement);
	/** The "pbr_material_assets" of a run or batch item: map name to download_url. */
	static TMap<FString, FString> ParseMaps(const TSharedPtr<FJsonObject>& Object);
	/** {"node_id", "node_type", "mesh_asset_id"} of the mesh a retexture works on, or null. */
	static TSharedPtr<FJsonObject> MeshSource(const TSharedPtr<FJsonObject>& GraphObject, const FString& NodeId, const FString& PbrAssetId);
	static double PollInterval(double Seconds) { return Seconds; }

	// Retexture prompts and results.

	/** Trimmed, leading "@" removed, only ASCII letters, digits, "_" and "-", at most 32
	 *  characters; "reference" when nothing is left. */
	static FString CleanReferenceLabel(const FString& Label);
	/** Mentions of "@label" that stand alone (see SubstituteReference). */
	static int32 CountMentions(const FString& Prompt, const FString& Label);
	static bool MentionsReference(const FString& Prompt, const FString& Label);
	/** Every standalone "@label" replaced by "@[label](asset:id)". */
	static FString SubstituteReference(const FString& Prompt, const FString& Label, const FString& AssetId);
	/** "prompt, enhancement", the prompt's trailing punctuation removed first. */
	static FString ComposeEditPrompt(const FString& Prompt, const FString& Enhancement);
	/** One warning line from a finished retexture node's quality fields; empty when all is well. */
	static FString RetextureQualityNote(const TSharedPtr<FJsonObject>& Properties);
	/** The size an image is sent at for image PBR: the longer side at most MaxImagePbrSidePx. */
	static FIntPoint SentSize(int32 Width, int32 Height);

private:
	FTeskuRequestOptions Options(bool bRetry) const;
	/** POSTs once; the answer's execution_id. */
	TValueOrError<FString, FTeskuError> StartExecution(const FString& Path, const TSharedRef<FJsonObject>& Body) const;
	/** POSTs once; the answer's text under Key, or the Json error with MissingMessage. */
	TValueOrError<FString, FTeskuError> CreateOnce(const FString& Path, const TSharedRef<FJsonObject>& Body, const TCHAR* Key,
		const TCHAR* MissingMessage) const;
	TValueOrError<void, FTeskuError> PutNode(const FTeskuGraphRef& Graph, const FString& NodeId, const TCHAR* Action,
		const TSharedRef<FJsonObject>& Body) const;
	/** A pause in SleepStepSeconds steps that ends early as Cancelled. */
	TValueOrError<void, FTeskuError> SleepFor(double Seconds) const;
	bool IsCancelled() const { return CancelFlag != nullptr && CancelFlag->load(); }

	const FTeskuHttpClient& Client;
	const std::atomic<bool>* CancelFlag = nullptr;
};
