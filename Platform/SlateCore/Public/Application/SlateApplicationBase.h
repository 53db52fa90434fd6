// FSlateApplicationBase: what widgets ask of the application: keyboard focus and the time.
#pragma once

#include "CoreMinimal.h"

class SWidget;

class SLATECORE_API FSlateApplicationBase
{
public:
	virtual ~FSlateApplicationBase() = default;

	static bool IsInitialized() { return CurrentBaseApplication != nullptr; }
	static FSlateApplicationBase& Get() { check(CurrentBaseApplication); return *CurrentBaseApplication; }

	virtual TSharedPtr<SWidget> GetKeyboardFocusedWidget() const = 0;
	virtual double GetCurrentTime() const = 0;

protected:
	static FSlateApplicationBase* CurrentBaseApplication;
};
