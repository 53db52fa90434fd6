// IMenu: a menu the application pushed (a popup window holding the menu's content).
#pragma once

#include "CoreMinimal.h"

class SWindow;
class SWidget;

class IMenu
{
public:
	virtual ~IMenu() = default;
	virtual TSharedPtr<SWindow> GetOwnedWindow() const = 0;
	virtual TSharedPtr<SWidget> GetContent() const = 0;
	virtual void Dismiss() = 0;
	virtual bool IsDismissed() const = 0;
};
