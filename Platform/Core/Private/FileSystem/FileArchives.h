// Archives over open files: the readers and writers IFileManager hands out.
#pragma once

#include "GenericPlatform/GenericPlatformFile.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

/** Reads a file through a buffer. Reading past the end is an error and yields zeros. */
class FArchiveFileReaderGeneric final : public FArchive
{
public:
	FArchiveFileReaderGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InSize);
	~FArchiveFileReaderGeneric() override;

	void Serialize(void* V, int64 Length) override;
	int64 Tell() override { return Pos; }
	int64 TotalSize() override { return Size; }
	void Seek(int64 InPos) override;
	bool Close() override;
	FString GetArchiveName() const override { return Filename; }

private:
	bool FillBuffer();

	TUniquePtr<IFileHandle> Handle;
	FString Filename;
	int64 Size = 0;
	int64 Pos = 0;
	int64 BufferBase = 0;
	TArray<uint8> Buffer;
};

/** Writes a file through a buffer; Close reports whether every write reached the file. */
class FArchiveFileWriterGeneric final : public FArchive
{
public:
	FArchiveFileWriterGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InPos);
	~FArchiveFileWriterGeneric() override;

	void Serialize(void* V, int64 Length) override;
	int64 Tell() override { return Pos; }
	int64 TotalSize() override;
	void Seek(int64 InPos) override;
	void Flush() override;
	bool Close() override;
	FString GetArchiveName() const override { return Filename; }

private:
	bool FlushBuffer();

	TUniquePtr<IFileHandle> Handle;
	FString Filename;
	int64 Pos = 0;
	TArray<uint8> Buffer;
};
