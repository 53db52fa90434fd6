// ITransaction: what an open undo transaction offers objects that are about to change. The editor
// sets GUndo while a transaction is open; UObject::Modify hands it transactional objects.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Change.h"

class UObject;

class ITransaction
{
public:
	virtual ~ITransaction() = default;
	/** Records the object's state before the change (once per transaction is enough). */
	virtual void SaveObject(UObject* Object) = 0;
	/** A transactional object was made while the transaction is open: undo takes it away again. */
	virtual void SaveNewObject(UObject*) {}
	/** Keeps a change made to the object as code; undo reverts it and redo applies it again, in order. */
	virtual void StoreUndo(UObject* Object, TUniquePtr<FChange> CustomChange) {}
};

/** The open transaction, or null. */
extern COREUOBJECT_API ITransaction* GUndo;
