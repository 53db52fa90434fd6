#include "Rendering/Renderer/MaterialLooks.h"

#include "Materials/Material.h"
#include "Materials/MaterialEvaluator.h"
#include "Materials/MaterialInstance.h"
#include "Templates/Casts.h"

#include <cstring>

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

	/**
	 * The engine's linear-to-sRGB bytes (FLinearColor::ToFColor(true)) by table: the least value
	 * that gives each byte, found once from the conversion itself, so a bake costs no power per
	 * channel and gives the same bytes.
	 */
	struct FSRGBBytes
	{
		float Starts[256] = {};

		FSRGBBytes()
		{
			const auto Reference = [](float Value) { return FLinearColor(Value, 0.0f, 0.0f, 1.0f).ToFColor(true).R; };
			for (int32 Byte = 1; Byte < 256; ++Byte)
			{
				// Non-negative floats order as their bits do: halve the bits between 0 and 1.
				uint32 Low = 0;
				uint32 High = 0x3f800000u;
				while (Low < High)
				{
					const uint32 Middle = Low + (High - Low) / 2;
					float Value;
					std::memcpy(&Value, &Middle, sizeof(Value));
					if (Reference(Value) >= Byte) { High = Middle; }
					else { Low = Middle + 1; }
				}
				std::memcpy(&Starts[Byte], &Low, sizeof(float));
			}
		}

		uint8 operator()(float Value) const
		{
			if (Value != Value) { return FLinearColor(Value, 0.0f, 0.0f, 1.0f).ToFColor(true).R; }
			int32 Byte = 0;
			for (int32 Step = 128; Step > 0; Step >>= 1)
			{
				if (Value >= Starts[Byte + Step]) { Byte += Step; }
			}
			return (uint8)Byte;
		}
	};

	const FSRGBBytes& SRGBBytes()
	{
		static const FSRGBBytes Table;
		return Table;
	}
}

namespace UE::Engine::Private
{
	EMaterialProperty LookProperty(const UMaterialInterface& Material, EMaterialProperty Property)
	{
		using namespace Tesku::Private::MaterialLooks;
		return Property == MP_BaseColor && ShadingModelOf(Material) == MSM_Unlit ? MP_EmissiveColor : Property;
	}

	void DescribeLook(const UMaterialInterface& Material, EMaterialProperty Property, FMaterialEvaluator& Evaluator, FMaterialLook& OutLook, bool bTakeOutTint)
	{
		using namespace Tesku::Private::MaterialLooks;
		OutLook.bTwoSided = Material.IsTwoSided();
		OutLook.bUnlitShading = ShadingModelOf(Material) == MSM_Unlit;
		OutLook.bSRGB = IsColourInput(Property);
		OutLook.bTinted = bTakeOutTint && Evaluator.FactorOutUniform(Property, OutLook.Tint);
		if (!OutLook.bTinted) { OutLook.Tint = FLinearColor::White; }
		const uint64 Fingerprint = Evaluator.Fingerprint(Property);
		OutLook.Key = Fingerprint ^ ((uint64)OutLook.bTwoSided << 61) ^ ((uint64)OutLook.bUnlitShading << 62);
	}

	FColor LookColour(const FLinearColor& Value)
	{
		const Tesku::Private::MaterialLooks::FSRGBBytes& Encode = Tesku::Private::MaterialLooks::SRGBBytes();
		return FColor(Encode(Value.R), Encode(Value.G), Encode(Value.B), 255);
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
		InOutLook.Size = Size;
		InOutLook.Pixels.SetNumUninitialized(Size.X * Size.Y);
		InOutLook.bPastOne = false;
		// A texture shown as it is, at its own size, is its texels: the bake below would give back
		// their very bytes (each pixel's centre falls on its texel, and the sRGB bytes go there and back).
		FIntPoint PlainSize(0, 0);
		const uint8* Plain = InOutLook.bSRGB ? Evaluator.GetPlainTexture(Property, PlainSize) : nullptr;
		if (Plain && PlainSize == Size)
		{
			for (int32 Index = 0; Index < InOutLook.Pixels.Num(); ++Index, Plain += 4) { InOutLook.Pixels[Index] = FColor(Plain[2], Plain[1], Plain[0], 255); }
			InOutLook.Constant = FLinearColor::FromSRGBColor(InOutLook.Pixels[0]);
			return;
		}
		// A band of rows at a time: the coordinates and values stay small enough to stay in cache.
		const int32 BandRows = FMath::Max(1, 16384 / Size.X);
		TArray<FVector2f> UVs;
		for (int32 FirstRow = 0; FirstRow < Size.Y; FirstRow += BandRows)
		{
			const int32 Rows = FMath::Min(BandRows, Size.Y - FirstRow);
			UVs.SetNumUninitialized(Rows * Size.X);
			for (int32 Y = 0; Y < Rows; ++Y)
			{
				for (int32 X = 0; X < Size.X; ++X) { UVs[Y * Size.X + X] = FVector2f((X + 0.5f) / Size.X, (FirstRow + Y + 0.5f) / Size.Y); }
			}
			const FMaterialValues Values = Evaluator.Evaluate(Property, UVs);
			if (FirstRow == 0) { InOutLook.Constant = Values[0]; }
			FColor* Out = InOutLook.Pixels.GetData() + (int64)FirstRow * Size.X;
			for (int32 Index = 0; Index < UVs.Num(); ++Index)
			{
				const FLinearColor& Value = Values[Index];
				InOutLook.bPastOne |= Value.R > 1.0f || Value.G > 1.0f || Value.B > 1.0f;
				Out[Index] = InOutLook.bSRGB ? LookColour(Value) : FColor(ToByte(Value.R), ToByte(Value.G), ToByte(Value.B), 255);
			}
		}
	}
}
