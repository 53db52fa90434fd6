// FPlatformDataProtection: data that only the same user of this computer can read back, and
// files and folders private to that user. The role of the system's per-user data protection:
// here a libsodium secret box under a random master key kept in the user's settings folder
// (file 0600, folder 0700); no key is built into the program.
#pragma once

#include "CoreMinimal.h"

struct DATAPROTECTION_API FPlatformDataProtection
{
	/** Encrypts and authenticates Data; the same Entropy is needed to open it. Makes the master key on first use. */
	static bool Protect(const TArray<uint8>& Data, const TArray<uint8>& OptionalEntropy, TArray<uint8>& OutBlob);
	static bool Protect(const TArray<uint8>& Data, TArray<uint8>& OutBlob) { return Protect(Data, TArray<uint8>(), OutBlob); }
	/** Opens a blob of Protect; false for another user's or master key's blob, other entropy, or damage. */
	static bool Unprotect(const TArray<uint8>& Blob, const TArray<uint8>& OptionalEntropy, TArray<uint8>& OutData);
	static bool Unprotect(const TArray<uint8>& Blob, TArray<uint8>& OutData) { return Unprotect(Blob, TArray<uint8>(), OutData); }

	/** Makes a file readable and writable only by its owner (0600), a folder only enterable by its owner (0700). */
	static bool RestrictToCurrentUser(const FString& Path);

	/** The file of the master key: <UserSettingsDir>/Unreal Engine/DataProtection/MasterKey.bin. */
	static FString MasterKeyPath();

	/** Overwrites a buffer with zeros in a way the compiler keeps. */
	static void SecureZero(void* Data, SIZE_T Size);
};
