// Message digests: FSHA1 (FSHAHash), FSHA256 (FSHA256Hash) and FMD5 (FMD5Hash), fed in pieces or whole.
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

class FArchive;

/** A SHA-1 digest. ToString is upper-case hex, as the engine writes it. */
class CORE_API FSHAHash
{
public:
	uint8 Hash[20] = {};

	FString ToString() const;
	/** Reads 40 hex digits; false (hash unchanged) otherwise. */
	bool FromString(const FString& Src);
	friend bool operator==(const FSHAHash& X, const FSHAHash& Y);
	friend bool operator!=(const FSHAHash& X, const FSHAHash& Y) { return !(X == Y); }
	friend uint32 GetTypeHash(const FSHAHash& Value);
};

class CORE_API FSHA1
{
public:
	enum { DigestSize = 20 };

	FSHA1();
	~FSHA1();
	FSHA1(const FSHA1&) = delete;
	FSHA1& operator=(const FSHA1&) = delete;

	void Reset();
	void Update(const uint8* Data, uint64 Length);
	/** Adds the text's UTF-16 code units as bytes, little-endian. */
	void UpdateWithString(const TCHAR* Data, uint32 Length);
	void Final();
	/** Final, then the digest. */
	FSHAHash Finalize();
	/** The digest after Final (20 bytes). */
	void GetHash(uint8* OutHash) const;

	static void HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash);
	static FSHAHash HashBuffer(const void* Data, uint64 DataSize);
	static void HMACBuffer(const void* Key, uint32 KeySize, const void* Data, uint64 DataSize, uint8* OutHash);

private:
	void* Context = nullptr;
	uint8 Digest[DigestSize] = {};
};

/** A SHA-256 digest. ToString is upper-case hex; BytesToHexLower gives the lower-case form. */
class CORE_API FSHA256Hash
{
public:
	uint8 Hash[32] = {};

	FString ToString() const;
	friend bool operator==(const FSHA256Hash& X, const FSHA256Hash& Y);
	friend bool operator!=(const FSHA256Hash& X, const FSHA256Hash& Y) { return !(X == Y); }
};

class CORE_API FSHA256
{
public:
	enum { DigestSize = 32 };

	FSHA256();
	~FSHA256();
	FSHA256(const FSHA256&) = delete;
	FSHA256& operator=(const FSHA256&) = delete;

	void Reset();
	void Update(const uint8* Data, uint64 Length);
	void Final();
	FSHA256Hash Finalize();
	void GetHash(uint8* OutHash) const;

	static void HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash);
	static FSHA256Hash HashBuffer(const void* Data, uint64 DataSize);
	/** The digest of a whole file, or false when it cannot be read. */
	static bool HashFile(const TCHAR* Filename, FSHA256Hash& OutHash);

private:
	void* Context = nullptr;
	uint8 Digest[DigestSize] = {};
};

class CORE_API FMD5
{
public:
	FMD5();
	~FMD5();
	FMD5(const FMD5&) = delete;
	FMD5& operator=(const FMD5&) = delete;

	void Update(const uint8* Input, uint64 InputLen);
	/** Writes the 16-byte digest; the object starts over afterwards. */
	void Final(uint8* Digest);

	/** Lower-case hex of the MD5 of the text's UTF-8 bytes. */
	static FString HashAnsiString(const TCHAR* String);
	/** Lower-case hex of the MD5 of the bytes. */
	static FString HashBytes(const uint8* Input, uint64 InputLen);

private:
	void* Context = nullptr;
};

/** An MD5 digest that may be unset. */
class CORE_API FMD5Hash
{
public:
	FMD5Hash() = default;

	bool IsValid() const { return bIsValid; }
	void Set(FMD5& MD5) { MD5.Final(Bytes); bIsValid = true; }
	const uint8* GetBytes() const { return Bytes; }
	int32 GetSize() const { return (int32)sizeof(Bytes); }

	/** The digest of a file; an invalid hash when it cannot be read. */
	static FMD5Hash HashFile(const TCHAR* Filename, TArray<uint8>* Buffer = nullptr);
	static FMD5Hash HashFileFromArchive(FArchive* Ar, TArray<uint8>* ScratchPad = nullptr);

	friend bool operator==(const FMD5Hash& X, const FMD5Hash& Y);
	friend bool operator!=(const FMD5Hash& X, const FMD5Hash& Y) { return !(X == Y); }
	/** Lower-case hex; empty for an unset hash. */
	friend CORE_API FString LexToString(const FMD5Hash& Hash);

private:
	bool bIsValid = false;
	uint8 Bytes[16] = {};
};
