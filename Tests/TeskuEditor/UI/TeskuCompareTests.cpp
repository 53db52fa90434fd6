// The before-and-after window: when it opens and how, its caption and title, the pictures painted
// split at the line (boxes, region, line and layers), its desired size, the drag that moves the
// line with the mouse held, the slider, and the textures kept alive while shown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Texture2D.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/PlatformMisc.h"
#include "History/TeskuHistoryEntry.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Rendering/DrawElements.h"
#include "Styling/WidgetStyle.h"
#include "Support/TeskuTestPictures.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "Types/PaintArgs.h"
#include "UI/Windows/STeskuCompare.h"
#include "UI/Windows/STeskuCompareView.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/SWindow.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// Each test gets a new Slate application and two 100 x 100 PNGs of different colours on disk,
	// so the views load real files. Views made by View() append each split they report to Told,
	// which lets a test compare the whole sequence and not just the last value.
	class FTeskuCompareTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			Before = TeskuTestPictures::WritePng(Folder / TEXT("before.png"), 100, 100, FColor(40, 40, 200, 255));
			After = TeskuTestPictures::WritePng(Folder / TEXT("after.png"), 100, 100, FColor(40, 200, 40, 255));
		}

		void TearDown() override
		{
			// The resource picture function is static state, and the slider test gives it a lambda
			// that captures this fixture. Clearing it here keeps a later snapshot from calling
			// into a destroyed object.
			FWidgetSnapshot::SetResourcePicture(nullptr);
			FSlateApplication::Shutdown();
		}

		// Name, Look and Prompt stay at their defaults, so titles built from this entry fall back
		// to the kind, "retexture".
		FTeskuHistoryEntry Entry(const FString& InBefore, const FString& InAfter) const
		{
			FTeskuHistoryEntry Run;
			Run.Kind = TEXT("retexture");
			Run.Before = InBefore;
			Run.After = InAfter;
			return Run;
		}

		TSharedRef<STeskuCompareView> View(const FString& InBefore, const FString& InAfter, float InSplit)
		{
			// The lambda captures the fixture, so a view made here must not report a split after
			// the fixture is gone.
			return SNew(STeskuCompareView).BeforePath(InBefore).AfterPath(InAfter).Split(InSplit).OnSplitChanged_Lambda([this](float Value) { Told.push_back(Value); });
		}

		/** A 400 x 200 area at (10, 20): a square picture fills 200 x 200 from local x 100, with empty margins beside it. */
		static FGeometry Area(float Scale = 1.0f) { return FGeometry(FVector2D(400.0, 200.0), FVector2D(10.0, 20.0), Scale); }

		// LocalX is in the area's own units and is turned into a screen position, as a real event
		// would carry: at scale 1, local 50 becomes 60. The height is fixed at 77, inside the 200
		// tall area. A move made with EKeys::Invalid carries no real button, so the view has to
		// remember by itself that a drag is on.
		static FPointerEvent Mouse(const FGeometry& Geometry, double LocalX, FKey Button)
		{
			const FVector2D At = Geometry.LocalToAbsolute(FVector2D(LocalX, 77.0));
			return FPointerEvent(At, At, TSet<FKey>{Button}, Button, 0.0f, FModifierKeysState());
		}

		size_t Windows() const { return (size_t)FSlateApplication::Get().GetTopLevelWindows().Num(); }

		FTempFolder Folder;
		FString Before;
		FString After;
		std::vector<float> Told;
	};
}

TEST_F(FTeskuCompareTest, OpenShowsNothingWithoutTwoReadablePictures)
{
	const FString Broken = Folder / TEXT("broken.png");
	// The file exists and has the right extension, so only reading its contents can reject it.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a picture"), *Broken));
	const FString Huge = Folder / TEXT("huge.png");
	// A tiny encoded picture is given sides of 4097 x 4096, that is 16,781,312 pixels, one column
	// more than a 4096 square. The test reaches the size check without having to encode a picture
	// that large.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TeskuTestPictures::WithPngSides(TeskuTestPictures::EncodePng(4, 4), 4097, 4096), *Huge));
	struct FCase
	{
		const char* Name;
		FString Before;
		FString After;
	};
	const FCase Cases[] = {
		{"no after picture", Before, TEXT("")},
		{"no before picture", TEXT(""), After},
		{"a file gone", Before, Folder / TEXT("gone.png")},
		{"a file that is no picture", Broken, After},
		{"a picture past the thumbnail cache's pixel cap", Before, Huge},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_FALSE(STeskuCompare::Open(Entry(Case.Before, Case.After))) << Case.Name;
		// A refused call must not leave an empty window behind, so the count is checked along with
		// the result.
		EXPECT_EQ(Windows(), 0u) << Case.Name;
	}
	// Shutting the application down is the only way to reach the case without one. It is created
	// again below because TearDown shuts it down once more.
	FSlateApplication::Shutdown();
	EXPECT_FALSE(STeskuCompare::Open(Entry(Before, After))) << "no application";
	FSlateApplication::Create();
}

TEST_F(FTeskuCompareTest, OpenMakesANewWindowPerCallOverTheMainWindow)
{
	ASSERT_TRUE(STeskuCompare::Open(Entry(Before, After)));
	ASSERT_EQ(Windows(), 1u);
	const TSharedRef<SWindow> Window = FSlateApplication::Get().GetTopLevelWindows()[0];
	EXPECT_EQ(Utf8(Window->GetTitle().ToString()), "Before and after: retexture");
	EXPECT_EQ(Window->GetClientSizeInScreen(), FVector2D(1000.0, 680.0));
	EXPECT_FALSE(Window->HasMinimizeBox());
	EXPECT_TRUE(Window->HasMaximizeBox());
	EXPECT_TRUE(Window->IsVisible());
	// The static cast checks nothing at run time: it relies on Open making the STeskuCompare the
	// window's direct content. Wrapping the content in another widget would break this line.
	const TSharedPtr<STeskuCompare> Content = StaticCastSharedRef<STeskuCompare>(Window->GetContent());
	EXPECT_TRUE(Content->HasImages());
	EXPECT_EQ(Content->GetSplit(), 0.5f);
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("retexture: before and after, from the view at the time.")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("Before")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("After")).IsValid());

	// The same run again: another window, this time a child of the editor's main window.
	const TSharedRef<SWindow> Root = SNew(SWindow);
	FSlateApplication::Get().AddWindow(Root);
	// The root window must be registered before the next Open, which attaches its window to it.
	// The first Open had no such parent and added a top-level window instead.
	FGlobalTabmanager::Get()->SetRootWindow(Root);
	ASSERT_TRUE(STeskuCompare::Open(Entry(Before, After)));
	// These two are the first compare window and Root. The second compare window is Root's child
	// and is not counted here.
	EXPECT_EQ(Windows(), 2u);
	ASSERT_EQ(Root->GetChildWindows().Num(), 1);
	EXPECT_TRUE(Root->GetChildWindows()[0]->IsVisible());
}

TEST_F(FTeskuCompareTest, TheNamesAndTheCaptionFollowTheRun)
{
	struct FCase
	{
		const char* Name;
		const char* Look;
		const char* Prompt;
		const char* Title;
		const char* Caption;
	};
	// The label is the first of name, look and kind that is not empty. A prompt is quoted after
	// the label and changes the sentence that follows. The braces in "{paint}" must come through
	// unchanged: a text format pattern would read them as an argument, so the prompt may not
	// become part of the pattern itself.
	const FCase Cases[] = {
		{"Crate", "Rusty", "old {paint}", "Before and after: Crate", "Crate: \"old {paint}\". Before and after, from the view at the time."},
		{"", "Rusty", "", "Before and after: Rusty", "Rusty: before and after, from the view at the time."},
		{"", "", "", "Before and after: retexture", "retexture: before and after, from the view at the time."},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuHistoryEntry Run = Entry(Before, After);
		Run.Name = UTF8_TO_TCHAR(Case.Name);
		Run.Look = UTF8_TO_TCHAR(Case.Look);
		Run.Prompt = UTF8_TO_TCHAR(Case.Prompt);
		EXPECT_EQ(Utf8(STeskuCompare::WindowTitle(Run).ToString()), Case.Title);
		EXPECT_EQ(Utf8(STeskuCompare::Caption(Run).ToString()), Case.Caption);
	}
}

TEST_F(FTeskuCompareTest, PaintingSplitsThePicturesAtTheLine)
{
	const FGeometry Geometry = Area();
	constexpr int32 Layer = 5;
	// At 0 the before picture has no width and is left out, so two elements are drawn and not
	// three. The line is there at both ends of the range.
	for (const float T : {0.0f, 0.5f, 1.0f})
	{
		const TSharedRef<STeskuCompareView> Compare = View(Before, After, T);
		FSlateWindowElementList Elements;
		const int32 Top = Compare->Paint(FPaintArgs(), Geometry, Geometry.GetLayoutBoundingRect(), Elements, Layer, FWidgetStyle(), true);
		// The after picture is on layer 5, the before picture on 6 and the line on 7. The returned
		// layer is 7 even at split 0, where nothing uses 6, so it does not depend on where the
		// line is.
		EXPECT_EQ(Top, Layer + 2) << T;
		const TArray<FSlateDrawElement>& Drawn = Elements.GetDrawElements();
		ASSERT_EQ(Drawn.Num(), T > 0.0f ? 3 : 2) << T;

		const FSlateDrawElement& AfterBox = Drawn[0];
		EXPECT_EQ(AfterBox.GetElementType(), EElementType::ET_Box);
		EXPECT_EQ(AfterBox.GetLayer(), Layer);
		// The box position is absolute: the area's own x of 10 plus the 100 wide margin. The
		// picture is doubled from 100 to 200 to fill the height, which leaves 400 - 200 = 200 to
		// share between the two sides.
		EXPECT_EQ(AfterBox.GetPosition(), FVector2D(110.0, 20.0)) << "centred in the wide area";
		EXPECT_EQ(AfterBox.GetLocalSize(), FVector2D(200.0, 200.0));
		EXPECT_EQ(AfterBox.GetTint(), FLinearColor::White);
		EXPECT_EQ(AfterBox.GetDrawEffects(), ESlateDrawEffect::None);
		// The brush keeps the size of the source picture, while the box above carries the drawn
		// size.
		EXPECT_EQ(AfterBox.GetBrush().ImageSize, FVector2D(100.0, 100.0));
		EXPECT_NE(AfterBox.GetBrush().GetResourceObject(), nullptr);
		// The after picture is always drawn whole, and the before picture on the next layer covers
		// its left part.
		EXPECT_FALSE(AfterBox.GetBrush().GetUVRegion().bIsValid) << "all of the after picture";
		if (T > 0.0f)
		{
			const FSlateDrawElement& BeforeBox = Drawn[1];
			EXPECT_EQ(BeforeBox.GetLayer(), Layer + 1);
			EXPECT_EQ(BeforeBox.GetPosition(), FVector2D(110.0, 20.0));
			EXPECT_EQ(BeforeBox.GetLocalSize(), FVector2D(200.0 * T, 200.0));
			// The box and its texture region are cut by the same share, so the picture is cropped
			// and not squeezed. At 0.5 the left 50 pixels fill a box 100 wide, the same doubling
			// as in the after picture, and the two stay aligned across the line.
			EXPECT_EQ(BeforeBox.GetBrush().GetUVRegion(), FBox2f(FVector2f(0.0f, 0.0f), FVector2f(T, 1.0f)));
			EXPECT_NE(BeforeBox.GetBrush().GetResourceObject(), AfterBox.GetBrush().GetResourceObject());
		}
		const FSlateDrawElement& Line = Drawn.Last();
		EXPECT_EQ(Line.GetElementType(), EElementType::ET_Line);
		EXPECT_EQ(Line.GetLayer(), Layer + 2);
		EXPECT_TRUE(Line.IsAntialiased());
		EXPECT_EQ(Line.GetThickness(), 2.0f);
		EXPECT_EQ(Line.GetTint(), FLinearColor::White);
		ASSERT_EQ(Line.GetPoints().Num(), 2);
		// Line points are local to the area, unlike the box positions, so the area's offset of 10
		// is not in them. At 0.5 the line stands at 100 + 200 * 0.5 = 200.
		EXPECT_EQ(Line.GetPoints()[0], FVector2f(100.0f + 200.0f * T, 0.0f)) << T;
		EXPECT_EQ(Line.GetPoints()[1], FVector2f(100.0f + 200.0f * T, 200.0f)) << T;
	}
	// Out of range and not a number: clamped, and the middle.
	for (const auto& [Wanted, Drawn] : std::vector<std::pair<float, float>>{{-1.0f, 0.0f}, {2.0f, 1.0f}, {std::nanf(""), 0.5f}})
	{
		FSlateWindowElementList Elements;
		View(Before, After, Wanted)->Paint(FPaintArgs(), Geometry, Geometry.GetLayoutBoundingRect(), Elements, 0, FWidgetStyle(), true);
		// The expected positions are 100 for -1, 300 for 2 and 200 for not a number. The last
		// needs its own rule, because not a number compares false with both limits and a plain
		// clamp cannot be relied on to catch it.
		EXPECT_EQ(Elements.GetDrawElements().Last().GetPoints()[0].X, 100.0f + 200.0f * Drawn) << Wanted;
	}
	// Without both pictures nothing is drawn.
	FSlateWindowElementList Nothing;
	// One missing picture is enough to draw neither. The incoming layer is returned unchanged
	// because no layer was used.
	EXPECT_EQ(View(Folder / TEXT("gone.png"), After, 0.5f)->Paint(FPaintArgs(), Geometry, Geometry.GetLayoutBoundingRect(), Nothing, Layer, FWidgetStyle(), true), Layer);
	EXPECT_TRUE(Nothing.GetDrawElements().IsEmpty());
}

TEST_F(FTeskuCompareTest, TheViewWantsThePictureSizeUpTo960Wide)
{
	struct FCase
	{
		const char* Name;
		int32 Width;
		int32 Height;
		FVector2D Desired;
	};
	// Only the width is capped, and the height follows in proportion: 1920 x 1080 is halved to 960
	// x 540. The tall picture keeps its 900, since its width is under the cap.
	const FCase Cases[] = {
		{"full HD", 1920, 1080, FVector2D(960.0, 540.0)},
		{"small enough", 640, 360, FVector2D(640.0, 360.0)},
		{"tall", 300, 900, FVector2D(300.0, 900.0)},
	};
	for (const FCase& Case : Cases)
	{
		// Each case overwrites the same file with another size, so a picture remembered by path
		// alone would give the wrong answer.
		const FString Path = TeskuTestPictures::WritePng(Folder / TEXT("sized.png"), Case.Width, Case.Height);
		// The before picture is 100 x 100 in all cases, so the expected sizes can only come from
		// the after picture.
		const TSharedRef<STeskuCompareView> Compare = View(Before, Path, 0.5f);
		// GetDesiredSize returns what the last prepass stored, so the prepass has to run first.
		Compare->SlatePrepass();
		EXPECT_EQ(Compare->GetDesiredSize(), Case.Desired) << Case.Name;
	}
	const TSharedRef<STeskuCompareView> Missing = View(Before, Folder / TEXT("gone.png"), 0.5f);
	Missing->SlatePrepass();
	EXPECT_EQ(Missing->GetDesiredSize(), FVector2D(640.0, 360.0)) << "no after picture";
}

TEST_F(FTeskuCompareTest, ALeftDragMovesTheLineWithTheMouseHeld)
{
	// The splits must be the same at both scales, which holds only if the view turns screen
	// positions back into local ones before dividing by the picture's width.
	for (const float Scale : {1.0f, 1.5f})
	{
		Told.clear();
		const FGeometry Geometry = Area(Scale);
		const TSharedRef<STeskuCompareView> Compare = View(Before, After, 0.5f);

		EXPECT_FALSE(Compare->OnMouseButtonDown(Geometry, Mouse(Geometry, 200.0, EKeys::RightMouseButton)).IsEventHandled());
		EXPECT_FALSE(Compare->OnMouseMove(Geometry, Mouse(Geometry, 250.0, EKeys::Invalid)).IsEventHandled()) << "no drag without a left press";
		EXPECT_TRUE(Told.empty());

		const FReply Press = Compare->OnMouseButtonDown(Geometry, Mouse(Geometry, 50.0, EKeys::LeftMouseButton));
		EXPECT_TRUE(Press.IsEventHandled());
		// With the mouse captured, the view keeps getting moves after the pointer leaves it, so a
		// fast drag does not stop at the edge.
		EXPECT_EQ(Press.GetMouseCaptor(), StaticCastSharedRef<SWidget>(Compare));
		EXPECT_TRUE(Compare->IsDragging());
		EXPECT_TRUE(Compare->OnMouseMove(Geometry, Mouse(Geometry, 150.0, EKeys::Invalid)).IsEventHandled());
		EXPECT_TRUE(Compare->OnMouseMove(Geometry, Mouse(Geometry, 390.0, EKeys::Invalid)).IsEventHandled());
		// A release of another button still ends the drag and frees the mouse.
		const FReply Release = Compare->OnMouseButtonUp(Geometry, Mouse(Geometry, 390.0, EKeys::RightMouseButton));
		EXPECT_TRUE(Release.IsEventHandled());
		EXPECT_TRUE(Release.ShouldReleaseMouse());
		EXPECT_FALSE(Compare->IsDragging());
		EXPECT_FALSE(Compare->OnMouseMove(Geometry, Mouse(Geometry, 200.0, EKeys::Invalid)).IsEventHandled());
		EXPECT_FALSE(Compare->OnMouseButtonUp(Geometry, Mouse(Geometry, 200.0, EKeys::LeftMouseButton)).IsEventHandled());

		// The press at 50 gives (50 - 100) / 200 = -0.25, clamped to 0. The moves give (150 - 100)
		// / 200 = 0.25 and (390 - 100) / 200 = 1.45, clamped to 1. The right press, the moves
		// outside the drag and the releases report nothing.
		EXPECT_EQ(Told, (std::vector<float>{0.0f, 0.25f, 1.0f})) << "left margin, a quarter in, right margin; at scale " << Scale;
	}
}

TEST_F(FTeskuCompareTest, TheSliderAndTheViewShareOneSplit)
{
	const TSharedRef<STeskuCompare> Content = SNew(STeskuCompare).BeforePath(Before).AfterPath(After).Caption(FText::FromString(TEXT("c")));
	const TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(1000.0, 680.0))[Content];
	FSlateApplication::Get().AddWindow(Window);
	FSlateApplication::Get().Tick();
	const TSharedPtr<SWidget> Slider = TeskuUi::FindTagged(Window, TEXT("Compare.Slider"));
	const TSharedPtr<SWidget> ViewWidget = TeskuUi::FindTagged(Window, TEXT("Compare.View"));
	ASSERT_TRUE(Slider.IsValid());
	ASSERT_TRUE(ViewWidget.IsValid());
	EXPECT_EQ(ViewWidget, StaticCastSharedPtr<SWidget>(Content->GetView()));

	ASSERT_TRUE(FSlateControlTesting::SetSliderValue(StaticCastSharedRef<SSlider>(Slider.ToSharedRef()), 0.3f));
	EXPECT_FLOAT_EQ(Content->GetSplit(), 0.3f);
	EXPECT_FLOAT_EQ(StaticCastSharedPtr<SSlider>(Slider)->GetValue(), 0.3f);
	Content->SetSplit(7.0f);
	EXPECT_EQ(Content->GetSplit(), 1.0f);
	Content->SetSplit(std::nanf(""));
	EXPECT_EQ(Content->GetSplit(), 1.0f) << "not a number changes nothing";
	// The line's expected position below is worked out from 0.3, so the split is put back after
	// the clamping checks.
	Content->SetSplit(0.3f);

	// The tick paints the view at the slider's split.
	FSlateApplication::Get().Tick();
	const FSlateDrawElement* Line = nullptr;
	for (const FSlateDrawElement& Element : Window->GetDrawElements().GetDrawElements())
	{
		// The list holds what the whole window drew, so the painter is compared to accept only the
		// view's own line.
		if (Element.GetPainter() == Content->GetView().Get() && Element.GetElementType() == EElementType::ET_Line) { Line = &Element; }
	}
	ASSERT_NE(Line, nullptr);
	// The picture's rectangle depends on the room the layout leaves the view, so it is asked for
	// and not written as numbers. It is in the same local units as the line's points.
	const FSlateRect Rect = Content->GetView()->ImageRect(ViewWidget->GetCachedGeometry());
	EXPECT_FLOAT_EQ(Line->GetPoints()[0].X, Rect.Left + 0.3f * (Rect.Right - Rect.Left));

	// The picture a person looks at (Scripts/widget-picture.sh) when they name a folder for it.
	const UObject* BeforeTexture = nullptr;
	for (const FSlateDrawElement& Element : Window->GetDrawElements().GetDrawElements())
	{
		// The before picture is the one drawn with a texture region, because it is cropped at the
		// split. That is how its texture is told apart from the after picture's.
		if (Element.GetBrush().GetUVRegion().bIsValid) { BeforeTexture = Element.GetBrush().GetResourceObject(); }
	}
	FWidgetSnapshot::SetResourcePicture([this, BeforeTexture](const UObject* Object) { return Object == BeforeTexture ? Before : After; });
	const FString Html = FWidgetSnapshot::ToHtml(Window);
	EXPECT_TRUE(Html.Contains(TEXT("before.png"))) << "the before picture drawn";
	EXPECT_TRUE(Html.Contains(TEXT("<polyline"))) << "the line drawn";
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window, TEXT("compare-window")));
}

TEST_F(FTeskuCompareTest, ThePicturesStayWhileShownAndGoWithTheView)
{
	TSharedPtr<STeskuCompareView> Compare = View(Before, After, 0.5f);
	FSlateWindowElementList Elements;
	Compare->Paint(FPaintArgs(), Area(), Area().GetLayoutBoundingRect(), Elements, 0, FWidgetStyle(), true);
	UObject* const Texture = Elements.GetDrawElements()[0].GetBrush().GetResourceObject();
	ASSERT_NE(Texture, nullptr);
	// A weak pointer watches the texture without keeping it alive, so it cannot affect the result.
	const TWeakObjectPtr<UObject> Weak(Texture);
	// Marked for deletion, the texture is still held by the view that draws it.
	Texture->MarkAsGarbage();
	// RF_NoFlags spares no object for its flags, so the texture has to be reachable through a
	// reference to survive.
	CollectGarbage(RF_NoFlags);
	// Passing true also accepts an object already marked as garbage. Without it the marked texture
	// would count as invalid even while the view still holds it.
	EXPECT_TRUE(Weak.IsValid(true)) << "kept by the view";
	Compare.Reset();
	CollectGarbage(RF_NoFlags);
	// Elements is still in scope with the brush it copied from the paint, so this also shows that
	// the drawn elements do not keep the texture alive.
	EXPECT_FALSE(Weak.IsValid(true)) << "released with it";
}
