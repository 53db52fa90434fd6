// Cast<T>: an object as a T when it is one, else null.
#pragma once

#include <type_traits>
#include "UObject/Object.h"

template <class To, class From>
To* Cast(From* Object)
{
	if constexpr (std::is_base_of_v<To, From>) { return Object; }
	// An interface a class mixes in (IInterface_AssetUserData) is no class of its own here.
	else if constexpr (!std::is_base_of_v<UObject, To>) { return dynamic_cast<To*>(Object); }
	else { return Object && Object->IsA(To::StaticClass()) ? static_cast<To*>(Object) : nullptr; }
}

template <class To, class From>
const To* Cast(const From* Object)
{
	return Cast<To>(const_cast<From*>(Object));
}

/** As Cast, and asserts that the object is a T (null passes). */
template <class To, class From>
To* CastChecked(From* Object)
{
	To* Result = Cast<To>(Object);
	checkf(!Object || Result, TEXT("Cast of %s to %s failed"), *Object->GetName(), *To::StaticClass()->GetName());
	return Result;
}

/** The object when its class is exactly T. */
template <class To, class From>
To* ExactCast(From* Object)
{
	return Object && Object->GetClass() == To::StaticClass() ? static_cast<To*>(Object) : nullptr;
}
