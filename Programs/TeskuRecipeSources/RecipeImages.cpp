/*
 * Computes square bullet-hole decals pixel by pixel and encodes them as PNG. Both entry points
 * place pixels with Polar and derive crack angles from look and seed, so the colour image and the
 * normal map line up only when called with the same pair. Colour comes from hole, rim and crack
 * masks, the normals from the slope of Height. An encoding failure gives an empty array.
 */
#include "RecipeImages.h"

#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "RecipeSynth.h"

#include <cmath>

namespace RecipeSources
{
	namespace
	{
		/** Distance of the pixel from the centre, as a share of the half width, and its angle. */
		void Polar(int32 X, int32 Y, double& OutRadius, double& OutAngle)
		{
			const double Half = DecalSize * 0.5;
			// Half a pixel is added to measure from pixel centres: column 31 lies at -1/64 and
			// column 32 at +1/64, so the image is symmetric and no pixel has radius 0.
			const double DX = (X + 0.5 - Half) / Half;
			const double DY = (Y + 0.5 - Half) / Half;
			OutRadius = std::sqrt(DX * DX + DY * DY);
			OutAngle = std::atan2(DY, DX);
		}

		/** The crack directions of a look, fixed per seed. */
		TArray<double> CrackAngles(const FDecalLook& Look, uint32 Seed)
		{
			FSynthRandom Random(Seed);
			TArray<double> Angles;
			for (int32 Index = 0; Index < Look.Cracks; ++Index) { Angles.Add(Random.Range(-3.14159, 3.14159)); }
			return Angles;
		}

		/** How strongly a pixel lies on a crack (0..1). */
		double CrackAt(double Radius, double Angle, const TArray<double>& Angles)
		{
			double Strength = 0.0;
			for (const double Crack : Angles)
			{
				// The remainder takes the shorter way round the circle, and the radius turns the
				// angle into pixels. At radius 0.5, an angle 0.05 off a crack is 0.8 pixels away,
				// for a strength of about 0.17.
				const double Off = std::abs(std::remainder(Angle - Crack, 6.283185307179586)) * Radius * DecalSize * 0.5;
				if (Off < 1.2 && Radius < 0.95) { Strength = FMath::Max(Strength, (1.0 - Off / 1.2) * (1.0 - Radius)); }
			}
			return Strength;
		}

		/** The crater's height: a pit at the centre, a raised lip at its edge. */
		double Height(double Radius, double Angle, const FDecalLook& Look, const TArray<double>& Angles)
		{
			// The pit is -1 at the centre, and the lip peaks at 0.35 at radius 0.26.
			const double Pit = -std::exp(-std::pow(Radius / 0.18, 2.0));
			const double Lip = 0.35 * std::exp(-std::pow((Radius - 0.26) / 0.07, 2.0));
			return Pit + Lip - 0.3 * CrackAt(Radius, Angle, Angles) + (Look.bGrain ? 0.05 * std::sin(Angle * 9.0 + Radius * 40.0) * (Radius < Look.RimRadius) : 0.0);
		}

		TArray<uint8> Png(const TArray<uint8>& Rgba)
		{
			IImageWrapperModule& Images = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			TSharedPtr<IImageWrapper> Writer = Images.CreateImageWrapper(EImageFormat::PNG);
			if (!Writer.IsValid() || !Writer->SetRaw(Rgba.GetData(), Rgba.Num(), DecalSize, DecalSize, ERGBFormat::RGBA, 8)) { return {}; }
			return Writer->GetCompressed();
		}

		// 0.5 becomes 128, as lround rounds 127.5 up; a flat normal is therefore 128, 128, 255.
		uint8 Byte(double Value) { return (uint8)FMath::Clamp((int32)std::lround(Value * 255.0), 0, 255); }
	}

	TArray<uint8> DecalColourPng(const FDecalLook& Look, uint32 Seed)
	{
		const TArray<double> Angles = CrackAngles(Look, Seed);
		FSynthRandom Random(Seed + 17);
		TArray<uint8> Rgba;
		Rgba.Reserve(DecalSize * DecalSize * 4);
		for (int32 Y = 0; Y < DecalSize; ++Y)
		{
			for (int32 X = 0; X < DecalSize; ++X)
			{
				double Radius = 0.0;
				double Angle = 0.0;
				Polar(X, Y, Radius, Angle);
				// Fully hole up to radius 0.15, fading to nothing at 0.2.
				const double Hole = FMath::Clamp((0.2 - Radius) / 0.05, 0.0, 1.0);
				const double Crack = CrackAt(Radius, Angle, Angles);
				// One random number is drawn per pixel, in row order, so changing the loops or
				// skipping pixels changes the speckle.
				const double Rim = FMath::Clamp(1.0 - Radius / Look.RimRadius, 0.0, 1.0) * Random.Range(0.7, 1.0);
				const double Alpha = FMath::Clamp(FMath::Max3(Hole, Rim * 0.8, Crack * 1.5), 0.0, 1.0);
				const FLinearColor Colour = FMath::Lerp(Look.Rim, Look.Hole, (float)FMath::Max(Hole, Crack));
				Rgba.Append({Byte(Colour.R), Byte(Colour.G), Byte(Colour.B), Byte(Alpha)});
			}
		}
		return Png(Rgba);
	}

	TArray<uint8> DecalNormalPng(const FDecalLook& Look, uint32 Seed)
	{
		const TArray<double> Angles = CrackAngles(Look, Seed);
		const double Step = 1.0 / (DecalSize * 0.5);
		TArray<uint8> Rgba;
		Rgba.Reserve(DecalSize * DecalSize * 4);
		for (int32 Y = 0; Y < DecalSize; ++Y)
		{
			for (int32 X = 0; X < DecalSize; ++X)
			{
				// Also asked for columns and rows -1 and DecalSize; the height is computed and not
				// read from an image, so the edges need no special case.
				auto At = [&](int32 PX, int32 PY)
				{
					double Radius = 0.0;
					double Angle = 0.0;
					Polar(PX, PY, Radius, Angle);
					return Height(Radius, Angle, Look, Angles);
				};
				// Central differences of the height give the slope; the normal leans away from it.
				const double SlopeX = (At(X + 1, Y) - At(X - 1, Y)) / (2.0 * Step) * 0.08;
				const double SlopeY = (At(X, Y + 1) - At(X, Y - 1)) / (2.0 * Step) * 0.08;
				const double Length = std::sqrt(SlopeX * SlopeX + SlopeY * SlopeY + 1.0);
				Rgba.Append({Byte((-SlopeX / Length) * 0.5 + 0.5), Byte((-SlopeY / Length) * 0.5 + 0.5), Byte((1.0 / Length) * 0.5 + 0.5), 255});
			}
		}
		return Png(Rgba);
	}
}
