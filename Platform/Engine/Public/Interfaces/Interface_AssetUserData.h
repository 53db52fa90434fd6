// IInterface_AssetUserData: what holds asset user data (static meshes, components). At most one
// entry per class: adding one of a class already there replaces it.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class UAssetUserData;

class ENGINE_API IInterface_AssetUserData
{
public:
	virtual ~IInterface_AssetUserData() = default;

	virtual void AddAssetUserData(UAssetUserData* InUserData);
	virtual UAssetUserData* GetAssetUserDataOfClass(TSubclassOf<UAssetUserData> InUserDataClass);
	virtual void RemoveUserDataOfClass(TSubclassOf<UAssetUserData> InUserDataClass);
	virtual const TArray<UAssetUserData*>* GetAssetUserDataArray() const { return &GetAssetUserDataStorage(); }

	template <typename T>
	T* GetAssetUserData()
	{
		return static_cast<T*>(GetAssetUserDataOfClass(T::StaticClass()));
	}

protected:
	/** The holder's stored list. */
	virtual TArray<UAssetUserData*>& GetAssetUserDataStorage() = 0;
	const TArray<UAssetUserData*>& GetAssetUserDataStorage() const { return const_cast<IInterface_AssetUserData*>(this)->GetAssetUserDataStorage(); }
};
