// Starting a retexture: the request checked and filled from the command's parameters and the
// panel's choices, then started at once, queued behind a running one, or refused as busy; and the
// start of an agent-built asset's preparation under the same busy key. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuRetextureParams.h"

class FJsonObject;
class FTeskuJob;
class FTeskuTextureState;
struct FTeskuLineage;
struct FTeskuMeshTarget;
struct FTeskuAssembly;
struct FTeskuRetextureRequest;

namespace TeskuTexture
{
	/** Prompts sent to the service are at most this long, reference mentions counted as links. */
	inline constexpr int32 MaxRetexturePromptChars = 3000;
	inline constexpr int32 MinRetexturePromptChars = 3;
	/** How much longer each "@label" becomes once it is sent as a link to the uploaded image. */
	inline constexpr int32 ReferenceMentionExtraChars = 46;
	/** Reference images are at most 5 MB. */
	inline constexpr int64 MaxReferenceImageBytes = 5242880;
	inline constexpr int32 MaxRetextureNameChars = 60;

	/** The retexture without queueing: busy while a retexture job runs, else checked and started. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> RetextureNow(FTeskuTextureState& State, const FTeskuRetextureParams& Params);
	/** Checked now and put in the run queue: {"queued", "queue_id", "label", "detail", "credits"?, "position", "started", "message"}. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> QueueRetexture(FTeskuTextureState& State, const FTeskuRetextureParams& Params);
	/** Checks and fills the request; starts nothing. Given choices are stored into the state as the checks pass them. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError> MakeRetextureRequest(FTeskuTextureState& State,
		const FTeskuRetextureParams& Params);
	/** Starts the job of a filled request (at once, or as the starter of a queued run). */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartRetextureJob(FTeskuTextureState& State,
		const TSharedRef<FTeskuRetextureRequest>& Request);
	/** prepare_assembly: the atlas job of the asset the object belongs to. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartPrepareAssembly(FTeskuTextureState& State, const FString& ObjectName, int32 AtlasSize,
		TOptional<bool> bBakeColours, const FString& Scope);

	/** The job parameters of a retexture job, as snapshots show them. */
	TESKUEDITOR_API TSharedRef<FJsonObject> RetextureJobParams(const FTeskuRetextureRequest& Request);
	/** The detail line of a queued run: the trimmed prompt, cut to 57 characters and "..." past 60. */
	TESKUEDITOR_API FString QueuedPromptDetail(const FString& Prompt);
	/** The service node a mesh came from: {"project_id", "graph_id" ("root" when empty), "node_id", "node_type", "mesh_asset_id", "pbr_asset_id", "origin"}. */
	TESKUEDITOR_API TSharedRef<FJsonObject> SourceJson(const FTeskuLineage& Lineage);
	/** The key of the target's run in retexture_pending.json: the assembly root's path, else the material holder's; empty when gone. */
	TESKUEDITOR_API FString PendingKeyOf(const FTeskuMeshTarget& Target, bool bApplyToActor, const TOptional<FTeskuAssembly>& Assembly);
	/** What tells whether the retextured thing changed: the agent-built asset's fingerprint, else the mesh's. */
	TESKUEDITOR_API FString RetextureFingerprint(const FTeskuMeshTarget& Target, const TOptional<FTeskuAssembly>& Assembly);
	/** True when a kept RetextureFingerprint still names the asset or mesh as it is, in the current or the earlier form; empty never does. */
	TESKUEDITOR_API bool MatchesKeptRetextureFingerprint(const FString& Kept, const FTeskuMeshTarget& Target, const TOptional<FTeskuAssembly>& Assembly);
	/** The prompt's length as the service will count it. */
	TESKUEDITOR_API int32 SentPromptLength(const FString& ComposedPrompt, const FString& ReferenceLabel, bool bWithReference);
}
