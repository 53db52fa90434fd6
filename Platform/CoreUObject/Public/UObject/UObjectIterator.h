// TObjectIterator: walks the live objects of a class, or every registered class (TObjectIterator<UClass>).
// It walks a copy taken when it starts, so objects made or deleted meanwhile do not disturb it.
#pragma once

#include <type_traits>
#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/UObjectHash.h"

template <class T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags ExcludeFlags = RF_ClassDefaultObject)
	{
		if constexpr (std::is_same_v<T, UClass>) { GetAllClasses(Items); }
		else
		{
			TArray<UObject*> Objects;
			GetObjectsOfClass(T::StaticClass(), Objects, true, ExcludeFlags);
			for (UObject* Object : Objects) { Items.Add(static_cast<T*>(Object)); }
		}
	}

	explicit operator bool() const { return Index < Items.Num(); }
	TObjectIterator& operator++() { ++Index; return *this; }
	T* operator*() const { return Items[Index]; }
	T* operator->() const { return Items[Index]; }

private:
	TArray<T*> Items;
	int32 Index = 0;
};
