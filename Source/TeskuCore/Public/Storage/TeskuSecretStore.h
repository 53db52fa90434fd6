// FTeskuSecretStore: the user's API key at rest, encrypted for this user of this computer, in
// <UserSettingsDir>/Tesku/Unreal/credentials.json (file 0600, folder 0700) and nowhere else.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuSecretStore
{
	/** The key file's path; touches no file. */
	static FString FilePath();
	/** The stored key, trimmed; empty when there is none or it cannot be read. A key in the old scrambled form is moved to the protected form. */
	static FString Get();
	/** Stores the trimmed key; a blank key clears the store instead. True on success. */
	static bool Set(const FString& Key);
	/** True when Get finds a key. */
	static bool IsSet();
	/** Deletes the key file; true when no file is left. */
	static bool Clear();

	FTeskuSecretStore& operator=(const FTeskuSecretStore&) { return *this; }
	FTeskuSecretStore& operator=(FTeskuSecretStore&&) { return *this; }
};
