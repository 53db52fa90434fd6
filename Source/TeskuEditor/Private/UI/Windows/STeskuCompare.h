// STeskuCompare: the before-and-after window of one run of the generation history: a caption, the
// two pictures split at a line, and a slider between "Before" and "After" that moves the line.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

struct FTeskuHistoryEntry;
class STeskuCompareView;

class TESKUEDITOR_API STeskuCompare : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuCompare) {}
		SLATE_ARGUMENT(FString, BeforePath)
		SLATE_ARGUMENT(FString, AfterPath)
		SLATE_ARGUMENT(FText, Caption)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** Opens a window of the run's two pictures; false, showing nothing, when either is missing or
	 *  cannot be read, or nothing can be shown. */
	static bool Open(const FTeskuHistoryEntry& Entry);
	/** The run's name, else its look, else its kind. */
	static FString DisplayName(const FTeskuHistoryEntry& Entry);
	/** "Before and after: " with the display name. */
	static FText WindowTitle(const FTeskuHistoryEntry& Entry);
	/** The line above the pictures, with the prompt in quotes when the run had one. */
	static FText Caption(const FTeskuHistoryEntry& Entry);

	/** Both pictures loaded. */
	bool HasImages() const;
	float GetSplit() const { return Split; }
	/** Clamped to 0..1; a value that is not a number is ignored. */
	void SetSplit(float InSplit);
	TSharedPtr<STeskuCompareView> GetView() const { return View; }

private:
	TSharedPtr<STeskuCompareView> View;
	float Split = 0.5f;
};
