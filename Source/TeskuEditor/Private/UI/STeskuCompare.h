// STeskuCompare: the before-and-after window of one run of the generation history.
#pragma once

#include "CoreMinimal.h"

struct FTeskuHistoryEntry;
class SWindow;

class TESKUEDITOR_API STeskuCompare
{
public:
	/** Opens the window of the run; nothing when it lacks a picture or nothing can be shown. */
	static void Open(const FTeskuHistoryEntry& Entry);
	/** "Before and after: " with the entry's name, else its look, else its kind. */
	static FText WindowTitle(const FTeskuHistoryEntry& Entry);
};
