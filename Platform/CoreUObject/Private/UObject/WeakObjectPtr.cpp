/*
 * Holds an object by its index and serial number instead of its address; Get and IsStale ask
 * FObjectStore to resolve the pair.
 */
#include "UObject/WeakObjectPtr.h"

#include "UObject/Object.h"
#include "UObject/ObjectStore.h"

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	// An object without an index could not be looked up later, so it is treated like null.
	if (!Object || Object->GetUniqueID() == INDEX_NONE)
	{
		Reset();
		return *this;
	}
	ObjectIndex = Object->GetUniqueID();
	ObjectSerialNumber = FObjectStore::Get().SerialOf(ObjectIndex);
	return *this;
}

UObject* FWeakObjectPtr::Get(bool bEvenIfGarbage) const
{
	if (ObjectIndex == INDEX_NONE) { return nullptr; }
	UObject* Object = FObjectStore::Get().Resolve(ObjectIndex, ObjectSerialNumber);
	if (!Object) { return nullptr; }
	return bEvenIfGarbage || !Object->HasAnyFlags(RF_MirroredGarbage) ? Object : nullptr;
}

bool FWeakObjectPtr::IsStale(bool bIncludingGarbage) const
{
	// A pointer without an index is null, not stale.
	if (ObjectIndex == INDEX_NONE) { return false; }
	const UObject* Object = FObjectStore::Get().Resolve(ObjectIndex, ObjectSerialNumber);
	return !Object || (bIncludingGarbage && Object->HasAnyFlags(RF_MirroredGarbage));
}
