// The project assets the sim-ready tools keep at fixed paths (the surface mapping, PCG tables, Data
// Layer assets): found when live, else made in a package of their own.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Casts.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

class UClass;
class UObject;

namespace TeskuSimReadyAssets
{
	/**
	 * The live asset of the class named Name in the package Folder/Name (loaded from disk when
	 * needed), else a new one made there: public, standalone and transactional, its package dirty
	 * and the asset registry told. Another class's object under the name is refused ("name_taken").
	 */
	TValueOrError<UObject*, FTeskuError> FindOrMake(const FString& Folder, const FString& Name, UClass* Class, bool& bOutCreated);

	template <class T>
	TValueOrError<T*, FTeskuError> FindOrMake(const FString& Folder, const FString& Name, bool& bOutCreated)
	{
		TValueOrError<UObject*, FTeskuError> Asset = FindOrMake(Folder, Name, T::StaticClass(), bOutCreated);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		return MakeValue(CastChecked<T>(Asset.GetValue()));
	}
}
