// Writing a text file so that readers see the old or the new file, never a part of one: the text
// goes to a temporary beside it, which then replaces the file.
#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::Private
{
	/** Writes the text as UTF-8 without a byte-order mark; false (the old file untouched) when it cannot. */
	bool WriteTextFileAtomically(const FString& Filename, const FString& Text);
}
