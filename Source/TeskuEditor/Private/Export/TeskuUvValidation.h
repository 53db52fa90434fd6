// TeskuUv: whether a UV layout gives every textured point a place of its own in the unit square,
// within each material, and the first face that breaks that when it does not.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "TeskuUvFace.h"
#include "Templates/ValueOrError.h"

struct FMeshDescription;

namespace TeskuUv
{
	/** Empty when the layout may be painted into; else one sentence naming the first offending face.
	 *  ShouldStop, when given, is asked now and then: once it says so the answer means nothing. */
	FString ValidateUvs(const TArray<FTeskuUvFace>& Faces, int32 GridResolution, const TFunction<bool()>& ShouldStop = TFunction<bool()>());
	/** ValidateUvs over the faces CollectFaceUvs would list for the channel, read from the description in place. */
	FString ValidateMeshUvs(const FMeshDescription& Mesh, int32 Channel, int32 GridResolution, const TFunction<bool()>& ShouldStop = TFunction<bool()>());
	/** The kind of the job ValidateUvsOnWorker runs. */
	inline const TCHAR* CheckJobKind() { return TEXT("uv_check"); }
	/** ValidateUvs at the faces' grid size, on a job worker while the game thread keeps its loop
	 *  running; the Cancelled error when the job was cancelled. */
	TValueOrError<FString, FTeskuError> ValidateUvsOnWorker(const TSharedRef<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>& Faces);
	/** Called on the worker as ValidateUvsOnWorker's check starts; set it only while no check runs. Tests cancel the job there. */
	void SetBeforeCheckForTesting(TFunction<void()> Hook);
	/** The overlap grid's resolution for a face count: its square root, within 16..512. */
	int32 GridSize(int32 FaceCount);
	/** The area two counter-clockwise triangles share (each three (U, V) corners). */
	double TriangleOverlapArea(const FVector2D A[3], const FVector2D B[3]);
	/** How many faces run clockwise (a signed UV area below -1e-10, or not a number). */
	int32 CountMirroredFaces(const TArray<FTeskuUvFace>& Faces);
	/** The signed UV area of the face: positive when its corners run counter-clockwise. */
	double SignedArea(const FTeskuUvFace& Face);
}
