// UObject: the base of every engine object. An object knows its class, name, outer and flags;
// objects are made with NewObject, and each class has one class default object (GetDefault<T>())
// whose config properties are loaded from the class's config file when it is made. Every object
// lives in one process-wide store, indexed by outer and name; names are unique within an outer.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FAssetRegistryTagsContext;
class FConfigCacheIni;
class FObjectInitializer;
class FObjectPreSaveContext;
class FProperty;
class UClass;
class UPackage;
class UWorld;
struct FPropertyChangedEvent;

class COREUOBJECT_API UObject
{
	DECLARE_CLASS(UObject, UObject, CLASS_Abstract | CLASS_Intrinsic, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	/** The config name of classes that do not name their own. */
	static const TCHAR* StaticConfigName() { return TEXT("Engine"); }

	/** Objects are made by NewObject or as class default objects, never directly. */
	UObject();
	explicit UObject(const FObjectInitializer& ObjectInitializer);
	virtual ~UObject();
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	/** One asset-registry tag of an object: name, value text and how views show it. */
	struct FAssetRegistryTag
	{
		enum ETagType : uint8
		{
			TT_Hidden,
			TT_Alphabetical,
			TT_Numerical,
			TT_Dimensional,
			TT_Chronological,
		};

		FAssetRegistryTag() = default;
		FAssetRegistryTag(FName InName, const FString& InValue, ETagType InType = TT_Alphabetical) : Name(InName), Value(InValue), Type(InType) {}

		FName Name;
		FString Value;
		ETagType Type = TT_Alphabetical;
	};

	UClass* GetClass() const { return ClassPrivate; }
	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	/**
	 * "/Game/Props/SM_Chair.SM_Chair" for an asset, "/Game/Props/SM_Chair.SM_Chair:Body" for an
	 * object inside it (deeper ones joined with "."); Package.Name for a class default object.
	 * Stops below StopOuter when given.
	 */
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	/** "ClassName PathName", as logs and errors name objects. */
	FString GetFullName() const;
	UObject* GetOuter() const { return OuterPrivate; }
	/** The package at the end of the outer chain; null for an object outside any package. */
	UPackage* GetPackage() const;
	UPackage* GetOutermost() const { return GetPackage(); }
	/** The world the object is in, through its outers; null outside any world. */
	virtual UWorld* GetWorld() const;
	/** The last object of the outer chain (the object itself when it has no outer). */
	UObject* GetOutermostObject() const;
	/** The nearest outer of class T. */
	template <class T>
	T* GetTypedOuter() const;
	/** True when SomeOuter is in this object's outer chain. */
	bool IsIn(const UObject* SomeOuter) const;
	/** The object's slot in the store; weak pointers keep it with a serial number. */
	int32 GetUniqueID() const { return InternalIndex; }

	EObjectFlags GetFlags() const { return (EObjectFlags)FlagsPrivate.load(); }
	bool HasAnyFlags(EObjectFlags Flags) const { return (GetFlags() & Flags) != 0; }
	bool HasAllFlags(EObjectFlags Flags) const { return (GetFlags() & Flags) == Flags; }
	void SetFlags(EObjectFlags Flags) { FlagsPrivate.fetch_or((int32)Flags); }
	void ClearFlags(EObjectFlags Flags) { FlagsPrivate.fetch_and(~(int32)Flags); }
	/** True for class default objects and archetypes. */
	bool IsTemplate(EObjectFlags TemplateTypes = RF_ArchetypeObject | RF_ClassDefaultObject) const { return HasAnyFlags(TemplateTypes); }

	bool IsA(const UClass* SomeBase) const;
	template <class T>
	bool IsA() const { return IsA(T::StaticClass()); }

	/** Rooted objects survive CollectGarbage. */
	void AddToRoot() { SetFlags(RF_MarkAsRootSet); }
	void RemoveFromRoot() { ClearFlags(RF_MarkAsRootSet); }
	bool IsRooted() const { return HasAnyFlags(RF_MarkAsRootSet); }
	/** The next CollectGarbage deletes the object unless something still holds it (an undo record, the root set). */
	void MarkAsGarbage() { SetFlags(RF_MirroredGarbage); }
	/** Brings a garbage object back (undoing a delete). */
	void ClearGarbage() { ClearFlags(RF_MirroredGarbage); }
	bool IsValidLowLevel() const;

	/**
	 * Gives the object a new name and/or outer (null keeps each). Refused (false, nothing changed)
	 * when another object of the new outer has the name; with REN_Test only checks. Marks the old
	 * and new packages dirty unless REN_DoNotDirty.
	 */
	virtual bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr, ERenameFlags Flags = REN_None);
	/** After a rename, with what the object was called before. */
	virtual void PostRename(UObject* OldOuter, const FName OldName);
	/** Before a change: records the object in the open transaction (when transactional) and marks its package dirty. */
	virtual bool Modify(bool bAlwaysMarkDirty = true);
	/** Before undo or redo restores the object's state. */
	virtual void PreEditUndo();
	/** After undo or redo restored the object's state (calls PostEditChange). */
	virtual void PostEditUndo();
	/** Marks the package that holds the object dirty; false when there is none or it cannot be dirtied now. */
	bool MarkPackageDirty() const;

	/** True for a public, standalone object directly inside a package that is not transient: what the asset registry lists. */
	virtual bool IsAsset() const;
	/** Adds the object's asset-registry tags: by default its properties flagged AssetRegistrySearchable. */
	virtual void GetAssetRegistryTags(FAssetRegistryTagsContext Context) const;
	/** The package-metadata keys the asset registry publishes as tags; other metadata stays in the package. */
	static TSet<FName>& GetMetaDataTagsForAssetRegistry();
	/** Just before CollectGarbage deletes the object. */
	virtual void BeginDestroy();
	/** Before the object's package is saved, on the thread that saves, before anything of it is written. */
	virtual void PreSave(FObjectPreSaveContext ObjectSaveContext);

	/**
	 * In a constructor: an object inside this one, made with it and named the same in every
	 * instance, so that saved references to it find it again when the outer is loaded.
	 */
	template <class TReturnType>
	TReturnType* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false);

	/** After construction and, for class default objects, after the config is loaded. */
	virtual void PostInitProperties();
	virtual void PostLoad();
	/** Before an edit of a property. */
	virtual void PreEditChange(FProperty* PropertyAboutToChange);
	/** After an edit of a property (the details view, the settings editor). */
	virtual void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent);
	/** After an edit of no particular property. */
	void PostEditChange();

	/** Reads the config properties from the class's config file (or Filename); missing and unreadable entries keep their values. */
	void LoadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr);
	void ReloadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr) { LoadConfig(ConfigClass, Filename); }
	/** Writes the properties with the flags into the class's config file (or Filename) and flushes it. GConfig when Config is null. */
	void SaveConfig(EPropertyFlags RequiredPropertyFlags = CPF_Config, const TCHAR* Filename = nullptr, FConfigCacheIni* Config = nullptr,
		bool bAllowCopyToDefaultObject = true);
	/** Writes the config properties into the project's Default<Config>.ini (or the given file); false when it cannot be written. */
	bool TryUpdateDefaultConfigFile(const FString& SpecificFileLocation = FString(), bool bWarnIfFail = true);
	/** The project's Config/Default<Config>.ini of the class. */
	FString GetDefaultConfigFilename() const;

private:
	friend class FObjectInitializer;
	friend struct FClassDefaultObjects;
	void InitFromConstruction();

	friend struct FObjectStore;
	UClass* ClassPrivate = nullptr;
	FName NamePrivate;
	UObject* OuterPrivate = nullptr;
	std::atomic<int32> FlagsPrivate{0};
	int32 InternalIndex = INDEX_NONE;
};

/** True for a live object that is not garbage. */
inline bool IsValid(const UObject* Object)
{
	return Object && !Object->HasAnyFlags(RF_MirroredGarbage);
}

template <class T>
T* UObject::GetTypedOuter() const
{
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer->IsA(T::StaticClass())) { return static_cast<T*>(Outer); }
	}
	return nullptr;
}

#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/PropertyTable.h"

template <class TReturnType>
TReturnType* UObject::CreateDefaultSubobject(FName SubobjectName, bool bTransient)
{
	EObjectFlags Flags = RF_DefaultSubObject | (GetFlags() & (RF_Public | RF_Transactional | RF_Transient));
	if (IsTemplate()) { Flags |= RF_ArchetypeObject; }
	if (bTransient) { Flags |= RF_Transient; }
	return static_cast<TReturnType*>(StaticConstructObject(TReturnType::StaticClass(), this, SubobjectName, Flags));
}
