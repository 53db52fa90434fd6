/*
 * Stores one API key in a JSON file under the user's settings folder, encrypted through the
 * platform's data protection and Base64-encoded. Set trims and writes the key, Get reads it back,
 * and a key found in the older scrambled field is rewritten in the protected form during that
 * read. Get, Set and Clear take one process-wide lock, while the helpers ending in Locked expect
 * it to be held already. Plain key bytes are wiped once they have been converted.
 */
#include "Storage/TeskuSecretStore.h"

#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "PlatformDataProtection.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"

namespace
{
	/** The protection's entropy, and the repeating key of the old scrambled form (which files from earlier versions may still hold). */
	constexpr char ProtectionConstant[] = "tesku-unreal-v1";
	// The same bytes must be supplied for protecting and unprotecting, so changing the constant
	// makes stored keys unreadable. The assertion counts one byte more for the string's
	// terminating zero.
	constexpr int32 ProtectionConstantLength = 15;
	static_assert(sizeof(ProtectionConstant) == ProtectionConstantLength + 1, "The constant is 15 bytes");

	/** A key file is a few hundred bytes; anything far larger is not one. */
	constexpr int64 MaxCredentialsFileBytes = 64 * 1024;

	const TCHAR* const ProtectedField = TEXT("api_key_dpapi");
	const TCHAR* const LegacyField = TEXT("api_key_obfuscated");

	// A function-local static is constructed on first use, so the lock exists however early a
	// caller arrives.
	FCriticalSection& StoreLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	TArray<uint8> Entropy()
	{
		TArray<uint8> Bytes;
		Bytes.Reserve(ProtectionConstantLength);
		for (int32 Index = 0; Index < ProtectionConstantLength; ++Index) { Bytes.Add((uint8)ProtectionConstant[Index]); }
		return Bytes;
	}

	// The bytes are zeroed before Empty, because the buffer can no longer be reached once it is
	// released.
	void Wipe(TArray<uint8>& Bytes)
	{
		FPlatformDataProtection::SecureZero(Bytes.GetData(), (SIZE_T)Bytes.Num());
		Bytes.Empty();
	}

	void Wipe(FString& Text)
	{
		for (TCHAR& Char : Text) { Char = 0; }
		Text.Empty();
	}

	/** UTF-8 bytes of the key, without a terminating zero. */
	TArray<uint8> ToBytes(const FString& Key)
	{
		TArray<uint8> Bytes;
		// A 16-bit unit needs at most 3 bytes and a surrogate pair 4 for its two units, so the
		// array never regrows and leaves no partial copy of the key in a released buffer.
		Bytes.Reserve(Key.Len() * 3);
		for (int32 Index = 0; Index < Key.Len(); ++Index)
		{
			uint32 Code = Key[Index];
			if (Code >= 0xD800 && Code <= 0xDBFF && Index + 1 < Key.Len() && Key[Index + 1] >= 0xDC00 && Key[Index + 1] <= 0xDFFF)
			{
				// Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 +
				// 0x200 = 0x1F600. The extra increment skips the second half.
				Code = 0x10000 + ((Code - 0xD800) << 10) + (Key[Index + 1] - 0xDC00);
				++Index;
			}
			// The size of the code point selects 1 to 4 bytes: 0xE9 becomes C3 A9, and 0x20AC
			// becomes E2 82 AC.
			if (Code < 0x80) { Bytes.Add((uint8)Code); }
			else if (Code < 0x800) { Bytes.Add((uint8)(0xC0 | (Code >> 6))); Bytes.Add((uint8)(0x80 | (Code & 0x3F))); }
			else if (Code < 0x10000)
			{
				Bytes.Add((uint8)(0xE0 | (Code >> 12)));
				Bytes.Add((uint8)(0x80 | ((Code >> 6) & 0x3F)));
				Bytes.Add((uint8)(0x80 | (Code & 0x3F)));
			}
			else
			{
				Bytes.Add((uint8)(0xF0 | (Code >> 18)));
				Bytes.Add((uint8)(0x80 | ((Code >> 12) & 0x3F)));
				Bytes.Add((uint8)(0x80 | ((Code >> 6) & 0x3F)));
				Bytes.Add((uint8)(0x80 | (Code & 0x3F)));
			}
		}
		return Bytes;
	}

	/** The key's text; a single zero byte at the end is dropped first. */
	FString FromBytes(TArray<uint8>& Bytes)
	{
		if (Bytes.Num() > 0 && Bytes.Last() == 0) { Bytes.Pop(); }
		FString Text;
		FFileHelper::BufferToString(Text, Bytes.GetData(), Bytes.Num());
		// The caller's array is emptied too, so Bytes cannot be used after this call.
		Wipe(Bytes);
		FString Trimmed = Text.TrimStartAndEnd();
		Wipe(Text);
		return Trimmed;
	}

	/** Writes the protected form of the key; the store's lock is held. */
	bool WriteLocked(const FString& TrimmedKey)
	{
		TArray<uint8> Plain = ToBytes(TrimmedKey);
		TArray<uint8> Blob;
		const bool bProtected = FPlatformDataProtection::Protect(Plain, Entropy(), Blob);
		// Comes before the result is checked, so the plain bytes are wiped on failure as well.
		Wipe(Plain);
		if (!bProtected)
		{
			UE_LOG(LogTesku, Error, TEXT("Windows could not protect the Tesku API key (CryptProtectData failed)."));
			return false;
		}

		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetNumberField(TEXT("version"), 1);
		// The object is built anew with only the protected field, so replacing the file also
		// removes an older scrambled one.
		Object->SetStringField(ProtectedField, FBase64::Encode(Blob));

		const FString Path = FTeskuSecretStore::FilePath();
		const FString Folder = FPaths::GetPath(Path);
		if (!IFileManager::Get().DirectoryExists(*Folder) && !IFileManager::Get().MakeDirectory(*Folder, true))
		{
			UE_LOG(LogTesku, Error, TEXT("Cannot create %s"), *Folder);
			return false;
		}
		// Access to the folder is narrowed before the key file is written into it.
		FPlatformDataProtection::RestrictToCurrentUser(Folder);

		FString Text;
		if (!FJsonSerializer::Serialize(Object, TJsonWriterFactory<>::Create(&Text))) { return false; }
		FString Error;
		if (!FTeskuFiles::WriteStringAtomically(Path, Text, FTeskuFiles::EAccess::Private, &Error))
		{
			UE_LOG(LogTesku, Error, TEXT("%s"), *Error);
			return false;
		}
		return true;
	}

	// A file that is already absent counts as cleared. The delete also covers a read-only file.
	bool ClearLocked()
	{
		const FString Path = FTeskuSecretStore::FilePath();
		if (!IFileManager::Get().FileExists(*Path)) { return true; }
		if (!IFileManager::Get().Delete(*Path, false, true, true))
		{
			UE_LOG(LogTesku, Error, TEXT("Cannot delete %s"), *Path);
			return false;
		}
		return true;
	}
}

FString FTeskuSecretStore::FilePath()
{
	return FPaths::Combine(FPlatformProcess::UserSettingsDir(), TEXT("Tesku"), TEXT("Unreal"), TEXT("credentials.json"));
}

// Returns an empty string whenever no key can be obtained, whatever the reason. A read may also
// write, when it finds the scrambled form.
FString FTeskuSecretStore::Get()
{
	FScopeLock Lock(&StoreLock());
	const FString Path = FilePath();
	IFileManager& Files = IFileManager::Get();
	if (!Files.FileExists(*Path)) { return FString(); }
	FString Text;
	if (Files.FileSize(*Path) > MaxCredentialsFileBytes || !FFileHelper::LoadFileToString(Text, *Path))
	{
		if (Files.FileSize(*Path) > MaxCredentialsFileBytes) { UE_LOG(LogTesku, Warning, TEXT("Ignoring unreadable credentials file %s"), *Path); }
		return FString();
	}

	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object) || !Object.IsValid())
	{
		UE_LOG(LogTesku, Warning, TEXT("Ignoring unreadable credentials file %s"), *Path);
		return FString();
	}

	// Only JSON strings count: a number in the field is no key.
	FString Protected;
	// A non-empty protected field decides the outcome: if it cannot be decrypted, the scrambled
	// field is not tried.
	if (Object->HasTypedField<EJson::String>(ProtectedField) && Object->TryGetStringField(ProtectedField, Protected) && !Protected.IsEmpty())
	{
		TArray<uint8> Blob;
		TArray<uint8> Plain;
		if (!FBase64::Decode(Protected, Blob) || !FPlatformDataProtection::Unprotect(Blob, Entropy(), Plain))
		{
			UE_LOG(LogTesku, Warning, TEXT("The stored Tesku API key cannot be decrypted on this machine or account; set it again."));
			return FString();
		}
		return FromBytes(Plain);
	}

	FString Legacy;
	if (Object->HasTypedField<EJson::String>(LegacyField) && Object->TryGetStringField(LegacyField, Legacy) && !Legacy.IsEmpty())
	{
		TArray<uint8> Bytes;
		if (!FBase64::Decode(Legacy, Bytes)) { return FString(); }
		// XOR undoes itself, so applying the repeating constant again restores the bytes; byte 15
		// uses the constant's first character again. If the rewrite below fails, the key is still
		// returned and the next read tries again.
		for (int32 Index = 0; Index < Bytes.Num(); ++Index) { Bytes[Index] ^= (uint8)ProtectionConstant[Index % ProtectionConstantLength]; }
		const FString Key = FromBytes(Bytes);
		// The scrambled form is only read, never kept: the key moves to the protected form.
		if (!Key.IsEmpty() && WriteLocked(Key)) { UE_LOG(LogTesku, Log, TEXT("Moved the stored Tesku API key to the protected form.")); }
		return Key;
	}
	return FString();
}

bool FTeskuSecretStore::Set(const FString& Key)
{
	FString Trimmed = Key.TrimStartAndEnd();
	// A blank key means removal. Clear takes the lock itself, so it is called before this method
	// does.
	if (Trimmed.IsEmpty()) { return Clear(); }
	FScopeLock Lock(&StoreLock());
	const bool bWritten = WriteLocked(Trimmed);
	Wipe(Trimmed);
	return bWritten;
}

// Runs a full Get, decryption included, so a stored key that this account cannot decrypt counts as
// not set.
bool FTeskuSecretStore::IsSet()
{
	return !Get().IsEmpty();
}

bool FTeskuSecretStore::Clear()
{
	FScopeLock Lock(&StoreLock());
	return ClearLocked();
}
