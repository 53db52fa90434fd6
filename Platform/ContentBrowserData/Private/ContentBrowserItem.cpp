/*
 * An item is built either from an asset, whose registry tags are turned into string attributes, or
 * from a ready path and attribute map. Lookups return attributes by value, and the GetValue
 * specialisations convert the stored string, name or text to the form asked for. The name and text
 * forms fall back on the string conversion when the stored type differs.
 */
#include "ContentBrowserItem.h"

template <>
FString FContentBrowserItemDataAttributeValue::GetValue<FString>() const
{
	switch (ValueType)
	{
	case EContentBrowserItemDataAttributeValueType::String: return StringValue;
	case EContentBrowserItemDataAttributeValueType::Name: return NameValue.ToString();
	case EContentBrowserItemDataAttributeValueType::Text: return TextValue.ToString();
	default: return FString();
	}
}

template <>
FName FContentBrowserItemDataAttributeValue::GetValue<FName>() const
{
	// A stored name is returned directly; a string or text goes through FString first, so a string
	// "Rock" becomes the name Rock.
	return ValueType == EContentBrowserItemDataAttributeValueType::Name ? NameValue : FName(*GetValue<FString>());
}

template <>
FText FContentBrowserItemDataAttributeValue::GetValue<FText>() const
{
	return ValueType == EContentBrowserItemDataAttributeValueType::Text ? TextValue : FText::FromString(GetValue<FString>());
}

FContentBrowserItem::FContentBrowserItem(const FAssetData& InAssetData)
	: VirtualPath(FName(*(FString(TEXT("/All")) + InAssetData.GetObjectPathString()))), AssetData(InAssetData)
{
	if (!AssetData.IsValid())
	{
		// The initialiser has already put "/All" in the path, so it must be cleared here or
		// IsValid() would report true for an item with no asset.
		VirtualPath = NAME_None;
		return;
	}
	for (const auto& Tag : AssetData.TagsAndValues) { Attributes.Add(Tag.Key, FContentBrowserItemDataAttributeValue(Tag.Value.AsString())); }
}

FContentBrowserItem::FContentBrowserItem(FName InVirtualPath, TMap<FName, FContentBrowserItemDataAttributeValue> InAttributes)
	: VirtualPath(InVirtualPath), Attributes(MoveTemp(InAttributes))
{
}

FText FContentBrowserItem::GetDisplayName() const
{
	if (AssetData.IsValid()) { return FText::FromName(AssetData.AssetName); }
	FString Path = VirtualPath.ToString();
	int32 Slash = INDEX_NONE;
	// Keeps what follows the last slash: in "/All/Game/Props" that slash is at index 9, so ten
	// characters go and "Props" remains. A path without a slash is kept whole.
	if (Path.FindLastChar(TEXT('/'), Slash)) { Path.RightChopInline(Slash + 1); }
	return FText::FromString(Path);
}

FContentBrowserItemDataAttributeValue FContentBrowserItem::GetItemAttribute(const FName InAttributeKey, const bool InIncludeMetaData) const
{
	const FContentBrowserItemDataAttributeValue* Found = Attributes.Find(InAttributeKey);
	return Found ? *Found : FContentBrowserItemDataAttributeValue();
}
