// UGeometryCollection: the asset of a fractured mesh: its collection, saved with its package.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"
#include "UObject/Object.h"

UCLASS()
class GEOMETRYCOLLECTIONENGINE_API UGeometryCollection : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryCollection, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryCollectionEngine"), GEOMETRYCOLLECTIONENGINE_API)

public:
	UGeometryCollection() = default;
	explicit UGeometryCollection(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The asset's own collection (edits change the asset); valid while the asset lives. */
	TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> GetGeometryCollection() const;
	int32 NumElements(FName Group) const { return Collection.NumElements(Group); }

private:
	friend struct FGeometryCollectionTable;
	FGeometryCollection Collection;
	std::shared_ptr<int> Lifetime = std::make_shared<int>(0);
};
