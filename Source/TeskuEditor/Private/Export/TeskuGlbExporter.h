// FTeskuGlbExporter: the GLB written for an upload to the service. So far its UV preparation: whether
// a mesh has UVs, the automatic unwrap of one that has none, layouts moved back into the unit tile
// and UV channels copied. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

class UStaticMesh;
struct FMeshDescription;

class FTeskuGlbExporter
{
public:
	/** Writes generated UVs into the channel (made when missing) and turns mirrored islands back; "auto_uv_failed" when the engine cannot unwrap. */
	static TValueOrError<void, FTeskuError> AutoUnwrap(FMeshDescription& Mesh, int32 UvChannel, int32 TextureResolution);
	/** Whether the engine's geometry processing plug-in the unwrap needs is enabled. */
	static bool IsAutoUnwrapAvailable();
	/** The same question under the name the texture tools ask it by. */
	static bool CanAutoUnwrap() { return IsAutoUnwrapAvailable(); }
	/** Unwraps the mesh's LOD 0 for good when it has no usable UVs (one undo step, package dirty); false when it had UVs. */
	static TValueOrError<bool, FTeskuError> UnwrapInPlace(UStaticMesh* Mesh);
	/** True when the channel exists and some coordinate lies more than 1e-8 from zero. */
	static bool HasUsableUvs(const FMeshDescription& Mesh, int32 UvChannel);
	static bool MeshHasUvs(const UStaticMesh* Mesh);
	/** Copies the source channel into the target (made when missing); nothing for the same channel or a missing source. */
	static void CopyUvChannel(FMeshDescription& Mesh, int32 SourceChannel, int32 TargetChannel);
	/** Moves each channel that lies outside the unit tile back by whole tiles; true when one moved. */
	static bool MoveUvsToUnitTile(FMeshDescription& Mesh);
};
