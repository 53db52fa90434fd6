// FSoftObjectPath and FSoftClassPath: references to an object or class by its path
// ("/Game/Props/SM_Chair.SM_Chair", "/Script/Engine.MaterialInterface"), kept as plain paths and
// resolved through the object store, loading the package on demand.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FOutputDevice;
class UClass;
class UObject;

struct COREUOBJECT_API FSoftObjectPath
{
	DECLARE_STRUCT(FSoftObjectPath)

	FSoftObjectPath() = default;
	FSoftObjectPath(const FString& Path) { SetPath(Path); }
	FSoftObjectPath(const TCHAR* Path) { SetPath(Path ? FString(Path) : FString()); }
	/** The path of a live object (or none for null). */
	FSoftObjectPath(const UObject* Object);

	/** Sets the path; "None" and blanks make it null. */
	void SetPath(const FString& Path);
	void Reset() { AssetPath.Empty(); }
	bool IsNull() const { return AssetPath.IsEmpty(); }
	/** True when a path is set. */
	bool IsValid() const { return !IsNull(); }
	/** A path of the form "/Root/Folder/Package.Object" (a leading "/", a dot after the package). */
	bool IsAsset() const;

	/** The whole path; empty when null. */
	FString ToString() const { return AssetPath; }
	FString GetAssetPathString() const { return AssetPath; }
	/** "/Game/Props/SM_Chair". */
	FString GetLongPackageName() const;
	/** "SM_Chair". */
	FString GetAssetName() const;

	/** "Body" for "/Game/A/B.B:Body"; empty without a sub-object. */
	FString GetSubPathString() const;

	/** The object when it is in memory (through a redirector left by a rename); null otherwise or when it is garbage. */
	UObject* ResolveObject() const;
	/** The object, loading its package when it is not in memory; null when there is none. */
	UObject* TryLoad() const;

	bool operator==(const FSoftObjectPath& Other) const { return AssetPath == Other.AssetPath; }
	bool operator!=(const FSoftObjectPath& Other) const { return !(*this == Other); }

	/** The text form in config files: the path itself (quoted inside a struct). */
	bool ExportTextItem(FString& ValueStr, const FSoftObjectPath& DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const;
	bool ImportTextItem(const TCHAR*& Buffer, int32 PortFlags, UObject* Parent, FOutputDevice* ErrorText);

private:
	FString AssetPath;
};

COREUOBJECT_API uint32 GetTypeHash(const FSoftObjectPath& Path);

/** A soft path that names a class. */
struct COREUOBJECT_API FSoftClassPath : public FSoftObjectPath
{
	DECLARE_STRUCT(FSoftClassPath)

	FSoftClassPath() = default;
	FSoftClassPath(const FString& Path) : FSoftObjectPath(Path) {}
	FSoftClassPath(const TCHAR* Path) : FSoftObjectPath(Path) {}
	/** The path of a registered class ("/Script/Module.Name"). */
	FSoftClassPath(const UClass* Class);

	/** The registered class of this path; null when none has it. */
	UClass* ResolveClass() const;
	UClass* TryLoadClass() const { return ResolveClass(); }
};
