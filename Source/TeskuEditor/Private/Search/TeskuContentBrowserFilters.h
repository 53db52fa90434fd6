// UTeskuContentBrowserFilters: the plug-in's filters in every Content Browser and asset picker:
// sim-ready, minted, needs review and has looks, and one per material class, category, placement
// and size band, each over the search tags the import writes.
#pragma once

#include "ContentBrowserFrontEndFilterExtension.h"
#include "CoreMinimal.h"
#include "Search/TeskuTagFilter.h"

#include "TeskuContentBrowserFilters.generated.h"

UCLASS()
class TESKUEDITOR_API UTeskuContentBrowserFilters : public UContentBrowserFrontEndFilterExtension
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuContentBrowserFilters, UContentBrowserFrontEndFilterExtension, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuEditor"), TESKUEDITOR_API)

public:
	UTeskuContentBrowserFilters() = default;
	explicit UTeskuContentBrowserFilters(const FObjectInitializer& ObjectInitializer) : UContentBrowserFrontEndFilterExtension(ObjectInitializer) {}

	void AddFrontEndFilterExtensions(TSharedPtr<FFrontendFilterCategory> DefaultCategory, TArray<TSharedRef<FFrontendFilter>>& InOutFilterList) const override;

	/** Every filter's spec, in menu order; the material, category and placement tokens come from the local library now. */
	static TArray<FTeskuTagFilterSpec> FilterSpecs();
	static TArray<FString> FilterNames();
	/** "metal_brass" shows as "Metal brass". */
	static FString DisplayForm(const FString& Token);
};
