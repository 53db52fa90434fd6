// What UPackage::SavePackage takes and answers.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class FOutputDevice;
class UObject;
class UPackage;

enum ESaveFlags : uint32
{
	SAVE_None = 0x00000000,
	SAVE_NoError = 0x00000001,
	SAVE_FromAutosave = 0x00000002,
	SAVE_KeepDirty = 0x00000004,
	SAVE_Async = 0x00000010,
	SAVE_Unversioned = 0x00000020,
};
ENUM_CLASS_FLAGS(ESaveFlags)

/** The options of one save. */
struct FSavePackageArgs
{
	/** Unused here: packages are written for the editor only. */
	const void* TargetPlatform = nullptr;
	/** The objects saved besides the asset: those of the package with any of these flags. */
	EObjectFlags TopLevelFlags = RF_Standalone;
	uint32 SaveFlags = SAVE_None;
	bool bForceByteSwapping = false;
	bool bWarnOfLongFilename = true;
	bool bSlowTask = true;
	/** Where errors are reported besides the log (may be null). */
	FOutputDevice* Error = nullptr;
};

enum class ESavePackageResult : uint8
{
	Success,
	Canceled,
	Error,
	MissingFile,
	ReplaceCompletely,
	ContainsEditorOnlyData,
	ReferencedOnlyByEditorOnlyData,
	GenerateStub,
	DifferentContent,
	EmptyPackage,
};

struct FSavePackageResultStruct
{
	FSavePackageResultStruct() = default;
	FSavePackageResultStruct(ESavePackageResult InResult) : Result(InResult) {}
	bool IsSuccessful() const { return Result == ESavePackageResult::Success; }
	bool operator==(ESavePackageResult Other) const { return Result == Other; }

	ESavePackageResult Result = ESavePackageResult::Error;
	/** Bytes written. */
	int64 TotalFileSize = 0;
};

/** Passed to each object before its package is saved. */
class FObjectPreSaveContext
{
};

/** Passed to the package-saved event. */
class FObjectPostSaveContext
{
public:
	FObjectPostSaveContext() = default;
	explicit FObjectPostSaveContext(bool bInSuccess) : bSuccess(bInSuccess) {}
	bool SaveSucceeded() const { return bSuccess; }

private:
	bool bSuccess = true;
};
