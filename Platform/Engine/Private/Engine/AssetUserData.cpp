/*
 * Keeps a list of user data objects on whatever implements the interface and looks them up by
 * class. Adding first removes the entries that are of the new object's class, so a newer object
 * takes the place of an older one.
 */
#include "Engine/AssetUserData.h"

#include "Interfaces/Interface_AssetUserData.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UAssetUserData)

void IInterface_AssetUserData::AddAssetUserData(UAssetUserData* InUserData)
{
	if (!InUserData) { return; }
	RemoveUserDataOfClass(InUserData->GetClass());
	GetAssetUserDataStorage().Add(InUserData);
}

UAssetUserData* IInterface_AssetUserData::GetAssetUserDataOfClass(TSubclassOf<UAssetUserData> InUserDataClass)
{
	UClass* Wanted = InUserDataClass.Get();
	if (!Wanted) { return nullptr; }
	for (UAssetUserData* Data : GetAssetUserDataStorage())
	{
		if (IsValid(Data) && Data->IsA(Wanted)) { return Data; }
	}
	return nullptr;
}

void IInterface_AssetUserData::RemoveUserDataOfClass(TSubclassOf<UAssetUserData> InUserDataClass)
{
	UClass* Wanted = InUserDataClass.Get();
	if (!Wanted) { return; }
	// IsA also matches subclasses, so naming a base class removes its derived entries too; null
	// entries are swept out on the way.
	GetAssetUserDataStorage().RemoveAll([Wanted](const UAssetUserData* Data) { return !Data || Data->IsA(Wanted); });
}
