// FTeskuAssetIssue: one problem of an imported mesh, an error (the asset fails) or a warning.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

struct TESKUEDITOR_API FTeskuAssetIssue
{
	/** snake_case code ("no_collision"). */
	FString Code;
	/** Non-zero: an error; zero: a warning. */
	uint8 Severity = 0;
	FString Message;

	bool IsError() const { return Severity != 0; }
	/** {"code", "severity": "error" | "warning", "message"}. */
	TSharedRef<FJsonObject> ToJson() const;
};
