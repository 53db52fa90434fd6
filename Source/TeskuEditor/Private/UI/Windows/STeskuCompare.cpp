/*
 * Shows a history entry's before and after images in a window with a movable split. Open checks
 * the entry, builds the widget and shows a window only if the images are there. Split is the
 * single shared value: the image view and the slider both read it through GetSplit and write it
 * through SetSplit, so moving either moves the other.
 */
#include "UI/Windows/STeskuCompare.h"

#include "Framework/Application/SlateApplication.h"
#include "History/TeskuHistoryEntry.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiWindows.h"
#include "UI/Windows/STeskuCompareView.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuCompare"

// Falls back from name to look to kind: an entry without a name but with the look "Dusk" is shown
// as "Dusk".
FString STeskuCompare::DisplayName(const FTeskuHistoryEntry& Entry)
{
	return !Entry.Name.IsEmpty() ? Entry.Name : !Entry.Look.IsEmpty() ? Entry.Look : Entry.Kind;
}

FText STeskuCompare::WindowTitle(const FTeskuHistoryEntry& Entry)
{
	// The name is data, not interface text, so it is inserted as culture invariant and stays out
	// of translation.
	return FText::Format(LOCTEXT("Title", "Before and after: {0}"), FText::AsCultureInvariant(DisplayName(Entry)));
}

FText STeskuCompare::Caption(const FTeskuHistoryEntry& Entry)
{
	const FText Name = FText::AsCultureInvariant(DisplayName(Entry));
	// A separate text for entries without a prompt avoids an empty pair of quotes.
	if (Entry.Prompt.IsEmpty()) { return FText::Format(LOCTEXT("CaptionNoPrompt", "{0}: before and after, from the view at the time."), Name); }
	return FText::Format(LOCTEXT("Caption", "{0}: \"{1}\". Before and after, from the view at the time."), Name, FText::AsCultureInvariant(Entry.Prompt));
}

void STeskuCompare::SetSplit(float InSplit)
{
	// Tested before the clamp, which is not a dependable way to remove NaN. A rejected value
	// leaves the last split in place, while 1.3 is stored as 1.0.
	if (!FMath::IsFinite(InSplit)) { return; }
	Split = FMath::Clamp(InSplit, 0.0f, 1.0f);
}

bool STeskuCompare::HasImages() const
{
	// False before Construct has created the view.
	return View.IsValid() && View->HasTextures();
}

void STeskuCompare::Construct(const FArguments& InArgs)
{
	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder")))
		.Padding(8.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot()
			.AutoHeight()
			.Padding(0.0f, 0.0f, 0.0f, 6.0f)
			[
				SNew(STextBlock).Text(InArgs._Caption).AutoWrapText(true)
			]
			+ SVerticalBox::Slot()
			.FillHeight(1.0f)
			[
				SAssignNew(View, STeskuCompareView)
				.BeforePath(InArgs._BeforePath)
				.AfterPath(InArgs._AfterPath)
				.Split(this, &STeskuCompare::GetSplit)
				.OnSplitChanged(this, &STeskuCompare::SetSplit)
				.AddMetaData<FTagMetaData>(TeskuUi::IdTag(TEXT("Compare.View")))
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			.Padding(0.0f, 6.0f, 0.0f, 0.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.VAlign(VAlign_Center)
				.Padding(0.0f, 0.0f, 8.0f, 0.0f)
				[
					SNew(STextBlock).Text(LOCTEXT("Before", "Before"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(1.0f)
				[
					SNew(SSlider)
					.Value(this, &STeskuCompare::GetSplit)
					.OnValueChanged(this, &STeskuCompare::SetSplit)
					.AddMetaData<FTagMetaData>(TeskuUi::IdTag(TEXT("Compare.Slider")))
				]
				+ SHorizontalBox::Slot()
				.AutoWidth()
				.VAlign(VAlign_Center)
				.Padding(8.0f, 0.0f, 0.0f, 0.0f)
				[
					SNew(STextBlock).Text(LOCTEXT("After", "After"))
				]
			]
		]
	];
}

// Returns true only when a window was opened; false means a path is empty, Slate is not running or
// the images are not available. Each successful call opens a new window.
bool STeskuCompare::Open(const FTeskuHistoryEntry& Entry)
{
	if (Entry.Before.IsEmpty() || Entry.After.IsEmpty() || !FSlateApplication::IsInitialized()) { return false; }
	// Built before the window, because HasImages needs the view that Construct creates. On failure
	// the content is released and no empty window appears.
	const TSharedRef<STeskuCompare> Content = SNew(STeskuCompare).BeforePath(Entry.Before).AfterPath(Entry.After).Caption(Caption(Entry));
	if (!Content->HasImages()) { return false; }
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(WindowTitle(Entry))
		.ClientSize(FVector2D(1000.0, 680.0))
		.SupportsMinimize(false)
		[
			Content
		];
	TeskuUi::AddEditorWindow(Window);
	return true;
}

#undef LOCTEXT_NAMESPACE
