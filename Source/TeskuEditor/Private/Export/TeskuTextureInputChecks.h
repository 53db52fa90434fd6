// TeskuUv on mesh descriptions: a UV channel read as the faces the layout check takes, the check
// worded for the user, and the repair of mirrored islands an unwrap leaves.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "TeskuUvFace.h"

struct FMeshDescription;

namespace TeskuUv
{
	/** True when the description has texture coordinates and the channel is one of theirs. */
	bool IsUvChannelUsable(const FMeshDescription& Mesh, int32 Channel);
	/** One face per triangle, in triangle order (polygon group, polygon id, U and 1 - V, area); empty for a channel that is not there. */
	TArray<FTeskuUvFace> CollectFaceUvs(const FMeshDescription& Mesh, int32 Channel);
	/** Empty when the channel may be painted into; else the whole message for the user, naming the mesh. */
	FString TextureInputError(const FMeshDescription& Mesh, int32 Channel, const FString& MeshName);
	/** Mirrors in U, within its own U range, every island of instances that runs clockwise overall; the number mirrored. */
	int32 UnmirrorIslands(FMeshDescription& Mesh, int32 Channel);
	/**
	 * The same repair over any UV store: triangles as three UV ids each (an island is the ids its
	 * triangles join), coordinates read and written through the callbacks, only when one is mirrored.
	 */
	int32 UnmirrorUvIslands(const TArray<int32>& TriangleUvIds, TFunctionRef<FVector2f(int32)> GetUv, TFunctionRef<void(int32, const FVector2f&)> SetUv);
	/** A face of the layout check from three texture coordinates: U and 1 - V, in double precision. */
	FTeskuUvFace FaceFromUvs(const FVector2f& C0, const FVector2f& C1, const FVector2f& C2);
}
