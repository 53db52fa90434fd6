// Square framing of scene crops: the side, the scale and the subject box, checked on the pixels
// written, and the refusals that keep a bad margin or a bad file from making a square.
#include <limits>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Scene/TeskuScenePieces.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "gtest/gtest.h"

namespace
{
	// Both crop colours are translucent and the grey is opaque. Since SameColour compares alpha as
	// well, a crop blended onto the grey, or one that lost its alpha, would fail the pixel checks.
	const FColor FramingCropColour(10, 200, 30, 77);
	const FColor FramingTopRowColour(250, 5, 5, 140);
	const FColor FramingGrey(128, 128, 128, 255);

	/** A crop of one colour with a translucent alpha; with bMarkTop its top row differs. */
	void WriteFramingCrop(const FString& Path, int32 Width, int32 Height, bool bMarkTop)
	{
		TArray<FColor> Pixels;
		Pixels.Init(FramingCropColour, Width * Height);
		// Row 0 is the first Width entries, so this marks the top edge and lets the test notice a
		// crop that was written upside down.
		for (int32 X = 0; bMarkTop && X < Width; ++X) { Pixels[X] = FramingTopRowColour; }
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Module.CreateImageWrapper(EImageFormat::PNG);
		// Four bytes per pixel in the order FColor keeps them. An ASSERT in this helper leaves
		// only the helper, so the calling test runs on and fails at its own first check.
		ASSERT_TRUE(Png->SetRaw(Pixels.GetData(), Pixels.Num() * 4ll, Width, Height, ERGBFormat::BGRA, 8));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Png->GetCompressed(), *Path));
	}

	// Reads an array of numbers from the record. A missing key gives an empty array, which then
	// differs from the expected values instead of crashing the test.
	TArray<int64> FramingNumbers(const TSharedPtr<FJsonObject>& Record, const TCHAR* Key)
	{
		TArray<int64> Numbers;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Record->TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values) { Numbers.Add((int64)Value->AsNumber()); }
		}
		return Numbers;
	}

	bool SameColour(const FColor& A, const FColor& B) { return A.R == B.R && A.G == B.G && A.B == B.B && A.A == B.A; }

	// One crop and what its framing must give. Box holds the left edge, the free rows below the
	// crop, the fitted width and the fitted height, in that order.
	struct FFramingCase
	{
		int32 Width;
		int32 Height;
		double Margin;
		int32 Side;
		double Scaled;
		TArray<int64> Box;
	};
}

class FSceneFramingTest : public ::testing::TestWithParam<FFramingCase>
{
protected:
	FTempFolder Folder;
};

TEST_P(FSceneFramingTest, WritesTheSquareTheRecordDescribes)
{
	const FFramingCase& Case = GetParam();
	// The marked top row is used only at full size: scaling down would mix it with the rows
	// beneath, and its exact colour could no longer be expected.
	const bool bScaled = Case.Scaled < 1.0;
	const FString Crop = Folder / TEXT("chair.png");
	WriteFramingCrop(Crop, Case.Width, Case.Height, !bScaled);
	// Neither nested nor crops exists yet, so this also requires the framing to create the
	// folders.
	const FString Output = Folder / TEXT("nested/crops/chair_square.png");

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Crop, Output, Case.Margin);
	ASSERT_TRUE(Framed.HasValue()) << Utf8(Framed.GetError().Message);
	const TSharedPtr<FJsonObject> Record = Framed.GetValue();

	TArray<FString> Keys;
	Record->Values.GetKeys(Keys);
	// Compared as an array, so the order of the record's fields is fixed along with their names.
	EXPECT_EQ(Keys, (TArray<FString>{TEXT("framing"), TEXT("source_size"), TEXT("framed_size"), TEXT("subject_box"), TEXT("margin"), TEXT("scaled")}));
	EXPECT_EQ(Record->GetStringField(TEXT("framing")), TEXT("square"));
	EXPECT_EQ(FramingNumbers(Record, TEXT("source_size")), (TArray<int64>{Case.Width, Case.Height}));
	EXPECT_EQ(FramingNumbers(Record, TEXT("framed_size")), (TArray<int64>{Case.Side, Case.Side}));
	EXPECT_EQ(FramingNumbers(Record, TEXT("subject_box")), Case.Box);
	EXPECT_DOUBLE_EQ(Record->GetNumberField(TEXT("margin")), Case.Margin);
	EXPECT_DOUBLE_EQ(Record->GetNumberField(TEXT("scaled")), Case.Scaled);

	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	// The pixels are read back from the written file, so the record is held against the real
	// output and not against itself.
	ASSERT_TRUE(FTeskuThumbnailCache::DecodeFile(Output, Width, Height, Pixels));
	ASSERT_EQ(Width, Case.Side);
	ASSERT_EQ(Height, Case.Side);

	const int32 Left = (int32)Case.Box[0];
	const int32 Bottom = (int32)Case.Box[1];
	const int32 FitWidth = (int32)Case.Box[2];
	const int32 FitHeight = (int32)Case.Box[3];
	// The box counts from the bottom while pixel rows count from the top, so the row has to be
	// turned round. For 200 x 100 at margin 0.1 that is 240 - 100 - 70 = 70.
	const int32 Top = Case.Side - FitHeight - Bottom;
	auto At = [&](int32 X, int32 Y) { return Pixels[Y * Case.Side + X]; };
	const int32 Middle = Left + FitWidth / 2;
	for (int32 Y = 0; Y < Case.Side; ++Y)
	{
		const bool bCropRow = Y >= Top && Y < Top + FitHeight;
		// Rows above and below the crop are sampled in one column through its middle, where a crop
		// placed too high or too low would show.
		if (!bCropRow)
		{
			ASSERT_TRUE(SameColour(At(Middle, Y), FramingGrey)) << "row " << Y;
			continue;
		}
		const FColor Expected = (!bScaled && Y == Top) ? FramingTopRowColour : FramingCropColour;
		ASSERT_TRUE(SameColour(At(Left, Y), Expected)) << "row " << Y;
		ASSERT_TRUE(SameColour(At(Left + FitWidth - 1, Y), Expected)) << "row " << Y;
		// Both sides are checked one pixel inside and one outside the edge, which catches a shift
		// of a single column. With margin 0 the crop fills the width, so there is no outside pixel
		// to read.
		if (Left > 0) { ASSERT_TRUE(SameColour(At(Left - 1, Y), FramingGrey)) << "row " << Y; }
		if (Left + FitWidth < Case.Side) { ASSERT_TRUE(SameColour(At(Left + FitWidth, Y), FramingGrey)) << "row " << Y; }
	}
}

// The side is the longer edge plus a margin on both ends: 200 x 1.2 = 240, leaving 20 columns to
// the left and (240 - 100) / 2 = 70 rows below. For 4000 x 1000 at 0.08 the side would be 4640, so
// it is held at 4096 and the crop shrinks by 4096 / 4640 to 3531 x 882, fractions dropped. The
// record gives that scale rounded, as 0.8828.
INSTANTIATE_TEST_SUITE_P(Crops, FSceneFramingTest,
	::testing::Values(FFramingCase{200, 100, 0.1, 240, 1.0, {20, 70, 200, 100}}, FFramingCase{200, 100, 0.08, 232, 1.0, {16, 66, 200, 100}},
		FFramingCase{4000, 1000, 0.08, 4096, 0.8828, {282, 1607, 3531, 882}},
		// An odd leftover row goes above the crop: 25 grey rows below, 26 above.
		FFramingCase{101, 50, 0.0, 101, 1.0, {0, 25, 101, 50}}, FFramingCase{100, 60, 0.5, 200, 1.0, {50, 70, 100, 60}}));

TEST(SceneFraming, SquareSizeAloneMatchesTheFraming)
{
	int32 Side = 0;
	double Scale = 0.0;
	// Gives the scale unrounded, unlike the record, hence the comparison with the full quotient.
	FTeskuScenePieces::SquareFramingSize(4000, 1000, 0.08, Side, Scale);
	EXPECT_EQ(Side, 4096);
	EXPECT_NEAR(Scale, 4096.0 / 4640.0, 1e-12);
	// The longer edge decides even when it is the height. A side of exactly 4096 still fits, so
	// the scale stays at exactly 1.
	FTeskuScenePieces::SquareFramingSize(1000, 4096, 0.0, Side, Scale);
	EXPECT_EQ(Side, 4096);
	EXPECT_EQ(Scale, 1.0);
}

TEST(SceneFraming, RefusesBadMarginsAndFilesWithoutWritingASquare)
{
	FTempFolder Folder;
	const FString Crop = Folder / TEXT("cup.png");
	WriteFramingCrop(Crop, 20, 10, false);
	const FString Output = Folder / TEXT("out/cup_square.png");

	// The crop itself is valid, so only the margin can be the cause. NaN needs a case of its own
	// because every ordered comparison with it is false, and a plain test for too small or too
	// large would let it through.
	for (const double Margin : {std::numeric_limits<double>::quiet_NaN(), -0.01, 0.51, std::numeric_limits<double>::infinity()})
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Crop, Output, Margin);
		ASSERT_TRUE(Framed.HasError()) << Margin;
		EXPECT_EQ(Framed.GetError().Code, TEXT("invalid_margin"));
		EXPECT_EQ(Framed.GetError().Message, TEXT("margin must be from 0 to 0.5."));
	}

	const FString Broken = Folder / TEXT("broken.png");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Broken));
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Undecodable = FTeskuScenePieces::FrameSceneCrop(Broken, Output, 0.1);
	ASSERT_TRUE(Undecodable.HasError());
	EXPECT_EQ(Undecodable.GetError().Code, TEXT("framing_failed"));
	EXPECT_EQ(Undecodable.GetError().Message, TEXT("broken.png has no pixels."));
	// The margin cases above used the same output path, so this one check covers them as well.
	EXPECT_FALSE(FPaths::FileExists(Output));

	// A file where the output's folder should be.
	const FString Blocker = Folder / TEXT("blocked");
	// With a file of that name in the way, the folder cannot be created. The crop decodes well, so
	// the failure falls in the writing step.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Blocker));
	const FString Unwritable = Blocker / TEXT("cup_square.png");
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> NotWritten = FTeskuScenePieces::FrameSceneCrop(Crop, Unwritable, 0.1);
	ASSERT_TRUE(NotWritten.HasError());
	EXPECT_EQ(NotWritten.GetError().Code, TEXT("framing_failed"));
	EXPECT_EQ(NotWritten.GetError().Message, FString::Printf(TEXT("Could not write %s."), *Unwritable));

	// Reading only the size has its own message for the same broken file, separate from the one
	// the framing gives.
	TValueOrError<FIntPoint, FTeskuError> Size = FTeskuScenePieces::ReadSceneImageSize(Broken);
	ASSERT_TRUE(Size.HasError());
	EXPECT_EQ(Size.GetError().Message, TEXT("Could not read broken.png as an image."));
	TValueOrError<FIntPoint, FTeskuError> CropSize = FTeskuScenePieces::ReadSceneImageSize(Crop);
	ASSERT_TRUE(CropSize.HasValue());
	EXPECT_EQ(CropSize.GetValue(), FIntPoint(20, 10));
}

TEST(SceneFraming, AWebPHeaderOverThePixelCapIsNotDecoded)
{
	FTempFolder Folder;
	// RIFF/WEBP with an extended-format chunk naming a 9000 x 9000 canvas and no picture data.
	TArray<uint8> Bytes = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0};
	const uint32 SideMinusOne = 9000 - 1;
	// The header stores each side less one, as three bytes with the lowest first: 8999 is 0x2327
	// and becomes 27 23 00. These six bytes complete the 30 of the file, which are the 22 given in
	// the RIFF size plus the 8 before it.
	for (int32 Axis = 0; Axis < 2; ++Axis)
	{
		Bytes.Add((uint8)(SideMinusOne & 0xFF));
		Bytes.Add((uint8)((SideMinusOne >> 8) & 0xFF));
		Bytes.Add((uint8)((SideMinusOne >> 16) & 0xFF));
	}
	const FString Path = Folder / TEXT("huge.webp");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
	int32 Width = -1;
	int32 Height = -1;
	TArray<FColor> Pixels;
	EXPECT_FALSE(FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels));
	// A refused file leaves the pixel array empty, so a canvas of 81 million pixels is never
	// handed back.
	EXPECT_EQ(Pixels.Num(), 0);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Path, Folder / TEXT("huge_square.png"), 0.1);
	ASSERT_TRUE(Framed.HasError());
	EXPECT_EQ(Framed.GetError().Code, TEXT("framing_failed"));
}

TEST(SceneFraming, EveryStartFramesIntoItsOwnSquare)
{
	const FString Cache = TEXT("/tmp/cache");
	const FString First = FTeskuScenePieces::SquareCropPath(Cache, TEXT("/a/chair.png"));
	const FString Second = FTeskuScenePieces::SquareCropPath(Cache, TEXT("/b/chair.jpg"));
	// Both sources are called chair, so the name alone would make them share one square and the
	// second would overwrite the first. The path has to tell the sources apart.
	EXPECT_NE(First, Second);
	for (const FString& Path : {First, Second})
	{
		EXPECT_EQ(FPaths::GetPath(Path), TEXT("/tmp/cache/scene_crops"));
		EXPECT_TRUE(FPaths::GetCleanFilename(Path).StartsWith(TEXT("chair_"), ESearchCase::CaseSensitive)) << Utf8(Path);
		// The square is named as a PNG whatever the source was, here also for chair.jpg.
		EXPECT_TRUE(Path.EndsWith(TEXT("_square.png"), ESearchCase::CaseSensitive));
	}
	// Outside text never leaves the crops folder.
	EXPECT_EQ(FPaths::GetPath(FTeskuScenePieces::SquareCropPath(Cache, TEXT("/x/..\\..evil.png"))), TEXT("/tmp/cache/scene_crops"));
}
