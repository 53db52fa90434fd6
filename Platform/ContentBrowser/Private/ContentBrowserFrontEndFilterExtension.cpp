/*
 * Building the test filter list walks the classes derived from the extension base and lets each
 * concrete one's default object append to a single shared array. Name lookups then scan that
 * array, and the pass test goes through the same lookup. The list is filled once, in the
 * constructor, so extension classes loaded later are not in it.
 */
#include "ContentBrowserFrontEndFilterExtension.h"

#include "FrontendFilterBase.h"
#include "Templates/Casts.h"
#include "Testing/ContentBrowserFilterTesting.h"
#include "UObject/Class.h"
#include "UObject/UObjectHash.h"

IMPLEMENT_CLASS(UContentBrowserFrontEndFilterExtension)

UE::Testing::FTestContentBrowserFilters::FTestContentBrowserFilters()
	: DefaultCategory(MakeShared<FFrontendFilterCategory>(FText::FromString(TEXT("Other Filters")), FText::FromString(TEXT("Filter assets by all filters in this category."))))
{
	TArray<UClass*> Classes;
	// The true makes the search recursive, so subclasses of subclasses are found too.
	GetDerivedClasses(UContentBrowserFrontEndFilterExtension::StaticClass(), Classes, true);
	for (const UClass* Class : Classes)
	{
		if (Class->HasAnyClassFlags(CLASS_Abstract)) { continue; }
		if (const UContentBrowserFrontEndFilterExtension* Extension = Cast<UContentBrowserFrontEndFilterExtension>(Class->GetDefaultObject()))
		{
			Extension->AddFrontEndFilterExtensions(DefaultCategory, Filters);
		}
	}
}

TArray<FString> UE::Testing::FTestContentBrowserFilters::GetNames() const
{
	TArray<FString> Names;
	for (const TSharedRef<FFrontendFilter>& Filter : Filters) { Names.Add(Filter->GetName()); }
	return Names;
}

TSharedPtr<FFrontendFilter> UE::Testing::FTestContentBrowserFilters::Find(const FString& Name) const
{
	for (const TSharedRef<FFrontendFilter>& Filter : Filters)
	{
		// FString's == ignores case, so the exact match has to be requested. With duplicate names
		// the first one added wins.
		if (Filter->GetName().Equals(Name, ESearchCase::CaseSensitive)) { return Filter; }
	}
	return nullptr;
}

bool UE::Testing::FTestContentBrowserFilters::Passes(const FString& Name, const FContentBrowserItem& Item) const
{
	const TSharedPtr<FFrontendFilter> Filter = Find(Name);
	return Filter.IsValid() && Filter->PassesFilter(Item);
}
