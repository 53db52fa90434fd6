// TSubclassOf<T>: a class that is T or derived from it; a class of another kind reads as null.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

template <class T>
class TSubclassOf
{
public:
	TSubclassOf() = default;
	TSubclassOf(UClass* InClass) : Class(InClass) {}
	template <class U>
	TSubclassOf(const TSubclassOf<U>& Other) : Class(*Other) {}

	/** The class when it is a T (or derived); null otherwise. */
	UClass* Get() const { return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr; }
	UClass* operator*() const { return Get(); }
	UClass* operator->() const { return Get(); }
	operator UClass*() const { return Get(); }
	T* GetDefaultObject() const
	{
		UClass* Valid = Get();
		return Valid ? static_cast<T*>(Valid->GetDefaultObject()) : nullptr;
	}

private:
	UClass* Class = nullptr;
};
