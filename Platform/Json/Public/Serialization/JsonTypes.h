// The kinds of JSON value, and the limits the reader keeps.
#pragma once

#include "CoreMinimal.h"

/** The type of a JSON value. None is a value that was never set. */
enum class EJson : uint8
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object
};

namespace UE::Json
{
	/** Deepest nesting of arrays and objects the reader accepts; the writer stops there too. */
	inline constexpr int32 MaxNestingDepth = 512;
}
