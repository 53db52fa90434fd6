// UMetaData: key and value texts per object of one package (the editor's package metadata, where
// asset tags are kept). Saved with the package.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"

class COREUOBJECT_API UMetaData : public UObject
{
	DECLARE_CLASS(UMetaData, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UMetaData() = default;
	explicit UMetaData(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The value, or an empty string. */
	const FString& GetValue(const UObject* Object, FName Key) const;
	const FString& GetValue(const UObject* Object, const TCHAR* Key) const { return GetValue(Object, FName(Key)); }
	bool HasValue(const UObject* Object, FName Key) const;
	bool HasValue(const UObject* Object, const TCHAR* Key) const { return HasValue(Object, FName(Key)); }
	/** True when the object has any value. */
	bool HasObjectValues(const UObject* Object) const;
	void SetValue(const UObject* Object, FName Key, const FString& Value);
	void SetValue(const UObject* Object, const TCHAR* Key, const FString& Value) { SetValue(Object, FName(Key), Value); }
	void RemoveValue(const UObject* Object, FName Key);
	void RemoveValue(const UObject* Object, const TCHAR* Key) { RemoveValue(Object, FName(Key)); }
	/** Every value of the object, or null. */
	const TMap<FName, FString>* GetMapForObject(const UObject* Object) const;
	/** Replaces every value of the object. */
	void SetObjectValues(const UObject* Object, const TMap<FName, FString>& Values);
	void RemoveObjectValues(const UObject* Object);
	/** Gives Dest the values of Source (in their own packages' metadata). */
	static void CopyMetadata(UObject* SourceObject, UObject* DestObject);
	/** Every object that has values, with them. */
	const TMap<FWeakObjectPtr, TMap<FName, FString>>& GetObjectMetaDataMap() const { return ObjectMetaDataMap; }

private:
	TMap<FWeakObjectPtr, TMap<FName, FString>> ObjectMetaDataMap;
};
