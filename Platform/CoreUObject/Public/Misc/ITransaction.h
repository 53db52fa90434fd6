// ITransaction: what an open undo transaction offers objects that are about to change. The editor
// sets GUndo while a transaction is open; UObject::Modify hands it transactional objects.
#pragma once

#include "CoreMinimal.h"

class UObject;

class ITransaction
{
public:
	virtual ~ITransaction() = default;
	/** Records the object's state before the change (once per transaction is enough). */
	virtual void SaveObject(UObject* Object) = 0;
	/** A transactional object was made while the transaction is open: undo takes it away again. */
	virtual void SaveNewObject(UObject*) {}
};

/** The open transaction, or null. */
extern COREUOBJECT_API ITransaction* GUndo;
