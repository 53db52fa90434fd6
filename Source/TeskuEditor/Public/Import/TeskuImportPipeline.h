// FTeskuImportPipeline: the static operations of the import of service packages.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

struct FTeskuImportOptions;
struct FTeskuImportResult;

/** The import's static operations; no state. */
class TESKUEDITOR_API FTeskuImportPipeline
{
public:
	/** The longest asset name or folder segment made from package text. */
	static constexpr int32 MaxAssetNameLength = 64;

	/** ASCII letters and digits joined by single underscores, at most MaxAssetNameLength long; "Tesku_Asset" when nothing is left. */
	static FString SanitizeAssetName(const FString& Name);
	/** Root/Project[/Subfolder]/Name with each level sanitised: the asset's own content folder. */
	static FString AssetFolder(const FString& Root, const FString& Project, const FString& Subfolder, const FString& Name);

	/** Reads a package without importing it, texture bytes included; any thread. */
	static TValueOrError<FTeskuUsdAssetInfo, FTeskuError> ReadInfo(const FString& Path);
	/**
	 * Reads and checks a package off the game thread (any thread): a package the reader refuses is
	 * refused here, and the next ImportUsdz of the same unchanged file uses this read instead of
	 * reading it again on the game thread.
	 */
	static TValueOrError<void, FTeskuError> PrepareRead(const FString& Path);

	/**
	 * Imports a service package into the project as Static Meshes with materials, physics and their
	 * record, reusing or updating what an earlier import made, and places it when asked. Game thread.
	 */
	static TValueOrError<FTeskuImportResult, FTeskuError> ImportUsdz(const FString& PackagePath, const FTeskuImportOptions& Options);

	/** The root folder of imports: the options' content root, else the project setting, else "/Game/Tesku"; no trailing "/". */
	static FString ImportRoot(const FTeskuImportOptions& Options);

	/** Object path of the imported Static Mesh of the service id, by its tag, else by a scan under the import root; "" when none. */
	static FString FindImportedAsset(const FString& AssetId);
	/** Every imported Static Mesh under the import root by its id (keys without case; the first found wins); loads nothing. */
	static TMap<FString, FString> FindImportedAssets();

	FTeskuImportPipeline& operator=(const FTeskuImportPipeline&) { return *this; }
	FTeskuImportPipeline& operator=(FTeskuImportPipeline&&) { return *this; }
};
