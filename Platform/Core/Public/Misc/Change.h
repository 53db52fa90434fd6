// FChange: a change that an undo step holds as code rather than as a snapshot of members: big data
// (a whole mesh) swapped in and out by the object it belongs to.
#pragma once

#include "CoreMinimal.h"

class UObject;

enum class EChangeStyle : uint8
{
	/** Execute makes the change and hands back the change that takes it back. */
	InPlaceSwap,
	/** Apply makes the change, Revert takes it back; the same record serves both ways. */
	CommandPattern
};

class FChange
{
public:
	virtual ~FChange() = default;
	virtual EChangeStyle GetChangeType() = 0;
	/** InPlaceSwap only: makes the change on the object and answers its inverse. */
	virtual TUniquePtr<FChange> Execute(UObject* Object) { return nullptr; }
	/** True when the change can no longer be applied (what it targets is gone). */
	virtual bool HasExpired(UObject* Object) const { return false; }
	virtual FString ToString() const = 0;
};

class FCommandChange : public FChange
{
public:
	EChangeStyle GetChangeType() override { return EChangeStyle::CommandPattern; }
	virtual void Apply(UObject* Object) = 0;
	virtual void Revert(UObject* Object) = 0;
};
