/*
 * Builds the badge and the overlay that show an asset's transfer on its library tile. The widgets
 * capture only the asset id, and their lambdas ask the library service for the current transfer
 * each time Slate evaluates them, so no event has to reach the tile. The state decides what is
 * seen: the badge for None and Done, the progress layer while running, the red strip after a
 * failure. Colours, fonts and the badge's label are fixed when the widgets are built.
 */
#include "UI/Kit/TeskuTransferOverlay.h"

#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateTypes.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuTileScale.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"

// TeskuTileScale.cpp uses this same text namespace, so a key must not be reused there with
// different words.
#define LOCTEXT_NAMESPACE "TeskuLibraryWidgets"

namespace Tesku::Private::TransferOverlay
{
	constexpr float BadgeIconSize = 12.0f;
	// Compared with the tile scale: at 0.85 the label is hidden, at exactly 0.9 it shows.
	constexpr float BadgeLabelScale = 0.9f;
	constexpr float BarHeight = 6.0f;

	// Returns a copy, so a caller that needs the state together with the fraction should call once
	// and read both from that copy.
	FTeskuTransfer TransferOf(const FString& AssetId)
	{
		return FTeskuLibraryService::Get().GetTransfer(AssetId);
	}

	// None, Done and Failed count as not running; a new state that should show progress has to be
	// added here.
	bool IsRunning(ETeskuTransferState State)
	{
		return State == ETeskuTransferState::Queued || State == ETeskuTransferState::Downloading || State == ETeskuTransferState::Importing;
	}

	/** The editor's bar with a plain fill, so the accent colour shows as it is; made once. */
	const FProgressBarStyle& BarStyle()
	{
		// Static for lifetime as well as cost: SProgressBar keeps a pointer to its style, which
		// must outlive every bar built with it.
		static const FProgressBarStyle Style = []()
		{
			FProgressBarStyle Made = FAppStyle::GetWidgetStyle<FProgressBarStyle>(TEXT("ProgressBar"));
			Made.SetFillImage(*FAppStyle::GetBrush(TEXT("WhiteBrush")));
			return Made;
		}();
		return Style;
	}

	const FSlateBrush* IconBrush(const TCHAR* Name) { return FAppStyle::GetBrush(Name); }
}

// The same text serves as the overlay's live caption, so it is worked out anew from one copy of
// the transfer on each call.
FText TeskuLibraryWidgets::TransferStatusText(const FString& AssetId)
{
	const FTeskuTransfer Transfer = Tesku::Private::TransferOverlay::TransferOf(AssetId);
	switch (Transfer.State)
	{
	case ETeskuTransferState::Queued:
		return LOCTEXT("Queued", "Waiting to download");
	case ETeskuTransferState::Downloading:
		// A negative fraction stands for unknown progress and drops the number. The percentage is
		// rounded down, so 0.429 reads 42% and 0.999 reads 99%, not 100%.
		return Transfer.Fraction >= 0.0f
			? FText::Format(LOCTEXT("DownloadingPct", "Downloading {0}%"), FText::AsNumber(FMath::FloorToInt(Transfer.Fraction * 100.0f)))
			: LOCTEXT("Downloading", "Downloading...");
	case ETeskuTransferState::Importing:
		return LOCTEXT("Importing", "Importing...");
	// Failed ends here too; its text comes from the red strip and TransferFailedTip instead.
	default:
		return FText::GetEmpty();
	}
}

// The message is put in as it stands, without translation; only the advice after it is localised.
FText TeskuLibraryWidgets::TransferFailedTip(const FString& AssetId)
{
	return FText::Format(LOCTEXT("FailedTip", "{0}\nDouble-click or Import to try again."),
		FText::FromString(Tesku::Private::TransferOverlay::TransferOf(AssetId).Message));
}

// bDraggable changes only the wording of the tip and the label; starting the drag is not handled
// here. The style set must exist already, because FTeskuStyle::Get asserts otherwise.
TSharedRef<SWidget> TeskuLibraryWidgets::MakeNotInProjectBadge(const FString& AssetId, bool bDraggable)
{
	using namespace Tesku::Private::TransferOverlay;
	const FText Tip = bDraggable
		? LOCTEXT("NotInProjectDragTip", "In your Tesku library, not in this project yet. Drag it into the level: a placeholder stands where you drop it while it downloads, then the asset takes its place. Or double-click (or Import) to bring it in in front of you.")
		: LOCTEXT("NotInProjectTip", "In your Tesku library, not in this project yet. Import it (double-click, or Import) to download it.");
	// Small tiles show the icon alone; decided when the badge is built.
	const EVisibility LabelVisibility = GetTileScale() < BadgeLabelScale ? EVisibility::Collapsed : EVisibility::Visible;
	return SNew(SBorder)
		.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")))
		.Padding(FMargin(4.0f, 1.0f, 4.0f, 1.0f))
		.ToolTipText(Tip)
		.Visibility_Lambda([AssetId]()
		{
			// In the other states the badge gives way to the overlay. It is Visible rather than
			// hit-test invisible so that its tooltip can appear.
			const ETeskuTransferState State = TransferOf(AssetId).State;
			return State == ETeskuTransferState::None || State == ETeskuTransferState::Done ? EVisibility::Visible : EVisibility::Collapsed;
		})
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				SNew(SImage)
				.Image(IconBrush(TEXT("Icons.Cloud")))
				.DesiredSizeOverride(FVector2D(BadgeIconSize, BadgeIconSize))
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(3.0f, 0.0f, 0.0f, 0.0f))
			[
				SNew(STextBlock)
				.Visibility(LabelVisibility)
				.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.Text(bDraggable ? LOCTEXT("NotInProjectDrag", "Drag to place") : LOCTEXT("NotInProject", "Not imported"))
			]
		];
}

// Two layers share the tile, and since a transfer has one state, at most one of them shows. The
// progress layer dims the picture with 60% black and lets the mouse through; the failed strip does
// take the mouse, which its tooltip needs.
TSharedRef<SWidget> TeskuLibraryWidgets::MakeTransferOverlay(const FString& AssetId)
{
	using namespace Tesku::Private::TransferOverlay;
	// Read once at build time, so the style set must have been created before the first tile is.
	const FLinearColor Accent = FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"));
	const FLinearColor Danger = FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Danger"));
	const FSlateFontInfo Small = FAppStyle::GetFontStyle(TEXT("SmallFont"));
	return SNew(SOverlay)
		+ SOverlay::Slot()
		[
			SNew(SBorder)
			.BorderImage(FAppStyle::GetBrush(TEXT("WhiteBrush")))
			.BorderBackgroundColor(FLinearColor(0.0f, 0.0f, 0.0f, 0.6f))
			.Padding(FMargin(8.0f, 6.0f, 8.0f, 6.0f))
			// Hit-test invisible: a double-click goes through to the tile below.
			.Visibility_Lambda([AssetId]() { return IsRunning(TransferOf(AssetId).State) ? EVisibility::HitTestInvisible : EVisibility::Collapsed; })
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().FillHeight(1.0f).HAlign(HAlign_Center).VAlign(VAlign_Center)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center)
					[
						SNew(SImage)
						.ColorAndOpacity(FLinearColor::White)
						.Image_Lambda([AssetId]()
						{
							// Queued shows the download icon as well, since only Importing has its
							// own.
							return IconBrush(TransferOf(AssetId).State == ETeskuTransferState::Importing ? TEXT("Icons.Import") : TEXT("Icons.Download"));
						})
					]
					+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center).Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
					[
						SNew(STextBlock)
						.Font(Small)
						.ColorAndOpacity(FLinearColor::White)
						.Justification(ETextJustify::Center)
						.Text_Lambda([AssetId]() { return TransferStatusText(AssetId); })
					]
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SBox)
					.HeightOverride(BarHeight)
					[
						SNew(SProgressBar)
						.Style(&BarStyle())
						.FillColorAndOpacity(Accent)
						.Percent_Lambda([AssetId]() -> TOptional<float>
						{
							// State and fraction are taken from one copy so that they belong
							// together.
							const FTeskuTransfer Transfer = TransferOf(AssetId);
							// An empty bar, not the marquee, tells waiting apart from work of
							// unknown length.
							if (Transfer.State == ETeskuTransferState::Queued) { return 0.0f; }
							// A fraction of 0.42 fills 42% of the bar. An unknown fraction and the
							// Importing state both fall through to the marquee.
							if (Transfer.State == ETeskuTransferState::Downloading && Transfer.Fraction >= 0.0f) { return Transfer.Fraction; }
							// Unset: the bar runs its marquee.
							return TOptional<float>();
						})
					]
				]
			]
		]
		+ SOverlay::Slot().HAlign(HAlign_Fill).VAlign(VAlign_Bottom).Padding(3.0f)
		[
			SNew(SBorder)
			.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")))
			.Padding(FMargin(5.0f, 1.0f, 5.0f, 1.0f))
			.Visibility_Lambda([AssetId]() { return TransferOf(AssetId).State == ETeskuTransferState::Failed ? EVisibility::Visible : EVisibility::Collapsed; })
			.ToolTipText_Lambda([AssetId]() { return TransferFailedTip(AssetId); })
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 3.0f, 0.0f))
				[
					SNew(SImage)
					.Image(IconBrush(TEXT("Icons.Error")))
					.DesiredSizeOverride(FVector2D(BadgeIconSize, BadgeIconSize))
					.ColorAndOpacity(Danger)
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(STextBlock)
					.Font(Small)
					.ColorAndOpacity(Danger)
					.Text(LOCTEXT("Failed", "Download failed"))
				]
			]
		];
}

#undef LOCTEXT_NAMESPACE
