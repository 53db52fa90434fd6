// model_uv and uv_check: new UV layouts on models and Static Meshes, and the judgement of a layout
// the texture jobs will pass before they upload. The commands run on the game thread, the layout
// itself on a job worker.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"
#include "Export/TeskuUvFace.h"

class FJsonObject;
class UDynamicMesh;
namespace UE::Geometry { class FDynamicMesh3; }

namespace TeskuUvTools
{
	/** What model_uv lays out: the method as sent (letter case ignored), the channel and whether each material gets its own square. */
	struct FUvLayoutRequest
	{
		FString Method = TEXT("xatlas");
		int32 Channel = 0;
		bool bPerMaterial = false;
	};

	/** Registers model_uv and uv_check in the modelling group, in that order. */
	TESKUEDITOR_API void RegisterUvTools();

	/**
	 * Compacts the mesh, makes the channel exist and lays it out: a mesh of the caller's own, on any
	 * thread. The texts of the errors met go to OutErrors; the counts are the islands the shared
	 * layout flipped and the materials laid out apart.
	 */
	TESKUEDITOR_API void LayOutUvs(UE::Geometry::FDynamicMesh3& Mesh, const FUvLayoutRequest& Request, int32& OutChartsUnmirrored, int32& OutMaterialLayouts,
		TArray<FString>& OutErrors);
	/** Each material's triangles laid out on their own in the whole square; the number of materials, 0 when it did nothing. */
	TESKUEDITOR_API int32 LayOutUvsPerMaterial(UE::Geometry::FDynamicMesh3& Mesh, int32 Channel, const FString& Method, TArray<FString>& OutErrors);
	/** Mirrors in U, within its own range, each island of the channel that runs clockwise in (U, 1 - V); the number flipped. */
	TESKUEDITOR_API int32 UnmirrorModelUvIslands(UE::Geometry::FDynamicMesh3& Mesh, int32 Channel);
	/** The channel's UV triangles as faces of the layout check (material id, triangle id, area 1); whether the channel exists. */
	TESKUEDITOR_API void CollectModelUvFaces(const UDynamicMesh& Mesh, int32 Channel, bool& bOutHasChannel, TArray<FTeskuUvFace>& OutFaces);

	TESKUEDITOR_API FTeskuCommandResult ModelUv(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult UvCheck(const TSharedPtr<FJsonObject>& Params);
}
