// FAssetRegistryTagsContext: what GetAssetRegistryTags adds an object's tags to.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class COREUOBJECT_API FAssetRegistryTagsContext
{
public:
	explicit FAssetRegistryTagsContext(TArray<UObject::FAssetRegistryTag>& InTags) : Tags(&InTags) {}

	/** Adds the tag, or replaces the value of a tag of that name. */
	void AddTag(const UObject::FAssetRegistryTag& Tag);
	const UObject::FAssetRegistryTag* FindTag(FName Name) const;
	int32 GetNumTags() const { return Tags->Num(); }

private:
	TArray<UObject::FAssetRegistryTag>* Tags;
};
