// Test seam of the materials: what a material or instance shows at a texture coordinate, worked
// out from its graph (through the instance chain's parameters and static switches) and the
// source pixels of its textures, by the same evaluator the renderer bakes its looks with.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;

namespace UE::Testing
{
	struct FMaterialSurface
	{
		/** Linear colour (sRGB textures are decoded). */
		FLinearColor BaseColor = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
		float Metallic = 0.0f;
		float Roughness = 0.5f;
		float AmbientOcclusion = 1.0f;
		float Specular = 0.5f;
		/** False for a null material, a broken chain or a graph that loops. */
		bool bEvaluated = false;
	};

	/** The surface at UV; unconnected inputs keep the engine's defaults (black, metal 0, roughness 0.5, AO 1, specular 0.5). */
	ENGINE_API FMaterialSurface EvaluateMaterial(const UMaterialInterface* Material, const FVector2D& UV);
}
