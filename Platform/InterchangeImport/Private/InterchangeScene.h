// What a translator reads from a file, in the engine's space: triangles in centimetres (X forward,
// Y right, Z up, the engine's winding), UV channels with V running down, materials and the images
// they name. Nothing of the library that read it is left in it.
#pragma once

#include "CoreMinimal.h"

namespace UE::Interchange::Private
{
	/** An image a material names: bytes held in the file, or a file beside it. */
	struct FSceneImage
	{
		/** What the image is known by in this import (its path, or "*<index>" for one held in the file). */
		FString Key;
		/** The texture's name: the image's file name without extension, or one made from the material. */
		FString Name;
		/** Bytes held in the file itself; empty for an image in a file of its own. */
		TArray<uint8> Bytes;
		/** The image's file, found inside the model's folder; empty when held in the file or not found. */
		FString File;
		/** Why the image cannot be read, when it cannot. */
		FString Problem;
	};

	struct FSceneMaterial
	{
		FString Name;
		/** False for the stand-in the reader gives faces the file puts under no material: they get none either. */
		bool bDefined = true;
		FLinearColor BaseColor = FLinearColor::White;
		float Metallic = 0.0f;
		float Roughness = 0.5f;
		float Opacity = 1.0f;
		FLinearColor EmissiveColor = FLinearColor::Black;
		/** Indices into the scene's images; INDEX_NONE where the material names none. */
		int32 BaseColorMap = INDEX_NONE;
		int32 NormalMap = INDEX_NONE;
		/** Metallic in blue and roughness in green (glTF's packing), or one map each. */
		int32 MetallicMap = INDEX_NONE;
		int32 RoughnessMap = INDEX_NONE;
		int32 OcclusionMap = INDEX_NONE;
		int32 EmissiveMap = INDEX_NONE;
	};

	/** One placed mesh of the file: its node's transform and the change into engine space applied. */
	struct FSceneMesh
	{
		TArray<FVector3f> Positions;
		/** One per position, or empty when the file has none. */
		TArray<FVector3f> Normals;
		/** Per channel, one per position. */
		TArray<TArray<FVector2f>> UVs;
		/** Linear colours, one per position, or empty. */
		TArray<FVector4f> Colors;
		/** Three per triangle, into the positions. */
		TArray<uint32> Indices;
		/** Index into the scene's materials. */
		int32 Material = 0;
	};

	struct FScene
	{
		TArray<FSceneMesh> Meshes;
		TArray<FSceneMaterial> Materials;
		TArray<FSceneImage> Images;
	};

	/** The formats the translators read. */
	enum class ESceneFormat : uint8
	{
		Gltf,
		Obj,
		Fbx,
	};

	/** Bounds on what one import reads, so a file from outside can neither exhaust memory nor run on. */
	struct FSceneLimits
	{
		/** Every file read by one import together (the model, its buffers and material libraries). */
		static constexpr int64 MaxBytesRead = 2048ll * 1024 * 1024;
		/** One image file a material names. */
		static constexpr int64 MaxImageBytes = 512ll * 1024 * 1024;
		static constexpr int64 MaxTriangles = 32ll * 1024 * 1024;
		static constexpr int32 MaxNodeDepth = 256;
		static constexpr int32 MaxUVChannels = 8;
	};

	/**
	 * Reads the model (its bytes already read from File) into the scene; the error says why the
	 * file is refused. Files it names are read only from inside its folder.
	 */
	TValueOrError<FScene, FString> ReadScene(const FString& File, TArray<uint8>&& Bytes, ESceneFormat Format);
}
