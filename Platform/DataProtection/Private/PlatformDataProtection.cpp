/*
 * Encrypts byte arrays under a random master key kept in a file of the current user, and decrypts
 * them again. Protect and Unprotect both load that key through LoadMasterKey, mix in the caller's
 * entropy with DeriveKey, and wipe each key once it has been used. Only Protect may create the key
 * file. A blob is laid out as magic, nonce, then the secret box with its authentication tag. Both
 * calls write their output only on success.
 */
#include "PlatformDataProtection.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, DataProtection)

namespace
{
	constexpr unsigned char BlobMagic[4] = {'T', 'D', 'P', '1'};
	constexpr SIZE_T MasterKeyBytes = crypto_secretbox_KEYBYTES;
	constexpr SIZE_T HeaderBytes = sizeof(BlobMagic) + crypto_secretbox_NONCEBYTES;

	std::string ToSystem(const FString& Path) { return Path.ToUtf8(); }

	// sodium_init returns 1 when the library is already set up, so only a negative result is a
	// failure and repeated calls are fine.
	bool InitSodium() { return sodium_init() >= 0; }

	/** Makes each missing folder of Path private to the user, and the last one private in any case. */
	bool EnsurePrivateFolder(const std::string& Folder)
	{
		if (Folder.empty()) { return false; }
		// Walks the path one slash at a time: "/a/b" gives an empty prefix, which is skipped, then
		// "/a", then "/a/b". EEXIST is accepted, so folders already there keep their mode.
		std::string Partial;
		size_t Start = 0;
		while (Start <= Folder.size())
		{
			const size_t Slash = Folder.find('/', Start);
			const size_t End = Slash == std::string::npos ? Folder.size() : Slash;
			Partial = Folder.substr(0, End);
			if (!Partial.empty() && mkdir(Partial.c_str(), 0700) != 0 && errno != EEXIST) { return false; }
			if (Slash == std::string::npos) { break; }
			Start = Slash + 1;
		}
		// mkdir also reports EEXIST for a plain file or a link, so the last component is checked
		// to be a real folder of this user before its mode is tightened.
		struct stat Info;
		if (lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != geteuid()) { return false; }
		return (Info.st_mode & 077) == 0 || chmod(Folder.c_str(), 0700) == 0;
	}

	// Fills OutKey with exactly MasterKeyBytes bytes or wipes it on a failed check or read.
	// bOutMissing is set only when no file exists; a link, a wrong size or another owner is a
	// plain failure, so the caller does not go on to create a key.
	bool ReadKeyFile(const std::string& Path, unsigned char* OutKey, bool& bOutMissing)
	{
		bOutMissing = false;
		const int Descriptor = open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		if (Descriptor < 0)
		{
			bOutMissing = errno == ENOENT;
			return false;
		}
		struct stat Info;
		bool bOk = fstat(Descriptor, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == geteuid() && (SIZE_T)Info.st_size == MasterKeyBytes;
		// A key file that others could read is tightened, as the key itself is still the user's.
		if (bOk && (Info.st_mode & 077) != 0) { bOk = fchmod(Descriptor, 0600) == 0; }
		SIZE_T Got = 0;
		while (bOk && Got < MasterKeyBytes)
		{
			const ssize_t Read = read(Descriptor, OutKey + Got, MasterKeyBytes - Got);
			// An interrupted read is retried; a result of 0 means the file ended before the whole
			// key was read and counts as failure.
			if (Read < 0 && errno == EINTR) { continue; }
			if (Read <= 0) { bOk = false; break; }
			Got += (SIZE_T)Read;
		}
		close(Descriptor);
		if (!bOk) { sodium_memzero(OutKey, MasterKeyBytes); }
		return bOk;
	}

	/** Writes a new random key beside the file and links it into place; a key another process made first wins. */
	bool CreateKeyFile(const std::string& Path)
	{
		unsigned char Key[MasterKeyBytes];
		randombytes_buf(Key, sizeof(Key));
		char Suffix[32];
		snprintf(Suffix, sizeof(Suffix), ".%u.%08x.tmp", (unsigned)getpid(), (unsigned)randombytes_random());
		const std::string Temp = Path + Suffix;
		const int Descriptor = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (Descriptor < 0)
		{
			sodium_memzero(Key, sizeof(Key));
			return false;
		}
		// The bytes are flushed before the file gets its final name, so that name does not appear
		// ahead of a complete key. A short write fails.
		bool bOk = write(Descriptor, Key, sizeof(Key)) == (ssize_t)sizeof(Key) && fsync(Descriptor) == 0;
		sodium_memzero(Key, sizeof(Key));
		close(Descriptor);
		// link never replaces an existing file, unlike rename. EEXIST therefore means another
		// process has already put its key there, which counts as success; this one's key goes away
		// with the temporary file.
		if (bOk && link(Temp.c_str(), Path.c_str()) != 0) { bOk = errno == EEXIST; }
		unlink(Temp.c_str());
		if (bOk)
		{
			const std::string Folder = Path.substr(0, Path.find_last_of('/'));
			const int FolderDescriptor = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (FolderDescriptor >= 0)
			{
				// Flushes the folder entry so the new name outlasts a crash. This is best effort:
				// its result does not change the return value.
				fsync(FolderDescriptor);
				close(FolderDescriptor);
			}
		}
		return bOk;
	}

	bool LoadMasterKey(bool bCreateIfMissing, unsigned char* OutKey)
	{
		const std::string Path = ToSystem(FPlatformDataProtection::MasterKeyPath());
		bool bMissing = false;
		if (ReadKeyFile(Path, OutKey, bMissing)) { return true; }
		if (!bMissing || !bCreateIfMissing) { return false; }
		if (!EnsurePrivateFolder(Path.substr(0, Path.find_last_of('/')))) { return false; }
		if (!CreateKeyFile(Path)) { return false; }
		// Reads the file again instead of using the key just generated, because another process's
		// key may have won the race in CreateKeyFile.
		return ReadKeyFile(Path, OutKey, bMissing);
	}

	/** The key of one entropy: the entropy hashed under the master key, so other entropy opens nothing. */
	void DeriveKey(const unsigned char* MasterKey, const TArray<uint8>& Entropy, unsigned char* OutKey)
	{
		crypto_generichash(OutKey, crypto_secretbox_KEYBYTES, Entropy.GetData(), (unsigned long long)Entropy.Num(), MasterKey, MasterKeyBytes);
	}
}

FString FPlatformDataProtection::MasterKeyPath()
{
	return FPaths::Combine(FPlatformProcess::UserSettingsDir(), TEXT("Unreal Engine"), TEXT("DataProtection"), TEXT("MasterKey.bin"));
}

bool FPlatformDataProtection::Protect(const TArray<uint8>& Data, const TArray<uint8>& OptionalEntropy, TArray<uint8>& OutBlob)
{
	if (!InitSodium()) { return false; }
	unsigned char MasterKey[MasterKeyBytes];
	if (!LoadMasterKey(true, MasterKey)) { return false; }
	unsigned char Key[crypto_secretbox_KEYBYTES];
	DeriveKey(MasterKey, OptionalEntropy, Key);
	sodium_memzero(MasterKey, sizeof(MasterKey));

	TArray<uint8> Blob;
	// The blob is 4 + 24 + 16 bytes longer than the data, so 100 bytes of data give 144, and empty
	// data gives 44.
	Blob.SetNumZeroed((int32)(HeaderBytes + crypto_secretbox_MACBYTES + (SIZE_T)Data.Num()));
	for (SIZE_T Index = 0; Index < sizeof(BlobMagic); ++Index) { Blob[(int32)Index] = BlobMagic[Index]; }
	unsigned char* Nonce = Blob.GetData() + sizeof(BlobMagic);
	// Each call draws a fresh nonce, since one must not repeat under the same key; the same data
	// therefore gives a different blob each time.
	randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
	const bool bOk = crypto_secretbox_easy(Blob.GetData() + HeaderBytes, Data.GetData(), (unsigned long long)Data.Num(), Nonce, Key) == 0;
	sodium_memzero(Key, sizeof(Key));
	if (!bOk) { return false; }
	OutBlob = MoveTemp(Blob);
	return true;
}

bool FPlatformDataProtection::Unprotect(const TArray<uint8>& Blob, const TArray<uint8>& OptionalEntropy, TArray<uint8>& OutData)
{
	if (!InitSodium()) { return false; }
	// This length check must come first: it keeps the magic loop inside the blob and the size
	// subtraction below from wrapping around.
	if ((SIZE_T)Blob.Num() < HeaderBytes + crypto_secretbox_MACBYTES) { return false; }
	for (SIZE_T Index = 0; Index < sizeof(BlobMagic); ++Index)
	{
		if (Blob[(int32)Index] != BlobMagic[Index]) { return false; }
	}
	unsigned char MasterKey[MasterKeyBytes];
	// Does not create a missing key, as a new random key could not open a blob made under an
	// earlier one.
	if (!LoadMasterKey(false, MasterKey)) { return false; }
	unsigned char Key[crypto_secretbox_KEYBYTES];
	DeriveKey(MasterKey, OptionalEntropy, Key);
	sodium_memzero(MasterKey, sizeof(MasterKey));

	TArray<uint8> Plain;
	Plain.SetNumZeroed((int32)((SIZE_T)Blob.Num() - HeaderBytes - crypto_secretbox_MACBYTES));
	const unsigned char* Nonce = Blob.GetData() + sizeof(BlobMagic);
	const bool bOk = crypto_secretbox_open_easy(Plain.GetData(), Blob.GetData() + HeaderBytes, (unsigned long long)((SIZE_T)Blob.Num() - HeaderBytes),
						 Nonce, Key) == 0;
	sodium_memzero(Key, sizeof(Key));
	if (!bOk)
	{
		SecureZero(Plain.GetData(), (SIZE_T)Plain.Num());
		return false;
	}
	OutData = MoveTemp(Plain);
	return true;
}

bool FPlatformDataProtection::RestrictToCurrentUser(const FString& Path)
{
	const std::string SystemPath = ToSystem(Path);
	struct stat Info;
	// Links are refused because chmod follows them and would change the target's mode instead.
	if (lstat(SystemPath.c_str(), &Info) != 0 || S_ISLNK(Info.st_mode)) { return false; }
	return chmod(SystemPath.c_str(), S_ISDIR(Info.st_mode) ? 0700 : 0600) == 0;
}

void FPlatformDataProtection::SecureZero(void* Data, SIZE_T Size)
{
	if (Data && Size > 0) { sodium_memzero(Data, Size); }
}
