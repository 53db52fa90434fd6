/*
 * Builds the before-and-after window for one history entry. Open checks that there is something to
 * compare and somewhere to show it, then uses WindowTitle for both the title bar and the caption,
 * so the two always read the same.
 */
#include "UI/STeskuCompare.h"

#include "Framework/Application/SlateApplication.h"
#include "History/TeskuHistoryEntry.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "TeskuCompare"

FText STeskuCompare::WindowTitle(const FTeskuHistoryEntry& Entry)
{
	// The first non-empty text wins: an empty Name with Look "oak" gives "Before and after: oak".
	// Kind is taken unchecked, as the last resort.
	const FString& Subject = !Entry.Name.IsEmpty() ? Entry.Name : !Entry.Look.IsEmpty() ? Entry.Look : Entry.Kind;
	return FText::Format(LOCTEXT("Title", "Before and after: {0}"), FText::FromString(Subject));
}

void STeskuCompare::Open(const FTeskuHistoryEntry& Entry)
{
	// The application check has to come before FSlateApplication::Get() below, which needs a
	// running Slate application, something a commandlet may not have.
	if (Entry.Before.IsEmpty() || Entry.After.IsEmpty() || !FSlateApplication::IsInitialized()) { return; }
	// The pictures and their slider come with the job panels; the window and its caption are here.
	const TSharedRef<SWindow> Window = SNew(SWindow).Title(WindowTitle(Entry)).ClientSize(FVector2D(1000.0, 680.0))
		[
			SNew(STextBlock).Text(WindowTitle(Entry))
		];
	FSlateApplication::Get().AddWindow(Window);
}

#undef LOCTEXT_NAMESPACE
