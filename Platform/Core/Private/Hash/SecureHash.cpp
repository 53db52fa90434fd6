// The digests on OpenSSL's EVP interface.
#include "Misc/SecureHash.h"

#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Misc/AssertionMacros.h"
#include "Serialization/Archive.h"
#include "String/BytesToHex.h"
#include "String/HexToBytes.h"
#include "Templates/UniquePtr.h"

namespace
{
	// Returns a context that is ready for updates. The caller owns it; the hash classes free
	// theirs in their destructors.
	EVP_MD_CTX* NewContext(const EVP_MD* Md)
	{
		EVP_MD_CTX* Context = EVP_MD_CTX_new();
		checkf(Context && EVP_DigestInit_ex(Context, Md, nullptr) == 1, TEXT("Digest could not start"));
		return Context;
	}

	// Hashes one block without a lasting context. OutHash must hold the full digest: 16 bytes for
	// MD5, 20 for SHA-1, 32 for SHA-256.
	void OneShot(const EVP_MD* Md, const void* Data, uint64 DataSize, uint8* OutHash)
	{
		unsigned int Length = 0;
		verify(EVP_Digest(Data, (size_t)DataSize, OutHash, &Length, Md, nullptr) == 1);
	}

	// Files are read 1 MiB at a time, so memory use does not grow with file size.
	constexpr int64 FileChunk = 1 << 20;
}

FString FSHAHash::ToString() const { return BytesToHex(Hash, sizeof(Hash)); }

// Expects 40 hex digits for the 20 bytes. Everything is checked before the first write, so a
// failed parse leaves Hash as it was.
bool FSHAHash::FromString(const FString& Src)
{
	if (Src.Len() != 40) { return false; }
	for (const TCHAR Char : Src) { if (!CheckTCharIsHex(Char)) { return false; } }
	HexToBytes(Src, Hash);
	return true;
}

bool operator==(const FSHAHash& X, const FSHAHash& Y) { return std::memcmp(X.Hash, Y.Hash, sizeof(X.Hash)) == 0; }
// The first four digest bytes serve as the table hash, since digest bits are already well mixed.
// Copying them avoids an unaligned read.
uint32 GetTypeHash(const FSHAHash& Value) { uint32 Out; std::memcpy(&Out, Value.Hash, 4); return Out; }

FSHA1::FSHA1() : Context(NewContext(EVP_sha1())) {}
FSHA1::~FSHA1() { EVP_MD_CTX_free((EVP_MD_CTX*)Context); }
// Restarts the same context for a new message and clears the stored digest, so GetHash cannot
// return the previous result.
void FSHA1::Reset() { verify(EVP_DigestInit_ex((EVP_MD_CTX*)Context, EVP_sha1(), nullptr) == 1); std::memset(Digest, 0, sizeof(Digest)); }
// An empty update is skipped, so Data may be null when Length is 0.
void FSHA1::Update(const uint8* Data, uint64 Length) { if (Length > 0) { verify(EVP_DigestUpdate((EVP_MD_CTX*)Context, Data, (size_t)Length) == 1); } }

void FSHA1::UpdateWithString(const TCHAR* Data, uint32 Length)
{
	for (uint32 Index = 0; Index < Length; ++Index)
	{
		// The low byte goes first whatever the machine's byte order: 'A' adds the bytes 41 00.
		// Length counts characters, not bytes.
		const uint8 Bytes[2] = {(uint8)(Data[Index] & 0xff), (uint8)(Data[Index] >> 8)};
		Update(Bytes, 2);
	}
}

// Ends the message and stores the result in Digest for GetHash. The context takes no more data
// until Reset starts it again.
void FSHA1::Final()
{
	unsigned int Length = 0;
	verify(EVP_DigestFinal_ex((EVP_MD_CTX*)Context, Digest, &Length) == 1);
}

FSHAHash FSHA1::Finalize() { Final(); FSHAHash Out; GetHash(Out.Hash); return Out; }
// Copies the stored digest and computes nothing, so Final has to come first.
void FSHA1::GetHash(uint8* OutHash) const { std::memcpy(OutHash, Digest, DigestSize); }
void FSHA1::HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash) { OneShot(EVP_sha1(), Data, DataSize, OutHash); }
FSHAHash FSHA1::HashBuffer(const void* Data, uint64 DataSize) { FSHAHash Out; HashBuffer(Data, DataSize, Out.Hash); return Out; }

// Computes the keyed SHA-1 digest in one call; OutHash needs 20 bytes.
void FSHA1::HMACBuffer(const void* Key, uint32 KeySize, const void* Data, uint64 DataSize, uint8* OutHash)
{
	unsigned int Length = 0;
	verify(HMAC(EVP_sha1(), Key, (int)KeySize, (const unsigned char*)Data, (size_t)DataSize, OutHash, &Length) != nullptr);
}

FString FSHA256Hash::ToString() const { return BytesToHex(Hash, sizeof(Hash)); }
bool operator==(const FSHA256Hash& X, const FSHA256Hash& Y) { return std::memcmp(X.Hash, Y.Hash, sizeof(X.Hash)) == 0; }

FSHA256::FSHA256() : Context(NewContext(EVP_sha256())) {}
FSHA256::~FSHA256() { EVP_MD_CTX_free((EVP_MD_CTX*)Context); }
void FSHA256::Reset() { verify(EVP_DigestInit_ex((EVP_MD_CTX*)Context, EVP_sha256(), nullptr) == 1); std::memset(Digest, 0, sizeof(Digest)); }
void FSHA256::Update(const uint8* Data, uint64 Length) { if (Length > 0) { verify(EVP_DigestUpdate((EVP_MD_CTX*)Context, Data, (size_t)Length) == 1); } }

void FSHA256::Final()
{
	unsigned int Length = 0;
	verify(EVP_DigestFinal_ex((EVP_MD_CTX*)Context, Digest, &Length) == 1);
}

// Leaves the context ended, as Final does; call Reset before hashing another message with this
// object.
FSHA256Hash FSHA256::Finalize() { Final(); FSHA256Hash Out; GetHash(Out.Hash); return Out; }
void FSHA256::GetHash(uint8* OutHash) const { std::memcpy(OutHash, Digest, DigestSize); }
void FSHA256::HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash) { OneShot(EVP_sha256(), Data, DataSize, OutHash); }
FSHA256Hash FSHA256::HashBuffer(const void* Data, uint64 DataSize) { FSHA256Hash Out; HashBuffer(Data, DataSize, Out.Hash); return Out; }

// A failed open or read returns false with OutHash untouched. A failed Close also returns false,
// but by then OutHash has been set.
bool FSHA256::HashFile(const TCHAR* Filename, FSHA256Hash& OutHash)
{
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(Filename, FILEREAD_Silent));
	if (!Reader) { return false; }
	FSHA256 Hasher;
	TArray<uint8> Buffer;
	Buffer.SetNumUninitialized((int32)FileChunk);
	const int64 Size = Reader->TotalSize();
	for (int64 Offset = 0; Offset < Size; Offset += FileChunk)
	{
		// The last chunk may be short: a 2.5 MiB file is read as 1, 1 and 0.5 MiB. An empty file
		// skips the loop and gives the digest of no data.
		const int64 Count = Size - Offset < FileChunk ? Size - Offset : FileChunk;
		Reader->Serialize(Buffer.GetData(), Count);
		if (Reader->IsError()) { return false; }
		Hasher.Update(Buffer.GetData(), (uint64)Count);
	}
	OutHash = Hasher.Finalize();
	return Reader->Close();
}

FMD5::FMD5() : Context(NewContext(EVP_md5())) {}
FMD5::~FMD5() { EVP_MD_CTX_free((EVP_MD_CTX*)Context); }
void FMD5::Update(const uint8* Input, uint64 InputLen) { if (InputLen > 0) { verify(EVP_DigestUpdate((EVP_MD_CTX*)Context, Input, (size_t)InputLen) == 1); } }

// Unlike the SHA classes, this writes straight to the caller's 16 bytes and restarts the context,
// so the object can take a new message at once.
void FMD5::Final(uint8* Digest)
{
	unsigned int Length = 0;
	verify(EVP_DigestFinal_ex((EVP_MD_CTX*)Context, Digest, &Length) == 1);
	verify(EVP_DigestInit_ex((EVP_MD_CTX*)Context, EVP_md5(), nullptr) == 1);
}

// Hashes the UTF-8 form of the text, so a character outside ASCII adds more than one byte. Null
// counts as empty text.
FString FMD5::HashAnsiString(const TCHAR* String)
{
	const FTCHARToUTF8 Utf8(String ? String : TEXT(""));
	return HashBytes((const uint8*)Utf8.Get(), (uint64)Utf8.Length());
}

FString FMD5::HashBytes(const uint8* Input, uint64 InputLen)
{
	uint8 Digest[16];
	OneShot(EVP_md5(), Input, InputLen, Digest);
	return BytesToHexLower(Digest, 16);
}

FMD5Hash FMD5Hash::HashFile(const TCHAR* Filename, TArray<uint8>* Buffer)
{
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(Filename, FILEREAD_Silent));
	// A file that cannot be opened gives a default FMD5Hash.
	return Reader ? HashFileFromArchive(Reader.Get(), Buffer) : FMD5Hash();
}

FMD5Hash FMD5Hash::HashFileFromArchive(FArchive* Ar, TArray<uint8>* ScratchPad)
{
	FMD5Hash Result;
	if (!Ar) { return Result; }
	TArray<uint8> Local;
	// A caller that hashes many files can pass one scratch array to save allocations; its old
	// contents are overwritten.
	TArray<uint8>& Buffer = ScratchPad ? *ScratchPad : Local;
	Buffer.SetNumUninitialized((int32)FileChunk);
	FMD5 MD5;
	const int64 Size = Ar->TotalSize();
	// Starts at the archive's current position, so bytes already read are left out of the hash.
	for (int64 Offset = Ar->Tell(); Offset < Size; Offset += FileChunk)
	{
		const int64 Count = Size - Offset < FileChunk ? Size - Offset : FileChunk;
		Ar->Serialize(Buffer.GetData(), Count);
		// Drops the partial digest, so a read error cannot pass for the hash of a shorter file.
		if (Ar->IsError()) { return FMD5Hash(); }
		MD5.Update(Buffer.GetData(), (uint64)Count);
	}
	Result.Set(MD5);
	return Result;
}

// Two invalid hashes are equal whatever their bytes hold; a valid one never equals an invalid one.
bool operator==(const FMD5Hash& X, const FMD5Hash& Y)
{
	return X.bIsValid == Y.bIsValid && (!X.bIsValid || std::memcmp(X.Bytes, Y.Bytes, sizeof(X.Bytes)) == 0);
}

FString LexToString(const FMD5Hash& Hash) { return Hash.bIsValid ? BytesToHexLower(Hash.Bytes, 16) : FString(); }
