// TSoftObjectPtr and TSoftClassPtr: typed soft references, which hold only the path until the
// object or class is asked for.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

/** The untyped soft reference the typed ones share (the properties read it). */
struct COREUOBJECT_API FSoftObjectPtr
{
	FSoftObjectPtr() = default;
	explicit FSoftObjectPtr(const FSoftObjectPath& InPath) : ObjectPath(InPath) {}

	const FSoftObjectPath& ToSoftObjectPath() const { return ObjectPath; }
	void SetPath(const FSoftObjectPath& InPath) { ObjectPath = InPath; }
	FString ToString() const { return ObjectPath.ToString(); }
	bool IsNull() const { return ObjectPath.IsNull(); }
	/** True when a path is set but its object is not in memory. */
	bool IsPending() const { return !IsNull() && !ObjectPath.ResolveObject(); }
	UObject* Get() const { return ObjectPath.ResolveObject(); }
	void Reset() { ObjectPath.Reset(); }

	bool operator==(const FSoftObjectPtr& Other) const { return ObjectPath == Other.ObjectPath; }
	bool operator!=(const FSoftObjectPtr& Other) const { return !(*this == Other); }

protected:
	FSoftObjectPath ObjectPath;
};

/** A soft reference to an object of class T. */
template <class T>
struct TSoftObjectPtr : public FSoftObjectPtr
{
	TSoftObjectPtr() = default;
	TSoftObjectPtr(const FSoftObjectPath& InPath) : FSoftObjectPtr(InPath) {}
	TSoftObjectPtr(const T* Object) : FSoftObjectPtr(FSoftObjectPath((const UObject*)Object)) {}

	/** The object when it is in memory and of class T; else null. */
	T* Get() const;
	/** The object, loading its package when needed; null when there is none of class T. */
	T* LoadSynchronous() const;
	/** True when the object is in memory. */
	bool IsValid() const { return Get() != nullptr; }
	FString GetAssetName() const { return ObjectPath.GetAssetName(); }
	FString GetLongPackageName() const { return ObjectPath.GetLongPackageName(); }
	TSoftObjectPtr& operator=(const FSoftObjectPath& InPath) { ObjectPath = InPath; return *this; }
};

/** A soft reference to a class derived from T. */
template <class T>
struct TSoftClassPtr : public FSoftObjectPtr
{
	TSoftClassPtr() = default;
	TSoftClassPtr(const FSoftObjectPath& InPath) : FSoftObjectPtr(InPath) {}
	TSoftClassPtr(const UClass* Class) : FSoftObjectPtr(FSoftClassPath(Class)) {}

	/** The registered class when it derives from T; else null. */
	UClass* Get() const;
	UClass* LoadSynchronous() const { return Get(); }
	bool IsValid() const { return Get() != nullptr; }
	FString GetAssetName() const { return ObjectPath.GetAssetName(); }
	TSoftClassPtr& operator=(const FSoftObjectPath& InPath) { ObjectPath = InPath; return *this; }
};

#include "UObject/Object.h"

template <class T>
T* TSoftObjectPtr<T>::Get() const
{
	UObject* Object = FSoftObjectPtr::Get();
	return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

template <class T>
T* TSoftObjectPtr<T>::LoadSynchronous() const
{
	UObject* Object = ObjectPath.TryLoad();
	return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

template <class T>
UClass* TSoftClassPtr<T>::Get() const
{
	UClass* Class = FSoftClassPath(ObjectPath.ToString()).ResolveClass();
	return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr;
}
