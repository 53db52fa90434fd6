// A material's look as the renderer draws it: one input of the material (its base colour, or the
// input a buffer view shows) as a constant, or baked into pixels over the UV square where it
// varies, with the settings that change how it is drawn. The renderer keeps each look by its key
// and bakes it again only when the key changes.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"

class UMaterialInterface;

namespace UE::Engine::Private
{
	class FMaterialEvaluator;

	struct FMaterialLook
	{
		/** Equal keys are equal looks: the material input's fingerprint with the settings below. */
		uint64 Key = 0;
		/** The value where the input does not vary (linear colour, or a scalar in every channel). */
		FLinearColor Constant = FLinearColor::Black;
		/** The baked pixels, row by row from V = 0; empty for a constant look. */
		FIntPoint Size = FIntPoint(0, 0);
		TArray<FColor> Pixels;
		/**
		 * What the pixels are multiplied by where they are drawn: the part of the input that does
		 * not vary over the surface (a tint), when DescribeLook was asked to take it out. Looks
		 * of instances that differ only in it share their pixels.
		 */
		FLinearColor Tint = FLinearColor::White;
		bool bTinted = false;
		/** A tinted look's pixels would have gone past 1 (where the whole value is clamped): such a look cannot be shared. */
		bool bPastOne = false;
		/** Colours are stored in sRGB; raw inputs (roughness, ...) as they are. */
		bool bSRGB = true;
		bool bTwoSided = false;
		/** The material's shading model takes no light: its emissive colour is what it shows. */
		bool bUnlitShading = false;
	};

	/** The input a look of the material shows in a view that asks for Property (an unlit material shows its emissive colour instead of its base colour). */
	EMaterialProperty LookProperty(const UMaterialInterface& Material, EMaterialProperty Property);

	/** The look's key and settings, without baking: cheap enough for every frame. With bTakeOutTint, a factor that does not vary is left to Tint where the input has one. */
	void DescribeLook(const UMaterialInterface& Material, EMaterialProperty Property, FMaterialEvaluator& Evaluator, FMaterialLook& OutLook, bool bTakeOutTint = false);

	/** Fills the look's constant or pixels (after DescribeLook with the same evaluator). */
	void BakeLook(EMaterialProperty Property, FMaterialEvaluator& Evaluator, FMaterialLook& InOutLook);

	/** A colour look's pixel for a linear value: the bytes of FLinearColor::ToFColor(true), alpha 255. */
	FColor LookColour(const FLinearColor& Value);

	/** A look's pixels never exceed this side: a larger texture is baked at this size. */
	constexpr int32 MaxLookSide = 1024;
}
