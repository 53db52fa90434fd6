// UPackage: the outermost object of an asset, saved as one file under its mount's folder. It
// knows whether it has unsaved changes (dirty), carries the metadata of its objects, and is
// written by SavePackage and read by LoadPackage.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/SavePackage.h"

class UMetaData;

enum EPackageFlags : uint32
{
	PKG_None = 0x00000000,
	/** Made in this session and never saved. */
	PKG_NewlyCreated = 0x00000001,
	/** Lives only in memory (script packages, the transient package). */
	PKG_CompiledIn = 0x00000010,
	PKG_ContainsMap = 0x00020000,
	PKG_InMemoryOnly = 0x10000000,
};
ENUM_CLASS_FLAGS(EPackageFlags)

class COREUOBJECT_API UPackage : public UObject
{
	DECLARE_CLASS(UPackage, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UPackage() = default;
	explicit UPackage(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** True when the package has changes that were not saved. */
	bool IsDirty() const { return bDirty; }
	/** Sets the dirty state; a change of it raises PackageDirtyStateChangedEvent. */
	void SetDirtyFlag(bool bIsDirty);

	uint32 GetPackageFlags() const { return PackageFlags; }
	void SetPackageFlags(uint32 Flags) { PackageFlags |= Flags; }
	void ClearPackageFlags(uint32 Flags) { PackageFlags &= ~Flags; }
	bool HasAnyPackageFlags(uint32 Flags) const { return (PackageFlags & Flags) != 0; }
	bool ContainsMap() const { return HasAnyPackageFlags(PKG_ContainsMap); }

	bool IsFullyLoaded() const { return bFullyLoaded; }
	void MarkAsFullyLoaded() { bFullyLoaded = true; }
	/** Loads what is not loaded yet: a package read here is always whole. */
	void FullyLoad() { MarkAsFullyLoaded(); }

	/** The metadata of the package's objects (key and value texts per object), made on first use. */
	UMetaData* GetMetaData();
	/** The metadata when it exists; never makes it. */
	UMetaData* FindMetaData() const { return MetaData; }

	/** The package's asset (the public standalone object directly inside it, else the first object inside it). */
	UObject* FindAssetInPackage(EObjectFlags RequiredTopLevelFlags = RF_NoFlags) const;
	/** The file the package was last loaded from or saved to; empty for one never on disk. */
	const FString& GetLoadedFilename() const { return LoadedFilename; }

	bool IsAsset() const override { return false; }

	/**
	 * Writes the package (its objects with any of the arguments' top-level flags, the objects
	 * inside them, their metadata and the packages they refer to) to Filename, replacing the file
	 * at once. Refused for a read-only mount and for a file outside the package's mount folder.
	 * Clears the dirty state on success unless SAVE_KeepDirty.
	 */
	static FSavePackageResultStruct Save(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs);
	static bool SavePackage(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs)
	{
		return Save(InOuter, InAsset, Filename, SaveArgs).IsSuccessful();
	}

	/** After a package's dirty state changed either way. */
	static TMulticastDelegate<void(UPackage*)> PackageDirtyStateChangedEvent;
	/** When a package is marked dirty: the package and whether it was dirty before. */
	static TMulticastDelegate<void(UPackage*, bool)> PackageMarkedDirtyEvent;
	/** After a package was saved: the file, the package and how the save went. */
	static TMulticastDelegate<void(const FString&, UPackage*, FObjectPostSaveContext)> PackageSavedWithContextEvent;

private:
	friend struct FPackageFiles;
	friend class UMetaData;
	bool bDirty = false;
	/** How many times the package was marked dirty: a save whose file is written while the loop runs
	 *  leaves it dirty when an edit came after the state it wrote. */
	uint64 DirtyMarks = 0;
	bool bFullyLoaded = false;
	uint32 PackageFlags = PKG_None;
	UMetaData* MetaData = nullptr;
	FString LoadedFilename;
};
