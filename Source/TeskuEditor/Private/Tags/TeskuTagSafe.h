// TeskuTags::MakeTagSafe: the one spelling of a word as a part of a tag or a generated name, which
// the import's gameplay tags, the search index's tokens and the names the sim tools give share.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTags
{
	/** ASCII letters and digits kept; every run of anything else one "_", none at the start or end. */
	TESKUEDITOR_API FString MakeTagSafe(const FString& Text);
}
