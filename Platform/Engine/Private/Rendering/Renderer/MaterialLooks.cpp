#include "Rendering/Renderer/MaterialLooks.h"

#include "Materials/Material.h"
#include "Materials/MaterialEvaluator.h"
#include "Materials/MaterialInstance.h"
#include "Templates/Casts.h"

namespace Tesku::Private::MaterialLooks
{
	/** The shading model along the instance chain: the nearest override, else the material's. */
	EMaterialShadingModel ShadingModelOf(const UMaterialInterface& Material)
	{
		const UMaterialInterface* Link = &Material;
		for (int32 Step = 0; Link && Step < 64; ++Step)
		{
			if (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Link))
			{
				if (Instance->BasePropertyOverrides.bOverride_ShadingModel) { return Instance->BasePropertyOverrides.ShadingModel; }
				Link = Instance->GetParent();
				continue;
			}
			if (const UMaterial* Base = Cast<UMaterial>(Link)) { return Base->GetShadingModel(); }
			break;
		}
		return MSM_DefaultLit;
	}

	bool IsColourInput(EMaterialProperty Property)
	{
		return Property == MP_BaseColor || Property == MP_EmissiveColor;
	}

	uint8 ToByte(float Value)
	{
		return (uint8)FMath::Clamp(FMath::RoundToInt(Value * 255.0f), 0, 255);
	}
}

namespace UE::Engine::Private
{
	EMaterialProperty LookProperty(const UMaterialInterface& Material, EMaterialProperty Property)
	{
		using namespace Tesku::Private::MaterialLooks;
		return Property == MP_BaseColor && ShadingModelOf(Material) == MSM_Unlit ? MP_EmissiveColor : Property;
	}

	void DescribeLook(const UMaterialInterface& Material, EMaterialProperty Property, FMaterialEvaluator& Evaluator, FMaterialLook& OutLook)
	{
		using namespace Tesku::Private::MaterialLooks;
		OutLook.bTwoSided = Material.IsTwoSided();
		OutLook.bUnlitShading = ShadingModelOf(Material) == MSM_Unlit;
		OutLook.bSRGB = IsColourInput(Property);
		const uint64 Fingerprint = Evaluator.Fingerprint(Property);
		OutLook.Key = Fingerprint ^ ((uint64)OutLook.bTwoSided << 61) ^ ((uint64)OutLook.bUnlitShading << 62);
	}

	void BakeLook(EMaterialProperty Property, FMaterialEvaluator& Evaluator, FMaterialLook& InOutLook)
	{
		using namespace Tesku::Private::MaterialLooks;
		InOutLook.Pixels.Reset();
		InOutLook.Size = FIntPoint(0, 0);
		// Two points far apart tell whether the input varies over the surface at all.
		const FVector2f Probe[2] = {FVector2f(0.13f, 0.29f), FVector2f(0.71f, 0.83f)};
		const FMaterialValues Probed = Evaluator.Evaluate(Property, TConstArrayView<FVector2f>(Probe, 2));
		if (Probed.IsUniform())
		{
			InOutLook.Constant = Probed[0];
			return;
		}
		// The largest texture it samples sets the bake's size, so its texels keep their place; the
		// side is a power of two, which keeps the renderer to one shader variant for all looks.
		const FIntPoint Sampled = Evaluator.GetLargestSampledSize();
		const auto Side = [](int32 Texels) { return (int32)FMath::Clamp<uint32>(FMath::RoundUpToPowerOfTwo((uint32)FMath::Max(Texels > 0 ? Texels : 128, 2)), 2, MaxLookSide); };
		const FIntPoint Size(Side(Sampled.X), Side(Sampled.Y));
		TArray<FVector2f> UVs;
		UVs.SetNumUninitialized(Size.X * Size.Y);
		for (int32 Y = 0; Y < Size.Y; ++Y)
		{
			for (int32 X = 0; X < Size.X; ++X) { UVs[Y * Size.X + X] = FVector2f((X + 0.5f) / Size.X, (Y + 0.5f) / Size.Y); }
		}
		const FMaterialValues Values = Evaluator.Evaluate(Property, UVs);
		InOutLook.Size = Size;
		InOutLook.Pixels.SetNumUninitialized(UVs.Num());
		for (int32 Index = 0; Index < UVs.Num(); ++Index)
		{
			const FLinearColor& Value = Values[Index];
			InOutLook.Pixels[Index] = InOutLook.bSRGB ? FLinearColor(Value.R, Value.G, Value.B, 1.0f).ToFColor(true)
													  : FColor(ToByte(Value.R), ToByte(Value.G), ToByte(Value.B), 255);
		}
		InOutLook.Constant = Values[0];
	}
}
