/*
 * Buffers reads and writes between an FArchive and an open IFileHandle, so that small Serialize
 * calls do not each cost a system call. Both archives own their handle and track a logical
 * position apart from the handle's. The reader seeks before it reads; the writer flushes before it
 * seeks, reports its size or closes. Failures set the archive's error state, which Close returns.
 */
#include "FileArchives.h"

#include <cstring>

namespace
{
	constexpr int32 ArchiveBufferSize = 64 * 1024;
}

FArchiveFileReaderGeneric::FArchiveFileReaderGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InSize)
	: Handle(InHandle), Filename(InFilename), Size(InSize)
{
	SetIsLoading(true);
	SetIsPersistent(true);
}

FArchiveFileReaderGeneric::~FArchiveFileReaderGeneric() { Close(); }

bool FArchiveFileReaderGeneric::FillBuffer()
{
	// Near the end the buffer shrinks to what is left: with Size 100000 and Pos 70000 it holds
	// 30000 bytes.
	const int64 Count = Size - Pos < ArchiveBufferSize ? Size - Pos : ArchiveBufferSize;
	Buffer.SetNumUninitialized((int32)Count);
	BufferBase = Pos;
	if (Count <= 0) { return true; }
	if (!Handle->Seek(Pos) || !Handle->Read(Buffer.GetData(), Count))
	{
		Buffer.Reset();
		return false;
	}
	return true;
}

void FArchiveFileReaderGeneric::Serialize(void* V, int64 Length)
{
	uint8* Out = (uint8*)V;
	if (Length <= 0) { return; }
	if (!Handle || IsError() || Pos + Length > Size)
	{
		std::memset(Out, 0, (size_t)Length);
		SetError();
		return;
	}
	while (Length > 0)
	{
		// A read may straddle two fills: with 65536 bytes buffered from 0 and Pos 65530, a 10-byte
		// read copies 6, refills at 65536 and copies 4.
		const int64 InBuffer = BufferBase + Buffer.Num() - Pos;
		if (Pos < BufferBase || InBuffer <= 0)
		{
			// Large reads skip the buffer.
			if (Length >= ArchiveBufferSize)
			{
				if (!Handle->Seek(Pos) || !Handle->Read(Out, Length)) { std::memset(Out, 0, (size_t)Length); SetError(); return; }
				Pos += Length;
				return;
			}
			if (!FillBuffer() || Buffer.Num() == 0) { std::memset(Out, 0, (size_t)Length); SetError(); return; }
			continue;
		}
		const int64 Count = Length < InBuffer ? Length : InBuffer;
		std::memcpy(Out, Buffer.GetData() + (Pos - BufferBase), (size_t)Count);
		Out += Count;
		Pos += Count;
		Length -= Count;
	}
}

void FArchiveFileReaderGeneric::Seek(int64 InPos)
{
	if (InPos < 0 || InPos > Size) { SetError(); return; }
	Pos = InPos;
}

bool FArchiveFileReaderGeneric::Close()
{
	Handle.Reset();
	return !IsError();
}

FArchiveFileWriterGeneric::FArchiveFileWriterGeneric(IFileHandle* InHandle, const TCHAR* InFilename, int64 InPos)
	: Handle(InHandle), Filename(InFilename), Pos(InPos)
{
	SetIsSaving(true);
	SetIsPersistent(true);
	Buffer.Reserve(ArchiveBufferSize);
}

FArchiveFileWriterGeneric::~FArchiveFileWriterGeneric() { Close(); }

bool FArchiveFileWriterGeneric::FlushBuffer()
{
	if (Buffer.Num() == 0) { return true; }
	const bool bOk = Handle && Handle->Write(Buffer.GetData(), Buffer.Num());
	Buffer.Reset();
	if (!bOk) { SetError(); }
	return bOk;
}

void FArchiveFileWriterGeneric::Serialize(void* V, int64 Length)
{
	if (Length <= 0 || IsError()) { return; }
	if (!Handle) { SetError(); return; }
	const uint8* In = (const uint8*)V;
	// Pos also counts bytes still in the buffer, so Tell runs ahead of the handle.
	Pos += Length;
	if (Buffer.Num() + Length > ArchiveBufferSize)
	{
		// Older bytes must go out first, or a large direct write would land before them.
		if (!FlushBuffer()) { return; }
		if (Length >= ArchiveBufferSize)
		{
			if (!Handle->Write(In, Length)) { SetError(); }
			return;
		}
	}
	Buffer.Append(In, (int32)Length);
}

int64 FArchiveFileWriterGeneric::TotalSize()
{
	FlushBuffer();
	return Handle ? Handle->Size() : -1;
}

void FArchiveFileWriterGeneric::Seek(int64 InPos)
{
	// Buffered bytes belong at the old position, so they are written before the handle moves.
	if (!FlushBuffer()) { return; }
	if (!Handle || !Handle->Seek(InPos)) { SetError(); return; }
	Pos = InPos;
}

void FArchiveFileWriterGeneric::Flush()
{
	if (FlushBuffer() && Handle && !Handle->Flush()) { SetError(); }
}

bool FArchiveFileWriterGeneric::Close()
{
	if (Handle)
	{
		FlushBuffer();
		Handle.Reset();
	}
	return !IsError();
}
