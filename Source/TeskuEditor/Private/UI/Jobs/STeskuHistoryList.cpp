/*
 * Lists generation runs as Slate tiles whose buttons send a run back to a panel or to its asset.
 * Construct walks the history's entries and has MakeRow build a tile for each one within the row
 * limit. MakeRow picks the buttons the run's fields can support and passes each action through
 * OnRun, so a click goes from the button to the run id, to a fresh lookup, to the action. Reuse
 * and MoreLike branch on the run's prompt key: a retexture run writes the shared
 * FTeskuTextureState before its tab is shown, any other goes to STeskuCreate. Texts are computed
 * while the tile is built, so an age such as "5 min ago" stands still until the list is rebuilt.
 */
#include "UI/Jobs/STeskuHistoryList.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "History/TeskuHistory.h"
#include "History/TeskuHistoryEntry.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Styling/SlateTypes.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Windows/STeskuCompare.h"
#include "UI/Create/STeskuCreate.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiBrowse.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuHistoryList"

namespace Tesku::Private::HistoryList
{
	// The image count MoreLike hands to Create. The "More like this" tooltip in MakeRow spells out
	// the same 4 as text, so the two must change together.
	constexpr int32 MoreLikeImages = 4;

	// Tests the prompt key the history gives the kind, not the kind itself, so a run whose key is
	// "retexture" in any letter case goes to the Retexture panel.
	bool IsRetextureRun(const FTeskuHistoryEntry& Entry)
	{
		return FTeskuHistory::HistoryPromptKey(Entry.Kind).Equals(TEXT("retexture"), ESearchCase::IgnoreCase);
	}

	/** Puts the prompt (and the picture as the reference, when asked) into Retexture and shows it. */
	void SendToRetexture(const FTeskuHistoryEntry& Entry, bool bWithPicture)
	{
		FTeskuTextureState& State = FTeskuTextureState::Get();
		State.Retexture.Prompt = Entry.Prompt;
		// In the other cases ReferencePath is left as it was: a reference already set in the panel
		// survives a plain reuse, and a run without a picture does not blank it.
		if (bWithPicture && !Entry.Picture.IsEmpty()) { State.Retexture.ReferencePath = Entry.Picture; }
		// Both fields are written before the one broadcast, so a listener reading the state sees
		// the new prompt and reference together.
		State.OnChanged.Broadcast();
		STeskuHistoryList::ShowTab(TEXT("Retexture"));
	}
}

void STeskuHistoryList::Construct(const FArguments& InArgs)
{
	// Used only during this call: the tiles copy the strings they show and their buttons keep just
	// the run id, so nothing in the finished list points back into the history.
	const TArray<FTeskuHistoryEntry>& Entries = FTeskuHistory::Get().Entries();
	const int32 MaxRows = InArgs._MaxRows;
	const ISlateStyle& Style = FTeskuStyle::Get();

	TSharedRef<SVerticalBox> Box = SNew(SVerticalBox);
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
	[
		SNew(STextBlock).Text(LOCTEXT("Heading", "History")).Font(FAppStyle::GetFontStyle(TEXT("DetailsView.CategoryFontStyle")))
	];
	if (Entries.IsEmpty())
	{
		Box->AddSlot().AutoHeight()
		[
			SNew(STextBlock)
				.Text(LOCTEXT("Empty", "Nothing generated yet. Every Create, Retexture, Add PBR and image material run shows here with its prompt and result."))
				.AutoWrapText(true)
				.ColorAndOpacity(Style.GetSlateColor(TEXT("Tesku.Colors.InkSecondary")))
		];
	}
	// A limit of zero or less makes no tile at all; the line below the list then counts all the
	// runs.
	for (int32 Index = 0; Index < Entries.Num() && Index < MaxRows; ++Index)
	{
		Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))[MakeRow(Entries[Index])];
	}
	// With 15 entries and a limit of 12 this reads "3 older runs". The Max keeps a negative limit
	// from inflating the count: 5 entries with a limit of -1 give 5, not 6.
	if (MaxRows < Entries.Num())
	{
		Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock)
				.Text(FText::Format(LOCTEXT("Older", "{0} older runs are kept too (list_history)."), FText::AsNumber(Entries.Num() - FMath::Max(MaxRows, 0))))
				.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				.ColorAndOpacity(Style.GetSlateColor(TEXT("Tesku.Colors.InkSecondary")))
		];
	}
	ChildSlot[Box];
}

TSharedRef<SWidget> STeskuHistoryList::MakeRow(const FTeskuHistoryEntry& Entry)
{
	using namespace Tesku::Private::HistoryList;
	const ISlateStyle& Style = FTeskuStyle::Get();

	FString Title = KindLabel(Entry.Kind).ToString();
	if (!Entry.Name.IsEmpty()) { Title += TEXT(": ") + Entry.Name; }
	const bool bFailed = Entry.Status.Equals(TEXT("failed"), ESearchCase::IgnoreCase);
	// The line grows in a fixed order of age, cost, error, for instance "5 min ago", then the
	// credits, then "failed:" and the error text. An unset cost is left out rather than shown as
	// zero.
	FString When = RelativeTime(Entry.When).ToString();
	if (Entry.Credits.IsSet()) { When += FString::Printf(TEXT(", about %s credits"), *TeskuUi::Number(Entry.Credits.GetValue())); }
	if (bFailed) { When += TEXT(", failed: ") + Entry.Error; }

	TSharedRef<SHorizontalBox> Buttons = SNew(SHorizontalBox);
	const FString& Id = Entry.Id;
	// Reuse and MoreLike both need a prompt to hand over, and a kind for which the history has an
	// empty prompt key gets neither button.
	if (!Entry.Prompt.IsEmpty() && !FTeskuHistory::HistoryPromptKey(Entry.Kind).IsEmpty())
	{
		Buttons->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			MakeButton(TEXT("History.Reuse.") + Id, LOCTEXT("STeskuHistoryList::Reuse", "Reuse prompt"),
				LOCTEXT("ReuseTip", "Put this prompt back in its panel"), OnRun(Id, &STeskuHistoryList::Reuse))
		];
		// Chosen with the same test MoreLike branches on, so the tooltip names the panel the click
		// really opens.
		const FText MoreTip = IsRetextureRun(Entry)
			? LOCTEXT("MoreRetextureTip", "Its prompt again in Retexture, with this result as the reference image. Run it to make another look.")
			: LOCTEXT("MoreCreateTip", "Its prompt again in Create, with 4 images to make. Press Generate image to make them.");
		Buttons->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			MakeButton(TEXT("History.More.") + Id, LOCTEXT("More", "More like this"), MoreTip, OnRun(Id, &STeskuHistoryList::MoreLike))
		];
	}
	// A comparison takes two pictures, so a run holding just one of them gets no button.
	if (!Entry.Before.IsEmpty() && !Entry.After.IsEmpty())
	{
		Buttons->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			MakeButton(TEXT("History.Compare.") + Id, LOCTEXT("Compare", "Compare"), LOCTEXT("CompareTip", "Before and after, from the view at the time"),
				OnRun(Id, [](const FTeskuHistoryEntry& Run) { STeskuCompare::Open(Run); }))
		];
	}
	// The same two paths BrowseToAsset chooses between, so the button is there exactly when that
	// method has a path to show.
	if (!Entry.AssetPath.IsEmpty() || !Entry.MaterialPath.IsEmpty())
	{
		Buttons->AddSlot().AutoWidth()
		[
			MakeButton(TEXT("History.Browse.") + Id, LOCTEXT("Browse", "Browse to asset"), LOCTEXT("BrowseTip", "Show what it made in the Content Browser"),
				OnRun(Id, &STeskuHistoryList::BrowseToAsset))
		];
	}

	// A run with its own picture passes an empty asset id and asks for no download. Without one
	// the tile falls back to the asset's thumbnail, and requests it only if there is an id to
	// request it by.
	const bool bOwnPicture = !Entry.Picture.IsEmpty();
	return SNew(SBorder)
		.BorderImage(Style.GetBrush(TEXT("Tesku.Tile")))
		.Padding(6.0f)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Top).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
			[
				SNew(STeskuThumbnail)
					.Size(48.0f)
					.ImagePath(Entry.Picture)
					.AssetId(bOwnPicture ? FString() : Entry.AssetId)
					.bRequestIfMissing(!bOwnPicture && !Entry.AssetId.IsEmpty())
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Title))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock)
						.Text(FText::FromString(Entry.Prompt))
						.AutoWrapText(true)
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.Visibility(Entry.Prompt.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible)
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock)
						.Text(FText::FromString(When))
						.AutoWrapText(true)
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.ColorAndOpacity(Style.GetSlateColor(bFailed ? TEXT("Tesku.Colors.Warn") : TEXT("Tesku.Colors.InkSecondary")))
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 3.0f, 0.0f, 0.0f))[Buttons]
			]
		];
}

TSharedRef<SWidget> STeskuHistoryList::MakeButton(const FString& Id, const FText& Label, const FText& ToolTip, TFunction<void()> Action)
{
	return TeskuUi::Tag(SNew(SButton)
		.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
		.ToolTipText(ToolTip)
		.OnClicked_Lambda([Action = MoveTemp(Action)]() {
			// An empty action leaves a button that takes the click and does nothing, where calling
			// an empty TFunction would assert.
			if (Action) { Action(); }
			return FReply::Handled();
		})
		[
			SNew(STextBlock).Text(Label).Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
		], Id);
}

// Turns an action that needs a run into the argument-free one MakeButton takes. The returned
// function owns its copies of the id and the action, so it may outlive the tile's source entry.
TFunction<void()> STeskuHistoryList::OnRun(const FString& RunId, TFunction<void(const FTeskuHistoryEntry&)> Action)
{
	// Only the id is kept: the run is looked up again at the click, so a dropped run does nothing.
	return [RunId, Action = MoveTemp(Action)]() {
		if (const FTeskuHistoryEntry* Run = FTeskuHistory::Get().FindEntry(RunId))
		{
			// The action works on a copy, so the entry it reads stays whole even if the history
			// changes while the action runs.
			const FTeskuHistoryEntry Copy = *Run;
			Action(Copy);
		}
	};
}

// When must be in UTC, since it is subtracted from UtcNow. A time in the future gives negative
// ticks and so reads "just now".
FText STeskuHistoryList::RelativeTime(const FDateTime& When)
{
	const int64 Ticks = (FDateTime::UtcNow() - When).GetTicks();
	if (Ticks < ETimespan::TicksPerMinute) { return LOCTEXT("JustNow", "just now"); }
	// Whole-number division rounds down: 119 seconds read "1 min ago", and 59 minutes 59 seconds
	// read "59 min ago".
	if (Ticks < ETimespan::TicksPerHour) { return FText::Format(LOCTEXT("Minutes", "{0} min ago"), FText::AsNumber(Ticks / ETimespan::TicksPerMinute)); }
	// Tested before the hours are formatted, so the last line only sees 1 to 23 hours: 90 minutes
	// read "1 h ago", and exactly 24 hours already show the date.
	if (Ticks >= ETimespan::TicksPerDay) { return FText::AsDate(When, EDateTimeStyle::Medium); }
	return FText::Format(LOCTEXT("Hours", "{0} h ago"), FText::AsNumber(Ticks / ETimespan::TicksPerHour));
}

// Compares the kind itself, unlike IsRetextureRun, which goes by the prompt key. An empty kind
// falls through to the end and gives an empty label.
FText STeskuHistoryList::KindLabel(const FString& Kind)
{
	if (Kind.Equals(TEXT("generate_image"), ESearchCase::IgnoreCase)) { return LOCTEXT("KindImage", "Images"); }
	if (Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase)) { return LOCTEXT("KindCreate", "Create 3D asset"); }
	if (Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase)) { return LOCTEXT("KindRetexture", "Retexture"); }
	if (Kind.Equals(TEXT("generate_pbr"), ESearchCase::IgnoreCase)) { return LOCTEXT("KindPbr", "Add PBR"); }
	if (Kind.Equals(TEXT("image_material"), ESearchCase::IgnoreCase)) { return LOCTEXT("KindImageMaterial", "Image material"); }
	return FText::FromString(Kind);
}

int32 STeskuHistoryList::ImageCount(const FTeskuHistoryEntry& Entry)
{
	double Count = 0.0;
	// Written as "not at least 1" so that NaN, which fails every comparison, also ends here. A
	// count of 0.5 gives 1, and 3.7 is later cut to 3. The limit is compared as a double before
	// the cast, so a huge count becomes MAX_int32 instead of overflowing.
	if (!Entry.Settings.IsValid() || !Entry.Settings->TryGetNumberField(TEXT("count"), Count) || !(Count >= 1.0)) { return 1; }
	// Cut to a whole number; anything beyond four images is clamped by the reuse itself.
	return Count >= (double)MAX_int32 ? MAX_int32 : (int32)Count;
}

void STeskuHistoryList::Reuse(const FTeskuHistoryEntry& Entry)
{
	using namespace Tesku::Private::HistoryList;
	if (IsRetextureRun(Entry))
	{
		// False leaves the run's picture out, which is the one difference from MoreLike for a
		// retexture run.
		SendToRetexture(Entry, false);
		return;
	}
	STeskuCreate::ReusePrompt(Entry.Prompt, ImageCount(Entry));
}

// The run's own image count plays no part here: a run that made one image and a run that made
// three both come back to Create with MoreLikeImages.
void STeskuHistoryList::MoreLike(const FTeskuHistoryEntry& Entry)
{
	using namespace Tesku::Private::HistoryList;
	if (IsRetextureRun(Entry))
	{
		SendToRetexture(Entry, true);
		return;
	}
	STeskuCreate::ReusePrompt(Entry.Prompt, MoreLikeImages);
}

void STeskuHistoryList::ShowTab(const FString& TabName)
{
	STeskuCreate::ShowTab(TabName);
}

void STeskuHistoryList::BrowseToAsset(const FTeskuHistoryEntry& Entry)
{
	// When a run has both paths the asset wins; the material is used only if the asset path is
	// empty. With neither, nothing is opened.
	const FString Path = Entry.AssetPath.IsEmpty() ? Entry.MaterialPath : Entry.AssetPath;
	if (!Path.IsEmpty()) { TeskuUi::BrowseToAssets({Path}); }
}

#undef LOCTEXT_NAMESPACE
