// FMaterialEvaluator: what a material or instance shows on its surface, worked out on the CPU from
// its graph (through the instance chain's parameters and static switches) and the source pixels of
// its textures, at many texture coordinates at once. The renderer bakes its looks with it and the
// tests' surface reads go through it, so both see the same surface.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"

class UMaterial;
class UMaterialInterface;
class UMaterialExpression;
class UTexture;
struct FExpressionInput;

namespace UE::Engine::Private
{
	/** An input's value at each coordinate asked for, or one value when it does not vary over the surface. */
	struct FMaterialValues
	{
		TArray<FLinearColor> Values;

		bool IsUniform() const { return Values.Num() == 1; }
		const FLinearColor& operator[](int32 Index) const { return Values[Values.Num() == 1 ? 0 : Index]; }
	};

	class FMaterialEvaluator
	{
	public:
		explicit FMaterialEvaluator(const UMaterialInterface* InMaterial);
		~FMaterialEvaluator();
		FMaterialEvaluator(const FMaterialEvaluator&) = delete;
		FMaterialEvaluator& operator=(const FMaterialEvaluator&) = delete;

		/** False for a null material or an instance chain that ends without a material. */
		bool HasBaseMaterial() const { return Base != nullptr; }
		const UMaterial* GetBaseMaterial() const { return Base; }

		/**
		 * The property's input at the coordinates (one value for no coordinates); where nothing is
		 * connected, the input's own constant or the engine's default (black colours, metallic 0,
		 * specular and roughness 0.5, ambient occlusion, opacity and opacity mask 1).
		 */
		FMaterialValues Evaluate(EMaterialProperty Property, TConstArrayView<FVector2f> UVs);

		/** True once an evaluation met a loop or a node this evaluator does not know (that node reads as 0). */
		bool HasFailed() const { return bFailed; }

		/**
		 * A hash of everything the property's value depends on: the nodes it reads, their settings,
		 * the parameter values along the chain, and each sampled texture with its source version.
		 * Two equal fingerprints give equal values at every coordinate.
		 */
		uint64 Fingerprint(EMaterialProperty Property);

		/**
		 * Whether the property is a value that varies over the surface times one that does not (a
		 * texture times a tint parameter), the second within 0 to 1 in every channel it shows: then
		 * the evaluations and fingerprints that follow give the varying value alone, and OutFactor
		 * is the other, channel by channel as the property shows it. Instances that differ only in
		 * the factor then share one fingerprint.
		 */
		bool FactorOutUniform(EMaterialProperty Property, FLinearColor& OutFactor);

		/**
		 * When the property (what FactorOutUniform left of it) is one sRGB texture's colour as it
		 * is, sampled at the surface's own coordinates: that texture's BGRA8 texels, row by row,
		 * and their size. Null otherwise.
		 */
		const uint8* GetPlainTexture(EMaterialProperty Property, FIntPoint& OutSize);

		/** The largest size among the textures the evaluations sampled; (0, 0) when none was. */
		FIntPoint GetLargestSampledSize() const { return LargestSampled; }

	private:
		struct FColumn;
		struct FTexturePixels;

		FColumn Read(const FExpressionInput& Input, const FColumn& Fallback);
		/** The channels whose flags are set, in order. */
		static FColumn PickChannels(const FColumn& In, int32 R, int32 G, int32 B, int32 A);
		FColumn Evaluate(const UMaterialExpression* Expression, int32 OutputIndex);
		FColumn EvaluateNode(const UMaterialExpression* Expression, int32 OutputIndex);
		FColumn Sample(const UTexture* Texture, const FColumn& Coordinates);
		/** The texture a sampler reads: its own, or the one the instance chain gives its parameter. */
		const UTexture* SampledTexture(const class UMaterialExpressionTextureSample& Sampler) const;
		const FTexturePixels* Pixels(const UTexture* Texture);
		FColumn PropertyColumn(EMaterialProperty Property);
		void Mix(uint64 Value);
		void MixFloat(float Value);
		void MixPointer(const void* Pointer) { Mix((uint64)(UPTRINT)Pointer); }

		const UMaterialInterface* Material = nullptr;
		const UMaterial* Base = nullptr;
		/** The multiply whose non-varying side FactorOutUniform took out, and its varying side (0: A, 1: B). */
		const UMaterialExpression* Factored = nullptr;
		int32 FactoredSide = 0;
		/** The coordinates of the chunk being evaluated. */
		TConstArrayView<FVector2f> ChunkUVs;
		TArray<const UMaterialExpression*> Stack;
		TMap<const UTexture*, TUniquePtr<FTexturePixels>> TextureCache;
		FIntPoint LargestSampled = FIntPoint(0, 0);
		bool bFailed = false;
		bool bHashing = false;
		uint64 Hash = 0;
	};
}
