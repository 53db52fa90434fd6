/*
 * Checks pixel conversion and resizing in ImageCore. Small images are filled with known values,
 * passed through CopyTo, ChangeFormat or a resize, and compared with results worked out by hand
 * or, for the view resize, by a slow direct computation. Tolerances follow the precision of the
 * format under test, and exact equality is asked where nothing may be lost.
 */
#include "CoreMinimal.h"

#include <cstring>
#include <gtest/gtest.h>
#include "ImageCore.h"
#include "ImageCoreUtils.h"

TEST(FImage, EightBitSRGBGoesThroughTheSRGBCurveAndBackExactly)
{
	FImage Image(256, 1, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	// One pixel per byte value, so the round trip covers the whole 8-bit range; green runs the
	// other way to tell it from red and blue.
	for (int32 Value = 0; Value < 256; ++Value) { Image.AsBGRA8()[Value] = FColor((uint8)Value, (uint8)(255 - Value), (uint8)Value, (uint8)Value); }
	FImage Linear;
	Image.CopyTo(Linear, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	EXPECT_FLOAT_EQ(Linear.AsRGBA32F()[128].R, FLinearColor::sRGBToLinearTable[128]);
	// 51 / 255 is 0.2, so alpha is divided only, while red with the same byte goes through the
	// curve.
	EXPECT_NEAR(Linear.AsRGBA32F()[51].A, 0.2f, 1e-6f) << "alpha is never gamma-encoded";
	FImage Back;
	Linear.CopyTo(Back, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	EXPECT_EQ(Back.RawData, Image.RawData);
	// Reading the same bytes as linear changes nothing but the meaning.
	FImage AsLinear = Image;
	// ChangeFormat converts the stored bytes to linear, so the middle values move. The ends of the
	// curve stay put, which is why the last pixel is still 255, 0, 255.
	AsLinear.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::Linear);
	EXPECT_NE(AsLinear.RawData, Image.RawData);
	EXPECT_EQ(AsLinear.AsBGRA8()[255], FColor(255, 0, 255, 255));
}

TEST(FImage, FormatsConvertAmongThemselves)
{
	struct FCase
	{
		ERawImageFormat::Type Format;
		float Tolerance;
	};
	// Tolerances allow for one step of the format. In BGRA8, 0.25 is 63.75 steps and is stored as
	// 64, which reads back as about 0.251, well within 1/255.
	const FCase Cases[] = {
		{ERawImageFormat::RGBA16, 1.0f / 65535}, {ERawImageFormat::RGBA16F, 1e-3f}, {ERawImageFormat::RGBA32F, 0.0f},
		{ERawImageFormat::BGRA8, 1.0f / 255}, {ERawImageFormat::BGRE8, 0.02f},
	};
	FImage Source(2, 1, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	Source.AsRGBA32F()[0] = FLinearColor(0.25f, 0.5f, 0.75f, 1.0f);
	Source.AsRGBA32F()[1] = FLinearColor(1.0f, 0.0f, 0.125f, 1.0f);
	for (const FCase& Case : Cases)
	{
		FImage Converted;
		Source.CopyTo(Converted, Case.Format, EGammaSpace::Linear);
		EXPECT_EQ(Converted.RawData.Num(), 2 * ERawImageFormat::GetBytesPerPixel(Case.Format));
		for (int32 X = 0; X < 2; ++X)
		{
			const FLinearColor Got = Converted.GetPixelLinear(X, 0);
			EXPECT_TRUE(Got.Equals(Source.AsRGBA32F()[X], Case.Tolerance + 1e-6f)) << FString(ERawImageFormat::GetName(Case.Format)).ToUtf8() << " " << Got.ToString().ToUtf8();
		}
	}
	FImage Gray(1, 1, ERawImageFormat::G8, EGammaSpace::Linear);
	Gray.AsG8()[0] = 200;
	// The single grey value is copied to all three colours, and the alpha that G8 lacks becomes
	// opaque.
	Gray.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::Linear);
	EXPECT_EQ(Gray.AsBGRA8()[0], FColor(200, 200, 200, 255));
	// Formats without gamma are always linear.
	EXPECT_EQ(FImage(1, 1, ERawImageFormat::RGBA32F, EGammaSpace::sRGB).GammaSpace, EGammaSpace::Linear);
}

TEST(FImage, HalfFloatsConvertAsIEEEHalves)
{
	struct FCase
	{
		float Value;
		uint16 Half;
	};
	// A half has 1 sign bit, 5 exponent bits with a bias of 15, and 10 fraction bits: 1.0 is 15 <<
	// 10 = 0x3C00, and -2.0 is 0x8000 | (16 << 10) = 0xC000. 65504 is the largest finite half and
	// the last case, 2^-24, the smallest above zero.
	const FCase Cases[] = {{0.0f, 0x0000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {0.5f, 0x3800}, {5.960464477539063e-08f, 0x0001}};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UE::ImageCore::FloatToHalf(Case.Value), Case.Half) << Case.Value;
		EXPECT_FLOAT_EQ(UE::ImageCore::HalfToFloat(Case.Half), Case.Value) << Case.Value;
	}
	EXPECT_EQ(UE::ImageCore::FloatToHalf(1e9f), 0x7C00) << "too large becomes infinity";
}

TEST(FImage, ResizeAveragesGoingDownAndInterpolatesGoingUp)
{
	FImage Checker(4, 4, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	for (int32 Y = 0; Y < 4; ++Y)
	{
		for (int32 X = 0; X < 4; ++X) { Checker.SetPixelLinear(X, Y, ((X + Y) & 1) ? FLinearColor::White : FLinearColor::Black); }
	}
	FImage Small;
	Checker.ResizeTo(Small, 2, 2, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	// Each destination pixel covers a 2 by 2 block with two white and two black pixels, hence 0.5.
	for (const FLinearColor& Pixel : Small.AsRGBA32F()) { EXPECT_TRUE(Pixel.Equals(FLinearColor(0.5f, 0.5f, 0.5f, 1.0f), 1e-6f)); }
	FImage Three;
	Checker.ResizeTo(Three, 3, 3, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	// Each destination pixel spans 4/3 source pixels a side, so the corner takes weights 1 and
	// 1/3. Its white pixels weigh 1/3 + 1/3 out of 16/9 in all, which is 0.375.
	EXPECT_NEAR(Three.GetPixelLinear(0, 0).R, 0.375f, 1e-5f) << "partial pixels weigh by their share";
	EXPECT_NEAR(Three.GetPixelLinear(1, 1).R, 0.5f, 1e-5f);

	FImage Ramp(2, 1, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	Ramp.SetPixelLinear(0, 0, FLinearColor::Black);
	Ramp.SetPixelLinear(1, 0, FLinearColor::White);
	FImage Wide;
	Ramp.ResizeTo(Wide, 4, 1, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	// Pixel centres map to (X + 0.5) * 2 / 4 - 0.5, giving -0.25, 0.25, 0.75 and 1.25; the outer
	// two are clamped to the edge pixels.
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(0, 0).R, 0.0f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(1, 0).R, 0.25f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(2, 0).R, 0.75f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(3, 0).R, 1.0f);
	FImage Empty;
	// A zero side must give an empty image rather than a division by zero.
	Ramp.ResizeTo(Empty, 0, 5, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	EXPECT_TRUE(Empty.RawData.IsEmpty());
}

TEST(FImageCore, ResizeIntoAViewAveragesEachSliceOverTheAreaEachPixelCovers)
{
	// Sides that do not divide (7 -> 3, 5 -> 2), so most destination pixels take partial ones.
	constexpr int32 SizeX = 7, SizeY = 5, Slices = 2;
	FImage Source(SizeX, SizeY, Slices, ERawImageFormat::BGRA8, EGammaSpace::Linear);
	// 97 is odd, so the first 256 bytes take every value once: 13, 110, 207, 48 and so on. Alpha
	// varies too.
	for (int32 Index = 0; Index < Source.RawData.Num(); ++Index) { Source.RawData[Index] = (uint8)((Index * 97 + 13) % 256); }

	for (const EGammaSpace Gamma : {EGammaSpace::Linear, EGammaSpace::sRGB})
	{
		// Only the gamma label changes, not the bytes, so the same data is averaged under both
		// meanings.
		FImage Typed = Source;
		Typed.GammaSpace = Gamma;
		TArray<uint8> Out;
		// The view does not own memory, so Out must already hold all 3 * 2 * 2 * 4 = 48 bytes.
		Out.SetNumZeroed(3 * 2 * Slices * 4);
		FImageCore::ResizeImage(FImageView(Typed), FImageView(FImageInfo(3, 2, Slices, ERawImageFormat::BGRA8, Gamma), Out.GetData()));

		for (int32 Slice = 0; Slice < Slices; ++Slice)
		{
			for (int32 Y = 0; Y < 2; ++Y)
			{
				for (int32 X = 0; X < 3; ++X)
				{
					// The definition: each source pixel weighs by the share of it inside the destination pixel.
					double Sum[4] = {0, 0, 0, 0};
					double Weight = 0.0;
					for (int32 SY = 0; SY < SizeY; ++SY)
					{
						// Overlap of two intervals, clamped at zero when they do not meet. Source
						// row 2 lies half in each destination row: for Y = 0 it gives min(2.5, 3)
						// - max(0, 2) = 0.5.
						const double WY = FMath::Max(0.0, FMath::Min((Y + 1) * 2.5, SY + 1.0) - FMath::Max(Y * 2.5, (double)SY));
						for (int32 SX = 0; SX < SizeX; ++SX)
						{
							const double W = WY * FMath::Max(0.0, FMath::Min((X + 1) * (7.0 / 3.0), SX + 1.0) - FMath::Max(X * (7.0 / 3.0), (double)SX));
							// A one-pixel image decodes the bytes with the same gamma, so the sum
							// is made of linear values, and One encodes the average back.
							FImage Single(1, 1, ERawImageFormat::BGRA8, Gamma);
							std::memcpy(Single.RawData.GetData(), Typed.RawData.GetData() + ((Slice * SizeY + SY) * SizeX + SX) * 4, 4);
							const FLinearColor Pixel = Single.GetPixelLinear(0, 0);
							for (int32 Channel = 0; Channel < 4; ++Channel) { Sum[Channel] += Pixel.Component(Channel) * W; }
							Weight += W;
						}
					}
					FImage One(1, 1, ERawImageFormat::BGRA8, Gamma);
					One.SetPixelLinear(0, 0, FLinearColor((float)(Sum[0] / Weight), (float)(Sum[1] / Weight), (float)(Sum[2] / Weight), (float)(Sum[3] / Weight)));
					const uint8* Got = Out.GetData() + ((Slice * 2 + Y) * 3 + X) * 4;
					for (int32 Byte = 0; Byte < 4; ++Byte)
					{
						// One step of slack, because this sum is made in double and may round
						// differently from the resize.
						EXPECT_NEAR(Got[Byte], One.RawData[Byte], 1) << "slice " << Slice << " at " << X << "," << Y << " byte " << Byte << " gamma " << (int32)Gamma;
					}
				}
			}
		}
	}
}
