// The reflection of types: UStruct (a named type with a property table), UClass (an object class
// with its flags, config name and class default object), UScriptStruct and UEnum. Types are made
// by the registration macros of ObjectMacros.h when their library loads and live until the
// process ends.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FJsonObject;
class FJsonValue;
class FProperty;
class FObjectInitializer;
class UObject;

namespace UE::CoreUObject
{
	struct FPropertyRecordOptions;
	struct FRecordBulkSections;
}

/** A named type with a table of properties. */
class COREUOBJECT_API UStruct
{
public:
	UStruct(FName InName, FString InPackageName, UStruct* InSuperStruct);
	virtual ~UStruct();
	UStruct(const UStruct&) = delete;
	UStruct& operator=(const UStruct&) = delete;

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	/** The script package the type lives in, such as "/Script/CoreUObject". */
	const FString& GetPackageName() const { return PackageName; }
	/** "/Script/Module.Name". */
	FString GetPathName() const;

	UStruct* GetSuperStruct() const { return SuperStruct; }
	/** True for this type and every type derived from it. */
	bool IsChildOf(const UStruct* SomeBase) const;

	/** The properties this type declares itself, in table order. */
	const TArray<FProperty*>& GetOwnProperties() const { return OwnProperties; }
	/** Every property, the super type's first. */
	TArray<FProperty*> GetProperties() const;
	/** A property of this type or a super type (names compare without regard to case). */
	FProperty* FindPropertyByName(FName InName) const;
	/** Adds a property to the table; the type owns it from now on. */
	void AddProperty(FProperty* Property);

	const FString* FindMetaData(const TCHAR* Key) const;
	/** The value, or an empty string. */
	const FString& GetMetaData(const TCHAR* Key) const;
	bool HasMetaData(const TCHAR* Key) const { return FindMetaData(Key) != nullptr; }
	void SetMetaData(const TCHAR* Key, const FString& Value);

	/** The "DisplayName" metadata, else the name made readable ("TeskuSettings" gives "Tesku Settings"). */
	FText GetDisplayNameText() const;
	/** The "ToolTip" metadata: the type's description. */
	FText GetToolTipText() const;

private:
	FName Name;
	FString PackageName;
	UStruct* SuperStruct = nullptr;
	TArray<FProperty*> OwnProperties;
	TMap<FString, FString> MetaData;
};

/** An object class: what NewObject and the class default object are made from. */
class COREUOBJECT_API UClass : public UStruct
{
public:
	/** Makes an instance; runs inside the construction that NewObject or the default object sets up. */
	using FConstructor = UObject* (*)(const FObjectInitializer&);

	UClass(FName InName, FString InPackageName, UClass* InSuperClass, EClassFlags InClassFlags, FName InConfigName, FConstructor InConstructor);
	~UClass() override;

	EClassFlags ClassFlags = CLASS_None;
	/** The config name of the class ("Engine", "Editor", "EditorSettings", ...). */
	FName ClassConfigName;

	UClass* GetSuperClass() const { return static_cast<UClass*>(GetSuperStruct()); }
	bool HasAnyClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) != 0; }
	bool HasAllClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) == Flags; }
	/** The config file of the class's config properties, as a GConfig file name. */
	FString GetConfigName() const;

	/** The class default object, made (and its config loaded) on first use; thread-safe. Null for a class that cannot be instantiated. */
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <class T>
	T* GetDefaultObject() const { return static_cast<T*>(GetDefaultObject()); }
	/** True when NewObject can make instances: a constructor exists and the class is not abstract. */
	bool CanCreateInstances() const;

	/** Stand-in: the constructor behind NewObject (null when the C++ class cannot be made). */
	FConstructor GetConstructor() const { return Constructor; }

private:
	friend struct FClassDefaultObjects;
	FConstructor Constructor = nullptr;
	mutable std::atomic<UObject*> DefaultObject{nullptr};
};

/** A struct type; its C++ operations let properties copy, make and compare values. */
class COREUOBJECT_API UScriptStruct : public UStruct
{
public:
	/** The C++ side of a struct type. */
	struct ICppStructOps
	{
		virtual ~ICppStructOps() = default;
		virtual void Copy(void* Dest, const void* Src) const = 0;
		/** True when the struct writes and reads its own text form (paths, for one). */
		virtual bool HasTextItems() const = 0;
		virtual bool ExportTextItem(FString& ValueStr, const void* Value, uint32 PortFlags) const = 0;
		/** Reads the struct's own text form and moves Buffer past it; false when it does not fit. */
		virtual bool ImportTextItem(const TCHAR*& Buffer, void* Value, uint32 PortFlags) const = 0;
		/**
		 * True when the struct has a record of its own for packages with binary sections: its large
		 * bytes go into a section, not into its text form.
		 */
		virtual bool HasBulkRecord() const = 0;
		virtual TSharedPtr<FJsonValue> WriteBulkRecord(const void* Value, UE::CoreUObject::FRecordBulkSections& Bulk) const = 0;
		/** Reads what WriteBulkRecord writes; false when it does not fit. */
		virtual bool ReadBulkRecord(void* Value, const FJsonObject& Record, const UE::CoreUObject::FPropertyRecordOptions& Options) const = 0;
	};

	UScriptStruct(FName InName, FString InPackageName, TUniquePtr<ICppStructOps> InOps);
	~UScriptStruct() override;

	const ICppStructOps& GetCppStructOps() const { return *Ops; }
	void CopyScriptStruct(void* Dest, const void* Src) const { Ops->Copy(Dest, Src); }
	/** True when every property of the two values is identical. */
	bool CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const;
	/** "(Field=Value,...)", or the struct's own text form. */
	void ExportText(FString& ValueStr, const void* Value, uint32 PortFlags) const;
	/** Reads what ExportText writes; unknown and unreadable fields are skipped. Null when the text is no such value. */
	const TCHAR* ImportText(const TCHAR* Buffer, void* Value, uint32 PortFlags) const;

private:
	TUniquePtr<ICppStructOps> Ops;
};

/**
 * The struct type of an engine value type that cannot declare StaticStruct itself (the math
 * types of Core): a specialisation gives `static UScriptStruct* Get()`.
 */
template <typename T>
struct TBaseStructure
{
};

/** The struct types of the engine's maths: FVector, FRotator, FQuat, FTransform, colours, boxes and the integer points. */
#define DECLARE_BASE_STRUCTURE(TStruct) \
	template <> \
	struct TBaseStructure<TStruct> \
	{ \
		COREUOBJECT_API static UScriptStruct* Get(); \
	};

DECLARE_BASE_STRUCTURE(FVector)
DECLARE_BASE_STRUCTURE(FVector3f)
DECLARE_BASE_STRUCTURE(FVector2D)
DECLARE_BASE_STRUCTURE(FVector2f)
DECLARE_BASE_STRUCTURE(FVector4)
DECLARE_BASE_STRUCTURE(FRotator)
DECLARE_BASE_STRUCTURE(FQuat)
DECLARE_BASE_STRUCTURE(FTransform)
DECLARE_BASE_STRUCTURE(FLinearColor)
DECLARE_BASE_STRUCTURE(FColor)
DECLARE_BASE_STRUCTURE(FBox)
DECLARE_BASE_STRUCTURE(FBox2D)
DECLARE_BASE_STRUCTURE(FSphere)
DECLARE_BASE_STRUCTURE(FBoxSphereBounds)
DECLARE_BASE_STRUCTURE(FPlane)
DECLARE_BASE_STRUCTURE(FIntPoint)
DECLARE_BASE_STRUCTURE(FIntVector)

namespace UE::CoreUObject
{
	/** One enumerator of a registered enum. */
	struct FEnumEntry
	{
		int64 Value = 0;
		const TCHAR* Name = nullptr;
		const TCHAR* DisplayName = nullptr;

		template <typename TEnum>
		constexpr FEnumEntry(TEnum InValue, const TCHAR* InName, const TCHAR* InDisplayName = nullptr)
			: Value((int64)InValue), Name(InName), DisplayName(InDisplayName)
		{
		}
	};
}

/** An enumeration: its enumerators' names, values and display names. */
class COREUOBJECT_API UEnum
{
public:
	UEnum(FName InName, FString InPackageName, const UE::CoreUObject::FEnumEntry* Entries, int32 NumEntries);
	UEnum(const UEnum&) = delete;
	UEnum& operator=(const UEnum&) = delete;

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	FString GetPathName() const;

	int32 NumEnums() const { return Names.Num(); }
	/** "ETeskuCollisionMode::Convex". */
	FName GetNameByIndex(int32 Index) const;
	int64 GetValueByIndex(int32 Index) const;
	int32 GetIndexByValue(int64 Value) const;
	bool IsValidEnumValue(int64 Value) const { return GetIndexByValue(Value) != INDEX_NONE; }
	/** "Convex"; empty for a value that is no enumerator. */
	FString GetNameStringByValue(int64 Value) const;
	FString GetNameStringByIndex(int32 Index) const;
	FName GetNameByValue(int64 Value) const;
	/** The index of "Convex" or "ETeskuCollisionMode::Convex" (without regard to case); INDEX_NONE when none. */
	int32 GetIndexByNameString(const FString& InName) const;
	/** The value of "Convex" or "ETeskuCollisionMode::Convex" (without regard to case); INDEX_NONE when none. */
	int64 GetValueByNameString(const FString& InName) const;
	int64 GetValueByName(FName InName) const { return GetValueByNameString(InName.ToString()); }
	/** The enumerator's display name, else its name. */
	FText GetDisplayNameTextByValue(int64 Value) const;
	FText GetDisplayNameTextByIndex(int32 Index) const;

private:
	FName Name;
	FString PackageName;
	TArray<FString> Names;
	TArray<int64> Values;
	TArray<FString> DisplayNames;
};
