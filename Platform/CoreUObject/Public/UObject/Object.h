// UObject: the base of every engine object. An object knows its class, name, outer and flags;
// objects are made with NewObject, and each class has one class default object (GetDefault<T>())
// whose config properties are loaded from the class's config file when it is made.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FConfigCacheIni;
class FObjectInitializer;
class FProperty;
class UClass;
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

	UClass* GetClass() const { return ClassPrivate; }
	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	/** Outer.Name, or Package.Name for a class default object. */
	FString GetPathName() const;
	UObject* GetOuter() const { return OuterPrivate; }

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
	/** The next CollectGarbage deletes the object. */
	void MarkAsGarbage() { SetFlags(RF_MirroredGarbage); }
	void ClearGarbage() { ClearFlags(RF_MirroredGarbage); }
	bool IsValidLowLevel() const;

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

	UClass* ClassPrivate = nullptr;
	FName NamePrivate;
	UObject* OuterPrivate = nullptr;
	std::atomic<int32> FlagsPrivate{0};
};

#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/PropertyTable.h"
