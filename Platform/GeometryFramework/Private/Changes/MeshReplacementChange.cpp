/*
 * Passes a stored mesh replacement to the object it was recorded for, forwards or backwards.
 */
#include "Changes/MeshReplacementChange.h"

#include "UObject/Object.h"

void FMeshReplacementChange::Apply(UObject* Object)
{
	// Null, or an object without this interface, is skipped silently.
	if (IMeshReplacementCommandChangeTarget* Target = dynamic_cast<IMeshReplacementCommandChangeTarget*>(Object))
	{
		Target->ApplyChange(this, false);
	}
}

void FMeshReplacementChange::Revert(UObject* Object)
{
	if (IMeshReplacementCommandChangeTarget* Target = dynamic_cast<IMeshReplacementCommandChangeTarget*>(Object))
	{
		Target->ApplyChange(this, true);
	}
}
