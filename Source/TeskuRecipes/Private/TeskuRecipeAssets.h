// Assets named by profile rows and settings are soft references resolved on first use: the loaded
// object, else a quiet synchronous load. Empty, unloadable or of another class counts as empty.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Casts.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"

template <class T>
T* LoadRecipeAsset(const TSoftObjectPtr<T>& Reference)
{
	if (Reference.IsNull()) { return nullptr; }
	UObject* Object = Reference.FSoftObjectPtr::Get();
	if (!Object) { Object = LoadObject<UObject>(nullptr, *Reference.ToString(), nullptr, LOAD_Quiet | LOAD_NoWarn); }
	return Cast<T>(Object);
}
