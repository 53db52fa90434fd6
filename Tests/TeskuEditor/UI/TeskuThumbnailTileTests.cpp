// The picture tile: the size it asks the cache for and the bucket that serves it, the category
// glyphs, what it shows in each thumbnail state, Retry and its id, and the missing thumbnails it
// gathers into one request.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Support/TeskuTestPictures.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "TempFolder.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SWindow.h"

namespace
{
	// Runs tiles against the real cache, library and job singletons, with load_thumbnails
	// intercepted so that nothing is downloaded. Requests records the parameters of each
	// intercepted call as JSON text, which lets a test check exactly what the tiles asked for and
	// when.
	class FTeskuThumbnailTileTest : public testing::Test, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		void SetUp() override
		{
			// The application and the style set come first, because the tiles built by the tests
			// are Slate widgets that take their glyph brushes from that set.
			FSlateApplication::Create();
			FTeskuStyle::Create();
			UseKey(true);
			FTeskuLibraryService::Get().Reset();
			FTeskuThumbnailCache::Get().Reset();
			// These tiles are shown at once: a slow machine must not spend the frame's decode budget and queue them.
			FTeskuThumbnailCache::Get().SetFrameBudgetForTesting(3600.0);
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterLibrary();
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer) {
				// Returning false lets every other command run as registered; only load_thumbnails
				// is recorded and answered here.
				if (Name != FName(TEXT("load_thumbnails"))) { return false; }
				Requests.push_back(JsonText(Params));
				OutAnswer = MakeValue(LoadingJob(Params));
				return true;
			});
		}

		void TearDown() override
		{
			// Jobs are ended first, while the services they may use are still set up. The window
			// goes before the style set and the application, since its widgets hold brushes of the
			// one and need the other.
			DrainJobs();
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FTeskuThumbnailCache::Get().Reset();
			FTeskuThumbnailCache::Get().SetFrameBudgetForTesting(-1.0);
			FTeskuLibraryService::Get().Reset();
			FTeskuConfig::ClearRuntimeOverrides();
			Window.Reset();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
		}

		void UseKey(bool bKey)
		{
			// Overrides are cleared and then set as a whole, so UseKey(false) really removes a key
			// given earlier. The cache folder is the same temporary one in both cases, so files
			// already written stay visible after a switch.
			FTeskuConfig::ClearRuntimeOverrides();
			TMap<FString, FString> Overrides = {{TEXT("cache_dir"), Folder / TEXT("Cache")}};
			if (bKey) { Overrides.Add({TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")}); }
			FTeskuConfig::SetRuntimeOverrides(Overrides);
		}

		/** A job of load_thumbnails' kind that runs until cancelled, as the real command's download would. */
		static TSharedPtr<FJsonObject> LoadingJob(const TSharedPtr<FJsonObject>& Params)
		{
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("load_thumbnails"), Params, NAME_None,
				FString(), FString(), [](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> {
					// Ten minutes is far longer than a test, so the job stays running until it is
					// cancelled. The error from the interrupted Sleep is passed on as the job's
					// own result.
					TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
					if (Slept.HasError()) { return MakeError(Slept.StealError()); }
					return MakeValue(MakeShared<FJsonObject>());
				});
			const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
			// If the job manager refuses the job, the answer simply carries no job_id.
			if (Started.HasValue()) { Answer->SetStringField(TEXT("job_id"), Started.GetValue()->Id); }
			return Answer;
		}

		// Read from the effective settings on each call, so it must be used after UseKey has
		// pointed the cache at the temporary folder.
		static FString ThumbnailsDir() { return FTeskuConfig::Effective().Storage().ThumbnailsDir(); }

		/** A PNG of that size in the thumbnails folder under the id, or anywhere by full path. */
		static FString WritePng(const FString& Path, int32 Width, int32 Height) { return TeskuTestPictures::WritePng(Path, Width, Height); }

		static FString Thumbnail(const TCHAR* AssetId) { return ThumbnailsDir() / (FString(AssetId) + TEXT(".png")); }

		/** What the library does when files land: it rereads its folder and tells its followers. */
		static void LibraryChanged()
		{
			// The reset has to come before the broadcast: followers that read the library during
			// the broadcast would otherwise still get the old contents.
			FTeskuLibraryService::Get().Reset();
			FTeskuLibraryService::Get().OnChanged.Broadcast();
		}

		/** The tile, laid out in a window so that its controls can be pressed. */
		TSharedRef<STeskuThumbnail> Show(const TSharedRef<STeskuThumbnail>& Tile)
		{
			// The member keeps the window, and with it the tile, alive until TearDown or the next
			// Show. Arranging it gives the widgets the geometry that a simulated click needs.
			Window = SNew(SWindow).ClientSize(FVector2D(600.0, 600.0)).ScreenPosition(FVector2D(0.0, 0.0))[Tile];
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			return Tile;
		}

		static TSharedRef<SImage> Image(const TSharedRef<SWidget>& Tile, int32 Index)
		{
			// Images are told apart by their position in the widget tree: the glyph is first and
			// the picture second. Changing the order of the tile's layers, or putting another
			// image before them, makes Glyph and Picture return the wrong widget.
			const TArray<TSharedRef<SWidget>> Images = FSlateTesting::FindAllByType(Tile, TEXT("SImage"));
			check(Images.IsValidIndex(Index));
			return StaticCastSharedRef<SImage>(Images[Index]);
		}
		static TSharedRef<SImage> Glyph(const TSharedRef<SWidget>& Tile) { return Image(Tile, 0); }
		static TSharedRef<SImage> Picture(const TSharedRef<SWidget>& Tile) { return Image(Tile, 1); }
		// Null when the tile was built without a Retry button, which differs from a button that
		// exists but is collapsed.
		static TSharedPtr<SWidget> Retry(const TSharedRef<SWidget>& Tile) { return FSlateTesting::FindFirstByType(Tile, TEXT("SButton")); }
		static FString ToolTip(const TSharedRef<SWidget>& Tile) { return FSlateTesting::FindFirstByType(Tile, TEXT("SOverlay"))->GetToolTipText().ToString(); }
		static const FSlateBrush* NoBrush() { return FAppStyle::Get().GetBrush(TEXT("NoBrush")); }
		// FindRef gives 0 while nothing has been decoded. The count grows with each decode and not
		// with each lookup, so it shows whether tiles shared a picture.
		static int32 Decodes() { return FTeskuThumbnailCache::Get().DecoderCounts().FindRef(TEXT("image_wrapper")); }

		FTempFolder Folder;
		TSharedPtr<SWindow> Window;
		std::vector<std::string> Requests;
	};
}

TEST_F(FTeskuThumbnailTileTest, ASharpTileAsksForItsOwnSizeClampedAndOthersFor128)
{
	struct FCase
	{
		TOptional<float> Size;
		bool bSharp;
		int32 Pixels;
	};
	// Sharp sizes are rounded up and clamped to 1..4096: 120.2 gives 121, 1.0e9 gives 4096 and -5
	// gives 1. An unset size and NaN both fall back to 120. Without bSharp the size plays no part,
	// so even infinity gives 128.
	const FCase Cases[] = {
		{420.0f, true, 420},
		{420.0f, false, 128},
		{{}, true, 120},
		{120.2f, true, 121},
		{96.0f, true, 96},
		{NAN, true, 120},
		{1.0e9f, true, 4096},
		{-5.0f, true, 1},
		{INFINITY, false, 128},
	};
	for (const FCase& Case : Cases)
	{
		STeskuThumbnail::FArguments Args;
		Args.bSharp(Case.bSharp);
		// An unset size is not passed at all, so that case tests the widget's own default.
		if (Case.Size.IsSet()) { Args.Size(Case.Size.GetValue()); }
		const TSharedRef<STeskuThumbnail> Tile = SArgumentNew(Args, STeskuThumbnail);
		EXPECT_EQ(Tile->RequestedPixelSize(), Case.Pixels) << (Case.Size.IsSet() ? Case.Size.GetValue() : -1.0f) << " sharp " << Case.bSharp;
	}
}

TEST_F(FTeskuThumbnailTileTest, SharpTilesDecodeOncePerBucketAndABoundSizeMovesTheBucket)
{
	// At 600 pixels the file is wider than the largest bucket used here, so it can fill each one.
	// Width is the longer side, which is why the brush width equals the bucket.
	const FString File = WritePng(Folder / TEXT("wide.png"), 600, 300);
	struct FCase
	{
		float Size;
		int32 BrushWidth;
		int32 DecodesAfter;
	};
	// 100 shares the 128 decode of 96.
	const FCase Cases[] = {{96.0f, 128, 1}, {200.0f, 256, 2}, {420.0f, 512, 3}, {100.0f, 128, 3}};
	// The order of the cases matters, because the cache lives on between them and DecodesAfter is
	// a running total: 96, 200 and 420 each add a decode, while 100 finds the 128 bucket already
	// filled and leaves the total at 3.
	for (const FCase& Case : Cases)
	{
		const TSharedRef<STeskuThumbnail> Tile = SNew(STeskuThumbnail).ImagePath(File).Size(Case.Size).bSharp(true);
		const FSlateBrush* Brush = Picture(Tile)->GetImageBrush();
		ASSERT_NE(Brush, NoBrush()) << Case.Size;
		EXPECT_EQ((int32)Brush->ImageSize.X, Case.BrushWidth) << Case.Size;
		EXPECT_EQ(Decodes(), Case.DecodesAfter) << Case.Size;
	}

	float Side = 96.0f;
	const TSharedRef<STeskuThumbnail> Tile = Show(SNew(STeskuThumbnail).ImagePath(File).Size_Lambda([&Side]() { return Side; }).bSharp(true));
	EXPECT_EQ((int32)Picture(Tile)->GetImageBrush()->ImageSize.X, 128);
	EXPECT_EQ(Tile->GetDesiredSize(), FVector2D(96.0, 96.0));
	Side = 420.0f;
	// A widget reports the desired size from its last layout pass, so the window is arranged again
	// before the new Side can show in GetDesiredSize.
	FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	EXPECT_EQ((int32)Picture(Tile)->GetImageBrush()->ImageSize.X, 512) << "the picture moved to the larger bucket";
	EXPECT_EQ(Tile->GetDesiredSize(), FVector2D(420.0, 420.0)) << "the tile follows the bound size";
}

TEST_F(FTeskuThumbnailTileTest, CategoriesPickTheirGlyphInRowOrderAndEveryGlyphIsInTheStyleSet)
{
	// The first matching row decides when several could: "Table lamp" gets the furniture glyph
	// although "lamp" is a category too, and "Tableware" gets the kitchen glyph although it
	// contains "table". Letter case is ignored, and an empty or unknown category falls back to the
	// object glyph.
	const std::pair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("furniture"), TEXT("Tesku.Glyph.furniture")},
		{TEXT("Kitchenware"), TEXT("Tesku.Glyph.kitchen")},
		{TEXT("packaging"), TEXT("Tesku.Glyph.storage")},
		{TEXT("Tableware"), TEXT("Tesku.Glyph.kitchen")},
		{TEXT("Coffee table"), TEXT("Tesku.Glyph.furniture")},
		{TEXT("Table lamp"), TEXT("Tesku.Glyph.furniture")},
		{TEXT("Toolbox"), TEXT("Tesku.Glyph.tool")},
		{TEXT("Cartoon"), TEXT("Tesku.Glyph.decor")},
		{TEXT("TREE"), TEXT("Tesku.Glyph.plant")},
		{TEXT(""), TEXT("Tesku.Glyph.object")},
		{TEXT("Quasar"), TEXT("Tesku.Glyph.object")},
	};
	for (const auto& [Category, Brush] : Cases)
	{
		EXPECT_EQ(Utf8(STeskuThumbnail::GlyphBrushName(Category).ToString()), Utf8(Brush)) << Utf8(Category);
	}

	const ISlateStyle& Style = FTeskuStyle::Get();
	for (const TCHAR* Category : {TEXT("furniture"), TEXT("kitchen"), TEXT("tools"), TEXT("plant"), TEXT("lamp"), TEXT("storage"),
			 TEXT("electronics"), TEXT("sport"), TEXT("decor"), TEXT("")})
	{
		const FName Name = STeskuThumbnail::GlyphBrushName(Category);
		// The style answers an unknown key with its default brush, so a glyph name without a
		// registered brush shows up as equality here.
		EXPECT_NE(Style.GetBrush(Name), Style.GetDefaultBrush()) << Utf8(Name.ToString());
	}

	const TSharedRef<STeskuThumbnail> Tile = SNew(STeskuThumbnail).Category(TEXT("Table lamp"));
	EXPECT_EQ(Glyph(Tile)->GetImageBrush(), Style.GetBrush(TEXT("Tesku.Glyph.furniture")));
}

TEST_F(FTeskuThumbnailTileTest, EachThumbnailStateShowsItsPictureGlyphRetryAndToolTip)
{
	WritePng(Thumbnail(TEXT("ready")), 64, 64);
	IFileManager::Get().MakeDirectory(*ThumbnailsDir(), true);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Thumbnail(TEXT("broken"))));
	// Holding the library's busy key puts the first round of checks in the state of a library at
	// work. The "missing" id gets no file at all, while "broken" has one that cannot be decoded.
	const TSharedRef<FTeskuJob> Library = HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Library is already busy."));

	struct FCase
	{
		const TCHAR* AssetId;
		bool bPicture;
		bool bRetry;
		const char* ToolTip;
	};
	const FCase Cases[] = {
		{TEXT("ready"), true, false, ""},
		{TEXT("missing"), false, false, "Loading the thumbnail..."},
		{TEXT("broken"), false, false, "Loading the thumbnail..."},
	};
	// Builds a new tile on each call, so no state carries over between rounds. bRequestIfMissing
	// is left off, so checking a tile starts no download that would change what the next one
	// shows.
	auto Check = [this](const FCase& Case) {
		const TSharedRef<STeskuThumbnail> Tile = SNew(STeskuThumbnail).AssetId(Case.AssetId).Category(TEXT("chair"));
		const FSlateBrush* Brush = Picture(Tile)->GetImageBrush();
		// Asking the cache for the same file and size must give the very brush the tile shows; 128
		// is what a tile that is not sharp asks for.
		if (Case.bPicture) { EXPECT_EQ(Brush, FTeskuThumbnailCache::Get().FindOrLoad(Thumbnail(Case.AssetId), 128)) << Utf8(Case.AssetId); }
		else { EXPECT_EQ(Brush, NoBrush()) << Utf8(Case.AssetId); }
		EXPECT_EQ(Glyph(Tile)->GetVisibility(), Case.bPicture ? EVisibility::Collapsed : EVisibility::HitTestInvisible) << Utf8(Case.AssetId);
		// With an asset id the button always exists and only its visibility changes. A failed
		// ASSERT leaves just this lambda, so the remaining cases are still checked.
		ASSERT_TRUE(Retry(Tile).IsValid());
		EXPECT_EQ(Retry(Tile)->GetVisibility(), Case.bRetry ? EVisibility::Visible : EVisibility::Collapsed) << Utf8(Case.AssetId);
		EXPECT_EQ(Utf8(ToolTip(Tile)), Case.ToolTip) << Utf8(Case.AssetId);
	};
	// While the library works, every tile without a picture reads as loading.
	for (const FCase& Case : Cases) { Check(Case); }

	// The library's job must be gone before the idle round; while it holds the busy key, tiles
	// without a picture keep reading as loading and hide Retry.
	FTeskuJobManager::Get().Cancel(Library->Id);
	DrainJobs();
	const FCase Idle[] = {
		{TEXT("ready"), true, false, ""},
		{TEXT("missing"), false, true, "No picture yet. Retry asks Tesku for it (a material's is made from its colour map)."},
		{TEXT("broken"), false, true, "The thumbnail could not be read. Retry fetches it again."},
	};
	for (const FCase& Case : Idle) { Check(Case); }

	// A load_thumbnails job that lists the id, in another letter case, makes it load too.
	LoadingJob(Json(R"({"asset_ids": ["other", "MISSING"]})"));
	Check({TEXT("missing"), false, false, "Loading the thumbnail..."});
	// The job does not list "broken", so that tile keeps its Retry: a running job affects only the
	// ids it names, unlike the busy library above.
	Check({TEXT("broken"), false, true, "The thumbnail could not be read. Retry fetches it again."});
}

TEST_F(FTeskuThumbnailTileTest, RetryExistsOnlyWithAnAssetIdAndAnImagePathWins)
{
	EXPECT_FALSE(Retry(SNew(STeskuThumbnail)).IsValid()) << "no asset id, no Retry at all";

	// An asset id that is set but empty differs from none at all: the button is built and can
	// carry its tag, yet it stays collapsed and the tile has no tool tip.
	const TSharedRef<STeskuThumbnail> Empty = SNew(STeskuThumbnail).AssetId(FString()).RetryId(TEXT("Create.RetryThumbnail"));
	ASSERT_TRUE(Retry(Empty).IsValid());
	EXPECT_EQ(Retry(Empty)->GetVisibility(), EVisibility::Collapsed) << "an empty id never shows Retry";
	EXPECT_EQ(Utf8(ToolTip(Empty)), "");
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*Retry(Empty))), "Create.RetryThumbnail");

	const TSharedRef<STeskuThumbnail> Untagged = SNew(STeskuThumbnail).AssetId(TEXT("missing"));
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*Retry(Untagged))), "") << "an empty retry id puts no tag on the button";

	const FString File = WritePng(Folder / TEXT("own.png"), 32, 32);
	// "missing" has no thumbnail and would show Retry by itself, so the picture and the hidden
	// button can only come from the image path.
	const TSharedRef<STeskuThumbnail> Shown = SNew(STeskuThumbnail).AssetId(TEXT("missing")).ImagePath(File);
	EXPECT_EQ(Picture(Shown)->GetImageBrush(), FTeskuThumbnailCache::Get().FindOrLoad(File, 128));
	EXPECT_EQ(Retry(Shown)->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Utf8(ToolTip(Shown)), "");

	const TSharedRef<STeskuThumbnail> Gone = SNew(STeskuThumbnail).AssetId(TEXT("missing")).ImagePath(Folder / TEXT("gone.png")).bRequestIfMissing(true);
	EXPECT_EQ(Picture(Gone)->GetImageBrush(), NoBrush());
	EXPECT_EQ(Glyph(Gone)->GetVisibility(), EVisibility::HitTestInvisible) << "a missing file shows the glyph";
	EXPECT_EQ(Retry(Gone)->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Utf8(ToolTip(Gone)), "");
	// Requests are sent on the tick after a tile finds its picture missing, so without this tick
	// the list would be empty in any case.
	FTSTicker::GetCoreTicker().Tick(0.0f);
	EXPECT_TRUE(Requests.empty()) << "a tile of a file asks for no thumbnail";
}

TEST_F(FTeskuThumbnailTileTest, MissingTilesOfOneFrameBecomeOneRequestAndNoneWithoutAKey)
{
	UseKey(false);
	ASSERT_FALSE(FTeskuConfig::Effective().HasKey());
	// The same tiles are used before and after the key is set, which also proves that a round
	// without a key does not mark their ids as already asked for.
	TArray<TSharedRef<STeskuThumbnail>> Tiles;
	for (int32 Index = 0; Index < 20; ++Index)
	{
		Tiles.Add(SNew(STeskuThumbnail).AssetId(FString::Printf(TEXT("a%02d"), Index)).bRequestIfMissing(true));
	}
	// This tile has no thumbnail either but does not set bRequestIfMissing. Its id would break the
	// exact comparison of the request below if it were gathered too.
	const TSharedRef<STeskuThumbnail> Quiet = SNew(STeskuThumbnail).AssetId(TEXT("quiet"));
	// One simulated frame: nothing is painted here, so reading each picture's brush is what makes
	// a tile look for its thumbnail, and the tick then sends what was gathered.
	auto Frame = [&]() {
		for (const TSharedRef<STeskuThumbnail>& Tile : Tiles) { Picture(Tile)->GetImageBrush(); }
		Picture(Quiet)->GetImageBrush();
		FTSTicker::GetCoreTicker().Tick(0.0f);
	};
	Frame();
	EXPECT_TRUE(Requests.empty()) << "nothing is asked for without a key";
	EXPECT_EQ(Utf8(ToolTip(Tiles[0])), "No picture yet. Retry asks Tesku for it (a material's is made from its colour map).");

	UseKey(true);
	for (const TSharedRef<STeskuThumbnail>& Tile : Tiles) { Picture(Tile)->GetImageBrush(); }
	EXPECT_TRUE(Requests.empty()) << "the request waits for the next tick";
	FTSTicker::GetCoreTicker().Tick(0.0f);
	ASSERT_EQ(Requests.size(), 1u);
	std::string Expected = R"({"asset_ids":[)";
	// Builds the ids as the tiles were given them, padded to two digits: "a00","a01" and so on up
	// to "a19". The comparison is exact, so the request must keep the order in which the tiles
	// asked.
	for (int32 Index = 0; Index < 20; ++Index) { Expected += (Index ? ",\"a" : "\"a") + std::string(Index < 10 ? "0" : "") + std::to_string(Index) + "\""; }
	EXPECT_EQ(Requests[0], Expected + "]}");
	Frame();
	Frame();
	EXPECT_EQ(Requests.size(), 1u) << "each id is asked for once";
}

TEST_F(FTeskuThumbnailTileTest, RetryOnAFailedThumbnailLoadsUntilTheNewFileLands)
{
	IFileManager::Get().MakeDirectory(*ThumbnailsDir(), true);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Thumbnail(TEXT("asset-7"))));
	const TSharedRef<STeskuThumbnail> Tile = Show(SNew(STeskuThumbnail).AssetId(TEXT("asset-7")).RetryId(TEXT("Card.RetryThumbnail")));
	EXPECT_EQ(Utf8(ToolTip(Tile)), "The thumbnail could not be read. Retry fetches it again.");

	const TSharedPtr<SWidget> Button = TeskuUi::FindTagged(Tile, TEXT("Card.RetryThumbnail"));
	ASSERT_TRUE(Button.IsValid());
	ASSERT_TRUE(FSlateTesting::Click(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	ASSERT_EQ(Requests.size(), 1u);
	// The click sends its request at once, with no tick in between, and adds "retry":true, which
	// the gathered requests do not carry.
	EXPECT_EQ(Requests[0], R"({"asset_ids":["asset-7"],"retry":true})");
	// The intercepted command has started a job that lists this id, and that running job is what
	// turns the tile to loading.
	EXPECT_EQ(Utf8(ToolTip(Tile)), "Loading the thumbnail...");
	EXPECT_EQ(Button->GetVisibility(), EVisibility::Collapsed) << "no Retry while it loads";

	// The download replaces the file and the job ends.
	FTeskuThumbnailCache::Get().Forget(Thumbnail(TEXT("asset-7")));
	// The new picture takes the same path as the unreadable file, and the cache looks pictures up
	// by path, so the old entry is forgotten first.
	WritePng(Thumbnail(TEXT("asset-7")), 48, 48);
	// The job has to end before the tile is checked, because it names this id and would otherwise
	// still count as loading it.
	DrainJobs();
	LibraryChanged();
	// The tile is the one built before the retry, so a new brush here shows that it picks up the
	// landed file without being rebuilt.
	const FSlateBrush* Brush = Picture(Tile)->GetImageBrush();
	EXPECT_NE(Brush, NoBrush());
	EXPECT_EQ(Brush, FTeskuThumbnailCache::Get().FindOrLoad(Thumbnail(TEXT("asset-7")), 128));
	EXPECT_EQ(Glyph(Tile)->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Utf8(ToolTip(Tile)), "");
}
