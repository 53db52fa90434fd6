// UContentBrowserFrontEndFilterExtension: how a plug-in adds filters to every Content Browser and
// asset picker. A browser asks the default object of each subclass for its filters when it builds
// its filter list; nothing registers a subclass by hand.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

#include "ContentBrowserFrontEndFilterExtension.generated.h"

class FFrontendFilter;
class FFrontendFilterCategory;

UCLASS(Abstract)
class CONTENTBROWSER_API UContentBrowserFrontEndFilterExtension : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UContentBrowserFrontEndFilterExtension, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/ContentBrowser"), CONTENTBROWSER_API)

public:
	UContentBrowserFrontEndFilterExtension() = default;
	explicit UContentBrowserFrontEndFilterExtension(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Appends the extension's filters; DefaultCategory is the browser's own heading for filters without one. */
	virtual void AddFrontEndFilterExtensions(TSharedPtr<FFrontendFilterCategory> DefaultCategory, TArray<TSharedRef<FFrontendFilter>>& InOutFilterList) const {}
};
