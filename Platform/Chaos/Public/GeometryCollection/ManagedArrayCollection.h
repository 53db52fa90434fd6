// FManagedArrayCollection: data kept as named groups of elements, every attribute of a group one
// array with an entry per element. The collections built on it answer which groups they hold and
// how many elements each has.
#pragma once

#include "CoreMinimal.h"

class CHAOS_API FManagedArrayCollection
{
public:
	virtual ~FManagedArrayCollection() = default;

	/** Elements of the group; 0 for a group it does not hold. */
	virtual int32 NumElements(FName Group) const = 0;
	/** The groups it holds, in a fixed order. */
	virtual TArray<FName> GroupNames() const = 0;
	bool HasGroup(FName Group) const { return GroupNames().Contains(Group); }
};
