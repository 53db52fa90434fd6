// What the panels read of a command's reply: the message of its error, which they show or log.
#pragma once

#include "CoreMinimal.h"

struct FTeskuEnvelope;

namespace TeskuUi
{
	/** The text message of the reply's error; IfNone when the body holds no error with one. */
	TESKUEDITOR_API FString ErrorMessage(const FTeskuEnvelope& Reply, const FString& IfNone = FString());
}
