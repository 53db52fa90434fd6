// ConstructorHelpers: finding assets a class's constructor needs (a mesh, a material) by path.
#pragma once

#include "CoreMinimal.h"
#include "UObject/UObjectGlobals.h"

namespace ConstructorHelpers
{
	/** Logs the engine's error for an object a constructor could not find. */
	COREUOBJECT_API void FailedToFind(const TCHAR* ObjectToFind);

	/** Loads the object at construction; Object stays null (with the error logged) when there is none. */
	template <class T>
	struct FObjectFinder
	{
		T* Object = nullptr;

		explicit FObjectFinder(const TCHAR* ObjectToFind)
		{
			Object = LoadObject<T>(nullptr, ObjectToFind);
			if (!Object) { FailedToFind(ObjectToFind); }
		}
		bool Succeeded() const { return Object != nullptr; }
	};
}
