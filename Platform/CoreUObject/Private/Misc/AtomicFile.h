// Writing a file so that readers see the old or the new file, never a part of one: the bytes go to
// a temporary beside it, which then replaces the file.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FArchive;

namespace UE::CoreUObject::Private
{
	/** Writes what Write puts into the archive; false (the old file untouched) when Write or the disk fails. */
	bool WriteFileAtomically(const FString& Filename, TFunctionRef<bool(FArchive& Ar)> Write);
	/** Writes the text as UTF-8 without a byte-order mark; false (the old file untouched) when it cannot. */
	bool WriteTextFileAtomically(const FString& Filename, const FString& Text);
}
