/*
 * Checks image resizing, PNG compression and image files by feeding in a few known pixels and
 * comparing the result byte for byte. The resize test shrinks, enlarges and then passes mismatched
 * sizes, with a fresh output array each time. The second test carries one image through memory and
 * then through a folder under the project's saved directory, which it deletes at the end.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "ImageCore.h"
#include "ImageUtils.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TeskuTestHelpers.h"

TEST(FImageUtils, ResizeAveragesStoredValuesOrLinearLightAndKeepsAlphaWhenAsked)
{
	// One black and one white pixel side by side.
	const TArray<FColor> Source = {FColor(0, 0, 0, 0), FColor(255, 255, 255, 200)};
	TArray<FColor> Stored;
	FImageUtils::ImageResize(2, 1, Source, 1, 1, Stored, false, false);
	ASSERT_EQ(Stored.Num(), 1);
	// The stored bytes are averaged: (0 + 255) / 2 = 127.5, expected as 128, and alpha (0 + 200) /
	// 2 = 100.
	EXPECT_EQ(Stored[0], FColor(128, 128, 128, 100));
	TArray<FColor> Linear;
	FImageUtils::ImageResize(2, 1, Source, 1, 1, Linear, true, true);
	// Half the light of white is sRGB 188.
	EXPECT_EQ(Linear[0], FColor(188, 188, 188, 255));
	TArray<FColor> Up;
	FImageUtils::ImageResize(2, 1, Source, 4, 2, Up, false);
	ASSERT_EQ(Up.Num(), 8);
	EXPECT_EQ(Up[0].R, 0);
	EXPECT_EQ(Up[3].R, 255);
	EXPECT_EQ(Up[1].A, 255);
	TArray<FColor> Bad;
	FImageUtils::ImageResize(3, 1, Source, 2, 2, Bad, false);
	// Three pixels are claimed but two are given, so the output is still sized to 2 x 2 and stays
	// zero.
	EXPECT_EQ(Bad, TArray<FColor>({FColor(0, 0, 0, 0), FColor(0, 0, 0, 0), FColor(0, 0, 0, 0), FColor(0, 0, 0, 0)})) << "a source of the wrong size writes nothing";
}

TEST(FImageUtils, PngOfColoursReadsBackAndFilesRoundTrip)
{
	TArray<FColor> Colors;
	for (int32 Index = 0; Index < 6; ++Index) { Colors.Add(FColor((uint8)(Index * 40), 10, 200, (uint8)(255 - Index))); }
	TArray<uint8> Png;
	FImageUtils::PNGCompressImageArray(3, 2, Colors, Png);
	ASSERT_GT(Png.Num(), 8);
	FImage Image;
	ASSERT_TRUE(FImageUtils::DecompressImage(Png.GetData(), Png.Num(), Image));
	EXPECT_EQ(Image.SizeX, 3);
	EXPECT_EQ(Image.SizeY, 2);
	EXPECT_EQ(Image.AsBGRA8().ToArray(), Colors);
	// 4 x 2 needs eight colours and there are six; the earlier bytes in Png must not survive the
	// failure.
	FImageUtils::PNGCompressImageArray(4, 2, Colors, Png);
	EXPECT_TRUE(Png.IsEmpty());

	const FString Folder = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("ImageUtilsTests"));
	const FString File = Folder / TEXT("Colours.tga");
	ASSERT_TRUE(FImageUtils::SaveImageByExtension(*File, Image));
	FImage Loaded;
	ASSERT_TRUE(FImageUtils::LoadImage(*File, Loaded));
	EXPECT_EQ(Loaded.RawData, Image.RawData);
	EXPECT_FALSE(FImageUtils::SaveImageByExtension(*(Folder / TEXT("Colours.exr")), Image));
	EXPECT_FALSE(FImageUtils::LoadImage(*(Folder / TEXT("Missing.png")), Loaded));
	IFileManager::Get().DeleteDirectory(*Folder, false, true);
}
