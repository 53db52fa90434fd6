// Making and finding objects: NewObject, GetDefault/GetMutableDefault, FindObject and
// FindFirstObject (classes by name too), CollectGarbage, and the object-change events.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

struct FPropertyChangedEvent;

/** What an object is being made as; handed to constructors that take it. */
class COREUOBJECT_API FObjectInitializer
{
public:
	FObjectInitializer(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags);
	~FObjectInitializer();
	FObjectInitializer(const FObjectInitializer&) = delete;
	FObjectInitializer& operator=(const FObjectInitializer&) = delete;

	UClass* GetClass() const { return Class; }
	UObject* GetOuter() const { return Outer; }
	FName GetName() const { return Name; }
	EObjectFlags GetFlags() const { return Flags; }
	/** The object under construction, once its UObject part exists. */
	UObject* GetObj() const { return Object; }

	/** The construction running on this thread; checks that there is one. */
	static FObjectInitializer& Get();

private:
	friend class UObject;
	UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags Flags = RF_NoFlags;
	UObject* Object = nullptr;
	FObjectInitializer* Previous = nullptr;
	bool bTaken = false;
};

/** Makes an object of the class (T or a class derived from it); null when the class cannot be instantiated. */
COREUOBJECT_API UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags);
/** The object with this outer and name (and of this class or a derived one, when given). */
COREUOBJECT_API UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name);
/** Deletes the objects marked as garbage that are not rooted and carry none of KeepFlags. */
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);
/** A name no object of Outer has yet: "<ClassName>_<N>". */
COREUOBJECT_API FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = FName());

namespace UE::CoreUObject::Private
{
	/** A registered class by its name ("TeskuSettings"), C++ name ("UTeskuSettings") or path ("/Script/TeskuCore.TeskuSettings"). */
	COREUOBJECT_API UClass* FindClass(const TCHAR* Name);
	COREUOBJECT_API UScriptStruct* FindStruct(const TCHAR* Name);
	COREUOBJECT_API UEnum* FindEnum(const TCHAR* Name);
}

template <class T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = FName(), EObjectFlags Flags = RF_NoFlags)
{
	checkf(!Class || Class->IsChildOf(T::StaticClass()), TEXT("NewObject: %s is not a %s"), Class ? *Class->GetName() : TEXT("None"),
		*T::StaticClass()->GetName());
	return static_cast<T*>(StaticConstructObject(Class ? Class : T::StaticClass(), Outer, Name, Flags));
}

template <class T>
T* NewObject(UObject* Outer = nullptr)
{
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, FName(), RF_NoFlags));
}

template <class T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags)
{
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, Name, Flags));
}

/** The class default object of T, made on first use. */
template <class T>
const T* GetDefault()
{
	return static_cast<const T*>(T::StaticClass()->GetDefaultObject());
}

template <class T>
T* GetMutableDefault()
{
	return static_cast<T*>(T::StaticClass()->GetDefaultObject());
}

/** The default object of a class derived from T. */
template <class T>
const T* GetDefault(const UClass* Class)
{
	check(Class && Class->IsChildOf(T::StaticClass()));
	return static_cast<const T*>(Class->GetDefaultObject());
}

template <class T>
T* FindObject(UObject* Outer, const TCHAR* Name)
{
	if constexpr (std::is_same_v<T, UClass>) { return UE::CoreUObject::Private::FindClass(Name); }
	else if constexpr (std::is_same_v<T, UScriptStruct>) { return UE::CoreUObject::Private::FindStruct(Name); }
	else if constexpr (std::is_same_v<T, UEnum>) { return UE::CoreUObject::Private::FindEnum(Name); }
	else { return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name)); }
}

enum class EFindFirstObjectOptions : uint8
{
	None = 0,
	ExactClass = 1 << 0,
	NativeFirst = 1 << 1,
	EnsureIfAmbiguous = 1 << 2,
};
ENUM_CLASS_FLAGS(EFindFirstObjectOptions)

/** The first type or object of that name, wherever it lives. */
template <class T>
T* FindFirstObject(const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None)
{
	return FindObject<T>(nullptr, Name);
}

/** Events of objects being edited. */
struct COREUOBJECT_API FCoreUObjectDelegates
{
	/** After an object's PostEditChangeProperty. */
	static TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)> OnObjectPropertyChanged;
};
