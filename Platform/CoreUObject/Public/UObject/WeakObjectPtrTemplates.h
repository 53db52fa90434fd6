// TWeakObjectPtr: a typed weak reference to an object of class T.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

// Gives FWeakObjectPtr a static type: it holds one untyped weak reference and forwards to it,
// casting back to T in Get. Two weak pointers compare by slot and serial number, while comparison
// with a raw pointer goes through Get, so a stale one equals nullptr.
template <class T>
struct TWeakObjectPtr
{
	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	TWeakObjectPtr(const T* Object) : Weak((const UObject*)Object) {}
	// Converts through Other.Get(), so U* must convert to const T*; a stale source passes on null,
	// not its old slot and serial number.
	template <class U>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other) : Weak(Other.Get()) {}
	TWeakObjectPtr& operator=(const T* Object) { Weak = (const UObject*)Object; return *this; }

	T* Get(bool bEvenIfGarbage = false) const { return static_cast<T*>(Weak.Get(bEvenIfGarbage)); }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	bool IsValid(bool bEvenIfGarbage = false) const { return Weak.IsValid(bEvenIfGarbage); }
	bool IsStale(bool bIncludingGarbage = true) const { return Weak.IsStale(bIncludingGarbage); }
	bool IsExplicitlyNull() const { return Weak.IsExplicitlyNull(); }
	void Reset() { Weak.Reset(); }
	explicit operator bool() const { return IsValid(); }

	bool operator==(const TWeakObjectPtr& Other) const { return Weak == Other.Weak; }
	bool operator!=(const TWeakObjectPtr& Other) const { return Weak != Other.Weak; }
	bool operator==(const T* Other) const { return Get() == Other; }
	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.Weak); }

private:
	FWeakObjectPtr Weak;
};
