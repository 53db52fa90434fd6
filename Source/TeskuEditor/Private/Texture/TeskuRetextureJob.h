// The retexture job: the run against the service's studio graph (branch from the mesh's node or
// upload it, the 3D retexture, a PBR run with one retry, the maps downloaded and applied as a
// look), its progress lines, its end, and the batch side's preparation of one mesh.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJob;
class FTeskuJobContext;
struct FTeskuMeshTarget;
struct FTeskuRetextureRequest;

/** The progress a waiting service run reports: the label and when the wait began. */
struct FTeskuRunProgress
{
	FTeskuJobContext* Context = nullptr;
	FString Label;
	double StartSeconds = 0.0;
};

/** One mesh prepared for a batch retexture edit. */
struct FTeskuPreparedMesh
{
	TArray<uint8> Glb;
	TArray<FString> Notes;
	/** The source record when the edit may branch from the mesh's node; else null. */
	TSharedPtr<FJsonObject> Branch;
	/** The mesh's lineage when it changed since it came from the service; else null. */
	TSharedPtr<FJsonObject> DerivedFrom;
};

namespace TeskuTexture
{
	/** The work of a "retexture" job; worker thread. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunRetextureJob(const TSharedRef<FTeskuRetextureRequest>& Request, FTeskuJobContext& Context);
	/** Records the failed stage (and the error's code) in the job's details and answers the error. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FailStage(FTeskuJobContext& Context, const FTeskuError& Error, const TCHAR* Stage);
	TESKUEDITOR_API FTeskuRunProgress MakeRunProgress(FTeskuJobContext& Context, const FString& Label);
	/** "<label> (<Status>, <elapsed>)..." as the job's message. */
	TESKUEDITOR_API void ReportRunProgress(const FTeskuRunProgress& Progress, const FString& Status);
	/** The progress line itself. */
	TESKUEDITOR_API FString RunProgressLine(const FString& Label, const FString& Status, double ElapsedSeconds);
	/** The readiness check's blocker for the target; empty when nothing blocks. */
	TESKUEDITOR_API FString RetextureBlocker(const FTeskuMeshTarget& Target, bool bAutoUv);
	/** A batch retexture item's mesh: unwrapped when asked and needed, exported, with its branch or derivation. Game thread. */
	TESKUEDITOR_API TValueOrError<FTeskuPreparedMesh, FTeskuError> PrepareMeshForEdit(const FTeskuMeshTarget& Target, bool bAutoUv, bool bSourceAuto,
		const FString& ObjectName);
}
