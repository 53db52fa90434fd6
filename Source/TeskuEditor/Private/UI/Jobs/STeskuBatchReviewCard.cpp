// The review card of an item awaiting review: its preview, key and stage, and Approve and Reject,
// each one batch_review decision noted as coming from the tab.
#include "UI/Jobs/STeskuBatches.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Styling/SlateStyle.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuBatches"

namespace Tesku::Private::BatchReviewCard
{
	/** The preview side, in Slate units, and the size the picture is decoded for. */
	const float PreviewSize = 64.0f;
	const int32 PreviewPixels = 128;

	/** The picture of the review file, or the placeholder when there is none or it does not load. Asked
	 *  for at every paint: the cache owns its brushes and may drop one. */
	const FSlateBrush* PreviewBrush(const FString& ReviewFile)
	{
		const FSlateBrush* Picture = ReviewFile.IsEmpty() ? nullptr : FTeskuThumbnailCache::Get().FindOrLoad(ReviewFile, PreviewPixels);
		return Picture ? Picture : FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.placeholder"));
	}
}

TSharedRef<SWidget> STeskuBatches::MakeReviewCard(const FString& BatchId, const TSharedPtr<FJsonObject>& Item)
{
	using namespace Tesku::Private::BatchReviewCard;
	const FString ItemId = StringFieldOr(Item, TEXT("item_id"));
	const FString Stage = StringFieldOr(Item, TEXT("stage"));
	const FString ReviewFile = StringFieldOr(ObjectFieldOr(Item, TEXT("outputs")), TEXT("review_file"));
	const FText Ending = ReviewFile.IsEmpty() ? LOCTEXT("NoPreview", " (no preview: check it in Tesku Studio)") : FText::GetEmpty();

	const TSharedRef<SHorizontalBox> Card = SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
		[
			SNew(SBorder)
			.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Thumb")))
			.Padding(FMargin(2.0f))
			[
				SNew(SBox).WidthOverride(PreviewSize).HeightOverride(PreviewSize)[SNew(SImage).Image_Lambda([ReviewFile]() { return PreviewBrush(ReviewFile); })]
			]
		]
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(StringFieldOr(Item, TEXT("key"))))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock)
				.AutoWrapText(true)
				.ColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.InkSecondary")))
				.Text(FText::Format(LOCTEXT("ReadyForReview", "{0} ready for review{1}"), FText::FromString(Stage), Ending))
			]
		];
	// A decision needs the item's id: without one the card only shows what waits.
	if (ItemId.IsEmpty()) { return Card; }

	Card->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.ButtonColorAndOpacity(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent")))
			.ToolTipText(LOCTEXT("ApproveTip", "Approve this result: its next stage starts (batch_review approve)"))
			.OnClicked(this, &STeskuBatches::OnReviewDecision, BatchId, ItemId, FString(TEXT("approve")))
			[
				MakeIconLabel(TEXT("Tesku.Icon.create_check"), LOCTEXT("Approve", "Approve"))
			], TEXT("Batches.Approve.") + ItemId)
	];
	Card->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("RejectTip", "Reject this result: the item stops, and so do the items that depend on it (batch_review reject)"))
			.OnClicked(this, &STeskuBatches::OnReviewDecision, BatchId, ItemId, FString(TEXT("reject")))
			[
				MakeIconLabel(TEXT("Tesku.Icon.create_remove"), LOCTEXT("Reject", "Reject"))
			], TEXT("Batches.Reject.") + ItemId)
	];
	return Card;
}

FReply STeskuBatches::OnReviewDecision(FString BatchId, FString ItemId, FString Decision)
{
	const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("item_id"), ItemId);
	Entry->SetStringField(TEXT("decision"), Decision);
	Entry->SetStringField(TEXT("note"), ReviewNote);
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("batch_id"), BatchId);
	Params->SetArrayField(TEXT("decisions"), {MakeShared<FJsonValueObject>(Entry)});
	RunCommand(TEXT("batch_review"), Params);
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
