// The Jobs tab's batch cards: the header with the state chip and Pause/Resume and Cancel, the counts
// line, the pause reason, a review card per item awaiting review and a row per held or failed item.
#include "UI/Jobs/STeskuBatches.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

// Turns a batch's JSON into Slate widgets and sends button presses back as commands. MakeBatchCard
// builds the header and counts, then passes entries awaiting review to MakeReviewCard and held or
// failed ones to MakeItemRow, counting both kinds as it goes. Texts, colours and button visibility
// are fixed from the JSON at that moment, so a changed state shows only once the card is built
// again. The control buttons carry the batch id, an action word and a list of item ids to
// OnBatchControl, where an empty list means the whole batch.
#define LOCTEXT_NAMESPACE "STeskuBatches"

namespace Tesku::Private::BatchCards
{
	FLinearColor StyleColor(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }

	// Compares whole words without regard to case, so "Paused" matches "paused" but
	// "paused_by_user" doesn't.
	bool IsOneOf(const FString& Word, std::initializer_list<const TCHAR*> Words)
	{
		for (const TCHAR* Each : Words)
		{
			if (Word.Equals(Each, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	/** A count as the line shows it: a finite number, its whole part held to the 32-bit range; anything else 0. */
	int32 CountOf(const TSharedPtr<FJsonValue>& Value)
	{
		// A number sent as a string, such as "7", also counts as 0, since only the JSON number
		// type is accepted.
		if (!Value.IsValid() || Value->Type != EJson::Number) { return 0; }
		const double Number = Value->AsNumber();
		// Clamping can't be relied on to fix NaN, and casting NaN to an integer is undefined, so
		// it has to be dropped before the cast.
		if (!FMath::IsFinite(Number)) { return 0; }
		// The clamp comes before the cast because converting a double outside the int32 range is
		// undefined. 3.9 becomes 3, -2.5 becomes -2 and 1e12 becomes 2147483647.
		return (int32)FMath::Clamp(FMath::TruncToDouble(Number), (double)MIN_int32, (double)MAX_int32);
	}

	// An item with key "wall_01" held at the apply stage reads "wall_01 (apply, held)".
	FText ItemRowTitle(const FString& Key, const FString& Stage, bool bHeld)
	{
		return FText::Format(LOCTEXT("Attention", "{0} ({1}, {2})"), FText::FromString(Key), FText::FromString(Stage),
			FText::FromString(bHeld ? TEXT("held") : TEXT("failed")));
	}
}

TSharedRef<SWidget> STeskuBatches::MakeStateChip(const FString& Text, const FSlateColor& Color)
{
	return SNew(SBorder)
		.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")))
		.Padding(FMargin(6.0f, 1.0f))
		[
			SNew(STextBlock).Text(FText::FromString(Text)).ColorAndOpacity(Color)
		];
}

// Serves as the colour table for the state chip. "active", an empty state and any word not listed
// fall through to the accent colour, so a new state still gets a readable chip.
FSlateColor STeskuBatches::BatchStateColor(const FString& State)
{
	using namespace Tesku::Private::BatchCards;
	if (IsOneOf(State, {TEXT("done"), TEXT("succeeded")})) { return StyleColor(TEXT("Tesku.Colors.Ok")); }
	if (IsOneOf(State, {TEXT("paused"), TEXT("held"), TEXT("awaiting_review")})) { return StyleColor(TEXT("Tesku.Colors.Warn")); }
	if (IsOneOf(State, {TEXT("cancelled"), TEXT("failed")})) { return StyleColor(TEXT("Tesku.Colors.Danger")); }
	return StyleColor(TEXT("Tesku.Colors.Accent"));
}

// Builds one piece per entry, whatever its name, so a new kind of count appears without a change
// here. Counts of 3 for "in_progress" and 12 for "done" become "3 in progress" and "12 done" with
// a middle dot between them. Without a counts object the line is empty.
FString STeskuBatches::CountsLine(const TSharedPtr<FJsonObject>& Batch)
{
	const TSharedPtr<FJsonObject> Counts = ObjectFieldOr(Batch, TEXT("counts"));
	if (!Counts.IsValid()) { return FString(); }
	TArray<FString> Pieces;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Counts->Values)
	{
		Pieces.Add(FString::Printf(TEXT("%s %s"), *TeskuUi::Number(Tesku::Private::BatchCards::CountOf(Entry.Value)), *Entry.Key.Replace(TEXT("_"), TEXT(" "))));
	}
	return FString::Join(Pieces, TEXT("  \u00B7  "));
}

// Adds the parts from top to bottom: header, counts, pause reason, review cards, then item rows.
// Missing ids or names don't stop the card from being built.
TSharedRef<SWidget> STeskuBatches::MakeBatchCard(const TSharedPtr<FJsonObject>& Batch)
{
	using namespace Tesku::Private::BatchCards;
	const FString BatchId = StringFieldOr(Batch, TEXT("batch_id"));
	const FString Name = StringFieldOr(Batch, TEXT("name"));
	const FString State = StringFieldOr(Batch, TEXT("state"));
	const FString PausedReason = StringFieldOr(Batch, TEXT("paused_reason"));
	const bool bPaused = State.Equals(TEXT("paused"), ESearchCase::IgnoreCase);
	// Only a paused or active batch can be controlled. In every other state the header buttons are
	// built but collapsed, so they take no room.
	const bool bHasControls = bPaused || State.Equals(TEXT("active"), ESearchCase::IgnoreCase);
	const EVisibility ControlsVisibility = bHasControls ? EVisibility::Visible : EVisibility::Collapsed;

	const TSharedRef<SVerticalBox> Body = SNew(SVerticalBox);
	// A batch without a name is titled with the first eight characters of its id. The paused flag
	// picks Resume or Pause for the one shared slot, and the empty item list given to each header
	// button makes the action apply to the whole batch. The tags end in the batch id to keep the
	// buttons of different cards apart.
	Body->AddSlot().AutoHeight()
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock)
			.Font(FAppStyle::GetFontStyle(TEXT("BoldFont")))
			.Text(FText::FromString(Name.IsEmpty() ? FString::Printf(TEXT("Batch %s"), *BatchId.Left(8)) : Name))
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f))[MakeStateChip(State, BatchStateColor(State))]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(2.0f, 0.0f))
		[
			bPaused
				? TeskuUi::Tag(SNew(SButton)
					.Visibility(ControlsVisibility)
					.ToolTipText(LOCTEXT("ResumeTip", "Go on submitting and advancing (batch_control resume)"))
					.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("resume")), TArray<FString>())
					[
						MakeIconLabel(TEXT("Tesku.Icon.create_retry"), LOCTEXT("Resume", "Resume"))
					], TEXT("Batches.Resume.") + BatchId)
				: TeskuUi::Tag(SNew(SButton)
					.Visibility(ControlsVisibility)
					.ToolTipText(LOCTEXT("PauseTip", "No new submissions; runs in Tesku are still watched (batch_control pause)"))
					.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("pause")), TArray<FString>())
					[
						MakeIconLabel(TEXT("Tesku.Icon.create_pause"), LOCTEXT("Pause", "Pause"))
					], TEXT("Batches.Pause.") + BatchId)
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(2.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.Visibility(ControlsVisibility)
				.ToolTipText(LOCTEXT("CancelTip", "Submit nothing more. Runs already in Tesku can't be cancelled: they finish and are charged (batch_control cancel)"))
				.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("cancel")), TArray<FString>())
				[
					MakeIconLabel(TEXT("Tesku.Icon.create_stop"), LOCTEXT("Cancel", "Cancel"))
				], TEXT("Batches.Cancel.") + BatchId)
		]
	];
	Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
	[
		SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary"))).Text(FText::FromString(CountsLine(Batch)))
	];
	// Depends on the reason alone, not on the state: any batch that carries a reason shows it.
	if (!PausedReason.IsEmpty())
	{
		Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock)
			.AutoWrapText(true)
			.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Warn")))
			.Text(FText::FromString(FString::Printf(TEXT("Paused: %s"), *PausedReason)))
		];
	}
	for (const TSharedPtr<FJsonObject>& Item : ObjectElements(Batch, TEXT("needs_review")))
	{
		Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 3.0f))[MakeReviewCard(BatchId, Item)];
		// Only added to here, not reset, so the total runs on over all the cards built.
		++NumReviewCards;
	}
	// Held items come before failed ones. The flag selects both the JSON array to read and the
	// look and buttons of the row, so the two must stay in step.
	for (const bool bHeld : {true, false})
	{
		for (const TSharedPtr<FJsonObject>& Item : ObjectElements(Batch, bHeld ? TEXT("held") : TEXT("failed")))
		{
			Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 3.0f))[MakeItemRow(BatchId, Item, bHeld)];
			++NumItemRows;
		}
	}
	return SNew(SBorder).BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile"))).Padding(FMargin(8.0f))[Body];
}

// Builds the icon, title and reason first and adds the buttons afterwards, which lets an item
// without an id return early. Retry is offered for both kinds of row, Reprepare depends on the
// stage and Cancel on the item being held.
TSharedRef<SWidget> STeskuBatches::MakeItemRow(const FString& BatchId, const TSharedPtr<FJsonObject>& Item, bool bHeld)
{
	using namespace Tesku::Private::BatchCards;
	const FString ItemId = StringFieldOr(Item, TEXT("item_id"));
	const FString Stage = StringFieldOr(Item, TEXT("stage"));
	// With an empty id this list still has one element, so OnBatchControl would send a blank item
	// id; the early return below prevents that.
	const TArray<FString> ItemIds = {ItemId};
	const TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Top).Padding(FMargin(0.0f, 2.0f, 6.0f, 0.0f))
		[
			SNew(SImage).Image(FTeskuStyle::Get().GetBrush(bHeld ? TEXT("Tesku.Icon.create_alert") : TEXT("Tesku.Icon.failed")))
		]
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				// Beside up to three buttons the title has little room in a narrow dock: it wraps.
				SNew(STextBlock)
				.AutoWrapText(true)
				.Text(ItemRowTitle(StringFieldOr(Item, TEXT("key")), Stage, bHeld))
				.ColorAndOpacity(StyleColor(bHeld ? TEXT("Tesku.Colors.Warn") : TEXT("Tesku.Colors.Danger")))
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary"))).Text(FText::FromString(StringFieldOr(Item, TEXT("reason"))))
			]
		];
	// Without an id a button could only address the whole batch or nothing: the row offers none.
	if (ItemId.IsEmpty()) { return Row; }

	Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("RetryTip", "Run this stage again; for a changed target, check it again (batch_control retry)"))
			.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("retry")), ItemIds)
			[
				MakeIconLabel(TEXT("Tesku.Icon.create_retry"), LOCTEXT("Retry", "Retry"))
			], TEXT("Batches.Retry.") + ItemId)
	];
	// Reprepare is shown only for the prepare, apply and edit stages. At other stages the button
	// is collapsed, which leaves Retry as the way to run the stage again.
	Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.Visibility(IsOneOf(Stage, {TEXT("prepare"), TEXT("apply"), TEXT("edit")}) ? EVisibility::Visible : EVisibility::Collapsed)
			.ToolTipText(LOCTEXT("ReprepareTip", "Accept the object as it is now and run every stage again: new runs, charged (batch_control reprepare)"))
			.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("reprepare")), ItemIds)
			[
				MakeIconLabel(TEXT("Tesku.Icon.create_wand"), LOCTEXT("Reprepare", "Reprepare"))
			], TEXT("Batches.Reprepare.") + ItemId)
	];
	// Sends the same "cancel" word as the header button; only the item list limits it to this one
	// item. A failed item has already stopped, so its button is collapsed.
	Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.Visibility(bHeld ? EVisibility::Visible : EVisibility::Collapsed)
			.ToolTipText(LOCTEXT("CancelItemTip", "Stop this item (batch_control cancel)"))
			.OnClicked(this, &STeskuBatches::OnBatchControl, BatchId, FString(TEXT("cancel")), ItemIds)
			[
				MakeIconLabel(TEXT("Tesku.Icon.create_stop"), LOCTEXT("CancelItem", "Cancel"))
			], TEXT("Batches.CancelItem.") + ItemId)
	];
	return Row;
}

// Serves every control button of the card and its rows. The parameters are taken by value because
// they arrive as values stored with the click binding, not from the JSON the card was built from.
FReply STeskuBatches::OnBatchControl(FString BatchId, FString Action, TArray<FString> ItemIds)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("batch_id"), BatchId);
	Params->SetStringField(TEXT("action"), Action);
	// The field is left out altogether for a batch-wide action, so the command sees no item_ids
	// rather than an empty array.
	if (!ItemIds.IsEmpty())
	{
		TArray<TSharedPtr<FJsonValue>> Ids;
		for (const FString& Id : ItemIds) { Ids.Add(MakeShared<FJsonValueString>(Id)); }
		Params->SetArrayField(TEXT("item_ids"), Ids);
	}
	RunCommand(TEXT("batch_control"), Params);
	// The click counts as handled whatever becomes of the command, as no result of RunCommand is
	// looked at here.
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
