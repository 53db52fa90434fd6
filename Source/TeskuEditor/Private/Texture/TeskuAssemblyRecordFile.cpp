// assemblies.json: read on the game thread, written there or, from a queued write, on a worker.
// Until the last queued write is made, readers see the file as the queued writes leave it.
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "TeskuJson.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuSavedJson.h"

namespace Tesku::Private::AssemblyRecordFile
{
	struct FState
	{
		FCriticalSection Lock;
		/** The file as the queued writes leave it; null when none is waiting. */
		TSharedPtr<FJsonObject> Pending;
		uint64 Queued = 0;
		uint64 Made = 0;
		/** Held while a write is made, so writes made at once reach the disk one after another. */
		FCriticalSection WriteLock;
	};

	FState& State()
	{
		static FState Instance;
		return Instance;
	}

	TSharedPtr<FJsonObject> ReadFile()
	{
		FState& Shared = State();
		{
			FScopeLock Lock(&Shared.Lock);
			if (Shared.Pending) { return FTeskuJson::DeepCopy(Shared.Pending); }
		}
		return TeskuTexture::ReadSavedJson(TeskuAssembly::RecordFileName);
	}
}

TSharedPtr<FJsonObject> TeskuAssembly::Load(const TWeakObjectPtr<AActor>& Root)
{
	const TSharedPtr<FJsonObject> File = Tesku::Private::AssemblyRecordFile::ReadFile();
	const TSharedPtr<FJsonObject>* Record = nullptr;
	if (!File->TryGetObjectField(RecordKey(Root), Record) || !Record || !Record->IsValid()) { return nullptr; }
	return *Record;
}

TeskuAssembly::FRecordWrite TeskuAssembly::QueueSave(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record)
{
	using namespace Tesku::Private::AssemblyRecordFile;
	const TSharedPtr<FJsonObject> File = ReadFile();
	const FString Key = RecordKey(Root);
	// A copy: the caller may go on changing its record before the write is made.
	if (Record.IsValid()) { File->SetObjectField(Key, FTeskuJson::DeepCopy(Record)); }
	else { File->RemoveField(Key); }
	FState& Shared = State();
	FScopeLock Lock(&Shared.Lock);
	Shared.Pending = File;
	return FRecordWrite{File, ++Shared.Queued};
}

bool TeskuAssembly::WriteRecordFile(const FRecordWrite& Write)
{
	using namespace Tesku::Private::AssemblyRecordFile;
	if (!Write.File) { return false; }
	FState& Shared = State();
	FScopeLock Writing(&Shared.WriteLock);
	{
		FScopeLock Lock(&Shared.Lock);
		// A later write was made already: it holds this one's change too.
		if (Write.Number <= Shared.Made) { return true; }
	}
	const bool bWritten = TeskuTexture::WriteSavedJson(RecordFileName, Write.File);
	FScopeLock Lock(&Shared.Lock);
	Shared.Made = Write.Number;
	// Written or not, the file is read again once nothing waits: a failed write leaves the old file, as a write on the game thread did.
	if (Shared.Made == Shared.Queued) { Shared.Pending.Reset(); }
	return bWritten;
}

bool TeskuAssembly::Save(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record)
{
	return WriteRecordFile(QueueSave(Root, Record));
}
