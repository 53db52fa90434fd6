// Turning USD mesh prims into one static mesh description in engine space: points, faces,
// normals, every UV set (up to the engine's eight channels) and the display colour as vertex colours.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "USDStageInfo.h"
#include "pxr/base/gf/matrix4d.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/stage.h"

namespace UsdStageImporterPrivate
{
	/** Meshes bigger than this are left out: package contents come from outside. */
	constexpr int64 MaxTrianglesPerMesh = 32 * 1024 * 1024;

	/** One mesh prim of an asset and the matrix that takes its points into the asset's own space. */
	struct FUsdMeshPart
	{
		pxr::UsdPrim Prim;
		pxr::GfMatrix4d ToAssetSpace = pxr::GfMatrix4d(1.0);
	};

	/** The engine's limit on UV channels; further UV sets of a mesh are left out. */
	constexpr int32 MaxUvChannels = 8;

	/** The description an asset is built from, with one slot name per polygon group, in order. */
	struct FUsdMeshBuild
	{
		FMeshDescription Description;
		TArray<FName> SlotNames;
		TMap<FName, FPolygonGroupID> GroupsBySlot;
		/** The UV set of each channel, by primvar name ("st" first); parts share a channel by name. */
		TArray<FString> UvSetNames;
		int64 TriangleCount = 0;
		/**
		 * A part's working arrays, one value a point, face or corner: kept from part to part so that
		 * every part does not make them anew (each is written whole before it is read), let go when
		 * the build is finished.
		 */
		struct FPartScratch
		{
			TArray<pxr::GfVec3d> Points;
			TArray<int32> FaceFirstCorner;
			TArray<int32> FaceFirstInstance;
			TArray<int32> FaceFirstTriangle;
			TArray<FVertexID> InstanceVertices;
			TArray<FName> Slots;
			TArray<FVertexInstanceID> FanCorners;
		};
		FPartScratch Scratch;

		FUsdMeshBuild();
	};

	/** Makes room in the build for every part at once, so adding one part never moves what the others added. */
	void ReserveUsdMeshes(const TArray<FUsdMeshPart>& Parts, FUsdMeshBuild& Build);

	/** Adds the part's triangles to the build; false, with a log line, when its data is damaged. */
	bool AppendUsdMesh(const FUsdStageInfo& StageInfo, const FUsdMeshPart& Part, FUsdMeshBuild& Build);

	/** Normals and tangents for the corners that have none, once every part is in. */
	void FinishUsdMeshBuild(FUsdMeshBuild& Build);

	/** Every visible mesh of the stage of the purposes taken, in stage space (engine axes and units), in one build; false without a triangle. */
	bool BuildWholeStage(const pxr::UsdStageRefPtr& Stage, int32 Purposes, FUsdMeshBuild& OutBuild);
}
