// TUniquePtr: single ownership of a heap object.
#pragma once

#include <memory>
#include "Templates/UnrealTemplate.h"

// Gives a heap object one owner at a time by wrapping std::unique_ptr; moving hands the object
// over, and Reset, reassignment or destruction deletes it.
template <typename T>
class TUniquePtr
{
public:
	TUniquePtr() = default;
	TUniquePtr(std::nullptr_t) {}
	explicit TUniquePtr(T* InPtr) : Ptr(InPtr) {}
	// Deletion later goes through T*, so T needs a virtual destructor when U is a class derived
	// from it; TSharedPtr, by contrast, remembers the original type.
	template <typename U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
	TUniquePtr(TUniquePtr<U>&& Other) : Ptr(Other.Release()) {}
	TUniquePtr(TUniquePtr&&) noexcept = default;
	TUniquePtr& operator=(TUniquePtr&&) noexcept = default;
	template <typename U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
	TUniquePtr& operator=(TUniquePtr<U>&& Other) { Ptr.reset(Other.Release()); return *this; }
	TUniquePtr& operator=(std::nullptr_t) { Ptr.reset(); return *this; }

	T* Get() const { return Ptr.get(); }
	T* operator->() const { return Ptr.get(); }
	T& operator*() const { return *Ptr; }
	bool IsValid() const { return static_cast<bool>(Ptr); }
	explicit operator bool() const { return static_cast<bool>(Ptr); }
	// Leaves this pointer empty without deleting; the caller now owns the object.
	T* Release() { return Ptr.release(); }
	void Reset(T* NewPtr = nullptr) { Ptr.reset(NewPtr); }
	bool operator==(std::nullptr_t) const { return !Ptr; }

private:
	std::unique_ptr<T> Ptr;
};

template <typename T, typename... ArgTypes>
TUniquePtr<T> MakeUnique(ArgTypes&&... Args)
{
	return TUniquePtr<T>(new T(Forward<ArgTypes>(Args)...));
}
