/*
 * Exercises the image wrappers from outside, through the module interface. Inputs are either files
 * built byte by byte by the fixtures, whose pixels are known beforehand, or files made by Encode
 * and read back by Decode. Two shared arrays hold the same small picture in two channel orders, so
 * a swapped channel shows up. Later tests cover size caps, damaged input, and what a wrapper still
 * gives after its pixels have been handed out.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "ImageFixtures.h"
#include "ImageWrapperLimits.h"
#include "Modules/ModuleManager.h"
#include "TeskuTestHelpers.h"

using namespace UE::Testing;

namespace
{
	// Looks the module up by name on each call, so no test depends on another having loaded it.
	IImageWrapperModule& ImageWrapperModule() { return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper"))); }

	/** Decodes with the wrapper of the detected format. */
	bool Decode(const TArray<uint8>& Bytes, ERGBFormat Format, int32 BitDepth, TArray<uint8>& OutRaw, int32* OutWidth = nullptr, int32* OutHeight = nullptr)
	{
		// The format comes from the bytes, not from the caller, so detection is tested along with
		// decoding.
		const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(ImageWrapperModule().DetectImageFormat(Bytes.GetData(), Bytes.Num()));
		// The order matters: a null wrapper ends the chain before it is used, and pixels can be
		// asked for only once the file has been accepted.
		if (!Wrapper || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()) || !Wrapper->GetRaw(Format, BitDepth, OutRaw)) { return false; }
		if (OutWidth) { *OutWidth = Wrapper->GetWidth(); }
		if (OutHeight) { *OutHeight = Wrapper->GetHeight(); }
		return true;
	}

	// Uses EXPECT rather than ASSERT, since googletest's ASSERT macros return without a value and
	// cannot stand in a function that returns one.
	TArray<uint8> Encode(EImageFormat Format, const TArray<uint8>& Raw, int32 Width, int32 Height, ERGBFormat Layout, int32 BitDepth, int32 Quality = 0)
	{
		const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(Format);
		EXPECT_TRUE(Wrapper.IsValid());
		EXPECT_TRUE(Wrapper->SetRaw(Raw.GetData(), Raw.Num(), Width, Height, Layout, BitDepth)) << Utf8(Wrapper->GetLastError());
		return Wrapper->GetCompressed(Quality);
	}

	/** Two by two: red, green / blue, half-transparent white (RGBA). */
	const TArray<uint8> Rgba2x2 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
	// The pixels of Rgba2x2 with the first and third byte of each swapped: red 255, 0, 0, 255
	// becomes 0, 0, 255, 255.
	const TArray<uint8> Bgra2x2 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128};
}

TEST(ImageWrapper, APngOfEachKindDecodesToTheExpectedPixels)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> File;
		// What the wrapper must report about the file itself. It can differ from the file's own
		// storage: the palette case reports BGRA and the 1-bit grey case reports 8 bits.
		ERGBFormat NativeFormat;
		int32 NativeDepth;
		// The layout asked of GetRaw, which may differ from the native one and then forces a
		// conversion.
		ERGBFormat Ask;
		int32 AskDepth;
		TArray<uint8> Expected;
	};
	// PNG stores 16-bit samples high byte first, so these are 0x1234 and 0xFFFF. The raw output
	// has the low byte first, which is why 0x34, 0x12 is expected, and the 8-bit version of 0x1234
	// is 0x12.
	const TArray<uint8> Gray16Rows = {0x12, 0x34, 0xFF, 0xFF};
	// In the 1-bit case 0xA0 is 10100000, so the first and third pixels are white. In the palette
	// case tRNS has a single entry: colour 0 becomes transparent and colour 1, which has none,
	// stays opaque.
	const FCase Cases[] = {
		{"RGBA 8 as BGRA", MakePng(2, 2, 8, 6, Rgba2x2, 8), ERGBFormat::BGRA, 8, ERGBFormat::BGRA, 8, Bgra2x2},
		{"RGBA 8 as RGBA", MakePng(2, 2, 8, 6, Rgba2x2, 8), ERGBFormat::BGRA, 8, ERGBFormat::RGBA, 8, Rgba2x2},
		{"RGB 8 gets opaque alpha", MakePng(1, 1, 8, 2, {10, 20, 30}, 3), ERGBFormat::BGRA, 8, ERGBFormat::BGRA, 8, {30, 20, 10, 255}},
		{"grey 16 keeps its values", MakePng(2, 1, 16, 0, Gray16Rows, 4), ERGBFormat::Gray, 16, ERGBFormat::Gray, 16, {0x34, 0x12, 0xFF, 0xFF}},
		{"grey 16 as 8 bits", MakePng(2, 1, 16, 0, Gray16Rows, 4), ERGBFormat::Gray, 16, ERGBFormat::Gray, 8, {0x12, 0xFF}},
		{"grey 1 bit expands", MakePng(8, 1, 1, 0, {0xA0}, 1), ERGBFormat::Gray, 8, ERGBFormat::Gray, 8, {255, 0, 255, 0, 0, 0, 0, 0}},
		{"palette with transparency", MakePng(2, 1, 8, 3, {0, 1}, 2, {{"PLTE", {255, 0, 0, 0, 0, 255}}, {"tRNS", {0}}}), ERGBFormat::BGRA, 8, ERGBFormat::BGRA, 8,
			{0, 0, 255, 0, 255, 0, 0, 255}},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
		// ASSERT, because the checks below would have nothing to look at if the file was refused.
		ASSERT_TRUE(Wrapper->SetCompressed(Case.File.GetData(), Case.File.Num())) << Case.Name << ": " << Utf8(Wrapper->GetLastError());
		EXPECT_EQ(Wrapper->GetFormat(), Case.NativeFormat) << Case.Name;
		EXPECT_EQ(Wrapper->GetBitDepth(), Case.NativeDepth) << Case.Name;
		TArray<uint8> Raw;
		ASSERT_TRUE(Wrapper->GetRaw(Case.Ask, Case.AskDepth, Raw)) << Case.Name << ": " << Utf8(Wrapper->GetLastError());
		EXPECT_EQ(Raw, Case.Expected) << Case.Name;
	}
}

TEST(ImageWrapper, PngWritesReadBackExactly)
{
	TArray<uint8> Raw16;
	// 24 samples of two bytes for 3 by 2 RGBA pixels. The two bytes of a sample grow at different
	// rates (sample 1 is 37, 11), so swapped bytes would not compare equal.
	for (int32 Index = 0; Index < 3 * 2 * 4; ++Index) { Raw16.Append({(uint8)(Index * 37), (uint8)(Index * 11)}); }
	struct FCase
	{
		ERGBFormat Layout;
		int32 Depth;
		TArray<uint8> Raw;
		int32 Width;
		int32 Height;
	};
	const FCase Cases[] = {
		{ERGBFormat::BGRA, 8, Bgra2x2, 2, 2},
		{ERGBFormat::RGBA, 8, Rgba2x2, 2, 2},
		{ERGBFormat::Gray, 8, {0, 1, 2, 250, 251, 252}, 3, 2},
		{ERGBFormat::RGBA, 16, Raw16, 3, 2},
	};
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> Png = Encode(EImageFormat::PNG, Case.Raw, Case.Width, Case.Height, Case.Layout, Case.Depth);
		ASSERT_GT(Png.Num(), 8);
		EXPECT_EQ(ImageWrapperModule().DetectImageFormat(Png.GetData(), Png.Num()), EImageFormat::PNG);
		TArray<uint8> Back;
		int32 Width = 0, Height = 0;
		// Reading back in the layout that was written makes equality exact: PNG loses nothing, so
		// no tolerance is needed.
		ASSERT_TRUE(Decode(Png, Case.Layout, Case.Depth, Back, &Width, &Height));
		EXPECT_EQ(Width, Case.Width);
		EXPECT_EQ(Height, Case.Height);
		EXPECT_EQ(Back, Case.Raw);
	}
}

TEST(ImageWrapper, RawRowsWithPaddingArePackedAndShortBuffersRefused)
{
	// Two rows of one BGRA pixel each, with 4 bytes of padding per row.
	const TArray<uint8> Padded = {1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99};
	const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
	// The last argument is the row length in bytes: 4 of pixel and 4 of padding. The padding value
	// 99 must not turn up in the result.
	ASSERT_TRUE(Wrapper->SetRaw(Padded.GetData(), Padded.Num(), 1, 2, ERGBFormat::BGRA, 8, 8));
	TArray<uint8> Back;
	ASSERT_TRUE(Decode(Wrapper->GetCompressed(), ERGBFormat::BGRA, 8, Back));
	EXPECT_EQ(Back, TArray<uint8>({1, 2, 3, 4, 5, 6, 7, 8}));
	// The second row starts at byte 8 and its pixel ends at byte 12, so 11 bytes are one too few
	// even without the last row's padding.
	EXPECT_FALSE(Wrapper->SetRaw(Padded.GetData(), 11, 1, 2, ERGBFormat::BGRA, 8, 8));
	// Two pixels of four 32-bit floats take 32 bytes, and the buffer has 16.
	EXPECT_FALSE(Wrapper->SetRaw(Padded.GetData(), Padded.Num(), 1, 2, ERGBFormat::RGBAF, 32));
	// A refused SetRaw must not leave the pixels of the earlier, accepted call to be compressed.
	EXPECT_TRUE(Wrapper->GetCompressed().IsEmpty());
}

TEST(ImageWrapper, JpegAndWebPRoundTrip)
{
	TArray<uint8> Flat;
	// A single flat colour keeps the loss of lossy codecs small, so the tolerances below can be
	// tight. Alpha is opaque because JPEG cannot store it.
	for (int32 Index = 0; Index < 16 * 16; ++Index) { Flat.Append({40, 120, 200, 255}); }
	struct FCase
	{
		const char* Name;
		EImageFormat Format;
		int32 Quality;
		// Largest difference allowed per byte; the lossless case must match exactly.
		int32 Tolerance;
	};
	const FCase Cases[] = {
		{"jpeg", EImageFormat::JPEG, 0, 4},
		{"jpeg best", EImageFormat::JPEG, 100, 2},
		{"webp lossy", EImageFormat::WEBP, 0, 8},
		{"webp lossless", EImageFormat::WEBP, (int32)EImageCompressionQuality::Uncompressed, 0},
	};
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> File = Encode(Case.Format, Flat, 16, 16, ERGBFormat::BGRA, 8, Case.Quality);
		ASSERT_FALSE(File.IsEmpty()) << Case.Name;
		EXPECT_EQ(ImageWrapperModule().DetectImageFormat(File.GetData(), File.Num()), Case.Format) << Case.Name;
		TArray<uint8> Back;
		ASSERT_TRUE(Decode(File, ERGBFormat::BGRA, 8, Back)) << Case.Name;
		ASSERT_EQ(Back.Num(), Flat.Num()) << Case.Name;
		// ASSERT stops at the first wrong byte instead of reporting up to 1024 of them.
		for (int32 Index = 0; Index < Back.Num(); ++Index) { ASSERT_NEAR(Back[Index], Flat[Index], Case.Tolerance) << Case.Name << " byte " << Index; }
	}
	const TArray<uint8> Gray = Encode(EImageFormat::JPEG, TArray<uint8>({100, 100, 100, 100}), 2, 2, ERGBFormat::Gray, 8);
	const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(EImageFormat::JPEG);
	ASSERT_TRUE(Wrapper->SetCompressed(Gray.GetData(), Gray.Num()));
	// A grey JPEG must be reported as grey, not widened to colour.
	EXPECT_EQ(Wrapper->GetFormat(), ERGBFormat::Gray);
}

// The descriptor byte decides the order of the pixels: 0x20 means top row first, 0x10 means right
// to left, and the low four bits count the alpha bits. With 0x00 the file starts with the bottom
// row, so bytes 7 to 12 come first in the expected output.
TEST(ImageWrapper, TgaOfEveryKindReads)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> File;
		// Run-length packets: 0x82 repeats the next pixel (0x82 & 0x7F) + 1 = 3 times, and 0x00 is
		// followed by one literal pixel. 16-bit pixels are low byte first with alpha in the top
		// bit: 0x1F, 0x80 is 0x801F, opaque blue, and 0x00, 0x7C is 0x7C00, red with alpha 0.
		TArray<uint8> ExpectedBgra;
	};
	// Two by two images; the expected pixels are top row first.
	const FCase Cases[] = {
		{"24-bit bottom-up", MakeTga(2, 2, 2, 24, 0x00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
			{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
		{"32-bit top-down", MakeTga(2, 2, 2, 32, 0x28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
			{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
		{"right to left", MakeTga(2, 2, 2, 24, 0x30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
			{4, 5, 6, 255, 1, 2, 3, 255, 10, 11, 12, 255, 7, 8, 9, 255}},
		{"RLE 32-bit", MakeTga(10, 2, 2, 32, 0x28, {0x82, 1, 2, 3, 4, 0x00, 9, 9, 9, 9}),
			{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 9}},
		{"colour-mapped", MakeTga(1, 2, 2, 8, 0x20, {10, 20, 30, 40, 50, 60, 0, 1, 1, 0}, 1, 2, 24),
			{10, 20, 30, 255, 40, 50, 60, 255, 40, 50, 60, 255, 10, 20, 30, 255}},
		{"16-bit with alpha bit", MakeTga(2, 2, 2, 16, 0x21, {0x1F, 0x80, 0x00, 0x7C, 0xE0, 0x03, 0x00, 0x00}),
			{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0}},
		{"grey with alpha", MakeTga(3, 1, 1, 16, 0x28, {77, 200}), {77, 77, 77, 200}},
	};
	for (const FCase& Case : Cases)
	{
		// TGA has no signature at its start, so detection has to work from the header fields for
		// each of these variants.
		EXPECT_EQ(ImageWrapperModule().DetectImageFormat(Case.File.GetData(), Case.File.Num()), EImageFormat::TGA) << Case.Name;
		TArray<uint8> Raw;
		ASSERT_TRUE(Decode(Case.File, ERGBFormat::BGRA, 8, Raw)) << Case.Name;
		EXPECT_EQ(Raw, Case.ExpectedBgra) << Case.Name;
	}
	// Plain 8-bit grey is asked for as grey, so the bytes must pass through unchanged.
	const TArray<uint8> Grey = MakeTga(3, 2, 1, 8, 0x20, {5, 250});
	TArray<uint8> Raw;
	ASSERT_TRUE(Decode(Grey, ERGBFormat::Gray, 8, Raw));
	EXPECT_EQ(Raw, TArray<uint8>({5, 250}));
	// What the writer writes, the reader reads.
	const TArray<uint8> Written = Encode(EImageFormat::TGA, Bgra2x2, 2, 2, ERGBFormat::BGRA, 8);
	// The half-transparent pixel in this picture shows that the writer keeps alpha.
	ASSERT_TRUE(Decode(Written, ERGBFormat::BGRA, 8, Raw));
	EXPECT_EQ(Raw, Bgra2x2);
}

TEST(ImageWrapper, FormatsAreDetectedFromTheirBytes)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Bytes;
		EImageFormat Expected;
	};
	TArray<uint8> Bmp = {'B', 'M'};
	// Grows the array to 60 bytes in all, keeping the two signature letters in front.
	Bmp.SetNumZeroed(60);
	// The text is 20 bytes, longer than the 18-byte TGA header, so it must be refused for its
	// content and not for its length.
	const FCase Cases[] = {
		{"png", MakePng(1, 1, 8, 0, {0}, 1), EImageFormat::PNG},
		{"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, EImageFormat::JPEG},
		{"webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, EImageFormat::WEBP},
		{"bmp", Bmp, EImageFormat::BMP},
		{"exr", {0x76, 0x2F, 0x31, 0x01, 0, 0}, EImageFormat::EXR},
		{"dds", {'D', 'D', 'S', ' ', 0}, EImageFormat::DDS},
		{"tga", MakeTga(2, 1, 1, 24, 0, {1, 2, 3}), EImageFormat::TGA},
		{"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!', '!'}, EImageFormat::Invalid},
		{"too short", {0x89, 'P'}, EImageFormat::Invalid},
		{"empty", {}, EImageFormat::Invalid},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ImageWrapperModule().DetectImageFormat(Case.Bytes.GetData(), Case.Bytes.Num()), Case.Expected) << Case.Name;
	}
	// A null pointer must be answered before the size is believed.
	EXPECT_EQ(ImageWrapperModule().DetectImageFormat(nullptr, 100), EImageFormat::Invalid);
	// A whole path, a bare extension and one with its dot are all taken, whatever the case of the
	// letters.
	EXPECT_EQ(ImageWrapperModule().GetImageFormatFromExtension(TEXT("Textures/Wood.PNG")), EImageFormat::PNG);
	EXPECT_EQ(ImageWrapperModule().GetImageFormatFromExtension(TEXT("jpeg")), EImageFormat::JPEG);
	EXPECT_EQ(ImageWrapperModule().GetImageFormatFromExtension(TEXT(".tga")), EImageFormat::TGA);
	EXPECT_EQ(ImageWrapperModule().GetImageFormatFromExtension(TEXT("txt")), EImageFormat::Invalid);
	EXPECT_EQ(Utf8(ImageWrapperModule().GetExtension(EImageFormat::JPEG)), "jpg");
	// EXR is recognised by DetectImageFormat but has no wrapper, so a caller has to check the
	// pointer even for a detected format.
	EXPECT_FALSE(ImageWrapperModule().CreateImageWrapper(EImageFormat::EXR).IsValid());
}

TEST(ImageWrapper, ImagesOverTheCapsAreRefusedBeforeDecoding)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> File;
	};
	// These files only claim their size: the PNGs carry no rows and the TGA three bytes of pixels.
	// 9000 by 9000 is 81 million pixels, so the refusal has to come from the header alone.
	const FCase Cases[] = {
		{"png wider than the longest side", MakePng(UE::ImageWrapper::MaxImageDimension + 1, 1, 8, 0, {}, 0)},
		{"png with too many pixels", MakePng(9000, 9000, 8, 0, {}, 0)},
		{"png of no pixels", MakePng(0, 1, 8, 0, {}, 0)},
		{"tga with too many pixels", MakeTga(2, 9000, 9000, 24, 0, {1, 2, 3})},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(ImageWrapperModule().DetectImageFormat(Case.File.GetData(), Case.File.Num()));
		ASSERT_TRUE(Wrapper.IsValid()) << Case.Name;
		EXPECT_FALSE(Wrapper->SetCompressed(Case.File.GetData(), Case.File.Num())) << Case.Name;
		EXPECT_FALSE(Wrapper->GetLastError().IsEmpty()) << Case.Name;
		TArray<uint8> Raw;
		// After a refused SetCompressed there must be nothing left to decode, even for a caller
		// who ignored the result.
		EXPECT_FALSE(Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw)) << Case.Name;
	}
	// The byte cap is checked before a single byte is read.
	const uint8 One = 0;
	// Only one byte exists behind the pointer, so reading before checking the size would run out
	// of bounds.
	EXPECT_FALSE(ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG)->SetCompressed(&One, UE::ImageWrapper::MaxCompressedImageBytes + 1));
	EXPECT_FALSE(ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG)->SetRaw(&One, 1, UE::ImageWrapper::MaxImageDimension + 1, 1, ERGBFormat::Gray, 8));
}

TEST(ImageWrapper, DamagedFilesFailCleanly)
{
	TArray<uint8> Big;
	// Three channels that change at different rates, so the encoded files hold real picture data
	// and a cut or a flipped byte has something to hit.
	for (int32 Index = 0; Index < 32 * 32; ++Index) { Big.Append({(uint8)Index, (uint8)(Index >> 2), (uint8)(Index * 3), 255}); }
	struct FCase
	{
		const char* Name;
		TArray<uint8> File;
	};
	// The TGA packet 0x8F is a run of 16 pixels, the whole 4 by 4 image in five bytes.
	const FCase Cases[] = {
		{"png", Encode(EImageFormat::PNG, Big, 32, 32, ERGBFormat::BGRA, 8)},
		{"jpeg", Encode(EImageFormat::JPEG, Big, 32, 32, ERGBFormat::BGRA, 8)},
		{"webp", Encode(EImageFormat::WEBP, Big, 32, 32, ERGBFormat::BGRA, 8)},
		{"tga rle", MakeTga(10, 4, 4, 32, 0x28, {0x8F, 1, 2, 3, 4})},
	};
	for (const FCase& Case : Cases)
	{
		const EImageFormat Format = ImageWrapperModule().DetectImageFormat(Case.File.GetData(), Case.File.Num());
		ASSERT_NE(Format, EImageFormat::Invalid) << Case.Name;
		// Counts the refused cuts. The step of a 97th of the file keeps the number of decodes
		// bounded for large files, while the 23-byte TGA is cut at every length.
		int32 Failed = 0;
		// Cut short anywhere: never a crash; past the header, a clear failure to decode.
		for (int32 Length = 1; Length < Case.File.Num(); Length += FMath::Max(1, Case.File.Num() / 97))
		{
			// A fresh wrapper for each cut, so no pixels or error text from the last one can hide
			// a failure.
			const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(Format);
			TArray<uint8> Raw;
			if (!Wrapper->SetCompressed(Case.File.GetData(), Length) || !Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw))
			{
				++Failed;
				EXPECT_FALSE(Wrapper->GetLastError().IsEmpty()) << Case.Name << " at " << Length;
				// A failed decode must not hand out a partly filled buffer.
				EXPECT_TRUE(Raw.IsEmpty()) << Case.Name << " at " << Length;
			}
		}
		// Only some cut has to fail, because a decoder may accept a file that lacks just its last
		// bytes.
		EXPECT_GT(Failed, 0) << Case.Name;
		// Bytes flipped anywhere: decoded or refused, never a crash.
		for (int32 Index = 0; Index < Case.File.Num(); Index += FMath::Max(1, Case.File.Num() / 131))
		{
			TArray<uint8> Damaged = Case.File;
			// XOR with a nonzero value changes the byte whatever it was, so each copy really is
			// damaged.
			Damaged[Index] ^= 0x5A;
			const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(Format);
			TArray<uint8> Raw;
			if (Wrapper->SetCompressed(Damaged.GetData(), Damaged.Num()) && Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw))
			{
				// The damage may have changed the stored width or height, so the buffer is
				// measured against what the wrapper reports, at 4 bytes per BGRA pixel.
				EXPECT_EQ(Raw.Num(), Wrapper->GetWidth() * Wrapper->GetHeight() * 4) << Case.Name;
			}
		}
	}
}

TEST(ImageWrapperModule, ImagesDecompressAndCompressThroughFImage)
{
	const TArray<uint8> Png = MakePng(2, 2, 8, 6, Rgba2x2, 8);
	FImage Image;
	ASSERT_TRUE(ImageWrapperModule().DecompressImage(Png.GetData(), Png.Num(), Image));
	EXPECT_EQ(Image.Format, ERawImageFormat::BGRA8);
	EXPECT_EQ(Image.GammaSpace, EGammaSpace::sRGB);
	// The last pixel is the half-transparent white one; its alpha must come through as 128.
	EXPECT_EQ(Image.AsBGRA8()[3], FColor(255, 255, 255, 128));
	FImage Linear;
	Image.CopyTo(Linear, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	TArray<uint8> Again;
	// The input is linear float, so the pixels must be encoded back to sRGB bytes on the way to
	// the file. Equal RawData after the second decode shows that nothing was lost.
	ASSERT_TRUE(ImageWrapperModule().CompressImage(Again, EImageFormat::PNG, Linear));
	FImage Back;
	ASSERT_TRUE(ImageWrapperModule().DecompressImage(Again.GetData(), Again.Num(), Back));
	EXPECT_EQ(Back.RawData, Image.RawData);
	const TArray<uint8> Garbage = {1, 2, 3};
	EXPECT_FALSE(ImageWrapperModule().DecompressImage(Garbage.GetData(), Garbage.Num(), Back));
	// Back held a picture before this call, so a failed decode has to clear it rather than leave
	// the old pixels.
	EXPECT_TRUE(Back.RawData.IsEmpty());
}

TEST(ImageWrapper, PixelsGivenInTheFilesOwnLayoutAreTheSameOnEveryLaterCall)
{
	// The first call may hand its decoded buffer out; whatever is asked next gives what a fresh wrapper gives.
	struct FCase
	{
		const char* Name;
		ERGBFormat Next;
		int32 NextDepth;
		// Left empty for the 16-bit case, which is compared with Deeper instead.
		TArray<uint8> Expected;
	};
	const TArray<uint8> File = MakePng(2, 2, 8, 6, Rgba2x2, 8);
	const FCase Cases[] = {
		{"the same layout again", ERGBFormat::BGRA, 8, Bgra2x2},
		{"another layout", ERGBFormat::RGBA, 8, Rgba2x2},
		{"a deeper layout", ERGBFormat::BGRA, 16, {}},
	};
	TArray<uint8> Deeper;
	// The reference comes from a separate wrapper whose first request is the 16-bit one, so no
	// earlier call can have affected it.
	ASSERT_TRUE(Decode(File, ERGBFormat::BGRA, 16, Deeper));
	// A wrapper that decoded the file compresses its pixels again, as one that converted them does.
	const TSharedPtr<IImageWrapper> Converted = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
	TArray<uint8> Ignored;
	// RGBA is not the file's native layout, so this wrapper has to convert and keeps its own
	// pixels. Its output is the reference for GetCompressed below.
	ASSERT_TRUE(Converted->SetCompressed(File.GetData(), File.Num()) && Converted->GetRaw(ERGBFormat::RGBA, 8, Ignored));
	const TArray<uint8> Recompressed = Converted->GetCompressed();
	ASSERT_FALSE(Recompressed.IsEmpty());
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Wrapper->SetCompressed(File.GetData(), File.Num()));
		TArray<uint8> First;
		// The native layout is asked first, as this is the request that may give the decoded
		// buffer away.
		ASSERT_TRUE(Wrapper->GetRaw(ERGBFormat::BGRA, 8, First));
		EXPECT_EQ(First, Bgra2x2);
		TArray<uint8> Next;
		ASSERT_TRUE(Wrapper->GetRaw(Case.Next, Case.NextDepth, Next)) << Utf8(Wrapper->GetLastError());
		EXPECT_EQ(Next, Case.Expected.IsEmpty() ? Deeper : Case.Expected);
		// Checked again after the second call, which must not write into the array already handed
		// out.
		EXPECT_EQ(First, Bgra2x2) << "what the first call gave is the caller's own";
		// Compressing must still work although the pixels may have left the wrapper.
		EXPECT_EQ(Wrapper->GetCompressed(), Recompressed);
		const TSharedPtr<IImageWrapper> Untouched = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Untouched->SetCompressed(File.GetData(), File.Num()));
		EXPECT_EQ(Untouched->GetCompressed(), File) << "a wrapper that decoded nothing gives the file";
		FImage Image;
		// The FImage form is asked last, after both GetRaw calls and the compression, and must
		// still find the pixels and their size.
		ASSERT_TRUE(Wrapper->GetRaw(Image));
		EXPECT_EQ(Image.RawData, Bgra2x2);
		EXPECT_EQ(Wrapper->GetWidth(), 2);
		EXPECT_EQ(Wrapper->GetHeight(), 2);
	}
}

TEST(ImageWrapper, PixelsSetRawAreKeptWhenGivenBackInTheirLayout)
{
	// Set pixels have no file to decode again: every call gives them, and the wrapper still compresses them.
	const TSharedPtr<IImageWrapper> Wrapper = ImageWrapperModule().CreateImageWrapper(EImageFormat::PNG);
	ASSERT_TRUE(Wrapper->SetRaw(Bgra2x2.GetData(), Bgra2x2.Num(), 2, 2, ERGBFormat::BGRA, 8));
	// Two calls, because the first would be the one to empty the wrapper if it moved its buffer
	// out.
	for (int32 Call = 0; Call < 2; ++Call)
	{
		TArray<uint8> Raw;
		ASSERT_TRUE(Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw)) << Call;
		EXPECT_EQ(Raw, Bgra2x2) << Call;
	}
	TArray<uint8> Back;
	// Read back as RGBA, so the channel order of the set pixels is checked as well as their
	// survival.
	ASSERT_TRUE(Decode(Wrapper->GetCompressed(), ERGBFormat::RGBA, 8, Back));
	EXPECT_EQ(Back, Rgba2x2);
}
