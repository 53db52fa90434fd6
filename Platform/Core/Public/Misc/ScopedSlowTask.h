// FScopedSlowTask: a slow task that starts where it is made and ends with its scope.
#pragma once

#include "Misc/SlowTask.h"

struct FScopedSlowTask : public FSlowTask
{
	FScopedSlowTask(float InAmountOfWork, const FText& InDefaultMessage = FText(), bool bInEnabled = true)
		: FSlowTask(InAmountOfWork, InDefaultMessage, bInEnabled)
	{
		Initialize();
	}

	~FScopedSlowTask() override { Destroy(); }
};
