// FStaticMeshOperations: the engine's operations on static mesh descriptions: transforms, appending
// one description to another, hashing, normals and tangents, and UV channels.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "Misc/SecureHash.h"

using PolygonGroupMap = TMap<FPolygonGroupID, FPolygonGroupID>;
DECLARE_DELEGATE_ThreeParams(FAppendPolygonGroupsDelegate, const FMeshDescription& /*SourceMesh*/, FMeshDescription& /*TargetMesh*/, PolygonGroupMap& /*RemapPolygonGroup*/);

enum class EComputeNTBsFlags : uint32
{
	None = 0x00000000,
	/** Recompute every normal, not only the missing (zero) ones. */
	Normals = 0x00000001,
	/** Recompute every tangent, not only the missing ones. */
	Tangents = 0x00000002,
	UseMikkTSpace = 0x00000004,
	/** Weigh each triangle by its angle at the vertex (else every triangle counts the same). */
	WeightedNTBs = 0x00000008,
	BlendOverlappingNormals = 0x00000010,
	/** Degenerate triangles add nothing (else they count with a zero normal). */
	IgnoreDegenerateTriangles = 0x00000020,
};
ENUM_CLASS_FLAGS(EComputeNTBsFlags)

struct FAppendSettings
{
	FAppendSettings()
	{
		for (int32 Channel = 0; Channel < MAX_MESH_TEXTURE_COORDS_MD; ++Channel) { bMergeUVChannels[Channel] = true; }
	}

	/** Maps the source's polygon groups to the target's; unbound, groups merge by imported material slot name. */
	FAppendPolygonGroupsDelegate PolygonGroupsDelegate;
	bool bMergeVertexColor = true;
	/** Subtracted from every appended position (after MeshTransform). */
	FVector MergedAssetPivot = FVector::ZeroVector;
	bool bMergeUVChannels[MAX_MESH_TEXTURE_COORDS_MD];
	/** Applied to the source before it is appended. */
	TOptional<FTransform> MeshTransform;
};

/** How GenerateUV lays out charts. */
enum class EUVMethod : uint8
{
	XAtlas,
	PatchBuilder,
};

struct FGenerateUVOptions
{
	EUVMethod UVMethod = EUVMethod::XAtlas;
	/** The texture the layout is made for: the gutter between charts is a few of its texels. */
	float TextureResolution = 1024.0f;
	bool bMergeTrianglesWithIdenticalAttributes = true;
};

class STATICMESHDESCRIPTION_API FStaticMeshOperations
{
public:
	/**
	 * Moves every vertex through the transform. Normals go through the inverse transpose (right under
	 * non-uniform scale), tangents through the transform; a mirroring transform flips the binormal
	 * signs and reverses every polygon's winding so faces keep pointing out.
	 */
	static void ApplyTransform(FMeshDescription& MeshDescription, const FTransform& Transform, bool bApplyCorrectNormalTransform = false);
	static void ApplyTransform(FMeshDescription& MeshDescription, const FMatrix& Transform, bool bApplyCorrectNormalTransform = false);

	/** Adds the source's elements and attributes to the target (whose static mesh attributes are registered when missing). */
	static void AppendMeshDescription(const FMeshDescription& SourceMesh, FMeshDescription& TargetMesh, FAppendSettings& AppendSettings);
	static void AppendMeshDescriptions(const TArray<const FMeshDescription*>& SourceMeshes, FMeshDescription& TargetMesh, FAppendSettings& AppendSettings);

	/** A digest of every element, connection and attribute value: equal descriptions give equal hashes. */
	static FSHAHash ComputeSHAHash(const FMeshDescription& MeshDescription, bool bSkipTransientAttributes = false);

	/** Whether any vertex instance has a zero or non-finite normal or tangent (true also when the attributes are missing). */
	static bool HasInvalidVertexInstanceNormalsOrTangents(const FMeshDescription& MeshDescription);
	static void AreNormalsAndTangentsValid(const FMeshDescription& MeshDescription, bool& bHasInvalidNormals, bool& bHasInvalidTangents);
	static bool HasVertexColor(const FMeshDescription& MeshDescription);

	/** Fills the per-triangle normal, tangent and binormal (registering them), tangents from UV channel 0. */
	static void ComputeTriangleTangentsAndNormals(FMeshDescription& MeshDescription, float ComparisonThreshold = 0.0f, const TCHAR* DebugName = nullptr);
	/**
	 * Vertex instance normals and tangents from the triangles around each vertex, smoothed across
	 * soft edges and split at hard ones; only zero ones unless the flags ask for all.
	 */
	static void ComputeTangentsAndNormals(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions);
	/**
	 * The vertex instance normals ComputeTangentsAndNormals would leave in a copy of the description,
	 * by vertex instance id, without making the copy (a large mesh's description is hundreds of MiB).
	 */
	static TArray<FVector3f> ComputeVertexInstanceNormals(const FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions);
	static void RecomputeNormalsAndTangentsIfNeeded(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions);
	/** Marks an edge hard where the instances on its two sides disagree on the normal. */
	static void DetermineEdgeHardnessesFromVertexInstanceNormals(FMeshDescription& MeshDescription, float Tolerance = UE_KINDA_SMALL_NUMBER);
	static void FlipPolygons(FMeshDescription& MeshDescription);

	/**
	 * A new UV layout: one coordinate in the unit square per vertex instance, charts cut only where
	 * instances already differ, none folded or overlapping, packed with a gutter. False (and nothing
	 * answered) when a chart cannot be laid flat, as a closed region without a seam cannot.
	 */
	static bool GenerateUV(const FMeshDescription& MeshDescription, const FGenerateUVOptions& GenerateUVOptions, TMap<FVertexInstanceID, FVector2D>& OutTexCoords);

	/** Adds a UV channel at the end (zero coordinates); false at the most channels. */
	static bool AddUVChannel(FMeshDescription& MeshDescription);
	static bool InsertUVChannel(FMeshDescription& MeshDescription, int32 UVChannelIndex);
	/** False when it would remove the last channel or the index is not a channel. */
	static bool RemoveUVChannel(FMeshDescription& MeshDescription, int32 UVChannelIndex);
};
