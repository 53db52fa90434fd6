// RunInTransaction: the command registry's undo hook, one editor transaction around a command.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

/**
 * Runs the body inside one editor transaction of that title and answers what the body answered.
 * A body that fails is not rolled back: what it changed stays in that one undo step.
 */
TESKUEDITOR_API FTeskuCommandResult RunInTransaction(const FString& Title, TFunction<FTeskuCommandResult()> Body);
