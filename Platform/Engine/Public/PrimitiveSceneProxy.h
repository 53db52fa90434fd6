// FPrimitiveSceneProxy: what the renderer draws of a primitive component, taken on the game thread
// for one frame: where the component's mesh comes from (and its version, so the renderer keeps its
// own copy while the mesh stays the same), the material of each section, and where the mesh is
// drawn relative to the component.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/WeakObjectPtr.h"

class UMaterialInterface;
class UObject;

/** A mesh as the renderer takes it: render vertices (position, normal, first UV channel) and triangles by section. */
struct ENGINE_API FPrimitiveMeshData
{
	struct FSection
	{
		/** First of the section's indices (three per triangle). */
		uint32 FirstIndex = 0;
		uint32 NumTriangles = 0;
		/** Into the proxy's Materials. */
		int32 MaterialIndex = 0;
	};

	TArray<FVector3f> Positions;
	/** One per position; empty when the mesh has none (each triangle is then lit flat). */
	TArray<FVector3f> Normals;
	/** One per position; empty reads as (0, 0). */
	TArray<FVector2f> UVs;
	/** Three per triangle, in the engine's winding: a face's corners run clockwise seen from its front. */
	TArray<uint32> Indices;
	TArray<FSection> Sections;

	int64 GetNumTriangles() const { return Indices.Num() / 3; }
	void Reset();
	/** A section of the material holding the triangles AppendTriangles adds to Indices; none when it adds none. */
	void AddSection(int32 MaterialIndex, TFunctionRef<void()> AppendTriangles);
};

class ENGINE_API FPrimitiveSceneProxy
{
public:
	/** The object the mesh is made from; with MeshVersion it names the mesh for the renderer's copy. A null source keeps no copy. */
	FWeakObjectPtr MeshSource;
	uint64 MeshVersion = 0;
	/** Fills the mesh, in the component's space; called only when the renderer holds no copy of this version. */
	TFunction<void(FPrimitiveMeshData&)> BuildMesh;
	/** Per section MaterialIndex: its material (null draws the engine's default material). */
	TArray<UMaterialInterface*> Materials;
	/** Instanced primitives draw the mesh once per transform (relative to the component); others once at the component. */
	bool bInstanced = false;
	TArray<FTransform> InstanceTransforms;
	/** The colour of its edges in wireframe views. */
	FLinearColor WireframeColor = FLinearColor(0.0f, 0.9f, 1.0f, 1.0f);
};
