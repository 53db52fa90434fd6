// The pieces of a library tile: the tile scale (clamps, events, saves, the wheel, the slider), the
// not-in-project badge and the transfer overlay per transfer state with their layout, and the tile
// drag's decorator, type test and end of drop.
#include <gtest/gtest.h>

#include <limits>
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "Place/TeskuPlaceDropList.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuTileDragOp.h"
#include "UI/Kit/TeskuTileScale.h"
#include "UI/Kit/TeskuTransferOverlay.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Tests the parts of a library tile against the shared state they read. The tile scale has a
	// live value and a stored one: a change raises an event, a save copies it to the user state,
	// and a reload goes the other way. Transfers are kept by the library service under an asset
	// id, and the badge and overlay follow them at each tick. A tile drag stages its records in a
	// shared list that its drop empties. All of this outlives a test, so the fixture sets it back
	// on both sides.
	class FTeskuLibraryTileTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuStyle::Create();
			Stored() = 1.0f;
			TeskuLibraryWidgets::ReloadTileScale();
			// Bound after the reload, so the count starts at zero whatever the reload raises.
			Handle = TeskuLibraryWidgets::OnTileScaleChanged().AddLambda([this]() { ++Events; });
		}

		void TearDown() override
		{
			// Removed first: the lambda holds this, and the reload below must not reach it.
			TeskuLibraryWidgets::OnTileScaleChanged().Remove(Handle);
			// "a1" is the id whose transfers the tests change.
			for (const TCHAR* Id : {TEXT("a1")}) { FTeskuLibraryService::Get().SetTransfer(Id, ETeskuTransferState::None, -1.0f, FString()); }
			PendingPlaceDrops().Reset();
			Stored() = 1.0f;
			TeskuLibraryWidgets::ReloadTileScale();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
		}

		// A reference into the saved user state, so tests can both read what was stored and plant
		// a value for ReloadTileScale.
		static float& Stored() { return UTeskuProjectUserState::Get()->LibraryTileScale; }

		/** The widget alone in a window of that size, laid out. */
		TSharedRef<SWidget> Show(const TSharedRef<SWidget>& Widget, FVector2D Size = FVector2D(120.0, 120.0))
		{
			// Replaces the window of an earlier Show, so only the widget shown last keeps its
			// window through the fixture.
			Window = SNew(SWindow).ClientSize(Size).ScreenPosition(FVector2D(0.0, 0.0))[Widget];
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			FSlateApplication::Get().Tick();
			return Widget;
		}

		static FPointerEvent Wheel(bool bControl, float Delta)
		{
			return FPointerEvent(FVector2D(0.0, 0.0), FVector2D(0.0, 0.0), TSet<FKey>(), EKeys::Invalid, Delta, FModifierKeysState(false, bControl, false));
		}

		// Goes through the parents, since a collapsed parent hides a child that is itself visible.
		// A null widget counts as shown.
		static bool Shows(const TSharedPtr<SWidget>& Widget)
		{
			for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
			{
				if (!At->GetVisibility().IsVisible()) { return false; }
			}
			return true;
		}

		static FSlateRect Rect(const TSharedPtr<SWidget>& Widget) { return FTeskuTaggedWidget::ScreenRect(*Widget); }
		static FString TextOf(const TSharedRef<SWidget>& Widget) { return StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString(); }

		int32 Events = 0;
		FDelegateHandle Handle;
		TSharedPtr<SWindow> Window;
	};
}

TEST_F(FTeskuLibraryTileTest, TheScaleIsClampedAndEachRealChangeRaisesOneEvent)
{
	// The range is 0.6 to 2.0, so 5 becomes 2.0 and 0 becomes 0.6. The false asks for no save,
	// which is why the stored value is still 1.0 after both.
	TeskuLibraryWidgets::SetTileScale(5.0f, false);
	EXPECT_FLOAT_EQ(TeskuLibraryWidgets::GetTileScale(), 2.0f);
	EXPECT_EQ(Events, 1);
	TeskuLibraryWidgets::SetTileScale(0.0f, false);
	EXPECT_FLOAT_EQ(TeskuLibraryWidgets::GetTileScale(), 0.6f);
	EXPECT_EQ(Events, 2);
	EXPECT_FLOAT_EQ(Stored(), 1.0f) << "no save asked";

	// 0.6009 is 0.0009 away from 0.6, too little for an event, yet the value is taken: the check
	// after the NaN finds 0.6009.
	TeskuLibraryWidgets::SetTileScale(0.6009f, true);
	EXPECT_EQ(Events, 2) << "0.001 or less is no change";
	TeskuLibraryWidgets::SetTileScale(std::numeric_limits<float>::quiet_NaN(), true);
	EXPECT_FLOAT_EQ(TeskuLibraryWidgets::GetTileScale(), 0.6009f) << "a NaN changes nothing";
	EXPECT_EQ(Events, 2);
	TeskuLibraryWidgets::SetTileScale(1.25f, true);
	EXPECT_EQ(Events, 3);
	EXPECT_FLOAT_EQ(Stored(), 1.25f);

	// Each pair is a stored value and what a reload makes of it. Zero, a negative number and NaN
	// count as no setting and give 1.0, while a positive value is clamped: 5.0 to 2.0 and 0.3 to
	// 0.6.
	const float StoredCases[][2] = {{0.0f, 1.0f}, {5.0f, 2.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {-3.0f, 1.0f}, {0.3f, 0.6f}, {1.5f, 1.5f}};
	for (const auto& Case : StoredCases)
	{
		Stored() = Case[0];
		TeskuLibraryWidgets::ReloadTileScale();
		EXPECT_FLOAT_EQ(TeskuLibraryWidgets::GetTileScale(), Case[1]) << Case[0];
	}
}

TEST_F(FTeskuLibraryTileTest, ControlAndTheWheelStepTheScaleAndSaveIt)
{
	struct FCase
	{
		float From;
		bool bControl;
		float Delta;
		bool bHandled;
		float To;
		int32 NewEvents;
	};
	// Only the sign of the wheel counts: a delta of -120 is still one step of 0.1, from 1.0 to
	// 0.9. Without Ctrl, or with a delta near zero, the event is left unhandled. At either limit
	// it is handled although nothing changes, so no event is raised there.
	const FCase Cases[] = {
		{0.6f, true, 1.0f, true, 0.7f, 1},
		{1.0f, true, -120.0f, true, 0.9f, 1},
		{1.0f, false, 1.0f, false, 1.0f, 0},
		{1.0f, true, 1e-9f, false, 1.0f, 0},
		{0.6f, true, -1.0f, true, 0.6f, 0},
		{2.0f, true, 1.0f, true, 2.0f, 0},
	};
	for (const FCase& Case : Cases)
	{
		TeskuLibraryWidgets::SetTileScale(Case.From, true);
		// Read after the scale is set, because setting it may itself raise an event.
		const int32 Before = Events;
		EXPECT_EQ(TeskuLibraryWidgets::HandleScaleWheel(Wheel(Case.bControl, Case.Delta)), Case.bHandled) << Case.From << " " << Case.Delta;
		EXPECT_NEAR(TeskuLibraryWidgets::GetTileScale(), Case.To, 0.001f) << Case.From << " " << Case.Delta;
		EXPECT_EQ(Events - Before, Case.NewEvents) << Case.From << " " << Case.Delta;
		// Holds for the unhandled cases too: From was saved above, and To equals it.
		EXPECT_NEAR(Stored(), Case.To, 0.001f) << "a step is saved at once";
	}
}

TEST_F(FTeskuLibraryTileTest, ASliderDragRaisesAnEventPerValueAndSavesWhenLetGo)
{
	const TSharedRef<SWidget> Row = Show(TeskuLibraryWidgets::MakeScaleSlider(TEXT("Library.TileSize")), FVector2D(300.0, 40.0));
	const TSharedRef<SSlider> Slider = StaticCastSharedRef<SSlider>(TeskuUi::FindTagged(Row, TEXT("Library.TileSize")).ToSharedRef());
	EXPECT_FLOAT_EQ(Slider->GetMinValue(), 0.6f);
	EXPECT_FLOAT_EQ(Slider->GetMaxValue(), 2.0f);
	EXPECT_TRUE(Slider->GetMouseUsesStep());
	EXPECT_FLOAT_EQ(Slider->GetValue(), 1.0f);
	EXPECT_EQ(Row->GetToolTipText().ToString(), TEXT("Thumbnail size (or Ctrl + mouse wheel over the grid)"));

	// The slider may be moved by mouse or by controller, and both must hold back the save until
	// the end.
	for (const bool bController : {false, true})
	{
		Stored() = 1.0f;
		// Puts the live scale back to 1.0, since the first pass left it at 1.8. The event this may
		// raise comes before the count is read.
		TeskuLibraryWidgets::SetTileScale(1.0f, false);
		const int32 Before = Events;
		for (const float Value : {1.2f, 1.5f, 1.8f}) { ASSERT_TRUE(FSlateControlTesting::SetSliderValue(Slider, Value, false, bController)); }
		EXPECT_EQ(Events - Before, 3) << "one event per value";
		EXPECT_FLOAT_EQ(Stored(), 1.0f) << "nothing saved during the drag";
		// Ending the capture is what writes the value: three values were set, and only the last
		// one, 1.8, is stored.
		Slider->EndCapture();
		EXPECT_NEAR(Stored(), 1.8f, 0.001f) << (bController ? "controller" : "mouse") << " let go: saved once";
		EXPECT_NEAR(Slider->GetValue(), 1.8f, 0.001f);
	}

	// Icon 14 px, 4 px, then the 84 px slider.
	const TSharedRef<SWidget> Icon = FSlateTesting::FindAllByType(Row, TEXT("SImage"))[0];
	const FSlateRect IconRect = Rect(Icon);
	EXPECT_NEAR(IconRect.Right - IconRect.Left, 14.0, 0.01);
	EXPECT_NEAR(IconRect.Bottom - IconRect.Top, 14.0, 0.01);
	EXPECT_NEAR(Rect(Slider).Left - IconRect.Right, 4.0, 0.01);
	EXPECT_NEAR(Rect(Slider).Right - Rect(Slider).Left, 84.0, 0.01);
}

TEST_F(FTeskuLibraryTileTest, TheOverlayAndTheBadgeFollowTheTransfer)
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const TSharedRef<SWidget> Badge = TeskuLibraryWidgets::MakeNotInProjectBadge(TEXT("a1"), true);
	const TSharedRef<SWidget> Overlay = TeskuLibraryWidgets::MakeTransferOverlay(TEXT("a1"));
	// Both go into one window, so a single tick updates the badge and the overlay together.
	Show(SNew(SOverlay) + SOverlay::Slot()[Overlay] + SOverlay::Slot().HAlign(HAlign_Left).VAlign(VAlign_Top)[Badge]);
	const TSharedRef<SOverlay> Layers = StaticCastSharedRef<SOverlay>(Overlay);
	// The test relies on the order of the overlay's layers: the progress panel first, then the
	// marker for a failed transfer.
	const TSharedRef<SWidget> Panel = Layers->GetChildren()->GetChildAt(0);
	const TSharedRef<SWidget> Marker = Layers->GetChildren()->GetChildAt(1);
	const TSharedRef<SProgressBar> Bar = StaticCastSharedRef<SProgressBar>(FSlateTesting::FindFirstByType(Overlay, TEXT("SProgressBar")).ToSharedRef());
	const TSharedRef<SImage> StateIcon = StaticCastSharedRef<SImage>(FSlateTesting::FindAllByType(Panel, TEXT("SImage"))[0]);
	const TSharedRef<SWidget> Status = FSlateTesting::FindAllByType(Panel, TEXT("STextBlock"))[0];

	struct FCase
	{
		ETeskuTransferState State;
		// Below zero means that the progress is not known: Downloading with -1 reads
		// "Downloading..." without a number.
		float Fraction;
		const TCHAR* Message;
		bool bBadge;
		bool bPanel;
		// Null where the panel is hidden, as the icon is compared only while it shows.
		const TCHAR* Icon;
		const TCHAR* Text;
		// Unset means a bar without a percentage, which Slate draws as a moving marquee. Queued
		// has a percentage of 0 instead, an empty bar.
		TOptional<float> Percent;
		bool bMarker;
	};
	// 0.999 reads 99% because the percentage is cut and not rounded, so 100% can't appear early.
	// Done looks like None: the overlay goes and the badge comes back. Failed shows neither panel
	// nor badge, just the marker.
	const FCase Cases[] = {
		{ETeskuTransferState::None, -1.0f, TEXT(""), true, false, nullptr, TEXT(""), {}, false},
		{ETeskuTransferState::Queued, -1.0f, TEXT(""), false, true, TEXT("Icons.Download"), TEXT("Waiting to download"), 0.0f, false},
		{ETeskuTransferState::Downloading, 0.999f, TEXT(""), false, true, TEXT("Icons.Download"), TEXT("Downloading 99%"), 0.999f, false},
		{ETeskuTransferState::Downloading, 0.0f, TEXT(""), false, true, TEXT("Icons.Download"), TEXT("Downloading 0%"), 0.0f, false},
		{ETeskuTransferState::Downloading, -1.0f, TEXT(""), false, true, TEXT("Icons.Download"), TEXT("Downloading..."), {}, false},
		{ETeskuTransferState::Importing, 1.0f, TEXT(""), false, true, TEXT("Icons.Import"), TEXT("Importing..."), {}, false},
		{ETeskuTransferState::Done, 1.0f, TEXT(""), true, false, nullptr, TEXT(""), {}, false},
		{ETeskuTransferState::Failed, -1.0f, TEXT("The package would not download."), false, false, nullptr, TEXT(""), {}, true},
	};
	for (const FCase& Case : Cases)
	{
		Library.SetTransfer(TEXT("a1"), Case.State, Case.Fraction, Case.Message);
		// The widgets were built once before the loop, so this tick is what brings the new state
		// to them.
		FSlateApplication::Get().Tick();
		const std::string Label = std::to_string((int)Case.State) + " " + std::to_string(Case.Fraction);
		EXPECT_EQ(Shows(Badge), Case.bBadge) << Label;
		EXPECT_EQ(Shows(Panel), Case.bPanel) << Label;
		EXPECT_EQ(Shows(Marker), Case.bMarker) << Label;
		// Checked for hidden panels as well: the status is empty there, so no old text is left
		// behind.
		EXPECT_EQ(TextOf(Status), Case.Text) << Label;
		EXPECT_EQ(TeskuLibraryWidgets::TransferStatusText(TEXT("a1")).ToString(), Case.Text) << Label;
		if (Case.bPanel)
		{
			EXPECT_EQ(Panel->GetVisibility(), EVisibility::HitTestInvisible) << "clicks go through to the tile";
			EXPECT_EQ(StateIcon->GetImageBrush(), FAppStyle::GetBrush(Case.Icon)) << Label;
			EXPECT_EQ(Bar->GetPercent(), Case.Percent) << Label;
		}
	}
	// The last case left "a1" failed, so the tip carries its message. With an empty message, as
	// below, the line break in front stays.
	EXPECT_EQ(Marker->GetToolTipText().ToString(), TEXT("The package would not download.\nDouble-click or Import to try again."));
	Library.SetTransfer(TEXT("a1"), ETeskuTransferState::Failed, -1.0f, FString());
	EXPECT_EQ(TeskuLibraryWidgets::TransferFailedTip(TEXT("a1")).ToString(), TEXT("\nDouble-click or Import to try again."));

	// The failed marker lies 3 px above the bottom; the bar is 6 px high.
	FSlateApplication::Get().Tick();
	EXPECT_NEAR(Rect(Overlay).Bottom - Rect(Marker).Bottom, 3.0, 0.01);
	// The bar has a layout only while the panel shows, so the transfer leaves the failed state
	// before it is measured.
	Library.SetTransfer(TEXT("a1"), ETeskuTransferState::Queued, -1.0f, FString());
	FSlateApplication::Get().Tick();
	EXPECT_NEAR(Rect(Bar).Bottom - Rect(Bar).Top, 6.0, 0.01);
	// An id the service never heard of reads as no transfer.
	EXPECT_TRUE(Library.GetTransfer(TEXT("unknown")).State == ETeskuTransferState::None);
}

TEST_F(FTeskuLibraryTileTest, TheBadgeLabelShowsFromAScaleOfNineTenths)
{
	struct FCase
	{
		float Scale;
		bool bDraggable;
		const TCHAR* Label;
		bool bLabel;
	};
	// 0.85 and 0.9 lie on either side of the limit, and 0.9 itself already shows the label. The
	// wording depends on whether the tile can be dragged, not on the scale.
	const FCase Cases[] = {
		{0.85f, true, TEXT("Drag to place"), false},
		{0.9f, true, TEXT("Drag to place"), true},
		{1.0f, false, TEXT("Not imported"), true},
	};
	for (const FCase& Case : Cases)
	{
		// "a1" has no transfer here, so the badge itself shows and only the scale decides about
		// its label.
		TeskuLibraryWidgets::SetTileScale(Case.Scale, false);
		const TSharedRef<SWidget> Badge = Show(TeskuLibraryWidgets::MakeNotInProjectBadge(TEXT("a1"), Case.bDraggable));
		const TSharedRef<SWidget> Label = FSlateTesting::FindAllByType(Badge, TEXT("STextBlock"))[0];
		EXPECT_EQ(TextOf(Label), Case.Label);
		EXPECT_EQ(Shows(Label), Case.bLabel) << Case.Scale;
		EXPECT_TRUE(Shows(FSlateTesting::FindAllByType(Badge, TEXT("SImage"))[0])) << "the cloud always shows";
		EXPECT_TRUE(Badge->GetToolTipText().ToString().StartsWith(TEXT("In your Tesku library, not in this project yet.")));
		EXPECT_EQ(Badge->GetToolTipText().ToString().Contains(TEXT("Drag it into the level")), Case.bDraggable);
	}
}

TEST_F(FTeskuLibraryTileTest, TheDragShowsThreeThumbnailsAndCountsTheRest)
{
	// Five ids give three thumbnails and "+2" for the other two. Three ids fit exactly and need no
	// count, and no ids still give a label.
	const struct { TArray<FString> Ids; int32 Thumbnails; const TCHAR* Count; } Cases[] = {
		{{TEXT("a")}, 1, nullptr},
		{{TEXT("a"), TEXT("b"), TEXT("c")}, 3, nullptr},
		{{TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e")}, 3, TEXT("+2")},
		{{}, 0, nullptr},
	};
	for (const auto& Case : Cases)
	{
		const TSharedRef<FTeskuTileDragOp> Drag = FTeskuTileDragOp::New({}, Case.Ids, FText::FromString(TEXT("Drop to place")));
		const TSharedRef<SWidget> Decorator = Drag->GetDefaultDecorator().ToSharedRef();
		EXPECT_EQ(FSlateTesting::FindAllByType(Decorator, TEXT("STeskuThumbnail")).Num(), Case.Thumbnails) << Case.Ids.Num();
		// The thumbnails' own status lines are texts too: the count is the one starting with "+".
		const TArray<TSharedRef<SWidget>> Texts = FSlateTesting::FindAllByType(Decorator, TEXT("STextBlock"));
		const TArray<TSharedRef<SWidget>> Counts = Texts.FilterByPredicate([this](const TSharedRef<SWidget>& Text) { return TextOf(Text).StartsWith(TEXT("+")); });
		ASSERT_EQ(Counts.Num(), Case.Count ? 1 : 0) << Case.Ids.Num();
		if (Case.Count) { EXPECT_EQ(TextOf(Counts[0]), Case.Count); }
		// The label comes after the thumbnails and the count, so it is the last text.
		EXPECT_EQ(TextOf(Texts.Last()), TEXT("Drop to place"));
		// The drag keeps every id, including those that are only counted.
		EXPECT_EQ(Drag->GetAssetIds(), Case.Ids);
	}

	// A long label wraps within 260 px.
	const FText Long = FText::FromString(TEXT("Drop to download and place: a placeholder stands in until each arrives, then the assets take their places one by one."));
	// The window is 600 px wide, so it is the label's own limit that wraps the text and not the
	// window.
	const TSharedRef<SWidget> Decorator = Show(FTeskuTileDragOp::New({}, {TEXT("a")}, Long)->GetDefaultDecorator().ToSharedRef(), FVector2D(600.0, 300.0));
	const TSharedRef<SWidget> Label = FSlateTesting::FindAllByType(Decorator, TEXT("STextBlock")).Last();
	EXPECT_LE(Label->GetDesiredSize().X, 260.0);
	EXPECT_GT(Rect(Label).Bottom - Rect(Label).Top, 20.0) << "more than one line";
}

TEST_F(FTeskuLibraryTileTest, TheDragIsAnAssetDragAndADropAnywhereEmptiesTheStagedRecords)
{
	const TSharedRef<FTeskuTileDragOp> Drag = FTeskuTileDragOp::New({}, {TEXT("a")}, FText::FromString(TEXT("Drop")));
	// Names match in either letter case. The drag answers for itself, for the asset drag and for
	// the decorated drag, but not for FDragDropOperation or an empty name.
	const struct { const TCHAR* Type; bool bIs; } Types[] = {
		{TEXT("FTeskuTileDragOp"), true}, {TEXT("fteskutiledragop"), true}, {TEXT("FAssetDragDropOp"), true}, {TEXT("FASSETDRAGDROPOP"), true},
		{TEXT("FDecoratedDragDropOp"), true}, {TEXT("fdecorateddragdropop"), true}, {TEXT("FExternalDragOperation"), false},
		{TEXT("FDragDropOperation"), false}, {TEXT(""), false},
	};
	for (const auto& Case : Types) { EXPECT_EQ(Drag->IsOfTypeImpl(Case.Type), Case.bIs) << Utf8(Case.Type); }
	// This is the question a drop target for assets asks, so it is what lets a tile pass as an
	// ordinary asset drag.
	EXPECT_TRUE(Drag->IsOfType<FAssetDragDropOp>());

	// The unhandled drop comes first, so WasDropped is shown to be set even when no target took
	// the drag.
	for (const bool bHandled : {false, true})
	{
		FTeskuDropAsset Staged;
		Staged.AssetId = TEXT("a");
		// Staged again in each pass, since the drop before it emptied the list.
		PendingPlaceDrops().SetDraggedAssets({Staged});
		Drag->OnDrop(bHandled, FPointerEvent());
		EXPECT_TRUE(PendingPlaceDrops().Dragged.IsEmpty()) << bHandled;
		EXPECT_TRUE(Drag->WasDropped());
	}
}
