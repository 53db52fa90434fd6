// A static mesh's LOD 0 as built, in glTF's frame: one primitive per section, each with its own
// vertices (one per vertex instance the section uses) and triangles. What it needs of the mesh is
// taken on the game thread; the rest reads only that, so it may run on a worker. Only each primitive's sizes
// and bounds are kept: its vertices are worked out again, in the same order, for each attribute as
// it is written, so no primitive's arrays are ever held whole.
#pragma once

#include "CoreMinimal.h"
#include "MeshAttributeArray.h"
#include "MeshTypes.h"

class UStaticMesh;
struct FMeshDescription;

namespace UE::GLTFExporter::Private
{
	class FGLTFByteSink;

	/** One primitive as it will be written. */
	struct FGLTFPrimitivePlan
	{
		/** The mesh's material slot the section draws with. */
		int32 MaterialIndex = 0;
		int32 NumVertices = 0;
		/** Three per triangle. */
		int32 NumIndices = 0;
		/** Of the positions as written, per axis. */
		TArray<double> Min;
		TArray<double> Max;
	};

	/**
	 * Engine space (left-handed, Z up, X forward, Y right, centimetres) to glTF's: glTF X is the
	 * engine's left (-Y), glTF Y its up (Z), glTF Z its forward (X). The swap mirrors, which also
	 * turns the engine's clockwise front faces into glTF's counter-clockwise ones with the same
	 * corner order.
	 */
	inline FVector3f ToGltfAxes(const FVector3f& Engine) { return FVector3f(-Engine.Y, Engine.Z, Engine.X); }

	/** The primitives of one mesh, worked out from a read-only share of its description: the mesh need not outlive it. */
	class FGLTFMeshGeometry
	{
	public:
		/** Game thread: what the mesh's built LOD 0 is made of; false, with the reason, when it has none. */
		bool Capture(const UStaticMesh& Mesh, float UniformScale, bool bVertexColors, FString& OutError);
		/** Any thread, after Capture: the primitives; false, with the reason, when the sections do not match the description. */
		bool Prepare(FString& OutError);
		/** The triangles of the captured description. */
		int32 NumTriangles() const;

		const TArray<FGLTFPrimitivePlan>& GetPrimitives() const { return Plans; }
		/** Whether the primitives carry linear vertex colours. */
		bool HasColors() const { return bWriteColors; }

		/** Metres (after the uniform scale), right-handed, +Y up, +Z forward. */
		void WritePositions(int32 Primitive, FGLTFByteSink& Out) const;
		/** Unit length. */
		void WriteNormals(int32 Primitive, FGLTFByteSink& Out) const;
		void WriteTexCoords(int32 Primitive, FGLTFByteSink& Out) const;
		void WriteColors(int32 Primitive, FGLTFByteSink& Out) const;
		/** Three per triangle, counter-clockwise seen from the front. */
		void WriteIndices(int32 Primitive, FGLTFByteSink& Out) const;

	private:
		/**
		 * Runs over the primitive's corners in order: OnVertex(instance, the face normal of the
		 * triangle that first uses it) for each vertex as it first appears, OnCorner(its index).
		 */
		template <bool bFaceNormals, typename FOnVertex, typename FOnCorner>
		void Walk(int32 Primitive, FOnVertex&& OnVertex, FOnCorner&& OnCorner) const;
		FVector3f Position(FVertexInstanceID Instance) const;

		/** Shared with the mesh, which copies its own before it changes it. */
		TSharedPtr<const FMeshDescription> Held;
		const FMeshDescription* Description = nullptr;
		FString MeshName;
		bool bRecomputeNormals = false;
		bool bRemoveDegenerates = false;
		bool bVertexColors = false;
		/** The built sections' material slots, in section order. */
		TArray<int32> BuiltMaterialIndices;
		TVertexAttributesConstRef<FVector3f> Positions;
		TVertexInstanceAttributesConstRef<FVector3f> Normals;
		TVertexInstanceAttributesConstRef<FVector2f> Uvs;
		TVertexInstanceAttributesConstRef<FVector4f> Colors;
		TArray<FGLTFPrimitivePlan> Plans;
		TArray<TArray<FTriangleID>> Sections;
		/** Normals as the build makes them, when it recomputes them. */
		TArray<FVector3f> RebuiltNormals;
		bool bRebuildNormals = false;
		bool bHasUvs = false;
		bool bWriteColors = false;
		FVector3f BuildScale = FVector3f::OneVector;
		FVector3f NormalScale = FVector3f::OneVector;
		float UniformScale = 1.0f;
		/** Scratch of the walks: each instance's index in the primitive being walked. */
		mutable TArray<int32> LocalIndex;
		mutable TArray<FVertexInstanceID> Used;
	};
}
