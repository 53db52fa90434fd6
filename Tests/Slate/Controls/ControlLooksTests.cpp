// How the application style draws controls, read from their paint records: a disabled control
// looks disabled and its text is dimmed, a check box is a box beside its label, a slider a track
// with a handle, an expandable area has its arrow, and the engine icons the panels use have a
// picture. The window's snapshot copies what it uses beside the page and names no local path.
#include <gtest/gtest.h>

#include "Framework/Testing/SlateTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Styling/AppStyle.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "TempFolder.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	class FSlateControlLooksTest : public FSlateTestBase
	{
	protected:
		// Fills a fresh record on each call, so painting the same widget again after a state
		// change shows its new look and nothing left over from the earlier one.
		static FWidgetPaintRecord Paint(const SWidget& Widget)
		{
			FWidgetPaintRecord Record;
			Widget.DescribePaint(Record);
			return Record;
		}
	};
}

TEST_F(FSlateControlLooksTest, ADisabledButtonLooksDisabledAndItsTextIsDimmed)
{
	TSharedPtr<STextBlock> OnLabel;
	TSharedPtr<STextBlock> OffLabel;
	TSharedPtr<SImage> OffIcon;
	const TSharedRef<SButton> On = SNew(SButton)[SAssignNew(OnLabel, STextBlock).Text(FText::FromString(TEXT("Import")))];
	// Only the button is disabled. The icon and label are left enabled themselves, so any fading
	// they show has to come down from their parent.
	const TSharedRef<SButton> Off = SNew(SButton).IsEnabled(false)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()[SAssignNew(OffIcon, SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Import")))]
			+ SHorizontalBox::Slot().AutoWidth()[SAssignNew(OffLabel, STextBlock).Text(FText::FromString(TEXT("Import")))]
		];
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[On] + SVerticalBox::Slot().AutoHeight()[Off], FVector2D(200.0, 100.0));

	const FButtonStyle& Style = FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("Button"));
	ASSERT_NE(Paint(*On).Brush, nullptr);
	// The expected tints are read from the style instead of being written out, so a change of
	// palette does not break the test.
	EXPECT_EQ(Paint(*On).Brush->TintColor.GetColor(), Style.Normal.TintColor.GetColor());
	const FSlateBrush* OffBrush = Paint(*Off).Brush;
	ASSERT_NE(OffBrush, nullptr);
	EXPECT_NE(OffBrush->TintColor.GetColor(), Style.Normal.TintColor.GetColor()) << "the disabled look differs from the enabled one";
	EXPECT_EQ(OffBrush->TintColor.GetColor(), Style.Disabled.TintColor.GetColor());

	const FLinearColor Bright = Paint(*OnLabel).TextColor;
	const FLinearColor Dim = Paint(*OffLabel).TextColor;
	// The label is measured against its enabled twin, so the check holds whatever alpha the normal
	// text has. The icon below has no enabled twin and is held to 0.6 itself.
	EXPECT_LT(Dim.A, Bright.A * 0.6f) << "disabled text is faded";
	EXPECT_LT(Paint(*OffIcon).BrushTint.A, 0.6f) << "so is a disabled icon";
}

TEST_F(FSlateControlLooksTest, ACheckBoxIsABoxBesideItsLabel)
{
	TSharedPtr<STextBlock> Label;
	const TSharedRef<SCheckBox> Box = SNew(SCheckBox).IsChecked(ECheckBoxState::Checked)[SAssignNew(Label, STextBlock).Text(FText::FromString(TEXT("Auto UV")))];
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Box], FVector2D(300.0, 60.0));
	const FWidgetPaintRecord Record = Paint(*Box);
	// Brush is what a widget paints over its whole area, while PlacedBrushes have an offset and
	// size of their own. A check box must use only the second kind, or its image would stretch
	// under the label.
	EXPECT_EQ(Record.Brush, nullptr) << "nothing across the whole row";
	ASSERT_EQ(Record.PlacedBrushes.Num(), 1);
	const FWidgetPaintRecord::FPlacedBrush& Placed = Record.PlacedBrushes[0];
	EXPECT_EQ(Placed.Brush, Box->GetCheckImage());
	EXPECT_EQ(Placed.Size, FVector2D(16.0, 16.0));
	EXPECT_EQ(Placed.Offset.X, 0.0);
	// The left edges are compared in window space: the box takes the first 16 units and at least 2
	// more must stay empty before the label.
	EXPECT_GE(SlateTestRect(Label.ToSharedRef()).Left, SlateTestRect(Box).Left + 16.0 + 2.0) << "the label stands after the box with a gap";
}

TEST_F(FSlateControlLooksTest, ASliderIsATrackWithAHandleWhereTheValueStands)
{
	const TSharedRef<SSlider> Slider = SNew(SSlider).Value(0.25f);
	// Left alignment keeps the slot from stretching the box to the window's 200, so the slider is
	// exactly 140 wide. The sums below rely on that width.
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SNew(SBox).WidthOverride(140.0f)[Slider]], FVector2D(200.0, 60.0));
	const FWidgetPaintRecord Record = Paint(*Slider);
	ASSERT_EQ(Record.PlacedBrushes.Num(), 2);
	// The order matters: the track is recorded first and the handle second, so that the handle is
	// painted on top.
	const FWidgetPaintRecord::FPlacedBrush& Track = Record.PlacedBrushes[0];
	const FWidgetPaintRecord::FPlacedBrush& Handle = Record.PlacedBrushes[1];
	EXPECT_LT(Track.Size.Y, Handle.Size.Y) << "a thin track under a larger handle";
	// The track is as long as the distance the handle can travel, which is the width less one
	// handle. With a handle 20 wide, for example, the track would be 120 and a value of 0.25 would
	// put the handle's left edge at 30.
	EXPECT_NEAR(Track.Size.X, 140.0 - Handle.Size.X, 0.01);
	EXPECT_NEAR(Handle.Offset.X, (140.0 - Handle.Size.X) * 0.25, 0.01) << "the handle a quarter of the way along";
	// A negative fraction is how the record says that there is no progress fill; zero would be an
	// empty bar.
	EXPECT_LT(Record.FillFraction, 0.0f) << "no progress bar";
}

TEST_F(FSlateControlLooksTest, AnExpandableAreaShowsAnArrowThatTurnsWhenItOpens)
{
	const TSharedRef<SExpandableArea> Area = SNew(SExpandableArea).InitiallyCollapsed(true).AreaTitle(FText::FromString(TEXT("Advanced")))
		.BodyContent()[SNew(STextBlock).Text(FText::FromString(TEXT("Body")))];
	Show(Area, FVector2D(200.0, 100.0));
	// The arrow is taken to be the first image found in the area, so an image placed ahead of it
	// would break this lookup.
	const TSharedPtr<SWidget> Arrow = FSlateTesting::FindFirstByType(Area, TEXT("SImage"));
	ASSERT_TRUE(Arrow.IsValid());
	EXPECT_EQ(Paint(*Arrow).Brush, FAppStyle::GetBrush(TEXT("Icons.ChevronRight")));
	Area->SetExpanded(true);
	// The same widget is painted again without a tick in between, so the arrow has to choose its
	// brush from the current state and not be replaced by another widget.
	EXPECT_EQ(Paint(*Arrow).Brush, FAppStyle::GetBrush(TEXT("Icons.ChevronDown")));
}

TEST_F(FSlateControlLooksTest, TheEngineIconsThePanelsUseHaveAPicture)
{
	for (const TCHAR* Icon : {TEXT("Icons.ChevronDown"), TEXT("Icons.ChevronRight"), TEXT("Icons.Help"), TEXT("Icons.Settings"), TEXT("Icons.Refresh"),
		TEXT("Icons.Star"), TEXT("Icons.Search"), TEXT("Icons.Delete"), TEXT("Icons.Plus"), TEXT("Icons.X"), TEXT("Icons.Download"), TEXT("Icons.Import"),
		TEXT("Icons.Cloud"), TEXT("Icons.Error"), TEXT("Icons.Warning"), TEXT("Icons.Check"), TEXT("Icons.FolderOpen"), TEXT("Icons.SelectInViewport")})
	{
		const FSlateBrush* Brush = FAppStyle::GetBrush(Icon);
		ASSERT_NE(Brush, nullptr) << Utf8(Icon);
		// Having a brush is not enough, as it may name a picture that is not on disk; the path it
		// gives must lead to a real file.
		EXPECT_TRUE(FPaths::FileExists(Brush->GetImagePath())) << Utf8(Icon) << ": " << Utf8(Brush->GetImagePath());
	}
}

TEST_F(FSlateControlLooksTest, ASavedSnapshotCarriesItsPicturesAndNamesNoLocalPath)
{
	// Two different icons are shown so that the copying is checked for more than one picture.
	const TSharedRef<SWindow> Window = Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(TEXT("Hello")))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Help")))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Star")))],
		FVector2D(200.0, 100.0));
	const FTempFolder Folder;
	// The test does not make the pages folder itself; saving has to create it for the page and for
	// the files copied beside it.
	const FString Page = Folder / TEXT("pages") / TEXT("window.html");
	ASSERT_TRUE(FWidgetSnapshot::SaveHtml(Window, Page));
	FString Html;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Html, *Page));
	EXPECT_FALSE(Html.Contains(TEXT("file://")));
	// Looks for the parent of the temporary folder, so a path to the folder itself or to anything
	// inside it is caught as well. The next check does the same for the folder the icons come
	// from.
	EXPECT_FALSE(Html.Contains(FPaths::GetPath(Folder.Path())));
	EXPECT_FALSE(Html.Contains(FPaths::GetPath(FAppStyle::GetBrush(TEXT("Icons.Help"))->GetImagePath())));
	for (const TCHAR* Copied : {TEXT("Help.svg"), TEXT("Star.svg")})
	{
		// Each picture is checked twice: the page refers to it by a path relative to itself, and
		// the copy is really there beside the page. Either one alone would still leave a broken
		// image.
		EXPECT_TRUE(Html.Contains(FString(TEXT("snapshot-files/")) + Copied)) << Utf8(Copied);
		EXPECT_TRUE(FPaths::FileExists(Folder / TEXT("pages") / TEXT("snapshot-files") / Copied)) << Utf8(Copied);
	}
	EXPECT_TRUE(Html.Contains(TEXT("@font-face"))) << "the font is copied too";
	TArray<FString> Files;
	// The font's file name is left open; any one .ttf among the copied files is enough.
	IFileManager::Get().FindFiles(Files, *(Folder / TEXT("pages") / TEXT("snapshot-files")), TEXT(".ttf"));
	EXPECT_FALSE(Files.IsEmpty());
}
