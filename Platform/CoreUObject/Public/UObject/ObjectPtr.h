// TObjectPtr: a hard reference to an object of class T, as object members hold them. It reads like
// a raw pointer; the property table knows it as an object property, so package save and load,
// undo and the clearing of references to deleted objects reach it.
#pragma once

#include <type_traits>
#include "CoreMinimal.h"

template <class T>
class TObjectPtr
{
public:
	TObjectPtr() = default;
	TObjectPtr(std::nullptr_t) {}
	TObjectPtr(T* InObject) : Object(InObject) {}
	template <class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr(const TObjectPtr<U>& Other) : Object(Other.Get()) {}

	T* Get() const { return Object; }
	operator T*() const { return Object; }
	T* operator->() const { return Object; }
	T& operator*() const { return *Object; }
	explicit operator bool() const { return Object != nullptr; }
	TObjectPtr& operator=(T* InObject) { Object = InObject; return *this; }
	TObjectPtr& operator=(std::nullptr_t) { Object = nullptr; return *this; }

	bool operator==(const TObjectPtr& Other) const { return Object == Other.Object; }
	bool operator==(const T* Other) const { return Object == Other; }
	bool operator==(std::nullptr_t) const { return Object == nullptr; }

private:
	T* Object = nullptr;
};

template <class T>
uint32 GetTypeHash(const TObjectPtr<T>& Ptr)
{
	return GetTypeHash((const void*)Ptr.Get());
}

/** The raw pointer of a TObjectPtr (or of a raw pointer). */
template <class T>
T* ToRawPtr(const TObjectPtr<T>& Ptr)
{
	return Ptr.Get();
}

template <class T>
T* ToRawPtr(T* Ptr)
{
	return Ptr;
}
