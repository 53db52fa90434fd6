// The 2048 x 2048 maps of the generated service packages the import benchmarks read: smooth ramps
// and products, so the encoder's filters and deflate work as they do on a real texture.
#pragma once

#include "CoreMinimal.h"
#include "ImageUtils.h"

#include <string>

namespace UE::Benchmarks
{
	inline constexpr int32 ServiceMapSide = 2048;

	/** One map as its PNG file's bytes; each seed gives other pixels. */
	inline std::string ServiceMapPng(uint8 Seed)
	{
		TArray<FColor> Colours;
		Colours.SetNumUninitialized(ServiceMapSide * ServiceMapSide);
		for (int32 Index = 0; Index < Colours.Num(); ++Index)
		{
			const int32 X = Index % ServiceMapSide, Y = Index / ServiceMapSide;
			Colours[Index] = FColor(uint8(X ^ Seed), uint8(Y + Seed), uint8((X * Y) >> 8), 255);
		}
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(ServiceMapSide, ServiceMapSide, Colours, Png);
		return std::string(reinterpret_cast<const char*>(Png.GetData()), Png.Num());
	}
}
