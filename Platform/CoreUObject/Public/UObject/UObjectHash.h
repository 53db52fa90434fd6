// Looking up registered classes and live objects.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/ObjectMacros.h"

class UClass;
class UObject;

/** The registered classes derived from ClassToLookFor (not itself); with bRecursive, at any depth. */
COREUOBJECT_API void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive = true);
/** Every registered class, in registration order. */
COREUOBJECT_API void GetAllClasses(TArray<UClass*>& Results);
/** The live objects of the class (and derived classes), leaving out those with any ExcludeFlags. */
COREUOBJECT_API void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true,
	EObjectFlags ExcludeFlags = RF_ClassDefaultObject);

/** The objects whose outer is Outer; with bIncludeNestedObjects, every object inside it at any depth. */
COREUOBJECT_API void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags);
/**
 * GetObjectsWithOuter without the list: Operation sees each object in turn, under the object store's
 * lock, and must not make, rename or destroy objects.
 */
COREUOBJECT_API void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags);
/** The objects inside the package at any depth. */
COREUOBJECT_API void GetObjectsWithPackage(const UObject* Package, TArray<UObject*>& Results, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags);
