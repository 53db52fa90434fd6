// FTeskuSceneJobs: the three scene jobs that take one object of a photographed scene to the
// project: its reference image, its mesh with PBR maps, and the import of the minted asset.
// Starts run on the game thread and check everything they can before any job exists.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class AActor;
class FJsonObject;
class FJsonValue;
class FTeskuJob;
class UStaticMesh;
struct FTeskuSceneImportRequest;

class FTeskuSceneJobs
{
public:
	using FJobResult = TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>;

	/** Job scene_reference: the crop uploaded, an object-mode image generation run on it. */
	static FJobResult SubmitSceneReference(const FString& Label, const FString& CropPath, const FString& Prompt, int32 Row, const FString& Framing,
		double Margin);
	/** Job scene_mesh: image-to-3D from the reference, then PBR maps; nothing imported. */
	static FJobResult SubmitSceneMesh(const FString& GenerationNodeId, const FString& ImageAssetId, const FString& Label, int32 Row, const FString& Model,
		int32 PolygonCount, const FString& Texture);
	/** Job import_scene_asset: the minted package imported, its copies placed. */
	static FJobResult SubmitSceneAsset(const FString& PbrAssetId, const FString& Name, const FString& Collection, int32 Copies, bool bRequireMinted,
		const FString& Instancing, const FString& Folder);

	/** Imports and places the downloaded package; the result without "name" and "pbr_asset_id". Game thread. */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ImportSceneAsset(const FTeskuSceneImportRequest& Request);
	/** The placed actors' labels in order, cut into groups of max(1, labels / copies), one per copy;
	 *  labels left over form a last, shorter group. */
	static TArray<TSharedPtr<FJsonValue>> GroupSceneLabels(const TArray<FString>& Labels, int32 Copies);
	/** One actor whose Instanced Static Mesh component holds a copy per instance, in a row along X,
	 *  as one undo step; null (with a warning) when it cannot be placed. Game thread. */
	static AActor* SpawnInstancedSceneAsset(UStaticMesh* Mesh, const FString& Name, const FString& Folder, int32 Copies, TArray<FString>& Warnings);
};
