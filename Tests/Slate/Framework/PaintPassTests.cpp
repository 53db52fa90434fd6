// The paint pass: widgets' own paint recorded as boxes and lines in desktop pixels, by layer and by
// who drew them; hidden widgets and a switcher's other pages draw nothing; the window's picture
// shows what was drawn.
#include <gtest/gtest.h>

#include "Framework/Testing/WidgetSnapshot.h"
#include "Rendering/DrawElements.h"
#include "Styling/AppStyle.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SLeafWidget.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	/** Draws a box over its left half on its layer and a diagonal line one layer up. */
	class SPaintPassProbe : public SLeafWidget
	{
	public:
		SLATE_BEGIN_ARGS(SPaintPassProbe) {}
		SLATE_END_ARGS()

		void Construct(const FArguments&) { Brush.ImageSize = FVector2D(64.0, 32.0); }

		// Paints from a copy of the brush and returns the highest layer it used. The sizes are in
		// the widget's own units; the paint geometry carries the position and scale.
		virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect,
			FSlateWindowElementList& OutDrawElements, int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const override
		{
			const FVector2D Size = AllottedGeometry.GetLocalSize();
			// The method is const and the region belongs to this one drawing, so the member stays
			// untouched. The copy dies on return, so the recorded element has to keep a brush of
			// its own for the tests to read later.
			FSlateBrush Half = Brush;
			Half.SetUVRegion(FBox2f(FVector2f(0.0f, 0.0f), FVector2f(0.5f, 1.0f)));
			// For the desired 40 x 20 this is a 20 x 20 box at the widget's left edge, filled from
			// the left half of the picture.
			FSlateDrawElement::MakeBox(OutDrawElements, LayerId, AllottedGeometry.ToPaintGeometry(FVector2D(Size.X / 2.0, Size.Y), FSlateLayoutTransform(FVector2D(0.0, 0.0))),
				&Half, ESlateDrawEffect::None, FLinearColor(1.0f, 0.0f, 0.0f, 1.0f));
			FSlateDrawElement::MakeLines(OutDrawElements, LayerId + 1, AllottedGeometry.ToPaintGeometry(), {FVector2f(0.0f, 0.0f), FVector2f((float)Size.X, (float)Size.Y)},
				ESlateDrawEffect::None, FLinearColor::White, true, 2.0f);
			// The line went one layer above the box, so that layer is reported as the topmost one
			// in use.
			return LayerId + 1;
		}

		// Public so that a test can give it a resource after the widget was built.
		FSlateBrush Brush;

	protected:
		// The source of the numbers in the tests below: where a slot gives the probe just this
		// size, the box is 20 wide and the line ends at 40, 20.
		virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(40.0, 20.0); }
	};

	class FSlatePaintPassTest : public FSlateTestBase
	{
	protected:
		// The resource picture is set through a static call and would otherwise outlast the test,
		// along with the pointer its function captured.
		void TearDown() override
		{
			FWidgetSnapshot::SetResourcePicture(nullptr);
			FSlateTestBase::TearDown();
		}

		// Collects one probe's elements in the order they were recorded, box before line. The
		// pointers lead into the window's own list, so read them before the next paint replaces
		// it.
		static TArray<const FSlateDrawElement*> DrawnBy(const TSharedRef<SWindow>& Window, const TSharedPtr<SPaintPassProbe>& Probe)
		{
			TArray<const FSlateDrawElement*> Found;
			for (const FSlateDrawElement& Element : Window->GetDrawElements().GetDrawElements())
			{
				// The painter is compared by address, which tells several probes in one window
				// apart.
				if (Element.GetPainter() == Probe.Get()) { Found.Add(&Element); }
			}
			return Found;
		}
	};
}

TEST_F(FSlatePaintPassTest, GeometryTransformsGoBothWaysAndPlaceChildElements)
{
	// 100 x 50 units at desktop position 30, 40 with a scale of 1.5. A local point is scaled first
	// and then moved.
	const FGeometry Geometry(FVector2D(100.0, 50.0), FVector2D(30.0, 40.0), 1.5f);
	// 10 x 1.5 + 30 = 45 and 20 x 1.5 + 40 = 70; the next line takes the same point back.
	EXPECT_EQ(Geometry.LocalToAbsolute(FVector2D(10.0, 20.0)), FVector2D(45.0, 70.0));
	EXPECT_EQ(Geometry.AbsoluteToLocal(FVector2D(45.0, 70.0)), FVector2D(10.0, 20.0));
	// The geometry's own corner has to land on its local origin. The inverse is worked out in
	// floating point, hence the tolerance.
	const FVector2D Corner = Geometry.GetAccumulatedRenderTransform().Inverse().TransformPoint(FVector2D(30.0, 40.0));
	EXPECT_NEAR(Corner.X, 0.0, 1e-9);
	EXPECT_NEAR(Corner.Y, 0.0, 1e-9);

	const FPaintGeometry Whole = Geometry.ToPaintGeometry();
	EXPECT_EQ(Whole.DrawPosition, FVector2D(30.0, 40.0));
	// The draw size is in pixels, 100 x 1.5 by 50 x 1.5, while the local size stays in units.
	EXPECT_EQ(Whole.DrawSize, FVector2D(150.0, 75.0));
	EXPECT_EQ(Whole.GetLocalSize(), FVector2D(100.0, 50.0));
	// The offset is scaled along with the rest: 30 + 4 x 1.5 = 36 and 40 + 2 x 1.5 = 43, with a
	// size of 20 x 1.5 by 10 x 1.5.
	const FPaintGeometry Inner = Geometry.ToPaintGeometry(FVector2D(20.0, 10.0), FSlateLayoutTransform(FVector2D(4.0, 2.0)));
	EXPECT_EQ(Inner.DrawPosition, FVector2D(36.0, 43.0)) << "the offset is in the geometry's own units";
	EXPECT_EQ(Inner.DrawSize, FVector2D(30.0, 15.0));
	// The far corner of the inner part: 36 + 20 x 1.5 = 66 and 43 + 10 x 1.5 = 58.
	EXPECT_EQ(Inner.LocalToAbsolute(FVector2D(20.0, 10.0)), FVector2D(66.0, 58.0));
}

TEST_F(FSlatePaintPassTest, TheTickPaintsShownWindowsAndRecordsWhoDrewWhatWhere)
{
	TSharedPtr<SPaintPassProbe> Shown;
	TSharedPtr<SPaintPassProbe> Hidden;
	TSharedPtr<SPaintPassProbe> OtherPage;
	// Three probes in one window, of which only the first is on screen. Aligning it left keeps it
	// 40 units wide instead of stretching it over the column. The window is 200 x 100 pixels at
	// 10, 5 with a scale of 2.
	const TSharedRef<SWindow> Window = Show(
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SAssignNew(Shown, SPaintPassProbe)]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Hidden, SPaintPassProbe).Visibility(EVisibility::Hidden)]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SWidgetSwitcher).WidgetIndex(0)
			+ SWidgetSwitcher::Slot()[SNew(SBox)]
			+ SWidgetSwitcher::Slot()[SAssignNew(OtherPage, SPaintPassProbe)]],
		FVector2D(200.0, 100.0), 2.0f, FVector2D(10.0, 5.0));

	const TArray<const FSlateDrawElement*> Elements = DrawnBy(Window, Shown);
	// Has to hold before the two elements are taken by index.
	ASSERT_EQ(Elements.Num(), 2);
	const FSlateDrawElement& Box = *Elements[0];
	EXPECT_EQ(Box.GetElementType(), EElementType::ET_Box);
	EXPECT_EQ(Box.GetLayer(), 0);
	// The probe sits in the window's corner, so its position on the desktop is that of the window.
	EXPECT_EQ(Box.GetPosition(), FVector2D(10.0, 5.0));
	// Still in units, half of 40 by 20; the scale is recorded beside it and not multiplied in.
	EXPECT_EQ(Box.GetLocalSize(), FVector2D(20.0, 20.0));
	EXPECT_EQ(Box.GetScale(), 2.0f);
	EXPECT_EQ(Box.GetTint(), FLinearColor(1.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(Box.GetBrush().GetUVRegion(), FBox2f(FVector2f(0.0f, 0.0f), FVector2f(0.5f, 1.0f))) << "the brush as it was drawn, not as the widget keeps it";
	// Choosing a region does not change the size the brush gives for the whole picture.
	EXPECT_EQ(Box.GetBrush().ImageSize, FVector2D(64.0, 32.0));
	const FSlateDrawElement& Line = *Elements[1];
	EXPECT_EQ(Line.GetElementType(), EElementType::ET_Line);
	EXPECT_EQ(Line.GetLayer(), 1);
	EXPECT_TRUE(Line.IsAntialiased());
	EXPECT_EQ(Line.GetThickness(), 2.0f);
	ASSERT_EQ(Line.GetPoints().Num(), 2);
	// 10 + 40 x 2 = 90 and 5 + 20 x 2 = 45.
	EXPECT_EQ(Line.GetPaintGeometry().LocalToAbsolute(FVector2D(Line.GetPoints()[1])), FVector2D(90.0, 45.0)) << "40 x 20 units at a scale of 2";

	EXPECT_TRUE(DrawnBy(Window, Hidden).IsEmpty());
	EXPECT_TRUE(DrawnBy(Window, OtherPage).IsEmpty()) << "a switcher paints its shown page only";
	// Every paint replaces the last one.
	FSlateApplication::Get().Tick();
	// If a paint added to the earlier elements, there would be four here.
	EXPECT_EQ(DrawnBy(Window, Shown).Num(), 2);
}

TEST_F(FSlatePaintPassTest, TheWindowPictureShowsDrawnBoxesWithTheirRegionAndLines)
{
	TSharedPtr<SPaintPassProbe> Probe;
	const TSharedRef<SWindow> Window = Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SAssignNew(Probe, SPaintPassProbe)]);
	// Only compared, never used: the widget module knows no objects.
	UObject* const Texture = reinterpret_cast<UObject*>(Probe.Get());
	// Set after Show has painted, and no Tick follows. Since OnPaint records a copy of the brush,
	// the resource can reach the picture below only if ToHtml paints the window again.
	Probe->Brush.SetResourceObject(Texture);

	// Without a way to show the resource, the box is an outline.
	FString Html = FWidgetSnapshot::ToHtml(Window);
	EXPECT_TRUE(Html.Contains(TEXT("border:1px dashed")));
	EXPECT_TRUE(Html.Contains(TEXT("<polyline points=\"0.00,0.00 40.00,20.00\""))) << Utf8(Html);

	// Answers for this one object and gives an empty string for others. The function stays set
	// until TearDown clears it.
	FWidgetSnapshot::SetResourcePicture([Texture](const UObject* Object) { return Object == Texture ? FString(TEXT("/pictures/after.png")) : FString(); });
	Html = FWidgetSnapshot::ToHtml(Window);
	EXPECT_TRUE(Html.Contains(TEXT("src=\"file:///pictures/after.png\""))) << Utf8(Html);
	// Half the picture in a 20 wide box: the whole picture is 40 wide, from the box's left edge.
	EXPECT_TRUE(Html.Contains(TEXT("left:0.00px;top:0.00px;width:40.00px;height:20.00px;"))) << Utf8(Html);
}

TEST_F(FSlatePaintPassTest, TheWindowPictureShowsOnlyTheSwitchersShownPage)
{
	TSharedPtr<SWidgetSwitcher> Switcher;
	TSharedPtr<STextBlock> Behind;
	// Starts on the second page, so that page has been arranged and painted once before it goes
	// behind.
	const TSharedRef<SWindow> Window = Show(
		SAssignNew(Switcher, SWidgetSwitcher).WidgetIndex(1)
		+ SWidgetSwitcher::Slot()[SNew(STextBlock).Text(FText::FromString(TEXT("Front page")))]
		+ SWidgetSwitcher::Slot()[SAssignNew(Behind, STextBlock).Text(FText::FromString(TEXT("Back page")))],
		FVector2D(200.0, 100.0));
	EXPECT_TRUE(FWidgetSnapshot::ToHtml(Window).Contains(TEXT("Back page")));

	// The other page comes to the front: the one behind keeps the geometry of when it was shown,
	// but is not on screen, so the picture leaves it out.
	Switcher->SetActiveWidgetIndex(0);
	// The switch alone changes only the index; the frame arranges the page now in front.
	FSlateApplication::Get().Tick();
	// Keeps the last check meaningful: the text still has a geometry, so its absence from the
	// picture comes from the page being hidden and not from its never having been laid out.
	ASSERT_TRUE(Behind->HasBeenArranged());
	const FString Html = FWidgetSnapshot::ToHtml(Window);
	EXPECT_TRUE(Html.Contains(TEXT("Front page")));
	EXPECT_FALSE(Html.Contains(TEXT("Back page"))) << Utf8(Html);
}
