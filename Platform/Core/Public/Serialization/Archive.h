// FArchive: a stream of bytes that is either loaded (read) or saved (written), with the engine's
// operator<< for the basic types. Numbers are little-endian; an FString is its length then its
// characters (ANSI when every character fits, else UTF-16, negative length), with a terminator.
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

class FName;
struct FGuid;
struct FDateTime;
struct FTimespan;

class CORE_API FArchive
{
public:
	FArchive() = default;
	FArchive(const FArchive&) = default;
	FArchive& operator=(const FArchive&) = default;
	virtual ~FArchive();

	/** Moves Length bytes between V and the archive (in its direction). */
	virtual void Serialize(void* V, int64 Length) {}
	virtual int64 Tell() { return INDEX_NONE; }
	/** The total size in bytes, or -1 when unknown. */
	virtual int64 TotalSize() { return INDEX_NONE; }
	virtual void Seek(int64 InPos) {}
	virtual bool AtEnd() { const int64 Pos = Tell(); return Pos != INDEX_NONE && Pos >= TotalSize(); }
	virtual void Flush() {}
	/** Ends the archive's work; false when an error happened at any point. */
	virtual bool Close() { return !IsError(); }
	virtual FString GetArchiveName() const;

	bool IsLoading() const { return bIsLoading; }
	bool IsSaving() const { return bIsSaving; }
	bool IsPersistent() const { return bIsPersistent; }
	bool IsError() const { return bIsError; }
	bool IsCriticalError() const { return bIsCriticalError; }
	bool IsByteSwapping() const { return false; }
	bool IsTextFormat() const { return false; }
	void SetIsLoading(bool bInIsLoading) { bIsLoading = bInIsLoading; if (bInIsLoading) { bIsSaving = false; } }
	void SetIsSaving(bool bInIsSaving) { bIsSaving = bInIsSaving; if (bInIsSaving) { bIsLoading = false; } }
	void SetIsPersistent(bool bInIsPersistent) { bIsPersistent = bInIsPersistent; }
	void SetError() { bIsError = true; }
	void SetCriticalError() { bIsError = true; bIsCriticalError = true; }
	void ClearError() { bIsError = false; bIsCriticalError = false; }

	/** The largest FString or TArray a loading archive accepts (guards against bad lengths in a file). */
	int64 GetMaxSerializeSize() const { return MaxSerializeSize; }
	void SetMaxSerializeSize(int64 Bytes) { MaxSerializeSize = Bytes; }

	void ByteOrderSerialize(void* V, int64 Length) { Serialize(V, Length); }

	friend FArchive& operator<<(FArchive& Ar, uint8& Value) { Ar.Serialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int8& Value) { Ar.Serialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint16& Value) { Ar.Serialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int16& Value) { Ar.Serialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint32& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int32& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint64& Value) { Ar.Serialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int64& Value) { Ar.Serialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, float& Value) { Ar.Serialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, double& Value) { Ar.Serialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, TCHAR& Value) { Ar.Serialize(&Value, 2); return Ar; }
	/** A bool travels as a 32-bit 0 or 1; any other value read back is an error. */
	friend CORE_API FArchive& operator<<(FArchive& Ar, bool& Value);
	friend CORE_API FArchive& operator<<(FArchive& Ar, FString& Value);
	/** A name travels as its text. */
	friend CORE_API FArchive& operator<<(FArchive& Ar, FName& Value);
	friend CORE_API FArchive& operator<<(FArchive& Ar, FGuid& Value);
	friend CORE_API FArchive& operator<<(FArchive& Ar, FDateTime& Value);
	friend CORE_API FArchive& operator<<(FArchive& Ar, FTimespan& Value);

	/** Checks a count read from the archive: false (and an error) when it is negative or too large. */
	bool IsAcceptableCount(int64 Count, int64 ElementSize);

protected:
	bool bIsLoading = false;
	bool bIsSaving = false;
	bool bIsPersistent = false;
	bool bIsError = false;
	bool bIsCriticalError = false;
	int64 MaxSerializeSize = 256 * 1024 * 1024;
};

template <typename ElementType, typename AllocatorType>
FArchive& operator<<(FArchive& Ar, TArray<ElementType, AllocatorType>& Array)
{
	int32 Num = Array.Num();
	Ar << Num;
	if (Ar.IsLoading())
	{
		if (!Ar.IsAcceptableCount(Num, (int64)sizeof(ElementType))) { Array.Reset(); return Ar; }
		Array.Reset();
		Array.SetNum(Num);
	}
	for (int32 Index = 0; Index < Array.Num() && !Ar.IsError(); ++Index) { Ar << Array[Index]; }
	return Ar;
}
