// FContentBrowserModule: the module of the Content Browser ("ContentBrowser"); Get() is its state.
#pragma once

#include "CoreMinimal.h"
#include "IContentBrowserSingleton.h"
#include "Modules/ModuleInterface.h"

class CONTENTBROWSER_API FContentBrowserModule : public IModuleInterface
{
public:
	IContentBrowserSingleton& Get() const;
};
