// Small picture files for the editor suites: PNGs of one colour, and a PNG whose header claims
// other sides (to reach the decoders' caps without writing a huge file).
#pragma once

#include <gtest/gtest.h>
#include <cstring>

#include "CoreMinimal.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/FileHelper.h"
#include "Modules/ModuleManager.h"

namespace TeskuTestPictures
{
	/** The PNG bytes of a picture of one colour. */
	inline TArray<uint8> EncodePng(int32 Width, int32 Height, FColor Colour = FColor(200, 40, 30, 255))
	{
		TArray<FColor> Pixels;
		Pixels.Init(Colour, Width * Height);
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(EImageFormat::PNG);
		EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
		return Writer->GetCompressed();
	}

	inline FString WritePng(const FString& Path, int32 Width, int32 Height, FColor Colour = FColor(200, 40, 30, 255))
	{
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(EncodePng(Width, Height, Colour), *Path));
		return Path;
	}

	/** The standard CRC-32 of PNG chunks. */
	inline uint32 PngCrc(const uint8* Data, int32 Size)
	{
		uint32 Crc = 0xFFFFFFFFu;
		for (int32 Index = 0; Index < Size; ++Index)
		{
			Crc ^= Data[Index];
			for (int32 Bit = 0; Bit < 8; ++Bit) { Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u))); }
		}
		return Crc ^ 0xFFFFFFFFu;
	}

	/** A valid PNG whose header claims other sides (its CRC made right, so only the size is wrong). */
	inline TArray<uint8> WithPngSides(TArray<uint8> Png, uint32 Width, uint32 Height)
	{
		// Signature (8), IHDR length (4), "IHDR" (4), width, height, ... then the CRC of type + data.
		const uint8 Sides[8] = {uint8(Width >> 24), uint8(Width >> 16), uint8(Width >> 8), uint8(Width),
			uint8(Height >> 24), uint8(Height >> 16), uint8(Height >> 8), uint8(Height)};
		std::memcpy(Png.GetData() + 16, Sides, 8);
		const uint32 Crc = PngCrc(Png.GetData() + 12, 17);
		const uint8 CrcBytes[4] = {uint8(Crc >> 24), uint8(Crc >> 16), uint8(Crc >> 8), uint8(Crc)};
		std::memcpy(Png.GetData() + 29, CrcBytes, 4);
		return Png;
	}
}
