// TSharedPtr, TSharedRef, TWeakPtr and TSharedFromThis. Reference counts are atomic in every
// mode, so shared objects may cross threads.
#pragma once

#include <memory>
#include <type_traits>
#include "Templates/UnrealTemplate.h"
#include "Templates/TypeHash.h"
#include "Misc/AssertionMacros.h"

// Shares ownership of heap objects by wrapping std::shared_ptr and std::weak_ptr. A shared
// reference checks for null when it is built from a pointer, a shared pointer may be empty and
// checks when dereferenced, and a weak pointer has to be pinned before its object can be used.
// Conversions and casts pass the std pointer along through FSharedAccess or friendship, so they
// all stay on one reference count. An object derived from TSharedFromThis can hand out references
// to itself once a shared pointer owns it. The mode is just part of the type: it keeps pointers of
// different modes from converting into each other.
enum class ESPMode : uint8 { NotThreadSafe = 0, ThreadSafe = 1 };

// The default mode is given in these declarations; C++ does not allow the definitions below to
// repeat it.
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedRef;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TWeakPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedFromThis;

namespace UE::Core::Private
{
	// Marks a raw pointer as being handed over, which lets it convert implicitly where a bare
	// pointer needs an explicit constructor. It frees nothing itself, so a proxy that is dropped
	// leaks its object.
	template <typename ObjectType>
	struct TRawPtrProxy
	{
		ObjectType* Object;
	};

	// Reaches the private std pointers for code that is no friend of the wrappers, such as the
	// cast functions below.
	struct FSharedAccess
	{
		template <typename T, ESPMode M> static const std::shared_ptr<T>& Std(const TSharedPtr<T, M>& Ptr) { return Ptr.Ptr; }
		template <typename T, ESPMode M> static const std::shared_ptr<T>& Std(const TSharedRef<T, M>& Ref) { return Ref.Ptr; }
		template <typename T, ESPMode M> static TSharedPtr<T, M> MakePtr(std::shared_ptr<T> Ptr) { TSharedPtr<T, M> Out; Out.Ptr = MoveTemp(Ptr); return Out; }
		// Goes through the checking constructor, so an empty std pointer fails here, while MakePtr
		// accepts one.
		template <typename T, ESPMode M> static TSharedRef<T, M> MakeRef(std::shared_ptr<T> Ptr) { return TSharedRef<T, M>(MoveTemp(Ptr)); }
	};
}

/** Wraps a raw pointer for a shared pointer to take ownership of. */
template <typename ObjectType>
UE::Core::Private::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* Object)
{
	// Hand each raw pointer over once: two shared pointers built separately from it would keep
	// separate counts and delete the object twice.
	return UE::Core::Private::TRawPtrProxy<ObjectType>{Object};
}

/** A shared reference: like a shared pointer, but never null. */
template <typename ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	// Accepts derived to base and non-const to const; the reverse needs one of the cast functions.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other) : Ptr(UE::Core::Private::FSharedAccess::Std(Other)) {}

	// The std pointer is built from OtherType*, so it remembers to delete an OtherType even when
	// ObjectType is a base without a virtual destructor.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedRef(UE::Core::Private::TRawPtrProxy<OtherType>&& Proxy) : Ptr(Proxy.Object)
	{
		check(Proxy.Object != nullptr);
	}

	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	explicit TSharedRef(OtherType* Object) : Ptr(Object) { check(Object != nullptr); }

	ObjectType* operator->() const { return Ptr.get(); }
	ObjectType& operator*() const { return *Ptr; }
	ObjectType& Get() const { return *Ptr; }
	bool IsValid() const { return true; }
	// Counts shared owners, this one included, but not weak pointers. Other threads may change it
	// at once, so it is a snapshot.
	int32 GetSharedReferenceCount() const { return (int32)Ptr.use_count(); }
	bool IsUnique() const { return Ptr.use_count() == 1; }
	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	// Compares object addresses, not contents; the hash below uses the address too, so equal
	// references hash alike.
	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() == UE::Core::Private::FSharedAccess::Std(Other).get(); }
	template <typename OtherType>
	bool operator==(const TSharedPtr<OtherType, Mode>& Other) const { return Ptr.get() == UE::Core::Private::FSharedAccess::Std(Other).get(); }
	friend uint32 GetTypeHash(const TSharedRef& Ref) { return GetTypeHash((const void*)Ref.Ptr.get()); }

private:
	explicit TSharedRef(std::shared_ptr<ObjectType>&& InPtr) : Ptr(MoveTemp(InPtr)) { check(Ptr); }

	// Every instantiation is a separate class, so conversions between element types need this
	// friendship to reach Ptr.
	template <typename, ESPMode> friend class TSharedRef;
	template <typename, ESPMode> friend class TSharedPtr;
	template <typename, ESPMode> friend class TWeakPtr;
	friend struct UE::Core::Private::FSharedAccess;

	std::shared_ptr<ObjectType> Ptr;
};

template <typename ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}

	// Null is accepted here, unlike in TSharedRef, and gives a pointer for which IsValid is false.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	explicit TSharedPtr(OtherType* Object) : Ptr(Object) {}

	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(UE::Core::Private::TRawPtrProxy<OtherType>&& Proxy) : Ptr(Proxy.Object) {}

	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other) : Ptr(UE::Core::Private::FSharedAccess::Std(Other)) {}

	// Takes over Other's share without changing the count and leaves Other empty.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(TSharedPtr<OtherType, Mode>&& Other) : Ptr(MoveTemp(Other.Ptr)) {}

	// A reference converts to a pointer implicitly; the way back is the explicit ToSharedRef,
	// which has to check for null.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const TSharedRef<OtherType, Mode>& Other) : Ptr(UE::Core::Private::FSharedAccess::Std(Other)) {}

	ObjectType* operator->() const { check(Ptr); return Ptr.get(); }
	ObjectType& operator*() const { check(Ptr); return *Ptr; }
	ObjectType* Get() const { return Ptr.get(); }
	bool IsValid() const { return static_cast<bool>(Ptr); }
	explicit operator bool() const { return static_cast<bool>(Ptr); }
	void Reset() { Ptr.reset(); }
	int32 GetSharedReferenceCount() const { return (int32)Ptr.use_count(); }
	bool IsUnique() const { return Ptr.use_count() == 1; }

	TSharedRef<ObjectType, Mode> ToSharedRef() const
	{
		check(Ptr);
		// The temporary copy adds one owner and binds to the private rvalue constructor, so this
		// pointer keeps its own share.
		return TSharedRef<ObjectType, Mode>(std::shared_ptr<ObjectType>(Ptr));
	}

	template <typename OtherType>
	bool operator==(const TSharedPtr<OtherType, Mode>& Other) const { return Ptr.get() == Other.Ptr.get(); }
	template <typename OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const { return Ptr.get() == UE::Core::Private::FSharedAccess::Std(Other).get(); }
	bool operator==(std::nullptr_t) const { return !Ptr; }
	friend uint32 GetTypeHash(const TSharedPtr& P) { return GetTypeHash((const void*)P.Ptr.get()); }

private:
	template <typename, ESPMode> friend class TSharedRef;
	template <typename, ESPMode> friend class TSharedPtr;
	template <typename, ESPMode> friend class TWeakPtr;
	friend struct UE::Core::Private::FSharedAccess;

	std::shared_ptr<ObjectType> Ptr;
};

template <typename ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}
	// Watches the object without keeping it alive: the shared count does not rise.
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& Other) : Ptr(UE::Core::Private::FSharedAccess::Std(Other)) {}
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TSharedRef<OtherType, Mode>& Other) : Ptr(UE::Core::Private::FSharedAccess::Std(Other)) {}
	template <typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other) : Ptr(Other.Ptr) {}

	// The lock is one atomic step: the result either keeps the object alive or is null. Calling
	// IsValid first and using the object later gives no such hold, since the last owner may go in
	// between.
	TSharedPtr<ObjectType, Mode> Pin() const { return UE::Core::Private::FSharedAccess::MakePtr<ObjectType, Mode>(Ptr.lock()); }
	bool IsValid() const { return !Ptr.expired(); }
	bool IsStale() const { return Ptr.expired(); }
	void Reset() { Ptr.reset(); }
	// An expired pointer pins to null, so it matches a null Other and no live address.
	bool HasSameObject(const void* Other) const { return Pin().Get() == Other; }

	// Compares the control blocks, not addresses, so weak pointers to one object stay equal after
	// it is destroyed. Two empty ones are equal as well.
	template <typename OtherType>
	bool operator==(const TWeakPtr<OtherType, Mode>& Other) const { return !Ptr.owner_before(Other.Ptr) && !Other.Ptr.owner_before(Ptr); }

private:
	template <typename, ESPMode> friend class TWeakPtr;
	template <typename, ESPMode> friend class TSharedFromThis;
	std::weak_ptr<ObjectType> Ptr;
};

/** Lets an object that lives in a shared pointer hand out more shared references to itself. */
template <typename ObjectType, ESPMode Mode>
class TSharedFromThis : public std::enable_shared_from_this<ObjectType>
{
public:
	// A shared pointer must already own the object, so this cannot be called from its constructor;
	// otherwise shared_from_this throws std::bad_weak_ptr.
	TSharedRef<ObjectType, Mode> AsShared()
	{
		return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(this->shared_from_this());
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		return UE::Core::Private::FSharedAccess::MakeRef<const ObjectType, Mode>(this->shared_from_this());
	}
	TWeakPtr<ObjectType, Mode> AsWeak()
	{
		// Filled in directly because no constructor takes a std::weak_ptr. When nothing owns the
		// object the result is empty, where AsShared would fail.
		TWeakPtr<ObjectType, Mode> Out;
		Out.Ptr = this->weak_from_this();
		return Out;
	}
	bool DoesSharedInstanceExist() const { return !this->weak_from_this().expired(); }

protected:
	// Lets a derived class pass its own this and get its own type back: shared_from_this yields
	// the type given to the base, which is then cast down.
	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* This)
	{
		return UE::Core::Private::FSharedAccess::MakeRef<OtherType, Mode>(std::static_pointer_cast<OtherType>(This->shared_from_this()));
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* This)
	{
		return UE::Core::Private::FSharedAccess::MakeRef<const OtherType, Mode>(std::static_pointer_cast<const OtherType>(This->shared_from_this()));
	}
};

// The object and its counts share one allocation: the destructor runs when the last shared owner
// goes, but the memory stays until the last weak pointer does. The constructor must be accessible
// to std::make_shared; where it is not, use MakeShareable.
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	return UE::Core::Private::FSharedAccess::MakeRef<ObjectType, Mode>(std::make_shared<ObjectType>(Forward<ArgTypes>(Args)...));
}

// The cast is not checked at run time, so the caller must know that the object is a To. Null stays
// null, and the result is one more owner on the same count.
template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> StaticCastSharedPtr(const TSharedPtr<From, Mode>& Ptr)
{
	return UE::Core::Private::FSharedAccess::MakePtr<To, Mode>(std::static_pointer_cast<To>(UE::Core::Private::FSharedAccess::Std(Ptr)));
}

template <typename To, typename From, ESPMode Mode>
TSharedRef<To, Mode> StaticCastSharedRef(const TSharedRef<From, Mode>& Ref)
{
	return UE::Core::Private::FSharedAccess::MakeRef<To, Mode>(std::static_pointer_cast<To>(UE::Core::Private::FSharedAccess::Std(Ref)));
}

// Writing through the result is undefined behaviour if the object itself was created const.
template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> ConstCastSharedPtr(const TSharedPtr<From, Mode>& Ptr)
{
	return UE::Core::Private::FSharedAccess::MakePtr<To, Mode>(std::const_pointer_cast<To>(UE::Core::Private::FSharedAccess::Std(Ptr)));
}

template <typename To, typename From, ESPMode Mode>
TSharedRef<To, Mode> ConstCastSharedRef(const TSharedRef<From, Mode>& Ref)
{
	return UE::Core::Private::FSharedAccess::MakeRef<To, Mode>(std::const_pointer_cast<To>(UE::Core::Private::FSharedAccess::Std(Ref)));
}
