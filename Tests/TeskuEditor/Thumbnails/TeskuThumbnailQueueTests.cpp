// Tiles' pictures decoded on workers: the same pixels, names and counts as a picture made at once,
// the tile's loading state and then its picture or its failure, answers dropped by a reset, a
// forgotten file or a renderer gone, the bounded number of brushes a frame, and the frame's share
// of the game thread that is decoded at once.
#include <gtest/gtest.h>

#include "Brushes/SlateDynamicImageBrush.h"
#include "Containers/Ticker.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Styling/AppStyle.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "Widgets/Images/SImage.h"

namespace
{
	// The frame budget decides how FindOrQueue works. At 0 each new picture goes to a worker, at a
	// negative value the default share applies. A worker's answer becomes a brush on the game
	// thread, at a tick of the core ticker, so the tests choose when that happens.
	class FTeskuThumbnailQueueTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			// The tiles built in these tests take their look from this style. It is created after
			// Slate and shut down before it.
			FTeskuStyle::Create();
			FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			FTeskuConfig::ClearRuntimeOverrides();
			FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), Temp / TEXT("cache")}});
			IFileManager::Get().MakeDirectory(*ThumbsDir(), true);
			FTeskuLibraryService::Get().Reset();
			ResetCache();
		}

		void TearDown() override
		{
			ResetCache();
			// The budget belongs to the shared cache and would otherwise carry over into the next
			// test.
			Cache().SetFrameBudgetForTesting(-1.0);
			FTeskuLibraryService::Get().Reset();
			FTeskuConfig::ClearRuntimeOverrides();
			FTeskuStyle::Shutdown();
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Shutdown(); }
		}

		static FTeskuThumbnailCache& Cache() { return FTeskuThumbnailCache::Get(); }

		/** Empties the cache once no worker still decodes for it, so nothing outlives the test. */
		static void ResetCache()
		{
			// Waiting comes first, then the reset drops the answers, and the tick releases the
			// brushes.
			WaitForWorkers();
			Cache().Reset();
			FTSTicker::GetCoreTicker().Tick(0.0f);
		}

		static void WaitForWorkers()
		{
			const double Deadline = FPlatformTime::Seconds() + 30.0;
			// Waits without ticking, so finished decodes stay as answers and do not turn into
			// brushes. The deadline turns a hanging worker into a failed test.
			while (Cache().NumDecoding() > 0 && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(0.001f); }
			ASSERT_EQ(Cache().NumDecoding(), 0) << "decodes still running after 30 s";
		}

		/** Frames of the core ticker until every queued picture became a brush or a failure. */
		static void WaitForDecodes()
		{
			const double Deadline = FPlatformTime::Seconds() + 30.0;
			while (FPlatformTime::Seconds() < Deadline)
			{
				FTSTicker::GetCoreTicker().Tick(0.0f);
				// Done when no worker is decoding and TakeDecoded has nothing left to take.
				// Checking the workers alone would be too early, since answers may still be
				// waiting for a frame.
				if (Cache().NumDecoding() == 0 && !Cache().TakeDecoded()) { return; }
				FPlatformProcess::Sleep(0.001f);
			}
			ADD_FAILURE() << "queued decodes did not end within 30 s";
		}

		static int32 CountOf(const TCHAR* Word) { return Cache().DecoderCounts().FindRef(Word); }

		FString ThumbsDir() const { return Temp / TEXT("cache/thumbnails"); }

		/** A picture whose every pixel differs from its neighbours, so any other sampling shows. */
		static FString Write(const FString& Path, EImageFormat Format, int32 Width, int32 Height)
		{
			TArray<FColor> Pixels;
			Pixels.SetNumUninitialized(Width * Height);
			for (int32 Index = 0; Index < Pixels.Num(); ++Index)
			{
				// Red moves by 7 and blue by 5 from one column to the next, and green by 3 from
				// one row to the next. The values wrap at 256.
				Pixels[Index] = FColor(uint8(Index * 7), uint8(Index / Width * 3), uint8((Index % Width) * 5), 255);
			}
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(Format);
			EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Writer->GetCompressed(Format == EImageFormat::PNG ? 0 : 85), *Path)) << Utf8(Path);
			return Path;
		}

		// The cast holds because the cache's brushes are dynamic image brushes. A null pointer
		// stays null, so callers can still test the result.
		static const FSlateDynamicImageBrush* Dynamic(const FSlateBrush* Brush) { return static_cast<const FSlateDynamicImageBrush*>(Brush); }

		// In a tile, image 0 is the glyph and image 1 the picture. The check stops the test if the
		// tile's layout no longer has that image.
		static TSharedRef<SImage> Image(const TSharedRef<SWidget>& Tile, int32 Index)
		{
			const TArray<TSharedRef<SWidget>> Images = FSlateTesting::FindAllByType(Tile, TEXT("SImage"));
			check(Images.IsValidIndex(Index));
			return StaticCastSharedRef<SImage>(Images[Index]);
		}
		static FString ToolTip(const TSharedRef<SWidget>& Tile) { return FSlateTesting::FindFirstByType(Tile, TEXT("SOverlay"))->GetToolTipText().ToString(); }
		static TSharedPtr<SWidget> Retry(const TSharedRef<SWidget>& Tile) { return FSlateTesting::FindFirstByType(Tile, TEXT("SButton")); }
		static const FSlateBrush* NoBrush() { return FAppStyle::Get().GetBrush(TEXT("NoBrush")); }

		FTempFolder Temp;
	};
}

// Makes each picture twice, first through a worker and then with FindOrLoad, and compares the two
// brushes. The cache is emptied in between, so the second one is a real decode and not a hit.
TEST_F(FTeskuThumbnailQueueTest, QueuedPicturesAreThePixelsNamesAndCountsOfPicturesMadeAtOnce)
{
	struct FCase
	{
		const TCHAR* Name;
		EImageFormat Format;
		bool bInThumbnails;
		int32 Width;
		int32 Height;
		// The size asked for, which BucketFor turns into a bucket.
		int32 Pixels;
		const TCHAR* Decoder;
	};
	// The cases cover shrinking by width and by height, a WebP in the bucket that keeps a copy
	// (100 goes to 128) and in one that does not (300 goes to 512), and a small picture that must
	// not be enlarged.
	const FCase Cases[] = {
		{TEXT("wide.png"), EImageFormat::PNG, true, 300, 200, 128, TEXT("image_wrapper")},
		{TEXT("tall.png"), EImageFormat::PNG, false, 90, 400, 256, TEXT("image_wrapper")},
		{TEXT("asset.webp"), EImageFormat::WEBP, true, 400, 300, 100, TEXT("libwebp")},
		{TEXT("asset2.webp"), EImageFormat::WEBP, true, 400, 300, 300, TEXT("libwebp")},
		{TEXT("photo.jpg"), EImageFormat::JPEG, false, 700, 500, 512, TEXT("image_wrapper")},
		{TEXT("small.png"), EImageFormat::PNG, true, 40, 30, 128, TEXT("image_wrapper")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		const FString Path = Write((Case.bInThumbnails ? ThumbsDir() : Temp.Path()) / Case.Name, Case.Format, Case.Width, Case.Height);
		// Both WebP cases lie in the thumbnails folder, so format and bucket are enough to say
		// whether a copy is expected.
		const bool bCopy = Case.Format == EImageFormat::WEBP && FTeskuThumbnailCache::BucketFor(Case.Pixels) == 128;

		Cache().SetFrameBudgetForTesting(0.0);
		EXPECT_EQ(Cache().FindOrQueue(Path, Case.Pixels), nullptr) << "queued, nothing yet";
		EXPECT_TRUE(Cache().IsQueued(Path, Case.Pixels));
		// The second request must not start a second decode; the count of 1 below would show it.
		EXPECT_EQ(Cache().FindOrQueue(Path, Case.Pixels), nullptr) << "asked again while it decodes";
		WaitForDecodes();
		EXPECT_FALSE(Cache().IsQueued(Path, Case.Pixels));
		const FSlateDynamicImageBrush* Queued = Dynamic(Cache().FindOrQueue(Path, Case.Pixels));
		ASSERT_NE(Queued, nullptr);
		// Pixels, size and name are copied because the reset below releases this brush.
		const TArray<uint8> QueuedPixels = Queued->GetPixels();
		const FVector2D QueuedSize = Queued->ImageSize;
		const FName QueuedName = Queued->GetResourceName();
		EXPECT_EQ(CountOf(Case.Decoder), 1) << "one decode, counted once";
		EXPECT_EQ(FPaths::FileExists(Path + TEXT(".png")), bCopy) << "a copy only where one is made at once too";
		EXPECT_EQ(Cache().FindOrLoad(Path, Case.Pixels), Queued) << "the cache's own brush";

		// Without this the second round would read the PNG copy and count under another word. For
		// the other formats there is nothing to delete.
		IFileManager::Get().Delete(*(Path + TEXT(".png")));
		ResetCache();
		Cache().SetFrameBudgetForTesting(-1.0);
		const FSlateDynamicImageBrush* AtOnce = Dynamic(Cache().FindOrLoad(Path, Case.Pixels));
		ASSERT_NE(AtOnce, nullptr);
		EXPECT_EQ(AtOnce->ImageSize, QueuedSize);
		// Path, time stamp and bucket are the same in both rounds, so the names must match as
		// well.
		EXPECT_EQ(AtOnce->GetResourceName(), QueuedName);
		EXPECT_TRUE(AtOnce->GetPixels() == QueuedPixels) << "the same pixels";
		EXPECT_EQ(CountOf(Case.Decoder), 1);
		// Also clears the counts, so the next case starts from 0.
		ResetCache();
	}
}

TEST_F(FTeskuThumbnailQueueTest, ATileReadsAsLoadingWhileItDecodesThenShowsItsPictureOrTheFailure)
{
	Write(ThumbsDir() / TEXT("ready.png"), EImageFormat::PNG, 64, 64);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture, long enough"), *(ThumbsDir() / TEXT("broken.png"))));
	// Lets the library find the two files just written, so the tiles can turn their ids into
	// paths.
	FTeskuLibraryService::Get().Reset();
	Cache().SetFrameBudgetForTesting(0.0);
	const TSharedRef<STeskuThumbnail> Ready = SNew(STeskuThumbnail).AssetId(TEXT("ready")).Category(TEXT("chair"));
	const TSharedRef<STeskuThumbnail> Broken = SNew(STeskuThumbnail).AssetId(TEXT("broken")).Category(TEXT("chair"));
	for (const TSharedRef<STeskuThumbnail>& Tile : {Ready, Broken})
	{
		EXPECT_EQ(Image(Tile, 1)->GetImageBrush(), NoBrush());
		EXPECT_EQ(Image(Tile, 0)->GetVisibility(), EVisibility::HitTestInvisible) << "the glyph while it decodes";
		EXPECT_EQ(Utf8(ToolTip(Tile)), "Loading the thumbnail...");
		EXPECT_EQ(Retry(Tile)->GetVisibility(), EVisibility::Collapsed) << "no Retry while it decodes";
	}
	EXPECT_EQ(Cache().AssetStatus(TEXT("ready"), true), ETeskuThumbnailStatus::Loading);
	// The broken file counts as failed when its answer is taken on the game thread, not when it is
	// queued.
	EXPECT_EQ(CountOf(TEXT("failed")), 0);

	WaitForDecodes();
	const FSlateBrush* Picture = Image(Ready, 1)->GetImageBrush();
	EXPECT_NE(Picture, NoBrush());
	// The tile shows the brush the cache holds for bucket 128, not one of its own.
	EXPECT_EQ(Picture, Cache().FindOrLoad(ThumbsDir() / TEXT("ready.png"), 128));
	EXPECT_EQ(Image(Ready, 0)->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Utf8(ToolTip(Ready)), "");

	EXPECT_EQ(Image(Broken, 1)->GetImageBrush(), NoBrush());
	EXPECT_EQ(Image(Broken, 0)->GetVisibility(), EVisibility::HitTestInvisible);
	EXPECT_EQ(Utf8(ToolTip(Broken)), "The thumbnail could not be read. Retry fetches it again.");
	EXPECT_EQ(Retry(Broken)->GetVisibility(), EVisibility::Visible);
	EXPECT_EQ(CountOf(TEXT("failed")), 1);
	EXPECT_EQ(Cache().FileStatus(ThumbsDir() / TEXT("broken.png")), ETeskuThumbnailStatus::Failed);
	EXPECT_FALSE(Cache().IsQueued(ThumbsDir() / TEXT("broken.png"), 128)) << "a marked file is not queued again";
	// Asking for the status and the queue state must not decode the file again, so the count stays
	// at 1.
	EXPECT_EQ(CountOf(TEXT("failed")), 1);
}

// An answer counts only if it still belongs to what the cache asked for. The test makes answers
// out of date in three ways while no tick can take them in between.
TEST_F(FTeskuThumbnailQueueTest, AnswersAfterAResetAForgetOrAChangeAreDropped)
{
	TArray<FString> Files;
	for (int32 Index = 0; Index < 30; ++Index) { Files.Add(Write(ThumbsDir() / FString::Printf(TEXT("r%02d.png"), Index), EImageFormat::PNG, 96, 64)); }
	Cache().SetFrameBudgetForTesting(0.0);
	for (const FString& File : Files) { EXPECT_EQ(Cache().FindOrQueue(File, 128), nullptr); }
	// Some decodes may still be running here. They end after the reset, and the ticks below give
	// the cache its chance to take their answers by mistake.
	Cache().Reset();
	WaitForWorkers();
	for (int32 Tick = 0; Tick < 3; ++Tick) { FTSTicker::GetCoreTicker().Tick(0.0f); }
	EXPECT_EQ(Cache().NumBrushes(), 0) << "nothing of before the reset is made";
	EXPECT_TRUE(Cache().DecoderCounts().IsEmpty());
	EXPECT_FALSE(Cache().IsQueued(Files[0], 128));

	// A forgotten file's answer is dropped, the others' are made.
	for (const FString& File : Files) { Cache().FindOrQueue(File, 128); }
	Cache().Forget(Files[3]);
	// A file changed while it decodes: the old answer is dropped and the new version queued.
	ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Files[4], IFileManager::Get().GetTimeStamp(*Files[4]) + FTimespan::FromSeconds(10.0)));
	EXPECT_EQ(Cache().FindOrQueue(Files[4], 128), nullptr);
	WaitForDecodes();
	// 30 files less the forgotten one. The dropped answers are not counted either, so the decoder
	// count is 29 too.
	EXPECT_EQ(Cache().NumBrushes(), 29);
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 29);
	EXPECT_FALSE(Cache().IsQueued(Files[3], 128));
	const FSlateBrush* Changed = Cache().FindOrQueue(Files[4], 128);
	ASSERT_NE(Changed, nullptr);
	// The resource name carries the file's time stamp in ticks between underscores, which tells
	// the two versions apart.
	EXPECT_TRUE(Changed->GetResourceName().ToString().Contains(FString::Printf(TEXT("_%lld_"), (long long)IFileManager::Get().GetTimeStamp(*Files[4]).GetTicks())))
		<< "the brush of the newer version";
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 29) << "a hit";
}

TEST_F(FTeskuThumbnailQueueTest, DecodesEndingAfterTheRendererWentMarkTheFileAsWithoutOne)
{
	const FString Path = Write(ThumbsDir() / TEXT("late.png"), EImageFormat::PNG, 64, 64);
	Cache().SetFrameBudgetForTesting(0.0);
	EXPECT_EQ(Cache().FindOrQueue(Path, 128), nullptr);
	// The picture is already queued when the renderer goes, so its answer comes back with nothing
	// to make a brush from.
	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	WaitForDecodes();
	EXPECT_EQ(Cache().NumBrushes(), 0);
	EXPECT_TRUE(Cache().IsMarkedFailed(Path));
	// The decode itself worked and is counted under its decoder; the mark records that no brush
	// could be made.
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 1);
	EXPECT_EQ(Cache().FindOrQueue(Path, 128), nullptr);
	EXPECT_FALSE(Cache().IsQueued(Path, 128)) << "not decoded again until the file changes";
	// Created again because TearDown shuts the style down and expects the usual state.
	FSlateApplication::Create();
	FTeskuStyle::Create();
}

TEST_F(FTeskuThumbnailQueueTest, PicturesFromWorkersBecomeABoundedNumberOfBrushesAFrame)
{
	// Two full frames and five pictures more, so the third frame is only partly filled.
	constexpr int32 Count = FTeskuThumbnailCache::MaxBrushesPerFrame * 2 + 5;
	TArray<FString> Files;
	for (int32 Index = 0; Index < Count; ++Index) { Files.Add(Write(ThumbsDir() / FString::Printf(TEXT("b%02d.png"), Index), EImageFormat::PNG, 8, 8)); }
	Cache().SetFrameBudgetForTesting(0.0);
	for (const FString& File : Files) { Cache().FindOrQueue(File, 128); }
	// WaitForDecodes would not do here: it ticks and would turn answers into brushes before the
	// loop can count them.
	WaitForWorkers();
	// Number of brushes after each tick. The fourth tick finds nothing left, so the number stays
	// the same.
	const int32 Expected[] = {FTeskuThumbnailCache::MaxBrushesPerFrame, FTeskuThumbnailCache::MaxBrushesPerFrame * 2, Count, Count};
	for (const int32 After : Expected)
	{
		FTSTicker::GetCoreTicker().Tick(0.0f);
		EXPECT_EQ(Cache().NumBrushes(), After);
	}
	for (const FString& File : Files) { EXPECT_NE(Cache().FindOrQueue(File, 128), nullptr) << Utf8(File); }
}

TEST_F(FTeskuThumbnailQueueTest, ATileDecodesAtOnceUntilTheFramesShareIsSpent)
{
	TArray<FString> Files;
	for (int32 Index = 0; Index < 4; ++Index) { Files.Add(Write(ThumbsDir() / FString::Printf(TEXT("f%d.png"), Index), EImageFormat::PNG, 32, 32)); }
	// The first picture of a frame is always made at once; a share of nearly nothing is then spent.
	Cache().SetFrameBudgetForTesting(1.0e-9);
	EXPECT_NE(Cache().FindOrQueue(Files[0], 128), nullptr);
	EXPECT_EQ(Cache().FindOrQueue(Files[1], 128), nullptr);
	EXPECT_TRUE(Cache().IsQueued(Files[1], 128));
	// The share is counted per engine frame, so a new frame has to begin before another picture is
	// made at once.
	FEngineLoop::Tick(0.0f);
	EXPECT_NE(Cache().FindOrQueue(Files[2], 128), nullptr) << "a new frame, a new share";
	Cache().SetFrameBudgetForTesting(-1.0);
	EXPECT_NE(Cache().FindOrQueue(Files[3], 128), nullptr) << "the default share takes a few small pictures";
	WaitForDecodes();
	EXPECT_NE(Cache().FindOrQueue(Files[1], 128), nullptr);
	// Three pictures were made at once and one by a worker; each is counted once, whichever way it
	// came.
	EXPECT_EQ(CountOf(TEXT("image_wrapper")), 4);
}
