// The commandlets this program can run by name (-run=NAME).
#pragma once

#include "CoreMinimal.h"

namespace UnrealEditorCmd
{
	using FCommandletMain = TFunction<int32(const FString& Params)>;

	/** Finds a commandlet by name ("TeskuServe" or "TeskuServeCommandlet"); unset when none has it. */
	FCommandletMain FindCommandlet(const FString& Name);
	/** The names of the commandlets that can run. */
	TArray<FString> ListCommandlets();
}
