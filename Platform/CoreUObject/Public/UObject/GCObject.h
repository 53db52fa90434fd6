// FGCObject: something outside the object graph that keeps objects alive across CollectGarbage
// (the undo buffer keeps deleted objects so that an undo can bring them back).
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectPtr.h"

class UObject;

/** What AddReferencedObjects reports its objects to. */
class COREUOBJECT_API FReferenceCollector
{
public:
	virtual ~FReferenceCollector() = default;
	virtual void HandleObjectReference(UObject*& Object) = 0;

	template <class T>
	void AddReferencedObject(T*& Object)
	{
		UObject* Untyped = (UObject*)Object;
		HandleObjectReference(Untyped);
	}
	template <class T>
	void AddReferencedObject(TObjectPtr<T>& Object)
	{
		UObject* Untyped = (UObject*)Object.Get();
		HandleObjectReference(Untyped);
	}
	template <class T>
	void AddReferencedObjects(TArray<T*>& Objects)
	{
		for (T*& Object : Objects) { AddReferencedObject(Object); }
	}
	template <class T>
	void AddReferencedObjects(TArray<TObjectPtr<T>>& Objects)
	{
		for (TObjectPtr<T>& Object : Objects) { AddReferencedObject(Object); }
	}
};

class COREUOBJECT_API FGCObject
{
public:
	FGCObject();
	virtual ~FGCObject();
	FGCObject(const FGCObject&);
	FGCObject& operator=(const FGCObject&) { return *this; }

	/** Reports every object this holder keeps. */
	virtual void AddReferencedObjects(FReferenceCollector& Collector) = 0;
	virtual FString GetReferencerName() const = 0;
};
