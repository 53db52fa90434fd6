// FTeskuFiles: the one way every state file of the system is written, so a reader or a crash
// never finds a half-written file, and the check that a path stays inside its folder.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuFiles
{
	enum class EAccess : uint8
	{
		/** The user's usual file permissions. */
		Shared,
		/** Readable and writable only by the user (0600): keys and tokens. */
		Private,
	};

	/**
	 * Replaces the file with Bytes: writes ".<name>-<guid>.tmp" in the same folder, flushes it to
	 * disk, renames it over the file and flushes the folder. The folder must exist. On failure the
	 * old file stays, no temporary is left, and OutError says "Cannot write <temporary>" or
	 * "Cannot replace <file>".
	 */
	static bool WriteFileAtomically(const FString& Path, const TArray<uint8>& Bytes, EAccess Access = EAccess::Shared, FString* OutError = nullptr);
	/** As WriteFileAtomically, with the text as UTF-8 without a byte-order mark. */
	static bool WriteStringAtomically(const FString& Path, const FString& Text, EAccess Access = EAccess::Shared, FString* OutError = nullptr);
	/**
	 * As WriteFileAtomically, through a temporary the caller names (the library's cache files use
	 * "<file>.part"). A failed write or move leaves that temporary where it is; the next write
	 * replaces it.
	 */
	static bool WriteFileThrough(const FString& Path, const FString& TempPath, const TArray<uint8>& Bytes, FString* OutError = nullptr);
	/** As WriteFileThrough, with the text as UTF-8 without a byte-order mark. */
	static bool WriteStringThrough(const FString& Path, const FString& TempPath, const FString& Text, FString* OutError = nullptr);

	/** Temporaries of WriteFileAtomically older than this are left over from a run that was stopped. */
	static constexpr double StaleTemporarySeconds = 3600.0;

	/** Removes the ".<name>-<guid>.tmp" files of the folder (not below it) last changed more than
	 *  StaleTemporarySeconds ago, which a process killed while writing leaves behind; answers how many. */
	static int32 RemoveStaleTemporaries(const FString& Folder);

	/** True when Path is Folder or lies inside it, once both are made absolute and ".." is resolved. */
	static bool IsInsideFolder(const FString& Path, const FString& Folder);

private:
	static bool WriteThenMove(const FString& Path, const FString& Temp, const TArray<uint8>& Bytes, EAccess Access, bool bDropTempOnFailure, FString* OutError);
};
