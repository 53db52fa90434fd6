// STeskuHistoryList: the past generation runs of the history, newest first, each a tile with what it
// was, when, its cost, why it failed, its prompt and picture, and the actions that reuse its prompt,
// make more like it, compare before and after, or browse to what it made. Built once; its owner
// builds a new one to show newer runs.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Templates/Function.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

struct FTeskuHistoryEntry;

class TESKUEDITOR_API STeskuHistoryList : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuHistoryList) : _MaxRows(12) {}
		/** The most runs shown as tiles; the rest are counted under them. */
		SLATE_ARGUMENT(int32, MaxRows)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** The tile of one run. */
	static TSharedRef<SWidget> MakeRow(const FTeskuHistoryEntry& Entry);
	/** A small borderless button carrying the UI id; a click runs the action. */
	static TSharedRef<SWidget> MakeButton(const FString& Id, const FText& Label, const FText& ToolTip, TFunction<void()> Action);
	/** "just now", "{0} min ago", "{0} h ago", or the date from a day on. */
	static FText RelativeTime(const FDateTime& When);
	/** The run kind's title; an unknown kind as it is written. */
	static FText KindLabel(const FString& Kind);
	/** The run's image count (settings.count), 1 when missing or not above 0. */
	static int32 ImageCount(const FTeskuHistoryEntry& Entry);

	/** The prompt back into its panel: Retexture's prompt, or Create with the run's image count. */
	static void Reuse(const FTeskuHistoryEntry& Entry);
	/** The prompt again: in Retexture with the picture as its reference, or in Create with 4 images. */
	static void MoreLike(const FTeskuHistoryEntry& Entry);
	/** Opens or brings forward the main tab on that page. */
	static void ShowTab(const FString& TabName);
	/** Selects what the run made (its asset, else its material) in the Content Browser. */
	static void BrowseToAsset(const FTeskuHistoryEntry& Entry);

private:
	/** Runs the action on the run of that id as the history holds it now; nothing when it was dropped. */
	static TFunction<void()> OnRun(const FString& RunId, TFunction<void(const FTeskuHistoryEntry&)> Action);
};
