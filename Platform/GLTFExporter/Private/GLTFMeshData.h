// A static mesh's LOD 0 as built, in glTF's frame: one primitive per section, each with its own
// vertices (one per vertex instance the section uses) and triangles.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

namespace UE::GLTFExporter::Private
{
	struct FGLTFPrimitiveData
	{
		/** The mesh's material slot the section draws with. */
		int32 MaterialIndex = 0;
		/** Metres (after the uniform scale), right-handed, +Y up, +Z forward. */
		TArray<FVector3f> Positions;
		/** Unit length. */
		TArray<FVector3f> Normals;
		TArray<FVector2f> TexCoords;
		/** Linear vertex colours; empty unless asked for and the mesh has them. */
		TArray<FVector4f> Colors;
		/** Three per triangle, counter-clockwise seen from the front. */
		TArray<uint32> Indices;
	};

	/**
	 * Engine space (left-handed, Z up, X forward, Y right, centimetres) to glTF's: glTF X is the
	 * engine's left (-Y), glTF Y its up (Z), glTF Z its forward (X). The swap mirrors, which also
	 * turns the engine's clockwise front faces into glTF's counter-clockwise ones with the same
	 * corner order.
	 */
	inline FVector3f ToGltfAxes(const FVector3f& Engine) { return FVector3f(-Engine.Y, Engine.Z, Engine.X); }

	/** False, with the reason, when the mesh has no built LOD 0 or its sections do not match its description. */
	bool GatherPrimitives(const UStaticMesh& Mesh, float UniformScale, bool bVertexColors, TArray<FGLTFPrimitiveData>& OutPrimitives, FString& OutError);
}
