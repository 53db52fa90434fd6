// UAssetImportData: the files an asset was imported from, for reimport.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

USTRUCT()
struct ENGINE_API FAssetImportSourceFile
{
	GENERATED_BODY()
	DECLARE_STRUCT(FAssetImportSourceFile)

	/** Relative to the asset's package folder when it is below it, absolute otherwise. */
	FString RelativeFilename;
	/** When the file was last changed, as ISO 8601 text. */
	FString Timestamp;
	FString DisplayLabelName;
};

USTRUCT()
struct ENGINE_API FAssetImportInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FAssetImportInfo)

	TArray<FAssetImportSourceFile> SourceFiles;
};

UCLASS()
class ENGINE_API UAssetImportData : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UAssetImportData, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UAssetImportData() = default;
	explicit UAssetImportData(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Makes the file the only source. */
	void Update(const FString& AbsoluteFilename);
	/** Sets the file at an index (growing the list). */
	void AddFileName(const FString& InPath, int32 Index, FString SourceFileLabel = FString());
	/** The first source as an absolute path; empty without one. */
	FString GetFirstFilename() const;
	TArray<FString> ExtractFilenames() const;
	void ExtractFilenames(TArray<FString>& AbsoluteFilenames) const { AbsoluteFilenames = ExtractFilenames(); }
	TArray<FString> ExtractDisplayLabels() const;
	/** A stored path as an absolute one. */
	FString ResolveImportFilename(const FString& InRelativePath) const;
	/** An absolute path as it is stored. */
	FString SanitizeImportFilename(const FString& InPath) const;

	FAssetImportInfo SourceData;
};
