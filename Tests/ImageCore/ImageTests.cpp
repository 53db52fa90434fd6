#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "ImageCore.h"

TEST(FImage, EightBitSRGBGoesThroughTheSRGBCurveAndBackExactly)
{
	FImage Image(256, 1, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	for (int32 Value = 0; Value < 256; ++Value) { Image.AsBGRA8()[Value] = FColor((uint8)Value, (uint8)(255 - Value), (uint8)Value, (uint8)Value); }
	FImage Linear;
	Image.CopyTo(Linear, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	EXPECT_FLOAT_EQ(Linear.AsRGBA32F()[128].R, FLinearColor::sRGBToLinearTable[128]);
	EXPECT_NEAR(Linear.AsRGBA32F()[51].A, 0.2f, 1e-6f) << "alpha is never gamma-encoded";
	FImage Back;
	Linear.CopyTo(Back, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	EXPECT_EQ(Back.RawData, Image.RawData);
	// Reading the same bytes as linear changes nothing but the meaning.
	FImage AsLinear = Image;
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
	for (const FLinearColor& Pixel : Small.AsRGBA32F()) { EXPECT_TRUE(Pixel.Equals(FLinearColor(0.5f, 0.5f, 0.5f, 1.0f), 1e-6f)); }
	FImage Three;
	Checker.ResizeTo(Three, 3, 3, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	EXPECT_NEAR(Three.GetPixelLinear(0, 0).R, 0.375f, 1e-5f) << "partial pixels weigh by their share";
	EXPECT_NEAR(Three.GetPixelLinear(1, 1).R, 0.5f, 1e-5f);

	FImage Ramp(2, 1, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	Ramp.SetPixelLinear(0, 0, FLinearColor::Black);
	Ramp.SetPixelLinear(1, 0, FLinearColor::White);
	FImage Wide;
	Ramp.ResizeTo(Wide, 4, 1, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(0, 0).R, 0.0f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(1, 0).R, 0.25f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(2, 0).R, 0.75f);
	EXPECT_FLOAT_EQ(Wide.GetPixelLinear(3, 0).R, 1.0f);
	FImage Empty;
	Ramp.ResizeTo(Empty, 0, 5, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	EXPECT_TRUE(Empty.RawData.IsEmpty());
}
