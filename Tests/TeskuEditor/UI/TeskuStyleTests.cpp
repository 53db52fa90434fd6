// The style set: exactly its keys in their order, the values that the widgets rely on, one set
// however often it is made or dropped, and a picture file behind every picture brush.
#include <gtest/gtest.h>

#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Interfaces/PluginManagerTesting.h"
#include "Misc/Paths.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Styling/SlateTypes.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuStyle.h"

namespace
{
	// Every test here works on one process-wide style set and one plug-in manager, so the fixture
	// drops the set on both sides of each test. A test that needs the set calls Create itself; the
	// helpers below read it through Get and must run after that.
	class FTeskuStyleTest : public testing::Test
	{
	protected:
		void SetUp() override { FTeskuStyle::Shutdown(); }
		void TearDown() override
		{
			FTeskuStyle::Shutdown();
			// TearDown runs even when an ASSERT has ended the test early, so a plug-in hidden by a
			// test is shown again here. Left hidden, it would make later tests build their brushes
			// from bare file names.
			FPluginManagerTesting::SetHidden(TEXT("Tesku"), false);
		}

		// Returns the keys in the order the set reports them, without sorting, because the order
		// itself is under test. The prefix is compared with its case, so a key such as
		// "tesku.Tile" would be left out.
		static TArray<FString> TeskuKeys()
		{
			TArray<FString> Keys;
			for (const FName& Key : FTeskuStyle::Get().GetStyleKeys())
			{
				if (Key.ToString().StartsWith(TEXT("Tesku."), ESearchCase::CaseSensitive)) { Keys.Add(Key.ToString()); }
			}
			return Keys;
		}

		static int32 RegisteredTeskuSets()
		{
			int32 Count = 0;
			// Adds one for each matching name instead of stopping at the first, so a set
			// registered twice gives 2 and fails the checks for 1.
			for (const FName& Name : FSlateStyleRegistry::GetSlateStyleNames()) { Count += Name == FTeskuStyle::GetStyleSetName() ? 1 : 0; }
			return Count;
		}

		static const FSlateBrush& Brush(const TCHAR* Key) { return *FTeskuStyle::Get().GetBrush(Key); }
		// Keeps only the last part of the path, so the expected names hold wherever the plug-in is
		// installed.
		static FString FileOf(const TCHAR* Key) { return FPaths::GetCleanFilename(Brush(Key).GetResourceName().ToString()); }
	};
}

TEST_F(FTeskuStyleTest, HoldsExactlyItsKeysInOrder)
{
	FTeskuStyle::Create();
	// The order of this list matters, since it is compared with the set's keys position by
	// position. Icons and glyphs come from the style's own name lists, so the fixed counts below
	// are what notices an entry added to or removed from them.
	TArray<FString> Expected = {TEXT("Tesku.Colors.Ink"), TEXT("Tesku.Colors.InkSecondary"), TEXT("Tesku.Colors.Muted"), TEXT("Tesku.Colors.Accent"),
		TEXT("Tesku.Colors.Ok"), TEXT("Tesku.Colors.Warn"), TEXT("Tesku.Colors.Danger"), TEXT("Tesku.Colors.NodeBody"), TEXT("Tesku.Colors.Tile"),
		TEXT("Tesku.Colors.TileSelected"), TEXT("Tesku.Colors.Chip"), TEXT("Tesku.Colors.Line"), TEXT("Tesku.Mark"), TEXT("Tesku.TabIcon"),
		TEXT("Tesku.ToolbarIcon"), TEXT("Tesku.ToolbarIcon.Large")};
	for (const TCHAR* Name : FTeskuStyle::IconNames()) { Expected.Add(FString(TEXT("Tesku.Icon.")) + Name); }
	for (const TCHAR* Name : FTeskuStyle::GlyphNames()) { Expected.Add(FString(TEXT("Tesku.Glyph.")) + Name); }
	// The object glyph is added by hand because GlyphNames holds only the nine category glyphs: 16
	// fixed keys + 36 icons + 9 glyphs + these 5 make 66.
	Expected.Append({TEXT("Tesku.Glyph.object"), TEXT("Tesku.Tile"), TEXT("Tesku.Chip"), TEXT("Tesku.Thumb"), TEXT("Tesku.ChipToggle")});
	// 12 colours, 4 marks, 36 icons, 10 glyphs, 3 rounded boxes and the chip toggle.
	ASSERT_EQ(Expected.Num(), 66);
	EXPECT_EQ(FTeskuStyle::IconNames().Num(), 36);
	EXPECT_EQ(Utf8(FString(FTeskuStyle::IconNames()[0])), "create");
	EXPECT_EQ(Utf8(FString(FTeskuStyle::IconNames().Last())), "update");
	const TArray<FString> Keys = TeskuKeys();
	// Must be fatal: the loop below indexes Expected by the position in Keys, and only equal
	// lengths keep that in range.
	ASSERT_EQ(Keys.Num(), 66);
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		// Equals with CaseSensitive is needed because FString's == ignores case and would let a
		// wrongly cased key pass.
		EXPECT_TRUE(Keys[Index].Equals(Expected[Index], ESearchCase::CaseSensitive)) << Index << ": " << Utf8(Keys[Index]);
	}
	// TeskuKeys filters by prefix and cannot see a foreign key, so the unfiltered count is
	// compared as well.
	EXPECT_EQ(FTeskuStyle::Get().GetStyleKeys().Num(), 66) << "no key outside the plug-in's names";
}

TEST_F(FTeskuStyleTest, ColoursAreOpaqueLinearValuesOfTheirHex)
{
	FTeskuStyle::Create();
	const ISlateStyle& Style = FTeskuStyle::Get();
	for (const FString& Key : TeskuKeys())
	{
		if (Key.StartsWith(TEXT("Tesku.Colors."))) { EXPECT_EQ(Style.GetColor(*Key).A, 1.0f) << Utf8(Key); }
	}
	const FLinearColor Accent = Style.GetColor(TEXT("Tesku.Colors.Accent"));
	EXPECT_EQ(Accent, FLinearColor(FColor(0xb4, 0x8b, 0xff)));
	// 0xb4 is 180, and 180 / 255 is about 0.706; the sRGB curve turns that into about 0.456. The
	// tolerance of 0.001 is far too small to accept the plain quotient.
	EXPECT_NEAR(Accent.R, 0.4564f, 1e-3f) << "converted by the sRGB curve, not divided by 255";
	EXPECT_EQ(Style.GetColor(TEXT("Tesku.Colors.Tile")), FLinearColor(FColor(0x1f, 0x22, 0x27)));
	EXPECT_EQ(Brush(TEXT("Tesku.Tile")).TintColor, FSlateColor(Style.GetColor(TEXT("Tesku.Colors.Tile"))));
}

TEST_F(FTeskuStyleTest, BrushesHaveTheirFilesSizesAndShapes)
{
	FTeskuStyle::Create();
	struct FCase
	{
		const TCHAR* Key;
		const char* File;
		FVector2D Size;
	};
	// The four mark brushes share one file and differ only in size. The object glyph likewise
	// reuses the create_mesh icon's picture, at 40 instead of 16.
	const FCase Pictures[] = {
		{TEXT("Tesku.Mark"), "tesku_mark.svg", FVector2D(27.297297f, 20.0f)},
		{TEXT("Tesku.TabIcon"), "tesku_mark.svg", FVector2D(16.0, 16.0)},
		{TEXT("Tesku.ToolbarIcon"), "tesku_mark.svg", FVector2D(20.0, 20.0)},
		{TEXT("Tesku.ToolbarIcon.Large"), "tesku_mark.svg", FVector2D(40.0, 40.0)},
		{TEXT("Tesku.Icon.create_mesh"), "create_mesh.svg", FVector2D(16.0, 16.0)},
		{TEXT("Tesku.Icon.star_on"), "star_on.svg", FVector2D(16.0, 16.0)},
		{TEXT("Tesku.Glyph.furniture"), "cat_furniture.svg", FVector2D(40.0, 40.0)},
		{TEXT("Tesku.Glyph.object"), "create_mesh.svg", FVector2D(40.0, 40.0)},
	};
	for (const FCase& Case : Pictures)
	{
		const FSlateBrush& Picture = Brush(Case.Key);
		EXPECT_EQ(Utf8(FileOf(Case.Key)), Case.File) << Utf8(Case.Key);
		EXPECT_EQ(Picture.ImageSize, Case.Size) << Utf8(Case.Key);
		EXPECT_EQ(Picture.ImageType, ESlateBrushImageType::Vector) << Utf8(Case.Key);
		EXPECT_EQ(Picture.DrawAs, ESlateBrushDrawType::Image);
		EXPECT_EQ(Picture.Tiling, ESlateBrushTileType::NoTile);
		EXPECT_EQ(Picture.TintColor, FSlateColor(FLinearColor::White));
	}
	EXPECT_EQ((float)Brush(TEXT("Tesku.Mark")).ImageSize.X, 27.297297f) << "the single-precision width, not 27.3";

	struct FRounded
	{
		const TCHAR* Key;
		const TCHAR* Colour;
		float Radius;
	};
	const FRounded Rounded[] = {{TEXT("Tesku.Tile"), TEXT("1f2227"), 6.0f}, {TEXT("Tesku.Chip"), TEXT("121318"), 9.0f}, {TEXT("Tesku.Thumb"), TEXT("060607"), 4.0f}};
	for (const FRounded& Case : Rounded)
	{
		const FSlateBrush& Box = Brush(Case.Key);
		EXPECT_EQ(Box.DrawAs, ESlateBrushDrawType::RoundedBox) << Utf8(Case.Key);
		EXPECT_EQ(Box.TintColor, FSlateColor(FLinearColor(FColor::FromHex(Case.Colour))));
		EXPECT_EQ(Box.OutlineSettings.CornerRadii, FVector4(Case.Radius, Case.Radius, Case.Radius, Case.Radius));
		EXPECT_EQ(Box.OutlineSettings.RoundingType, ESlateBrushRoundingType::FixedRadius);
		EXPECT_EQ(Box.OutlineSettings.Width, 0.0f);
		// The boxes have no size of their own, so the widget that draws one decides how large it
		// is.
		EXPECT_EQ(Box.ImageSize, FVector2D(0.0, 0.0));
	}
}

TEST_F(FTeskuStyleTest, TheChipToggleIsAToggleButtonWithSixRoundedImages)
{
	FTeskuStyle::Create();
	const FCheckBoxStyle& Chip = FTeskuStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("Tesku.ChipToggle"));
	EXPECT_EQ(Chip.CheckBoxType, ESlateCheckBoxType::ToggleButton);
	EXPECT_EQ(Chip.Padding, FMargin(8.0f, 2.0f, 8.0f, 2.0f));
	struct FCase
	{
		const FSlateBrush* Image;
		const TCHAR* Fill;
		const TCHAR* Outline;
		float Width;
	};
	// Pressing previews the state that the click leads to: unchecked pressed has the checked
	// colours, and checked pressed has the unchecked ones. Hovering a checked chip changes only
	// the outline, from 1.0 to 1.5.
	const FCase Cases[] = {
		{&Chip.UncheckedImage, TEXT("121318"), TEXT("32363f"), 1.0f},
		{&Chip.UncheckedHoveredImage, TEXT("1f2227"), TEXT("32363f"), 1.0f},
		{&Chip.UncheckedPressedImage, TEXT("231d33"), TEXT("b48bff"), 1.0f},
		{&Chip.CheckedImage, TEXT("231d33"), TEXT("b48bff"), 1.0f},
		{&Chip.CheckedHoveredImage, TEXT("231d33"), TEXT("b48bff"), 1.5f},
		{&Chip.CheckedPressedImage, TEXT("121318"), TEXT("32363f"), 1.0f},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Image->DrawAs, ESlateBrushDrawType::RoundedBox);
		EXPECT_EQ(Case.Image->TintColor, FSlateColor(FLinearColor(FColor::FromHex(Case.Fill)))) << Utf8(FString(Case.Fill));
		EXPECT_EQ(Case.Image->OutlineSettings.Color, FSlateColor(FLinearColor(FColor::FromHex(Case.Outline))));
		EXPECT_EQ(Case.Image->OutlineSettings.Width, Case.Width);
		EXPECT_EQ(Case.Image->OutlineSettings.CornerRadii, FVector4(9.0f, 9.0f, 9.0f, 9.0f));
		EXPECT_EQ(Case.Image->OutlineSettings.RoundingType, ESlateBrushRoundingType::FixedRadius);
		EXPECT_EQ(Case.Image->ImageSize, FVector2D(0.0, 0.0));
	}
	// Compares the whole brushes, which also covers fields that the loop above does not read.
	EXPECT_TRUE(Chip.CheckedPressedImage == Chip.UncheckedImage);
	EXPECT_TRUE(FCheckBoxStyle().UndeterminedImage == Chip.UndeterminedImage) << "the undetermined look stays the engine's";
}

TEST_F(FTeskuStyleTest, CreateAndShutdownTwiceChangeNothing)
{
	FTeskuStyle::Shutdown();
	EXPECT_FALSE(FTeskuStyle::IsCreated());
	FTeskuStyle::Create();
	const ISlateStyle* First = &FTeskuStyle::Get();
	FTeskuStyle::Create();
	// The address must stay the same, not just the contents: a second Create that rebuilt the set
	// would leave earlier brush pointers dangling.
	EXPECT_EQ(&FTeskuStyle::Get(), First);
	EXPECT_EQ(RegisteredTeskuSets(), 1);
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(TEXT("TeskuStyle")), First);
	FTeskuStyle::Shutdown();
	FTeskuStyle::Shutdown();
	EXPECT_FALSE(FTeskuStyle::IsCreated());
	EXPECT_EQ(RegisteredTeskuSets(), 0);
}

TEST_F(FTeskuStyleTest, WithoutThePluginTheKeysStayAndPicturesNameBareFiles)
{
	FPluginManagerTesting::SetHidden(TEXT("Tesku"), true);
	// Confirms that hiding worked; otherwise the rest would run with the plug-in present and prove
	// nothing about its absence.
	ASSERT_FALSE(IPluginManager::Get().FindPlugin(TEXT("Tesku")).IsValid());
	FTeskuStyle::Create();
	EXPECT_EQ(TeskuKeys().Num(), 66);
	EXPECT_EQ(RegisteredTeskuSets(), 1);
	// Reads the full resource name instead of using FileOf, so any folder left in front of the
	// file name fails the test.
	EXPECT_EQ(Utf8(Brush(TEXT("Tesku.Icon.refresh")).GetResourceName().ToString()), "refresh.svg");
	EXPECT_EQ(Utf8(Brush(TEXT("Tesku.Glyph.decor")).GetResourceName().ToString()), "cat_decor.svg");
	EXPECT_EQ(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Ok")), FLinearColor(FColor::FromHex(TEXT("3fd98a"))));
}

TEST_F(FTeskuStyleTest, EveryPictureBrushFindsItsFile)
{
	FTeskuStyle::Create();
	const FString Icons = IPluginManager::Get().FindPlugin(TEXT("Tesku"))->GetBaseDir() / TEXT("Resources") / TEXT("Icons");
	// A set, because brushes share files: 4 marks + 36 icons + 10 glyphs are 50 brushes, but the
	// marks use one file and the object glyph repeats create_mesh.svg, which leaves 46.
	TSet<FString> Files;
	for (const FString& Key : TeskuKeys())
	{
		const FSlateBrush* Picture = FTeskuStyle::Get().GetBrush(*Key);
		// Colours and rounded boxes have no file behind them, so only vector brushes are followed
		// to disk.
		if (!Picture || Picture->ImageType != ESlateBrushImageType::Vector) { continue; }
		const FString Path = Picture->GetResourceName().ToString();
		EXPECT_TRUE(FPaths::FileExists(Path)) << Utf8(Path);
		EXPECT_TRUE(FPaths::IsSamePath(FPaths::GetPath(Path), Icons)) << Utf8(Path);
		Files.Add(FPaths::GetCleanFilename(Path));
	}
	EXPECT_EQ(Files.Num(), 46) << "the mark, 36 icons and 9 category glyphs";
	TArray<FString> OnDisk;
	IFileManager::Get().FindFiles(OnDisk, *(Icons / TEXT("*.svg")), true, false);
	// Each file counted above lies in this folder, so equal totals also mean that the folder holds
	// no SVG that no brush uses.
	EXPECT_EQ(OnDisk.Num(), 46);
}
