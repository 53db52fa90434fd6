// Making, finding and loading objects: NewObject, GetDefault/GetMutableDefault, FindObject and
// FindFirstObject (classes by name too), packages (CreatePackage, FindPackage, LoadPackage),
// StaticLoadObject/LoadObject by path, DuplicateObject, CollectGarbage, and the object events.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UPackage;
struct FPropertyChangedEvent;

/** How a load behaves. */
enum ELoadFlags : uint32
{
	LOAD_None = 0x00000000,
	/** A missing object or package is no warning. */
	LOAD_NoWarn = 0x00000002,
	LOAD_Quiet = 0x00002000,
	/** Redirectors are answered themselves, not followed. */
	LOAD_NoRedirects = 0x00010000,
	/** Only what is already in memory. */
	LOAD_FindIfFail = 0x00000800,
};
ENUM_CLASS_FLAGS(ELoadFlags)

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
/**
 * The object with this outer and name (and of this class or a derived one, when given). Without
 * an outer, Name is a path ("/Game/A/B.B", "/Game/A/B.B:Sub", "/Game/A/B" for the package) or the
 * name of an object that has no outer. Loads nothing.
 */
COREUOBJECT_API UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass = false);
/** The package of that name in memory, or null. */
COREUOBJECT_API UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);
/** The package of that name, made when it is not in memory; null for a name that is no valid long package name. */
COREUOBJECT_API UPackage* CreatePackage(const TCHAR* PackageName);
/**
 * The package in memory, else read from its file (or the in-memory mounts). A file that cannot be
 * read as a package is reported and nothing of it is loaded. Null when there is no such package.
 */
COREUOBJECT_API UPackage* LoadPackage(UPackage* InOuter, const TCHAR* InLongPackageName, uint32 LoadFlags = LOAD_None);
/**
 * The object of the path, loading its package on demand; a redirector found there is followed
 * unless LOAD_NoRedirects. Null (with a warning unless LOAD_NoWarn) when there is none of the class.
 */
COREUOBJECT_API UObject* StaticLoadObject(const UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr,
	uint32 LoadFlags = LOAD_None);
/** The package objects outside any project package live in ("/Engine/Transient"); never saved. */
COREUOBJECT_API UPackage* GetTransientPackage();
/**
 * A copy of the object (its stored properties and the objects inside it) under a new outer and
 * name; references between the copied objects point at the copies.
 */
COREUOBJECT_API UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, FName DestName = FName(), EObjectFlags FlagMask = RF_AllFlags);
/** Deletes the objects marked as garbage that are not rooted and carry none of KeepFlags. */
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);
/** A name no object of Outer has yet: "<ClassName>_<N>" (or "<BaseName>_<N>"), numbered per base name as the engine does. */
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
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None)
{
	return static_cast<T*>(StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags));
}

template <class T>
T* DuplicateObject(const T* SourceObject, UObject* Outer, const FName Name = FName())
{
	return static_cast<T*>(StaticDuplicateObject(SourceObject, Outer, Name));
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

/** Events of objects being edited, renamed, loaded and deleted. */
struct COREUOBJECT_API FCoreUObjectDelegates
{
	/** After an object's PostEditChangeProperty. */
	static TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)> OnObjectPropertyChanged;
	/** When Modify is called on an object. */
	static TMulticastDelegate<void(UObject*)> OnObjectModified;
	/** After a rename: the object, its old outer and old name. */
	static TMulticastDelegate<void(UObject*, UObject*, FName)> OnObjectRenamed;
	/** After each asset of a package was loaded (and its PostLoad ran). */
	static TMulticastDelegate<void(UObject*)> OnAssetLoaded;
	/** Just before CollectGarbage deletes objects. */
	static TMulticastDelegate<void(const TArray<UObject*>&)> OnObjectsDestroyed;
};
