// The thumbnail cache: its decoders on pictures of every format (and on files they must refuse,
// also from job threads), buckets, keys and the shrink, the brush's life (PNG copies, a changed
// file, eviction, release at the next tick, no renderer), the requests of one frame and the status
// a tile shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include "Async/Async.h"
#include "Brushes/SlateDynamicImageBrush.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Support/TeskuTestPictures.h"
#include "Support/TeskuToolCalls.h"
#include "TempFolder.h"
#include "Testing/DynamicImageBrushTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/SystemImageDecoderTesting.h"
#include "TeskuTestHelpers.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace
{
	// Both sides are below 128, the smallest bucket, so a fixture picture keeps its own size
	// there. Decoded it takes 64 * 48 * 4 = 12288 bytes.
	constexpr int32 ThumbFixtureWidth = 64;
	constexpr int32 ThumbFixtureHeight = 48;
	/** The picture's colour and its bytes as the decoders give them (B, G, R, A). */
	const FColor ThumbFixtureColour(200, 40, 30, 255);
	/** The corner made fully transparent in the pictures with alpha. */
	constexpr int32 ThumbCornerSide = 8;

	// Gives each test a running Slate application, a key, a cache folder inside its own temp
	// folder and an empty cache. The cache, the config overrides, the command registry, the
	// library service, the console variable and the system decoder's test hooks are shared by the
	// whole process, so SetUp and TearDown both put them back; a test that left one changed would
	// alter the next.
	class FTeskuThumbnailCacheTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Brushes need the application: once it is shut down, FindOrLoad gives null even for a
			// good picture.
			FSlateApplication::Create();
			// The game thread loads it at start-up; job threads only look it up.
			FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			FTeskuConfig::ClearRuntimeOverrides();
			SetKey(TEXT("qoj_test_0123456789abcdef0123456789abcdef"));
			// Reset after the overrides are set, so what the library answers next belongs to this
			// test's cache folder and not to an earlier one.
			FTeskuLibraryService::Get().Reset();
			// The tests save straight into this folder, and the second argument creates the
			// missing parents too.
			IFileManager::Get().MakeDirectory(*ThumbsDir(), true);
			UE::Testing::ResetSystemImageDecodeAttempts();
			SetWic(1);
			ResetCache();
		}

		void TearDown() override
		{
			// Runs while Slate is still up, because the tick inside it releases the brushes that
			// are left.
			ResetCache();
			SetWic(1);
			UE::Testing::ResetSystemImageDecodeAttempts();
			// The handler registered by RecordLoads captures the fixture, so it has to be gone
			// before the fixture is destroyed.
			FTeskuCommandRegistry::Get().Reset();
			FTeskuToolCalls::DrainJobs();
			FTeskuLibraryService::Get().Reset();
			FTeskuConfig::ClearRuntimeOverrides();
			// WithoutARendererAFileIsCountedOnceAndMarked has already shut Slate down when it gets
			// here.
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Shutdown(); }
		}

		// Sets the cache folder together with the key, so a test that changes the key halfway
		// keeps working on the same thumbnails folder.
		void SetKey(const FString& Key)
		{
			FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), Key}, {TEXT("cache_dir"), Temp / TEXT("cache")}});
		}

		static void ResetCache()
		{
			FTeskuThumbnailCache::Get().Reset();
			// Released brushes go at the next core tick.
			FTSTicker::GetCoreTicker().Tick(0.0f);
		}

		static void NextTick() { FTSTicker::GetCoreTicker().Tick(0.0f); }

		// Sets the process-wide console variable that allows the system decoder: 0 forbids it, any
		// other value allows it. A failed ASSERT leaves this helper and not the calling test.
		static void SetWic(int32 Value)
		{
			IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("Tesku.Thumbnails.Wic"));
			ASSERT_NE(Variable, nullptr);
			Variable->Set(Value);
		}

		// FindRef gives 0 for a word that is not in the map, so a decoder that has not run since
		// the last reset compares equal to 0.
		static int32 CountOf(const TCHAR* Word) { return FTeskuThumbnailCache::Get().DecoderCounts().FindRef(Word); }

		FString ThumbsDir() const { return Temp / TEXT("cache/thumbnails"); }

		/** 64 x 48 of the fixture colour; with alpha its top-left corner is fully transparent. */
		static TArray<uint8> Encode(EImageFormat Format, int32 Quality, bool bAlpha, int32 Width = ThumbFixtureWidth, int32 Height = ThumbFixtureHeight)
		{
			TArray<FColor> Pixels;
			Pixels.Init(ThumbFixtureColour, Width * Height);
			// Without alpha the condition fails at once and the picture stays opaque. The Min
			// keeps the corner inside pictures smaller than 8 x 8, such as the 2 x 2 and 4 x 4
			// ones used below.
			for (int32 Y = 0; bAlpha && Y < FMath::Min(ThumbCornerSide, Height); ++Y)
			{
				for (int32 X = 0; X < FMath::Min(ThumbCornerSide, Width); ++X) { Pixels[Y * Width + X] = FColor(0, 0, 0, 0); }
			}
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(Format);
			// FColor lies in memory as B, G, R, A, which is why the raw bytes are handed over as
			// BGRA with four bytes a pixel. EXPECT is used because ASSERT cannot return from a
			// function with a result.
			EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
			return Writer->GetCompressed(Quality);
		}

		// Hands the path back so a test can write a file and name it in one expression. A failed
		// write is reported but does not stop the test.
		static FString Save(const FString& Path, const TArray<uint8>& Bytes)
		{
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path)) << Utf8(Path);
			return Path;
		}

		/** load_thumbnails answered here, its params kept as JSON text. */
		void RecordLoads()
		{
			// Clears the registry first, so the recording handler is the one that answers
			// load_thumbnails. Each call adds one entry to Loads in the order the calls come, and
			// a test can compare both the number of requests and their exact text.
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCommandBuilder(TEXT("load_thumbnails"))
				.Params(FTeskuToolCalls::Json(R"({"type": "object", "properties": {"asset_ids": {"type": "array", "items": {"type": "string"}}, "retry": {"type": "boolean"}}})"))
				.Handler([this](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
				{
					Loads.Add(FTeskuToolCalls::JsonText(Params));
					return MakeValue(MakeShared<FJsonObject>());
				})
				.Register();
		}

		FTempFolder Temp;
		TArray<std::string> Loads;
	};

	// With a tolerance of 24 an expected 30 accepts 6 to 54; with 0 the bytes must be equal.
	bool ThumbNear(uint8 Got, uint8 Expected, int32 Tolerance) { return FMath::Abs((int32)Got - (int32)Expected) <= Tolerance; }
}

// Decodes one file per format and compares size, colour, alpha and the decoder that did the work,
// then repeats the decodes on threads.
TEST_F(FTeskuThumbnailCacheTest, EveryFormatDecodesToBlueGreenRedAlphaBytes)
{
	// With the system decoder off, a failure of libwebp or the image wrapper cannot be hidden by
	// the last resort.
	SetWic(0);
	struct FCase
	{
		const TCHAR* Name;
		EImageFormat Format;
		int32 Quality;
		bool bAlpha;
		ETeskuThumbnailDecoder Decoder;
		// Largest difference allowed per colour byte. It is 0 for lossless formats, and the alpha
		// check below also reads it as the sign of a lossy one.
		int32 Tolerance;
	};
	// Passed as the quality, this value makes the WebP writer lossless, so those cases can demand
	// exact bytes.
	const int32 Lossless = (int32)EImageCompressionQuality::Uncompressed;
	const FCase Cases[] = {
		{TEXT("lossy.webp"), EImageFormat::WEBP, 90, false, ETeskuThumbnailDecoder::LibWebP, 24},
		{TEXT("lossless.webp"), EImageFormat::WEBP, Lossless, false, ETeskuThumbnailDecoder::LibWebP, 0},
		{TEXT("lossy_alpha.webp"), EImageFormat::WEBP, 90, true, ETeskuThumbnailDecoder::LibWebP, 24},
		{TEXT("lossless_alpha.webp"), EImageFormat::WEBP, Lossless, true, ETeskuThumbnailDecoder::LibWebP, 0},
		{TEXT("picture.png"), EImageFormat::PNG, 0, true, ETeskuThumbnailDecoder::ImageWrapper, 0},
		{TEXT("photo.jpg"), EImageFormat::JPEG, 90, false, ETeskuThumbnailDecoder::ImageWrapper, 24},
	};
	TArray<FString> Files;
	for (const FCase& Case : Cases)
	{
		const FString Path = Save(Temp / Case.Name, Encode(Case.Format, Case.Quality, Case.bAlpha));
		Files.Add(Path);
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
		ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::None;
		ASSERT_TRUE(FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels, &Decoder)) << Utf8(Case.Name);
		EXPECT_EQ(Decoder, Case.Decoder) << Utf8(Case.Name);
		EXPECT_EQ(Width, ThumbFixtureWidth);
		EXPECT_EQ(Height, ThumbFixtureHeight);
		EXPECT_EQ(Pixels.Num() * 4, 12288) << Utf8(Case.Name);

		// Index 24 * 64 + 40 = 1576 is row 24, column 40, well outside the transparent corner.
		// Reading it as raw bytes checks the order in memory: blue 30, green 40, red 200.
		const uint8* Centre = reinterpret_cast<const uint8*>(&Pixels[24 * ThumbFixtureWidth + 40]);
		EXPECT_TRUE(ThumbNear(Centre[0], 30, Case.Tolerance) && ThumbNear(Centre[1], 40, Case.Tolerance) && ThumbNear(Centre[2], 200, Case.Tolerance))
			<< Utf8(Case.Name) << ": " << (int)Centre[0] << "," << (int)Centre[1] << "," << (int)Centre[2];
		EXPECT_GE(Centre[3], Case.Tolerance ? 253 : 255) << Utf8(Case.Name);
		// Pixel 0 lies in the 8 x 8 corner. Its alpha must be exactly 0 even in the lossy WebP
		// with alpha, and 255 where the picture has none.
		EXPECT_EQ(Pixels[0].A, Case.bAlpha ? 0 : 255) << Utf8(Case.Name) << ": the corner";

		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path));
		TArray<FColor> FromBytes;
		ASSERT_TRUE(FTeskuThumbnailCache::DecodeBytes(Bytes, Width, Height, FromBytes, &Decoder));
		EXPECT_EQ(FromBytes, Pixels) << "bytes in memory decode as the file does";
		// DecodeWebP takes WebP and refuses the PNG and the JPEG. It writes into FromBytes, so the
		// comparison with the file's pixels has to come first.
		EXPECT_EQ(FTeskuThumbnailCache::DecodeWebP(Bytes, Width, Height, FromBytes), Case.Format == EImageFormat::WEBP);
	}
	EXPECT_EQ(UE::Testing::SystemImageDecodeAttempts(), 0) << "switched off";

	// The same from eight job threads at once: the decoders keep no state and load no module there.
	TArray<TFuture<int32>> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// The list of paths is captured by value, so each thread reads its own copy and nothing is
		// shared with the test's stack.
		Threads.Add(Async(EAsyncExecution::Thread, [Files]()
		{
			int32 Decoded = 0;
			for (const FString& File : Files)
			{
				int32 Width = 0;
				int32 Height = 0;
				TArray<FColor> Pixels;
				// The conditional applies to the whole && expression: a file adds 1 when it
				// decodes and also has 64 * 48 pixels.
				Decoded += FTeskuThumbnailCache::DecodeFile(File, Width, Height, Pixels) && Pixels.Num() == ThumbFixtureWidth * ThumbFixtureHeight ? 1 : 0;
			}
			return Decoded;
		}));
	}
	// Get waits for its thread, so all eight have finished before the fixture removes the files.
	for (TFuture<int32>& Thread : Threads) { EXPECT_EQ(Thread.Get(), Files.Num()); }
}

// Feeds the decoders broken, foreign and oversized input and checks three things: the refusal,
// whether the system decoder was tried, and what happens to the output arguments.
TEST_F(FTeskuThumbnailCacheTest, FilesThatAreNotPicturesOrPassTheCapsAreRefused)
{
	const TArray<uint8> Webp = Encode(EImageFormat::WEBP, (int32)EImageCompressionQuality::Uncompressed, true);
	TArray<uint8> Damaged = Webp;
	// The first 30 bytes stay, the RIFF and WEBP marks among them, so the file still starts like a
	// WebP and fails further in.
	for (int32 Index = 30; Index < Damaged.Num(); ++Index) { Damaged[Index] = 0x5A; }
	TArray<uint8> Garbage;
	Garbage.Init('x', 64);
	// A USDZ is a zip archive, and these four bytes are the signature a zip starts with.
	TArray<uint8> Usdz = {'P', 'K', 3, 4};
	Usdz.AddZeroed(120);
	const TArray<uint8> Png = Encode(EImageFormat::PNG, 0, false);
	TArray<uint8> Short = Png;
	// 15 bytes are refused before the system decoder is asked, while the 64 bytes of garbage do
	// reach it.
	Short.SetNum(15);
	// A small file whose sides say 9000 x 9000, which would be 81 million pixels.
	const TArray<uint8> TooManyPixels = TeskuTestPictures::WithPngSides(Png, 9000, 9000);

	struct FCase
	{
		const TCHAR* Name;
		TArray<uint8> Bytes;
		bool bTriesSystemDecoder;
	};
	const FCase Cases[] = {
		{TEXT("damaged.webp"), Damaged, true},
		{TEXT("garbage.webp"), Garbage, true},
		{TEXT("box.usdz"), Usdz, true},
		{TEXT("short.png"), Short, false},
		{TEXT("huge.png"), TooManyPixels, true},
	};
	for (const FCase& Case : Cases)
	{
		const FString Path = Save(Temp / Case.Name, Case.Bytes);
		// The counter runs on through the loop, so each case compares with its own starting value.
		const int32 Attempts = UE::Testing::SystemImageDecodeAttempts();
		// The outputs start with values no successful decode gives. A refusal must set the decoder
		// to None but leave the width at -1.
		int32 Width = -1;
		int32 Height = -1;
		TArray<FColor> Pixels;
		ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::PngCache;
		EXPECT_FALSE(FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels, &Decoder)) << Utf8(Case.Name);
		EXPECT_EQ(Decoder, ETeskuThumbnailDecoder::None) << Utf8(Case.Name);
		EXPECT_EQ(UE::Testing::SystemImageDecodeAttempts() - Attempts, Case.bTriesSystemDecoder ? 1 : 0) << Utf8(Case.Name);
		EXPECT_FALSE(FTeskuThumbnailCache::DecodeWebP(Case.Bytes, Width, Height, Pixels)) << Utf8(Case.Name);
		EXPECT_EQ(Width, -1) << "outputs stay as they were";
	}

	// Over the byte cap the size alone refuses it: nothing of the (sparse) file is read.
	const FString Big = Save(Temp / TEXT("big.png"), Png);
	// The file still begins with a complete PNG, so its length is the one thing that speaks
	// against it. The attempt counter below must not move either, because the refusal comes before
	// any decoder.
	std::filesystem::resize_file(TCHAR_TO_UTF8(*Big), FTeskuThumbnailCache::ImageCaps.MaxBytes + 1);
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	const int32 Attempts = UE::Testing::SystemImageDecodeAttempts();
	EXPECT_FALSE(FTeskuThumbnailCache::DecodeFile(Big, Width, Height, Pixels));
	EXPECT_EQ(UE::Testing::SystemImageDecodeAttempts(), Attempts);
	EXPECT_FALSE(FTeskuThumbnailCache::DecodeFile(Temp / TEXT("missing.png"), Width, Height, Pixels));

	// A thumbnail has tighter caps than a picture the user gives.
	const FString Thumb = Save(ThumbsDir() / TEXT("wide.png"), TeskuTestPictures::WithPngSides(Png, 4097, 4097));
	// The refused thumbnail gives no brush, its file is marked as failed, and the failure is
	// counted once under its own word.
	EXPECT_EQ(FTeskuThumbnailCache::Get().FindOrLoad(Thumb, 128), nullptr);
	EXPECT_EQ(FTeskuThumbnailCache::Get().FileStatus(Thumb), ETeskuThumbnailStatus::Failed);
	EXPECT_EQ(CountOf(TEXT("failed")), 1);
}

// The test hook makes the system decoder succeed with a given size and colour, so the order of the
// decoders and the checks on its result can be tested without a real codec.
TEST_F(FTeskuThumbnailCacheTest, TheSystemDecoderIsTheLastResortWhenAllowed)
{
	TArray<uint8> Garbage;
	Garbage.Init('x', 64);
	// 3 x 2 gives six pixels, and index 5 below is the last of them.
	UE::Testing::SucceedSystemImageDecodes(3, 2, ThumbFixtureColour);
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::None;
	ASSERT_TRUE(FTeskuThumbnailCache::DecodeBytes(Garbage, Width, Height, Pixels, &Decoder));
	EXPECT_EQ(Decoder, ETeskuThumbnailDecoder::Wic);
	EXPECT_EQ(Width * Height, 6);
	EXPECT_EQ(Pixels[5], ThumbFixtureColour);
	// The hook would still succeed, so the refusal that follows comes from the console variable
	// alone.
	SetWic(0);
	EXPECT_FALSE(FTeskuThumbnailCache::DecodeBytes(Garbage, Width, Height, Pixels, &Decoder));
	EXPECT_FALSE(FTeskuThumbnailCache::IsWicAllowed());
	SetWic(7);
	EXPECT_TRUE(FTeskuThumbnailCache::IsWicAllowed()) << "any value but 0";
	UE::Testing::SucceedSystemImageDecodes(20000, 2, ThumbFixtureColour);
	EXPECT_FALSE(FTeskuThumbnailCache::DecodeBytes(Garbage, Width, Height, Pixels, &Decoder)) << "its sides are checked too";

	// Linking another libwebp fails this line, and the text has to change with the library.
	EXPECT_EQ(Utf8(FTeskuThumbnailCache::LibWebPVersion()), "1.2.4") << "the linked libwebp";
	// The words under which DecoderCounts counts, in the order of the enum's values. The sixth
	// entry is for value 5, which is past the last decoder and must fall back to "none".
	const TCHAR* const Names[] = {TEXT("none"), TEXT("libwebp"), TEXT("wic"), TEXT("image_wrapper"), TEXT("png_cache"), TEXT("none")};
	for (int32 Value = 0; Value < 6; ++Value) { EXPECT_EQ(FString(FTeskuThumbnailCache::DecoderName((ETeskuThumbnailDecoder)Value)), FString(Names[Value])); }
}

TEST_F(FTeskuThumbnailCacheTest, BucketsKeysAndTheNearestNeighbourShrink)
{
	// A size goes to the smallest of 128, 256 and 512 that holds it: 128 stays at 128 and 129
	// moves up to 256. Zero and negative sizes get 128, and anything above 512 is held at 512.
	const int32 Buckets[][2] = {{-5, 128}, {0, 128}, {96, 128}, {128, 128}, {129, 256}, {200, 256}, {256, 256}, {257, 512}, {420, 512}, {4096, 512}};
	for (const auto& Case : Buckets) { EXPECT_EQ(FTeskuThumbnailCache::BucketFor(Case[0]), Case[1]) << Case[0]; }
	// The smallest bucket uses the bare path as its key, and the larger ones add their size, so
	// one file can have a brush in each bucket.
	EXPECT_EQ(FTeskuThumbnailCache::KeyFor(TEXT("/t/a.webp"), 128), TEXT("/t/a.webp"));
	EXPECT_EQ(FTeskuThumbnailCache::KeyFor(TEXT("/t/a.webp"), 256), TEXT("/t/a.webp@256"));
	EXPECT_EQ(FTeskuThumbnailCache::KeyFor(TEXT("/t/a.webp"), 512), TEXT("/t/a.webp@512"));

	// Columns are width, height, longest side allowed, expected width and expected height. 3000 x
	// 1000 at 512 gives 1000 * 512 / 3000 = 170.67, rounded to 171. 1000 x 1 at 128 would round to
	// a height of 0 and is kept at 1. 100 x 50 already fits and is not enlarged.
	const int32 Sizes[][5] = {{3000, 1000, 512, 512, 171}, {100, 50, 128, 100, 50}, {1000, 1, 128, 128, 1}, {1, 1000, 128, 1, 128}, {256, 256, 128, 128, 128}};
	for (const auto& Case : Sizes)
	{
		TArray<FColor> Pixels;
		Pixels.SetNumZeroed(Case[0] * Case[1]);
		int32 Width = Case[0];
		int32 Height = Case[1];
		FTeskuThumbnailCache::Downscale(Pixels, Width, Height, Case[2]);
		EXPECT_EQ(Width, Case[3]) << Case[0] << "x" << Case[1];
		EXPECT_EQ(Height, Case[4]) << Case[0] << "x" << Case[1];
		EXPECT_EQ(Pixels.Num(), Width * Height);
	}

	// Each pixel is taken from the source pixel under it, no blending: a 4 x 2 picture at 2.
	TArray<FColor> Pixels;
	// Red holds the index of the source pixel. The step is 2, so the 2 x 1 result takes pixels 0
	// and 2 of the top row; averaging would give other values.
	for (int32 Index = 0; Index < 8; ++Index) { Pixels.Add(FColor(Index, 0, 0, 255)); }
	int32 Width = 4;
	int32 Height = 2;
	FTeskuThumbnailCache::Downscale(Pixels, Width, Height, 2);
	ASSERT_EQ(Width * Height, 2);
	EXPECT_EQ(Pixels[0].R, 0);
	EXPECT_EQ(Pixels[1].R, 2);
}

// Follows the PNG copy kept on disk through its life. DecoderCounts tells where a picture came
// from: "libwebp" means the WebP was decoded, "png_cache" means the copy was used.
TEST_F(FTeskuThumbnailCacheTest, AWebPThumbnailKeepsAPngCopyBesideIt)
{
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	const FString Webp = Save(ThumbsDir() / TEXT("asset.webp"), Encode(EImageFormat::WEBP, 90, true));
	// The copy's name is the full WebP name with .png added, as in asset.webp.png.
	const FString Copy = Webp + TEXT(".png");

	// A size of 96 falls in bucket 128, the one that keeps copies. The 64 x 48 picture is not
	// enlarged to fill it.
	const FSlateBrush* Brush = Cache.FindOrLoad(Webp, 96);
	ASSERT_NE(Brush, nullptr);
	EXPECT_EQ(Brush->ImageSize, FVector2D(64.0, 48.0));
	EXPECT_EQ(CountOf(TEXT("libwebp")), 1);
	ASSERT_TRUE(FPaths::FileExists(Copy));

	// Drops the brush and the counts but leaves the files on disk, so the next load has to choose
	// between the WebP and its copy.
	ResetCache();
	ASSERT_NE(Cache.FindOrLoad(Webp, 128), nullptr);
	EXPECT_EQ(CountOf(TEXT("png_cache")), 1);
	EXPECT_EQ(CountOf(TEXT("libwebp")), 0);

	// A copy older than its WebP is not taken, and a new one replaces it.
	const FDateTime WebpStamp = IFileManager::Get().GetTimeStamp(*Webp);
	// Moves the copy's time an hour before the WebP's, as if the WebP had been fetched again
	// since.
	ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Copy, WebpStamp - FTimespan::FromHours(1.0)));
	ResetCache();
	ASSERT_NE(Cache.FindOrLoad(Webp, 128), nullptr);
	EXPECT_EQ(CountOf(TEXT("libwebp")), 1);
	EXPECT_EQ(CountOf(TEXT("png_cache")), 0);
	EXPECT_GE(IFileManager::Get().GetTimeStamp(*Copy), WebpStamp);

	// The larger buckets read the WebP and write no copy.
	ASSERT_TRUE(IFileManager::Get().Delete(*Copy));
	ResetCache();
	// Each bucket decodes for itself, which makes two libwebp decodes for the one file.
	ASSERT_NE(Cache.FindOrLoad(Webp, 256), nullptr);
	ASSERT_NE(Cache.FindOrLoad(Webp, 512), nullptr);
	EXPECT_EQ(CountOf(TEXT("libwebp")), 2);
	EXPECT_FALSE(FPaths::FileExists(Copy));

	// Beside the user's own pictures no copy is read or written.
	const FString Own = Save(Temp / TEXT("reference.webp"), Encode(EImageFormat::WEBP, 90, false));
	// A 4 x 4 decoy where a copy would lie. If it were taken, the brush would measure 4 x 4
	// instead of 64 x 48.
	Save(Own + TEXT(".png"), Encode(EImageFormat::PNG, 0, false, 4, 4));
	const FSlateBrush* OwnBrush = Cache.FindOrLoad(Own, 128);
	ASSERT_NE(OwnBrush, nullptr);
	EXPECT_EQ(OwnBrush->ImageSize, FVector2D(64.0, 48.0)) << "the WebP itself, not the file beside it";
	// With the decoy gone, a file at this path after the next load could only have been written by
	// the cache.
	ASSERT_TRUE(IFileManager::Get().Delete(*(Own + TEXT(".png"))));
	ResetCache();
	ASSERT_NE(Cache.FindOrLoad(Own, 128), nullptr);
	EXPECT_FALSE(FPaths::FileExists(Own + TEXT(".png")));

	// A damaged WebP leaves no copy and stays failed after Forget.
	TArray<uint8> Damaged = Encode(EImageFormat::WEBP, 90, true);
	for (int32 Index = 30; Index < Damaged.Num(); ++Index) { Damaged[Index] = 0; }
	const FString Bad = Save(ThumbsDir() / TEXT("bad.webp"), Damaged);
	EXPECT_EQ(Cache.FindOrLoad(Bad, 128), nullptr);
	Cache.Forget(Bad);
	EXPECT_EQ(Cache.FindOrLoad(Bad, 128), nullptr);
	EXPECT_EQ(Cache.FileStatus(Bad), ETeskuThumbnailStatus::Failed);
	EXPECT_FALSE(FPaths::FileExists(Bad + TEXT(".png")));
	// A file that does not exist reads as Missing and not as Failed, which is kept for files that
	// are there but cannot be read.
	EXPECT_EQ(Cache.FileStatus(ThumbsDir() / TEXT("nothing.webp")), ETeskuThumbnailStatus::Missing);
}

TEST_F(FTeskuThumbnailCacheTest, AChangedFileGetsANewBrushAndTheOldOneGoesAtTheNextTick)
{
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	const FString Path = Save(ThumbsDir() / TEXT("chair.png"), Encode(EImageFormat::PNG, 0, false));
	// Other brushes may be alive already, so the test compares with this starting number.
	const int32 LiveBefore = UE::Testing::LiveDynamicImageBrushes();
	const FSlateBrush* First = Cache.FindOrLoad(Path, 128);
	ASSERT_NE(First, nullptr);
	// The name is copied because the brush behind First is released at the tick further down, and
	// First must not be read after that.
	const FName FirstName = First->GetResourceName();
	EXPECT_TRUE(FirstName.ToString().StartsWith(TEXT("TeskuThumb_chair_"))) << Utf8(FirstName.ToString());
	EXPECT_TRUE(FirstName.ToString().EndsWith(TEXT("_128")));
	// 100 and 128 share a bucket, so the same pointer comes back without a decode.
	EXPECT_EQ(Cache.FindOrLoad(Path, 100), First) << "a hit";

	// The bytes stay the same and the time stamp alone moves, which is enough for the cache to
	// treat the file as changed.
	ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Path, IFileManager::Get().GetTimeStamp(*Path) + FTimespan::FromSeconds(10.0)));
	const FSlateBrush* Second = Cache.FindOrLoad(Path, 128);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second->GetResourceName(), FirstName);
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 2);
	EXPECT_EQ(First->GetResourceName(), FirstName) << "the old brush lives through this frame";
	// Two are alive at this point: the new brush, and the old one waiting for the tick. A widget
	// that took the old pointer earlier in the frame can still paint with it.
	EXPECT_EQ(UE::Testing::LiveDynamicImageBrushes(), LiveBefore + 2);
	NextTick();
	EXPECT_EQ(UE::Testing::LiveDynamicImageBrushes(), LiveBefore + 1);
	EXPECT_FALSE(UE::Testing::HasDynamicImageResource(FirstName));
	EXPECT_TRUE(UE::Testing::HasDynamicImageResource(Second->GetResourceName()));

	// Forgotten and made again at once: the same name, and releasing the old one keeps the new one's texture.
	const FName SecondName = Second->GetResourceName();
	// The file has not changed, so the new brush gets the same resource name while the old one
	// still waits for release. Textures are found by name, so releasing the old brush must not
	// take the texture from the new one.
	Cache.Forget(Path);
	const FSlateBrush* Third = Cache.FindOrLoad(Path, 128);
	ASSERT_NE(Third, nullptr);
	EXPECT_EQ(Third->GetResourceName(), SecondName);
	NextTick();
	EXPECT_TRUE(UE::Testing::HasDynamicImageResource(SecondName));
	ResetCache();
	EXPECT_FALSE(UE::Testing::HasDynamicImageResource(SecondName)) << "both gone once nothing uses the name";
	EXPECT_EQ(UE::Testing::LiveDynamicImageBrushes(), LiveBefore);
}

// Fills the cache to its limit of 400, goes one over, and checks which brushes went and when.
TEST_F(FTeskuThumbnailCacheTest, AtFourHundredBrushesTheLeastUsedQuarterGoes)
{
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	const TArray<uint8> Png = Encode(EImageFormat::PNG, 0, false, 2, 2);
	TArray<FString> Files;
	TArray<const FSlateBrush*> Brushes;
	// 401 files are the 400 that fit and the one that goes over the limit.
	for (int32 Index = 0; Index < 401; ++Index)
	{
		Files.Add(Save(ThumbsDir() / FString::Printf(TEXT("t%03d.png"), Index), Png));
	}
	// Loaded in order, so at first file 0 is the least recently used.
	for (int32 Index = 0; Index < 399; ++Index) { Brushes.Add(Cache.FindOrLoad(Files[Index], 128)); }
	// The first ten are used again, so the ten after them are now the least used.
	for (int32 Index = 0; Index < 10; ++Index) { ASSERT_EQ(Cache.FindOrLoad(Files[Index], 128), Brushes[Index]); }
	ASSERT_NE(Cache.FindOrLoad(Files[399], 128), nullptr);
	EXPECT_EQ(Cache.NumBrushes(), 400) << "400 fit";
	const FName Evicted = Brushes[10]->GetResourceName();

	// The 401st picture first evicts a quarter, 100 brushes, and is then added: 400 - 100 + 1 =
	// 301. Those that go are files 10 to 109.
	ASSERT_NE(Cache.FindOrLoad(Files[400], 128), nullptr);
	EXPECT_EQ(Cache.NumBrushes(), 301);
	EXPECT_TRUE(UE::Testing::HasDynamicImageResource(Evicted)) << "alive until the next tick";
	EXPECT_EQ(Brushes[10]->GetResourceName(), Evicted);
	NextTick();
	EXPECT_FALSE(UE::Testing::HasDynamicImageResource(Evicted));

	const int32 Decoded = CountOf(TEXT("image_wrapper"));
	EXPECT_EQ(Cache.FindOrLoad(Files[0], 128), Brushes[0]) << "used again, so kept";
	// File 110 is the first one past the evicted range and file 109 the last one inside it, so
	// these two checks pin the edge exactly.
	EXPECT_EQ(Cache.FindOrLoad(Files[110], 128), Brushes[110]);
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), Decoded);
	EXPECT_NE(Cache.FindOrLoad(Files[109], 128), nullptr) << "evicted: made again";
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), Decoded + 1);
}

TEST_F(FTeskuThumbnailCacheTest, WithoutARendererAFileIsCountedOnceAndMarked)
{
	const FString Path = Save(ThumbsDir() / TEXT("norender.png"), Encode(EImageFormat::PNG, 0, false));
	// With Slate gone a picture can be decoded but not made into a brush.
	FSlateApplication::Shutdown();
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	EXPECT_EQ(Cache.FindOrLoad(Path, 128), nullptr);
	EXPECT_EQ(Cache.FindOrLoad(Path, 128), nullptr);
	// The second call finds the mark and does not decode again. The one decode is counted under
	// its decoder, because the file itself was readable.
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 1);
	EXPECT_TRUE(Cache.IsMarkedFailed(Path));
	EXPECT_EQ(Cache.NumBrushes(), 0);
}

TEST_F(FTeskuThumbnailCacheTest, TheIdsOfOneFrameGoOutInOneRequest)
{
	RecordLoads();
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	ASSERT_TRUE(FTeskuConfig::Effective().HasKey());
	// The ids have no thumbnail on disk, which is what makes them worth asking for.
	ASSERT_TRUE(Cache.PathFor(TEXT("A")).IsEmpty());
	// Ids gather here and leave together with the next core tick, as one command in the order they
	// were added.
	for (const TCHAR* Id : {TEXT("A"), TEXT("B"), TEXT("C")}) { Cache.RequestMissing(Id); }
	EXPECT_TRUE(Loads.IsEmpty()) << "not before the next tick";
	NextTick();
	ASSERT_EQ(Loads.Num(), 1);
	EXPECT_EQ(Loads[0], R"({"asset_ids":["A","B","C"]})");

	// "b" counts as the "B" already asked for, and an empty id is ignored.
	Cache.RequestMissing(TEXT("b"));
	Cache.RequestMissing(TEXT(""));
	NextTick();
	EXPECT_EQ(Loads.Num(), 1) << "each id once per process";

	Save(ThumbsDir() / TEXT("present.png"), Encode(EImageFormat::PNG, 0, false, 2, 2));
	// Makes the library look at the folder again, so that it knows the file just written.
	FTeskuLibraryService::Get().Reset();
	Cache.RequestMissing(TEXT("present"));
	NextTick();
	EXPECT_EQ(Loads.Num(), 1) << "a thumbnail that is there is not asked for";

	SetKey(FString());
	// Asking without a key must not use up the id's one request; the same id goes out below once a
	// key is set.
	Cache.RequestMissing(TEXT("D"));
	NextTick();
	EXPECT_EQ(Loads.Num(), 1) << "nothing without a key";
	SetKey(TEXT("qoj_test_0123456789abcdef0123456789abcdef"));
	Cache.RequestMissing(TEXT("D"));
	NextTick();
	ASSERT_EQ(Loads.Num(), 2) << "asked once a key is set";
	EXPECT_EQ(Loads[1], R"({"asset_ids":["D"]})");

	// A retry ignores that A was asked for before, does not wait for the tick, and adds the retry
	// flag to its params.
	Cache.Retry(TEXT("A"));
	ASSERT_EQ(Loads.Num(), 3) << "a retry goes at once";
	EXPECT_EQ(Loads[2], R"({"asset_ids":["A"],"retry":true})");

	// Replaces the recording handler with one that refuses, to see what a retry does with an
	// error.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCommandBuilder(TEXT("load_thumbnails"))
		.Params(FTeskuToolCalls::Json(R"({"type": "object", "properties": {"asset_ids": {"type": "array"}, "retry": {"type": "boolean"}}})"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
		{
			return MakeError(FTeskuError::Service(TEXT("Every thumbnail is already cached."), TEXT("nothing_to_do")));
		})
		.Register();
	// Has to exist before the retry, since the message is written during that call.
	FLogCapture Log;
	Cache.Retry(TEXT("A"));
	EXPECT_TRUE(Log.Contains(TEXT("Thumbnail retry for A: Every thumbnail is already cached."))) << "a refused retry is logged";
}

TEST_F(FTeskuThumbnailCacheTest, AnAssetShowsReadyLoadingFailedOrMissing)
{
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
	Save(ThumbsDir() / TEXT("ready.png"), Encode(EImageFormat::PNG, 0, false, 2, 2));
	Save(ThumbsDir() / TEXT("bad.png"), TArray<uint8>({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!', '!', '!'}));
	FTeskuLibraryService::Get().Reset();

	// Nothing has been loaded yet, so AssetStatus has to find out by itself that one file is a
	// picture and the other is not.
	EXPECT_EQ(Cache.AssetStatus(TEXT("ready")), ETeskuThumbnailStatus::Ready);
	EXPECT_EQ(Cache.AssetStatus(TEXT("bad")), ETeskuThumbnailStatus::Failed);
	EXPECT_EQ(Cache.AssetStatus(TEXT("none")), ETeskuThumbnailStatus::Missing);
	EXPECT_EQ(Cache.AssetStatus(TEXT("")), ETeskuThumbnailStatus::Missing);

	// While the library's key is held, an asset without a usable picture reads as Loading, even
	// the broken one, because a new file may be on its way.
	const TSharedRef<FTeskuJob> Busy = FTeskuToolCalls::HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Reading the library..."));
	EXPECT_EQ(Cache.AssetStatus(TEXT("ready")), ETeskuThumbnailStatus::Ready) << "a picture shows whatever runs";
	EXPECT_EQ(Cache.AssetStatus(TEXT("none")), ETeskuThumbnailStatus::Loading);
	EXPECT_EQ(Cache.AssetStatus(TEXT("bad")), ETeskuThumbnailStatus::Loading);
	// The held job has to end before the next part, or each asset without a picture would still
	// read as Loading.
	ASSERT_FALSE(FTeskuJobManager::Get().Cancel(Busy->Id).HasError());
	FTeskuToolCalls::DrainJobs();

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_ids"), {MakeShared<FJsonValueString>(TEXT("NONE"))});
	// The job's name and the id it lists are both written in another case than elsewhere, so
	// matching either one by exact case would fail the check below.
	const TSharedRef<FTeskuJob> Loading = FTeskuJobManager::Get().Start(TEXT("Load_Thumbnails"), Params, NAME_None, FString(), FString(),
		[](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			// Keeps the job running while the statuses are read. Cancel ends the sleep with an
			// error, which the job passes on as its result.
			TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
			if (Slept.HasError()) { return MakeError(Slept.StealError()); }
			return MakeValue(MakeShared<FJsonObject>());
		}).GetValue();
	EXPECT_EQ(Cache.AssetStatus(TEXT("none")), ETeskuThumbnailStatus::Loading) << "the job lists the id in another case";
	EXPECT_EQ(Cache.AssetStatus(TEXT("bad")), ETeskuThumbnailStatus::Failed) << "not listed";
	ASSERT_FALSE(FTeskuJobManager::Get().Cancel(Loading->Id).HasError());
	FTeskuToolCalls::DrainJobs();
	EXPECT_EQ(Cache.AssetStatus(TEXT("none")), ETeskuThumbnailStatus::Missing);

	// The path is remembered, the empty answer too, until the library says it changed.
	Save(ThumbsDir() / TEXT("none.png"), Encode(EImageFormat::PNG, 0, false, 2, 2));
	EXPECT_TRUE(Cache.PathFor(TEXT("none")).IsEmpty());
	// Both steps are needed: the reset makes the library look at the folder again, and the
	// broadcast makes the cache drop the empty path it remembered.
	FTeskuLibraryService::Get().Reset();
	FTeskuLibraryService::Get().OnChanged.Broadcast();
	EXPECT_EQ(Cache.PathFor(TEXT("none")), ThumbsDir() / TEXT("none.png"));
	EXPECT_EQ(Cache.AssetStatus(TEXT("none")), ETeskuThumbnailStatus::Ready);
}
