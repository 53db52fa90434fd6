// FTeskuEditorBatchOperations: the editor's stage work for the batch engine. It checks submitted
// items, starts, watches and reads their service runs, and runs their local steps; it keeps the
// open service session and the claims that stop two unfinished items working on one object.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioTimings.h"
#include "Batch/ITeskuBatchOperations.h"
#include "HAL/CriticalSection.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuError.h"
#include "Texture/TeskuMeshTarget.h"

class FTeskuHttpClient;
class FTeskuStudioApi;

class FTeskuEditorBatchOperations : public ITeskuBatchOperations
{
public:
	/** Most references a scene item may give. */
	static constexpr int32 MaxSceneReferences = 4;
	static constexpr int32 MaxSafeNameLength = 60;
	/** Longest composed retexture text. */
	static constexpr int32 MaxRetextureTextLength = 3000;

	explicit FTeskuEditorBatchOperations(const FString& InFilesFolder);

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	/** The item's spec with the key object's surface as it is now: a reprepare accepts it. Game thread. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Recapture(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void SignIn() override;
	TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) override;
	TValueOrError<FString, FTeskuBatchFailure> Reconcile(FTeskuBatchStageContext& Context) override;
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId) override;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Collect(FTeskuBatchStageContext& Context) override;
	TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> PrefetchLocal(FTeskuBatchStageContext& Context) override;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> RunLocal(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload) override;

	/** A copy of the open session, or the Systemic failure that pauses the batch until a key is set. */
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> RequireSession() const;
	/** Claims every non-empty name for the item; when another item holds any of them, claims
	 *  none and answers false with those names. */
	bool Claim(const TArray<FString>& Names, const FString& ItemId, TArray<FString>& OutHeld);
	void ReleaseClaims(const FString& ItemId);
	/** What a retexture item claims: its key object's name and path (actor, else asset), then its family. */
	static TArray<FString> ClaimNames(const TSharedPtr<FJsonObject>& Spec, const TArray<FString>& FamilyPaths);
	/** The item that holds the name, empty when none. */
	FString ClaimHolder(const FString& Name) const;
	/** The folder of one batch's files. */
	FString BatchFilesFolder(const FString& BatchId) const;

	/** The context's project graph; "root" when no graph id was stored. */
	static FTeskuGraphRef BatchGraph(const FTeskuBatchStageContext& Context);
	/** Trimmed; anything but ASCII letters, digits, space, '-' and '_' becomes '_'; 60 characters; "mesh" when empty. */
	static FString SafeObjectName(const FString& Name);
	/** The text of a spec's string field; empty when it is absent or of another type. */
	static FString SpecText(const TSharedPtr<FJsonObject>& Spec, const TCHAR* Name);
	/** The package name of the level open in the editor; empty when none. */
	static FString CurrentLevelName();
	static FTeskuBatchFailure HeldFailure(const FString& Message);

	/** The node recorded under the key, else a new one, recorded before anything else happens. */
	static TValueOrError<FString, FTeskuBatchFailure> EnsureNode(FTeskuBatchStageContext& Context, const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph,
		const FString& Key, const TCHAR* Type, double X, double Y);
	/** Runs the graph edit unless the flag is recorded, then records it. */
	static TValueOrError<void, FTeskuBatchFailure> DoOnce(FTeskuBatchStageContext& Context, const FString& Flag, TFunctionRef<TValueOrError<void, FTeskuError>()> Edit);
	static TValueOrError<void, FTeskuError> LinkNodes(const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph, const FString& Source, const FString& Target,
		const FString& SourceSocket = FString(), const FString& TargetSocket = FString());

	/** The key object of a retexture spec as the level holds it now, or the Held failure saying why it cannot be worked on. Game thread. */
	static TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> ResolveKeyObject(const TSharedPtr<FJsonObject>& Spec);

	/** The node that feeds an edit its mesh, and that mesh; both empty when no Studio node is used. */
	struct FStudioSource
	{
		FString NodeId;
		FString MeshAssetId;
	};
	/** The studio node the edit can start from instead of an upload: the branch's own node in the
	 *  batch's graph, else its mesh put on a node there (at x 0, y Position x 400); declined (empty)
	 *  when the node is gone or cannot be read three times. Worker thread. */
	static TValueOrError<FStudioSource, FTeskuBatchFailure> FindStudioSource(FTeskuBatchStageContext& Context, const FTeskuStudioApi& Api,
		const FTeskuGraphRef& Graph, const TSharedPtr<FJsonObject>& Branch, double Position);

	const FString FilesFolder;

private:
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ValidateScene(const TSharedPtr<FJsonObject>& Spec, const FString& Key, const FString& ItemId,
		const FString& Stage, const FString& StopAt, const FString& Folder);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ValidateRetexture(const TSharedPtr<FJsonObject>& Spec, const FString& Key,
		const FString& ItemId, const FString& Folder);
	FTeskuStudioTimings CopyTimings() const;
	/** The retexture edit run, from the branch node or the mesh exported at prepare. */
	TValueOrError<void, FTeskuBatchFailure> SubmitEdit(FTeskuBatchStageContext& Context, const FTeskuHttpClient& Client, const FTeskuStudioApi& Api,
		const FTeskuGraphRef& Graph);
	/** The local steps of a retexture item. Game thread. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> RunPrepare(FTeskuBatchStageContext& Context);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> RunApply(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload);

	FTeskuStudioTimings Timings;
	mutable FCriticalSection Lock;
	TOptional<FTeskuEffectiveSettings> Session;
	TMap<FString, FString> Claims;
};
