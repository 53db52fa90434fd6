// FPackageName: long package names ("/Game/Props/SM_Chair"), object paths, and the mount points
// that map a name's root to a folder: /Game on the project's Content/, each content plug-in's
// Content/ as /<Plugin>, /Engine (read-only) and /Temp held in memory.
#pragma once

#include "CoreMinimal.h"

class COREUOBJECT_API FPackageName
{
public:
	/**
	 * True for "/Root/Path/Name" under a mounted root: no "..", no empty segment, no white space
	 * at the ends of the name or of a segment, none of \ : * ? " < > | ' , . and no control
	 * characters. With bIncludeReadOnlyRoots, read-only roots (/Engine) count too.
	 */
	static bool IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots = false, FText* OutReason = nullptr);
	/** True for "Package.Object" or "Package.Object:Sub" with a valid package name (read-only roots included). */
	static bool IsValidObjectPath(const FString& InObjectPath, FText* OutReason = nullptr);
	/** A valid folder path ("/Game", "/Game/Props"): the root alone counts. */
	static bool IsValidPath(const FString& InPath);

	/** The file of the package under its mount's folder, with the extension given (else none); false when the name or its mount does not allow one. */
	static bool TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension = FString());
	/** As TryConvert..., asserting that it converts. */
	static FString LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension = FString());
	/** The package name of a file under a mounted folder (the extension dropped). */
	static bool TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason = nullptr);
	static FString FilenameToLongPackageName(const FString& InFilename);

	/** "/Game/Props" for "/Game/Props/SM_Chair". */
	static FString GetLongPackagePath(const FString& InLongPackageName);
	/** "SM_Chair" for "/Game/Props/SM_Chair". */
	static FString GetLongPackageAssetName(const FString& InLongPackageName);
	/** The text after the last "/", "." or ":". */
	static FString GetShortName(const FString& LongName);
	static FName GetShortFName(const FString& LongName) { return FName(*GetShortName(LongName)); }
	/** "/Game/" for "/Game/Props/SM_Chair"; NAME_None when the name has no root. */
	static FName GetPackageMountPoint(const FString& InPackagePath, bool InWithoutSlashes = true);

	/** "/Game/Props/SM_Chair" for "/Game/Props/SM_Chair.SM_Chair:Body". */
	static FString ObjectPathToPackageName(const FString& InObjectPath);
	/** "SM_Chair" for "/Game/Props/SM_Chair.SM_Chair:Body" (the asset, not the sub-object). */
	static FString ObjectPathToObjectName(const FString& InObjectPath);
	/** "Body" for "/Game/Props/SM_Chair.SM_Chair:Body"; the object name for a path without a sub-object. */
	static FString ObjectPathToSubObjectPath(const FString& InObjectPath);
	/** "/Game/Props/SM_Chair.SM_Chair" for a package name (the object path of its main asset). */
	static FString GetObjectPathForPackageName(const FString& InLongPackageName);

	/** True when the package has a file (or, on an in-memory mount, a saved or built-in copy). */
	static bool DoesPackageExist(const FString& LongPackageName, FString* OutFilename = nullptr);
	/** The package's existing file, with whichever of the two extensions it has. */
	static bool FindPackageFileWithoutExtension(const FString& InPackageFilename, FString& OutFilename);

	static const FString& GetAssetPackageExtension();
	static const FString& GetMapPackageExtension();
	static bool IsPackageExtension(const TCHAR* Ext);

	/** Maps "/Root/" onto a folder (both with or without the trailing slash). */
	static void RegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	static void UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath);
	/** True when "/Root/" (or "/Root") is mounted. */
	static bool MountPointExists(const FString& RootPath);
	/** Every mounted root, "/Game/" style. */
	static void QueryRootContentPaths(TArray<FString>& OutRootContentPaths, bool bIncludeReadOnlyRoots = false);

	/** Stand-in: true for a root that refuses saves, renames and deletes (/Engine). */
	static bool IsReadOnlyPath(const FString& InPath);
	/** Stand-in: true for a root whose packages live only in memory (/Engine, /Temp). */
	static bool IsInMemoryPath(const FString& InPath);
};
