// FContentBrowserItem: one entry a Content Browser or asset picker shows. An asset's item carries
// the asset's registry tags as string attributes, so filters read them without loading the asset.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "ContentBrowserItemData.h"
#include "CoreMinimal.h"

class CONTENTBROWSERDATA_API FContentBrowserItem
{
public:
	FContentBrowserItem() = default;
	/** The item of an asset: its tags become its attributes. */
	explicit FContentBrowserItem(const FAssetData& InAssetData);
	/** An item with the given attributes and no asset behind it (a folder, or another data source's entry). */
	FContentBrowserItem(FName InVirtualPath, TMap<FName, FContentBrowserItemDataAttributeValue> InAttributes);

	bool IsValid() const { return !VirtualPath.IsNone(); }
	bool IsFile() const { return AssetData.IsValid(); }
	FName GetVirtualPath() const { return VirtualPath; }
	FText GetDisplayName() const;
	/** The asset behind the item; an invalid asset data for items of other sources. */
	const FAssetData& GetAssetData() const { return AssetData; }

	/** The attribute of that name; an invalid value when the item has none. Metadata is not kept apart here. */
	FContentBrowserItemDataAttributeValue GetItemAttribute(const FName InAttributeKey, const bool InIncludeMetaData = false) const;

private:
	FName VirtualPath;
	FAssetData AssetData;
	TMap<FName, FContentBrowserItemDataAttributeValue> Attributes;
};
