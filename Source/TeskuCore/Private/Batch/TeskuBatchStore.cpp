// The batches folder: snapshots replaced whole, journals of item changes appended and flushed,
// read back by replaying each journal over its snapshot; and the lock file that keeps one editor
// per folder.
#include "Batch/TeskuBatchStore.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonSerializer.h"
#include "Storage/TeskuFiles.h"
#include "TeskuBatchRecords.h"
#include "TeskuBatchStoreTesting.h"
#include "TeskuLog.h"

#include <cerrno>
#include <cstring>

using namespace TeskuBatch;

namespace
{
	/** Which store object of each folder may write, in this process: the newest one. */
	struct FFolderOwners
	{
		FCriticalSection Lock;
		TMap<FString, int64> Owners;
		/** Per folder: held over each write of its files and each read of them, so a reader in this
		 *  process never pairs a snapshot with the journal of another one. */
		TMap<FString, TUniquePtr<FCriticalSection>> FileLocks;

		static FFolderOwners& Get()
		{
			static FFolderOwners Registry;
			return Registry;
		}
	};

	std::atomic<int64> NextInstanceId{1};

	/** Differently written paths of one folder meet under one key. */
	FString FolderKey(const FString& Folder)
	{
		FString Key = Folder;
		FPaths::NormalizeDirectoryName(Key);
		return Key.ToLower();
	}

	void ClaimFolder(const FString& Folder, int64 InstanceId)
	{
		FFolderOwners& Registry = FFolderOwners::Get();
		FScopeLock Guard(&Registry.Lock);
		Registry.Owners.Add(FolderKey(Folder), InstanceId);
	}

	FCriticalSection& FolderFileLock(const FString& Folder)
	{
		FFolderOwners& Registry = FFolderOwners::Get();
		FScopeLock Guard(&Registry.Lock);
		TUniquePtr<FCriticalSection>& FileLock = Registry.FileLocks.FindOrAdd(FolderKey(Folder));
		if (!FileLock.IsValid()) { FileLock = MakeUnique<FCriticalSection>(); }
		return *FileLock;
	}

	IPlatformFile& Files() { return FPlatformFileManager::Get().GetPlatformFile(); }

	TFunction<void(const FString&)>& BeforeSnapshotText()
	{
		static TFunction<void(const FString&)> Hook;
		return Hook;
	}

	TArray<uint8> Utf8(const FString& Text)
	{
		const FTCHARToUTF8 Converted(*Text);
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Converted.Get()), Converted.Length());
		return Bytes;
	}

	bool IsLowerHex(TCHAR Char) { return (Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('f')); }

	/** Applies journal text to a batch; Reached, the version it has reached, carries from one call to
	 *  the next. Answers the number of non-empty lines. */
	int32 ReplayText(const TSharedPtr<FJsonObject>& Batch, const FString& Text, int64& Reached)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
		if (!Items.IsValid()) { return 0; }

		// Lines older than what the batch has reached were folded into the snapshot already (a crash
		// between a snapshot's move and the journal's delete leaves them): applied, they would set items back.
		int32 Count = 0;
		for (const FString& LineText : Lines)
		{
			++Count;
			const TSharedPtr<FJsonObject> Line = FTeskuBatchStore::FromText(LineText);
			const TSharedPtr<FJsonObject> Item = Obj(Line, TEXT("item"));
			const FString ItemId = Str(Item, TEXT("id"));
			if (ItemId.IsEmpty() || !Obj(Items, *ItemId).IsValid()) { continue; }
			const TSharedPtr<FJsonObject> Meta = Obj(Line, TEXT("meta"));
			const bool bVersioned = Meta.IsValid() && Meta->HasTypedField<EJson::Number>(TEXT("version"));
			if (bVersioned && Whole(Meta, TEXT("version")) < Reached) { continue; }

			Items->SetObjectField(ItemId, Item);
			if (Meta.IsValid())
			{
				for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Meta->Values)
				{
					if (Field.Value.IsValid() && Field.Value->Type != EJson::Null) { Batch->SetField(Field.Key, Field.Value); }
				}
			}
			if (bVersioned) { Reached = FMath::Max(Reached, Whole(Meta, TEXT("version"))); }
		}
		return Count;
	}

	/** A leftover of an interrupted snapshot: ".<id>-<guid>.tmp". */
	bool IsTemporaryName(const FString& Name) { return Name.StartsWith(TEXT("."), ESearchCase::CaseSensitive) && Name.EndsWith(TEXT(".tmp"), ESearchCase::CaseSensitive); }
}

FTeskuBatchStore::FTeskuBatchStore(const FString& InFolder, int32 InCompactEvery)
	: FolderPath(FPaths::ConvertRelativePathToFull(InFolder))
	, CompactEvery(FMath::Max(InCompactEvery, 1))
	, InstanceId(NextInstanceId.fetch_add(1))
{
	FPaths::NormalizeDirectoryName(FolderPath);
	ClaimFolder(FolderPath, InstanceId);
}

FTeskuBatchStore::~FTeskuBatchStore()
{
	FScopeLock Guard(&Lock);
	LockHandle.Reset();
}

FString FTeskuBatchStore::DefaultFolder()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), Subdir()));
}

const TCHAR* FTeskuBatchStore::Subdir() { return TEXT("batches"); }

FString FTeskuBatchStore::SnapshotPath(const FString& BatchId) const { return FolderPath / (BatchId + TEXT(".json")); }

FString FTeskuBatchStore::JournalPath(const FString& BatchId) const { return FolderPath / (BatchId + TEXT(".journal")); }

bool FTeskuBatchStore::IsStorableId(const FString& BatchId)
{
	if (BatchId.Len() != 16) { return false; }
	for (const TCHAR Char : BatchId)
	{
		if (!IsLowerHex(Char)) { return false; }
	}
	return true;
}

FString FTeskuBatchStore::ToText(const TSharedPtr<FJsonObject>& Object)
{
	if (!Object.IsValid()) { return TEXT("{}"); }
	FString Text;
	FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

FString FTeskuBatchStore::ValueText(const TSharedPtr<FJsonValue>& Value)
{
	FString Text;
	FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

TSharedPtr<FJsonObject> FTeskuBatchStore::FromText(const FString& Text)
{
	TSharedPtr<FJsonObject> Object;
	if (Text.IsEmpty() || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object)) { return nullptr; }
	return Object;
}

TValueOrError<void, FTeskuError> FTeskuBatchStore::Acquire()
{
	FScopeLock Guard(&Lock);
	if (LockHandle.IsValid()) { return MakeValue(); }
	Files().CreateDirectoryTree(*FolderPath);
	TUniquePtr<IFileHandle> Handle(Files().OpenWriteExclusive(*(FolderPath / TEXT(".lock")), true));
	if (!Handle.IsValid())
	{
		if (FPlatformMisc::GetLastError() == (uint32)EWOULDBLOCK)
		{
			return MakeError(FTeskuError::Service(
				FString::Printf(TEXT("Another Unreal Editor is running the batches in %s. Batches run in one editor at a time; use that one."), *FolderPath),
				TEXT("batches_elsewhere")));
		}
		// Without the lock two editors could send the same runs: the batches do not run here at all.
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("The batches folder %s cannot be locked, so batches do not run from it: they run only where one editor at a time can hold them. Make sure the folder can be created and written, on a disk that supports file locks."),
				*FolderPath),
			TEXT("batches_elsewhere")));
	}
	LockHandle = MoveTemp(Handle);
	ClaimFolder(FolderPath, InstanceId);
	RemoveOrphanedTemporaries();
	return MakeValue();
}

void FTeskuBatchStore::Release()
{
	FScopeLock Guard(&Lock);
	LockHandle.Reset();
}

bool FTeskuBatchStore::IsHeld() const
{
	FScopeLock Guard(&Lock);
	return LockHandle.IsValid();
}

void FTeskuBatchStore::RemoveOrphanedTemporaries()
{
	TArray<FString> Orphans;
	Files().IterateDirectory(*FolderPath, [&Orphans](const TCHAR* Path, bool bIsDirectory)
	{
		if (!bIsDirectory && IsTemporaryName(FPaths::GetCleanFilename(Path))) { Orphans.Add(Path); }
		return true;
	});
	for (const FString& Orphan : Orphans) { Files().DeleteFile(*Orphan); }
}

bool FTeskuBatchStore::IsOwner()
{
	{
		FFolderOwners& Registry = FFolderOwners::Get();
		FScopeLock Guard(&Registry.Lock);
		const int64* Owner = Registry.Owners.Find(FolderKey(FolderPath));
		if (Owner && *Owner == InstanceId) { return true; }
	}
	RefusedWriteCount.fetch_add(1);
	if (!bRefusalLogged)
	{
		bRefusalLogged = true;
		UE_LOG(LogTesku, Warning, TEXT("Batch store of %s: a newer store took the folder over; this one writes nothing more."), *FolderPath);
	}
	return false;
}

bool FTeskuBatchStore::Save(const TSharedPtr<FJsonObject>& Batch)
{
	if (!Batch.IsValid()) { return false; }
	return Finish(Prepare(Batch, nullptr));
}

bool FTeskuBatchStore::SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	if (!Batch.IsValid() || !Item.IsValid()) { return false; }
	const TSharedRef<FWrite> Write = Prepare(Batch, Item);
	if (Finish(Write) || Write->bSnapshot || Write->BatchId.IsEmpty()) { return Write->bStored; }
	UE_LOG(LogTesku, Warning, TEXT("Batch %s: could not append to its journal; writing a snapshot instead."), *Write->BatchId);
	return Save(Batch);
}

TSharedRef<ITeskuBatchStore::FWrite> FTeskuBatchStore::Prepare(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	TSharedRef<FWrite> Write = MakeShared<FWrite>();
	if (!Batch.IsValid())
	{
		Write->bDone = true;
		return Write;
	}
	const FString BatchId = Str(Batch, TEXT("id"));
	TSharedPtr<FJsonObject> Meta;
	if (Item.IsValid())
	{
		Meta = MakeShared<FJsonObject>();
		for (const TCHAR* Name : {TEXT("state"), TEXT("paused_reason"), TEXT("version"), TEXT("updated_at")})
		{
			if (const TSharedPtr<FJsonValue> Value = Batch->TryGetField(Name)) { Meta->SetField(Name, Value); }
		}
	}

	FScopeLock Guard(&Lock);
	if (!IsOwner())
	{
		// Refused: done, not stored, and named after no batch.
		Write->bDone = true;
		return Write;
	}
	Write->BatchId = BatchId;
	TArray<TSharedRef<FWrite>>& Pending = Queued.FindOrAdd(Write->BatchId);
	// A snapshot still to be written counts as there: the lines after it are replayed over it.
	const bool bSnapshotAhead = Pending.ContainsByPredicate([](const TSharedRef<FWrite>& Earlier) { return Earlier->bSnapshot; });
	const int32* Lines = LinesByBatch.Find(Write->BatchId);
	Write->bSnapshot = !Item.IsValid() || (!bSnapshotAhead && (!Files().FileExists(*SnapshotPath(Write->BatchId)) || NeedSnapshot.Contains(Write->BatchId)))
		|| (Lines && *Lines >= CompactEvery);
	if (Write->bSnapshot)
	{
		// A whole batch's text is put together when it is written, with no guard of the caller held.
		Write->MakeText = SnapshotText(Batch);
	}
	else
	{
		// {"meta":{...},"item":{...}}, as ToText writes such an object. The item is the change, so its
		// text is made now whatever its version says; it is kept for the next snapshot.
		Write->Text = TEXT("{\"meta\":") + ToText(Meta) + TEXT(",\"item\":") + *ItemTexts.FindOrAdd(BatchId).Get(Str(Item, TEXT("id")), Item, true, [&Item] { return MakeShared<FString>(ToText(Item)); }) + TEXT("}\n");
	}
	if (Write->bSnapshot) { LinesByBatch.Add(Write->BatchId, 0); }
	else { LinesByBatch.FindOrAdd(Write->BatchId) += 1; }
	Pending.Add(Write);
	return Write;
}

bool FTeskuBatchStore::Finish(const TSharedRef<FWrite>& Write)
{
	FScopeLock Writing(&WriteLock);
	while (!Write->bDone)
	{
		TSharedPtr<FWrite> Next;
		{
			FScopeLock Guard(&Lock);
			TArray<TSharedRef<FWrite>>* Pending = Queued.Find(Write->BatchId);
			if (!Pending || Pending->IsEmpty()) { break; }
			Next = (*Pending)[0];
			// A newer store of the folder took it over since this write was prepared: it writes nothing.
			if (!IsOwner()) { Next->bSkipped = true; }
		}
		// The earliest write of the batch goes first, whoever prepared it.
		const bool bStored = !Next->bSkipped && Perform(*Next);
		FScopeLock Guard(&Lock);
		Next->bStored = bStored;
		Next->bDone = true;
		TArray<TSharedRef<FWrite>>& Pending = Queued.FindChecked(Write->BatchId);
		Pending.RemoveAt(0);
		if (Pending.IsEmpty()) { Queued.Remove(Write->BatchId); }
		if (Next->bSkipped) {}
		else if (Next->bSnapshot && bStored)
		{
			NeedSnapshot.Remove(Write->BatchId);
			SnapshotCount.fetch_add(1);
		}
		else if (Next->bSnapshot) { NeedSnapshot.Add(Write->BatchId); }
		else if (bStored) { JournalLineCount.fetch_add(1); }
		// The batch's next write is a whole snapshot, which holds this change too.
		else { NeedSnapshot.Add(Write->BatchId); }
	}
	return Write->bStored;
}

bool FTeskuBatchStore::Perform(FWrite& Write)
{
	if (Write.MakeText)
	{
		if (BeforeSnapshotText()) { BeforeSnapshotText()(Write.BatchId); }
		Write.Text = Write.MakeText();
		Write.MakeText = nullptr;
	}
	FScopeLock FilesGuard(&FolderFileLock(FolderPath));
	return Write.bSnapshot ? WriteSnapshot(Write.BatchId, Write.Text) : AppendLine(Write.BatchId, Write.Text);
}

void FTeskuBatchStore::ItemChanged(const FString& BatchId, const FString& ItemId)
{
	FScopeLock Guard(&Lock);
	if (TTeskuBatchItemsKept<TSharedRef<const FString>>* Texts = ItemTexts.Find(BatchId)) { Texts->Forget(ItemId); }
}

TFunction<FString()> FTeskuBatchStore::SnapshotText(const TSharedPtr<FJsonObject>& Batch)
{
	// The batch's fields in order, each as its name and the text of its value; the items' field as
	// the name and text of each item, most of them kept from earlier writes.
	struct FPiece
	{
		FString Name;
		FString Text;
		bool bItems = false;
		TArray<TPair<FString, TSharedRef<const FString>>> Items;
	};
	TArray<FPiece> Pieces;
	Pieces.Reserve(Batch->Values.Num());
	const FString BatchId = Str(Batch, TEXT("id"));
	TTeskuBatchItemsKept<TSharedRef<const FString>> Earlier = MoveTemp(ItemTexts.FindOrAdd(BatchId));
	TTeskuBatchItemsKept<TSharedRef<const FString>> Kept;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
	{
		FPiece& Piece = Pieces.AddDefaulted_GetRef();
		Piece.Name = Field.Key;
		const TSharedPtr<FJsonObject>* Items = ItemsMember(Field);
		if (!Items)
		{
			Piece.Text = ValueText(Field.Value);
			continue;
		}
		Piece.bItems = true;
		Piece.Items.Reserve((*Items)->Values.Num());
		Kept.Reserve((*Items)->Values.Num());
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
		{
			const TSharedPtr<FJsonObject>* Record = ItemRecord(Entry.Value);
			if (!Record)
			{
				Piece.Items.Emplace(Entry.Key, MakeShared<FString>(ValueText(Entry.Value)));
				continue;
			}
			Piece.Items.Emplace(Entry.Key, Kept.GetFrom(Earlier, Entry.Key, *Record, [Record] { return MakeShared<FString>(ToText(*Record)); }));
		}
	}
	// Only the batch's items now are kept.
	ItemTexts.Add(BatchId, MoveTemp(Kept));
	return [Pieces = MoveTemp(Pieces)]()
	{
		int32 Length = 2;
		for (const FPiece& Piece : Pieces)
		{
			Length += Piece.Name.Len() + Piece.Text.Len() + 4;
			for (const TPair<FString, TSharedRef<const FString>>& Item : Piece.Items) { Length += Item.Key.Len() + Item.Value->Len() + 4; }
		}
		FString Text;
		Text.Reserve(Length);
		Text += TEXT("{");
		for (int32 Index = 0; Index < Pieces.Num(); ++Index)
		{
			const FPiece& Piece = Pieces[Index];
			if (Index > 0) { Text += TEXT(","); }
			Text += ValueText(MakeShared<FJsonValueString>(Piece.Name));
			Text += TEXT(":");
			if (!Piece.bItems)
			{
				Text += Piece.Text;
				continue;
			}
			Text += TEXT("{");
			for (int32 Position = 0; Position < Piece.Items.Num(); ++Position)
			{
				if (Position > 0) { Text += TEXT(","); }
				Text += ValueText(MakeShared<FJsonValueString>(Piece.Items[Position].Key));
				Text += TEXT(":");
				Text += *Piece.Items[Position].Value;
			}
			Text += TEXT("}");
		}
		Text += TEXT("}");
		return Text;
	};
}

bool FTeskuBatchStore::AppendLine(const FString& BatchId, const FString& Line)
{
	if (!IsStorableId(BatchId)) { return false; }
	const FString Path = JournalPath(BatchId);
	const bool bNew = !Files().FileExists(*Path);
	TUniquePtr<IFileHandle> Handle(Files().OpenWrite(*Path, true, true));
	if (!Handle.IsValid()) { return false; }

	TArray<uint8> Bytes = Utf8(Line);
	const int64 Size = Handle->Size();
	if (Size > 0)
	{
		// A line cut short by a crash must not swallow the next one.
		uint8 Last = 0;
		if (!Handle->Seek(Size - 1) || !Handle->Read(&Last, 1)) { return false; }
		if (Last != '\n') { Bytes.Insert((uint8)'\n', 0); }
	}
	if (!Handle->Write(Bytes.GetData(), Bytes.Num()) || !Handle->Flush(true)) { return false; }
	Handle.Reset();
	return !bNew || Files().FlushDirectory(*FolderPath);
}

bool FTeskuBatchStore::WriteSnapshot(const FString& BatchId, const FString& Text)
{
	if (!IsStorableId(BatchId))
	{
		UE_LOG(LogTesku, Error, TEXT("Batch %s: not a batch id that names a file; not written."), *BatchId);
		return false;
	}
	Files().CreateDirectoryTree(*FolderPath);
	if (!FTeskuFiles::WriteStringAtomically(SnapshotPath(BatchId), Text))
	{
		UE_LOG(LogTesku, Error, TEXT("Batch %s: could not write its snapshot in %s."), *BatchId, *FolderPath);
		return false;
	}
	// The snapshot holds every change of the journal: the journal's lines are history now.
	Files().DeleteFile(*JournalPath(BatchId));
	return true;
}

TArray<TSharedPtr<FJsonObject>> FTeskuBatchStore::LoadAll()
{
	// Read without Lock, which a write's Prepare takes under the engine's lock: reading every file is
	// long work. The folder's file lock still keeps each snapshot with its own journal.
	TMap<FString, int32> Lines;
	TArray<TSharedPtr<FJsonObject>> Loaded = ReadBatches(FolderPath, Lines);
	FScopeLock Guard(&Lock);
	for (const TPair<FString, int32>& Entry : Lines) { LinesByBatch.Add(Entry.Key, Entry.Value); }
	return Loaded;
}

TArray<TSharedPtr<FJsonObject>> FTeskuBatchStore::ReadFolder(const FString& Folder)
{
	TMap<FString, int32> Ignored;
	FString Full = FPaths::ConvertRelativePathToFull(Folder);
	FPaths::NormalizeDirectoryName(Full);
	return ReadBatches(Full, Ignored);
}

TArray<TSharedPtr<FJsonObject>> FTeskuBatchStore::ReadBatches(const FString& FolderPath, TMap<FString, int32>& OutLines)
{
	FScopeLock FilesGuard(&FolderFileLock(FolderPath));
	TArray<FString> Names;
	IFileManager::Get().FindFiles(Names, *(FolderPath / TEXT("*.json")), true, false);
	Names.Sort();

	TArray<TSharedPtr<FJsonObject>> Loaded;
	TSet<FString> Seen;
	for (const FString& Name : Names)
	{
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *(FolderPath / Name))) { continue; }
		const TSharedPtr<FJsonObject> Batch = ParseSnapshot(Name, Text);
		if (!Batch.IsValid()) { continue; }
		const FString BatchId = Str(Batch, TEXT("id"));
		if (Seen.Contains(BatchId))
		{
			UE_LOG(LogTesku, Warning, TEXT("Batches: %s holds batch %s a second time; skipped."), *Name, *BatchId);
			continue;
		}
		Seen.Add(BatchId);
		int32 Lines = 0;
		Replay(Batch, FolderPath / (BatchId + TEXT(".journal")), Lines);
		OutLines.Add(BatchId, Lines);
		Loaded.Add(Batch);
	}
	return Loaded;
}

TSharedPtr<FJsonObject> FTeskuBatchStore::ParseSnapshot(const FString& Name, const FString& Text)
{
	const TSharedPtr<FJsonObject> Batch = FromText(Text);
	const FString BatchId = Str(Batch, TEXT("id"));
	if (BatchId.IsEmpty() || !Obj(Batch, TEXT("items")).IsValid()) { return nullptr; }
	if (!IsStorableId(BatchId))
	{
		UE_LOG(LogTesku, Warning, TEXT("Batches: %s holds the batch id \"%s\", which is not one; skipped."), *Name, *BatchId);
		return nullptr;
	}
	return Batch;
}

void FTeskuBatchStore::Replay(const TSharedPtr<FJsonObject>& Batch, const FString& JournalPath, int32& OutLines)
{
	OutLines = 0;
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *JournalPath)) { return; }
	int64 Reached = Whole(Batch, TEXT("version"));
	OutLines = ReplayText(Batch, Text, Reached);
}

TeskuBatchStoreTesting::FFolderReader::FFolderReader(const FString& Folder)
	: FolderPath(FPaths::ConvertRelativePathToFull(Folder))
{
	FPaths::NormalizeDirectoryName(FolderPath);
}

TArray<TSharedPtr<FJsonObject>> TeskuBatchStoreTesting::FFolderReader::Read()
{
	FScopeLock FilesGuard(&FolderFileLock(FolderPath));
	TArray<FString> Names;
	IFileManager::Get().FindFiles(Names, *(FolderPath / TEXT("*.json")), true, false);
	Names.Sort();

	// Bytes are compared with those read before, and only new ones are made text: making text is
	// most of a read's cost.
	auto FromSnapshot = [](const FString& Name, const TArray<uint8>& Bytes, int64& OutReached)
	{
		FString Text;
		FFileHelper::BufferToString(Text, Bytes.GetData(), Bytes.Num());
		const TSharedPtr<FJsonObject> Batch = FTeskuBatchStore::ParseSnapshot(Name, Text);
		OutReached = Whole(Batch, TEXT("version"));
		return Batch;
	};
	TArray<TSharedPtr<FJsonObject>> Loaded;
	TMap<FString, FKnown> Kept;
	TSet<FString> Seen;
	for (const FString& Name : Names)
	{
		TArray<uint8> Bytes;
		if (!FFileHelper::LoadFileToArray(Bytes, *(FolderPath / Name))) { continue; }
		FKnown Entry;
		if (FKnown* Earlier = Known.Find(Name)) { Entry = MoveTemp(*Earlier); }
		if (!Entry.Batch.IsValid() || Entry.Snapshot != Bytes)
		{
			Entry = FKnown();
			Entry.Batch = FromSnapshot(Name, Bytes, Entry.Reached);
			Entry.Snapshot = MoveTemp(Bytes);
		}
		if (!Entry.Batch.IsValid()) { continue; }
		const FString BatchId = Str(Entry.Batch, TEXT("id"));
		if (Seen.Contains(BatchId))
		{
			UE_LOG(LogTesku, Warning, TEXT("Batches: %s holds batch %s a second time; skipped."), *Name, *BatchId);
			continue;
		}
		Seen.Add(BatchId);

		TArray<uint8> Journal;
		FFileHelper::LoadFileToArray(Journal, *(FolderPath / (BatchId + TEXT(".journal"))));
		const int32 From = Entry.Replayed;
		// Taken up where the last read stopped only when the journal grew by whole lines of plain
		// text; anything else (a new journal, a line cut short, a byte order mark, a zero byte) is
		// read whole, as a load reads it, and nothing of it is kept.
		bool bGoesOn = (Journal.Num() == 0 || Journal.Last() == '\n') && From <= Journal.Num() && (From == 0 || std::memcmp(Journal.GetData(), Entry.Lines.GetData(), From) == 0)
			&& !(Journal.Num() > 0 && (Journal[0] == 0xFF || Journal[0] == 0xFE));
		for (int32 Index = From; bGoesOn && Index < Journal.Num(); ++Index) { bGoesOn = Journal[Index] != 0; }
		FString Text;
		if (!bGoesOn)
		{
			FFileHelper::BufferToString(Text, Journal.GetData(), Journal.Num());
			const TSharedPtr<FJsonObject> Batch = FromSnapshot(Name, Entry.Snapshot, Entry.Reached);
			ReplayText(Batch, Text, Entry.Reached);
			Loaded.Add(Batch);
			continue;
		}
		FFileHelper::BufferToString(Text, Journal.GetData() + From, Journal.Num() - From);
		ReplayText(Entry.Batch, Text, Entry.Reached);
		Entry.Replayed = Journal.Num();
		Entry.Lines = MoveTemp(Journal);
		Loaded.Add(Entry.Batch);
		Kept.Add(Name, MoveTemp(Entry));
	}
	Known = MoveTemp(Kept);
	return Loaded;
}

void TeskuBatchStoreTesting::SetBeforeSnapshotText(TFunction<void(const FString& BatchId)> Hook)
{
	BeforeSnapshotText() = MoveTemp(Hook);
}
