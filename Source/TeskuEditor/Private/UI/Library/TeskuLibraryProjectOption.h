// FTeskuLibraryProjectOption: one entry of the Library tab's view, project and collection combo.
#pragma once

#include "CoreMinimal.h"

struct FTeskuLibraryProjectOption
{
	/** What open_project receives; empty for headings. */
	FString Id;
	FString Label;
	bool bCollection = false;
	/** A heading row ("Projects", "Collections"); it cannot be opened. */
	bool bHeading = false;
};
