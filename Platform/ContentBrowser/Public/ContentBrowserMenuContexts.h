// UContentBrowserAssetContextMenuContext: what an asset's right-click menu in the Content Browser
// is opened for: the selected assets, in selection order.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"
#include "UObject/Object.h"

#include "ContentBrowserMenuContexts.generated.h"

UCLASS()
class CONTENTBROWSER_API UContentBrowserAssetContextMenuContext : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UContentBrowserAssetContextMenuContext, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/ContentBrowser"), CONTENTBROWSER_API)

public:
	UContentBrowserAssetContextMenuContext() = default;
	explicit UContentBrowserAssetContextMenuContext(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	UPROPERTY()
	TArray<FAssetData> SelectedAssets;
};
