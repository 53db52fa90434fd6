// Test seams of the Content Browser's filters: the filter list a browser builds from every filter
// extension, and its test over items.
#pragma once

#include "ContentBrowserItem.h"
#include "CoreMinimal.h"
#include "FrontendFilterBase.h"

namespace UE::Testing
{
	/** A browser's filter list, gathered as a browser opens; tests look filters up by name and run them. */
	class CONTENTBROWSER_API FTestContentBrowserFilters
	{
	public:
		/** Asks the default object of every concrete filter extension class for its filters. */
		FTestContentBrowserFilters();

		const TArray<TSharedRef<FFrontendFilter>>& GetFilters() const { return Filters; }
		TArray<FString> GetNames() const;
		/** The filter of that name (exact), or null. */
		TSharedPtr<FFrontendFilter> Find(const FString& Name) const;
		/** Whether the item passes the named filter; false when there is no such filter. */
		bool Passes(const FString& Name, const FContentBrowserItem& Item) const;
		/** The browser's own heading handed to the extensions. */
		const TSharedPtr<FFrontendFilterCategory>& GetDefaultCategory() const { return DefaultCategory; }

	private:
		TSharedPtr<FFrontendFilterCategory> DefaultCategory;
		TArray<TSharedRef<FFrontendFilter>> Filters;
	};
}
