/*
 * Keeps batches in memory as copies of the caller's JSON, under one lock. Save updates the stored
 * copy in place through SaveOver when the keys line up, and otherwise builds a new one with
 * CopyBatch; SaveItem writes a single item and a few batch fields. Whole saves and item saves
 * share ItemCopies, and whole saves also keep the other fields in FieldCopies, so stored batches
 * and kept copies have nodes in common. LoadAll hands out separate copies, while Stored hands out
 * the stored object itself.
 */
#include "Batch/TeskuMemoryBatchStore.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchRecords.h"
#include "TeskuJsonKeptCopy.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

bool FTeskuMemoryBatchStore::Save(const TSharedPtr<FJsonObject>& Batch)
{
	if (!Batch.IsValid()) { return false; }
	FScopeLock Guard(&Lock);
	const FString BatchId = Str(Batch, TEXT("id"));
	const TSharedPtr<FJsonObject>* Stored = Batches.Find(BatchId);
	if (!Stored || !SaveOver(*Stored, Batch)) { Batches.Add(BatchId, CopyBatch(Batch)); }
	SaveCount.fetch_add(1);
	return true;
}

namespace
{
	/** The same keys in the same order. */
	bool SameKeys(const FJsonObject& Stored, const FJsonObject& Batch)
	{
		// Equal counts also keep the second iterator below from running past its end.
		if (Stored.Values.Num() != Batch.Values.Num()) { return false; }
		auto Other = Stored.Values.begin();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch.Values)
		{
			if (!(Other->Key == Field.Key)) { return false; }
			++Other;
		}
		return true;
	}
}

bool FTeskuMemoryBatchStore::SaveOver(const TSharedPtr<FJsonObject>& Stored, const TSharedPtr<FJsonObject>& Batch)
{
	// A whole save usually finds its stored copy with the batch's fields and items in the batch's
	// order: then only what changed since the copies were made is copied, into the stored copy, and
	// the copy of the rest is neither made again nor let go (a copy of every item costs the caller
	// its lock for long). Any other copy is made again whole.
	if (!SameKeys(*Stored, *Batch)) { return false; }
	{
		// Everything is checked before anything is written, so a refusal leaves the stored copy as
		// it was for Save to replace. Item keys count too: stored items a, b against a, b, c
		// return false here.
		auto StoredField = Stored->Values.begin();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
		{
			const TSharedPtr<FJsonObject>* Items = ItemsMember(Field);
			const TSharedPtr<FJsonObject>* StoredItems = ItemsMember(*StoredField);
			if ((Items == nullptr) != (StoredItems == nullptr) || (Items && !SameKeys(**StoredItems, **Items))) { return false; }
			++StoredField;
		}
	}
	const FString BatchId = Str(Batch, TEXT("id"));
	TTeskuBatchItemsKept<TSharedPtr<FJsonObject>>& Kept = ItemCopies.FindOrAdd(BatchId);
	TMap<FString, TSharedPtr<FTeskuJsonKeptCopy>>& Fields = FieldCopies.FindOrAdd(BatchId);
	auto StoredField = Stored->Values.begin();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
	{
		TPair<FString, TSharedPtr<FJsonValue>>& Into = *StoredField;
		++StoredField;
		const TSharedPtr<FJsonObject>* Items = ItemsMember(Field);
		if (!Items)
		{
			TSharedPtr<FTeskuJsonKeptCopy>& Known = Fields.FindOrAdd(Field.Key);
			Known = FTeskuJsonKeptCopy::Make(Field.Value, Known);
			// SaveItem puts its own copies of some fields into the stored batch without updating
			// FieldCopies, so the stored value can differ from the kept copy even when Make reused
			// it.
			if (Into.Value != Known->Copy()) { Into.Value = Known->Copy(); }
			continue;
		}
		auto StoredEntry = (*ItemsMember(Into))->Values.begin();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
		{
			TPair<FString, TSharedPtr<FJsonValue>>& Copied = *StoredEntry;
			++StoredEntry;
			const TSharedPtr<FJsonObject>* Record = ItemRecord(Entry.Value);
			if (!Record)
			{
				Copied.Value = FTeskuJson::DeepCopy(Entry.Value);
				continue;
			}
			const TSharedPtr<FJsonObject>& Copy = Kept.Get(Entry.Key, *Record, false, [Record] { return FTeskuJson::DeepCopy(*Record); });
			const TSharedPtr<FJsonObject>* Held = ItemRecord(Copied.Value);
			// The wrapper value is replaced only when it holds another object than the kept copy,
			// so an unchanged item needs no new wrapper.
			if (!Held || *Held != Copy) { Copied.Value = MakeShared<FJsonValueObject>(Copy); }
		}
	}
	return true;
}

// Stores one item without walking the others. If the batch is not stored yet it is copied whole
// instead, and that path raises neither counter.
bool FTeskuMemoryBatchStore::SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	if (!Batch.IsValid() || !Item.IsValid()) { return false; }
	FScopeLock Guard(&Lock);
	const FString BatchId = Str(Batch, TEXT("id"));
	const TSharedPtr<FJsonObject>* Stored = Batches.Find(BatchId);
	if (!Stored)
	{
		Batches.Add(BatchId, CopyBatch(Batch));
		return true;
	}
	const FString ItemId = Str(Item, TEXT("id"));
	EnsureObject(*Stored, TEXT("items"))->SetObjectField(ItemId, ItemCopies.FindOrAdd(BatchId).Get(ItemId, Item, true, [&Item] { return FTeskuJson::DeepCopy(Item); }));
	// Other batch fields stay as the last whole save left them, and a name the batch lacks keeps
	// its stored value.
	for (const TCHAR* Name : {TEXT("state"), TEXT("paused_reason"), TEXT("version"), TEXT("updated_at")})
	{
		if (const TSharedPtr<FJsonValue> Value = Batch->TryGetField(Name)) { (*Stored)->SetField(Name, FTeskuJson::DeepCopy(Value)); }
	}
	ItemSaveCount.fetch_add(1);
	return true;
}

// Drops the kept copy of one item; the stored batch itself stays as it is until the next save.
void FTeskuMemoryBatchStore::ItemChanged(const FString& BatchId, const FString& ItemId)
{
	FScopeLock Guard(&Lock);
	if (TTeskuBatchItemsKept<TSharedPtr<FJsonObject>>* Copies = ItemCopies.Find(BatchId)) { Copies->Forget(ItemId); }
}

TSharedPtr<FJsonObject> FTeskuMemoryBatchStore::CopyBatch(const TSharedPtr<FJsonObject>& Batch)
{
	// As FTeskuJson::DeepCopy copies it, but an item that did not change since its last copy shares
	// that copy: a whole save of a large batch copies only what changed.
	const FString BatchId = Str(Batch, TEXT("id"));
	TTeskuBatchItemsKept<TSharedPtr<FJsonObject>> Earlier = MoveTemp(ItemCopies.FindOrAdd(BatchId));
	TTeskuBatchItemsKept<TSharedPtr<FJsonObject>> Kept;
	const TMap<FString, TSharedPtr<FTeskuJsonKeptCopy>> EarlierFields = MoveTemp(FieldCopies.FindOrAdd(BatchId));
	TMap<FString, TSharedPtr<FTeskuJsonKeptCopy>>& Fields = FieldCopies.FindOrAdd(BatchId);
	// The earlier fields were moved out above; starting empty means fields no longer in the batch
	// are not carried along.
	Fields.Reset();
	TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
	{
		const TSharedPtr<FJsonObject>* Items = ItemsMember(Field);
		if (!Items)
		{
			const TSharedRef<FTeskuJsonKeptCopy> Known = FTeskuJsonKeptCopy::Make(Field.Value, EarlierFields.FindRef(Field.Key));
			Copy->SetField(Field.Key, Known->Copy());
			Fields.Add(Field.Key, Known);
			continue;
		}
		TSharedPtr<FJsonObject> ItemsCopy = MakeShared<FJsonObject>();
		Kept.Reserve((*Items)->Values.Num());
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
		{
			const TSharedPtr<FJsonObject>* Record = ItemRecord(Entry.Value);
			if (!Record)
			{
				ItemsCopy->SetField(Entry.Key, FTeskuJson::DeepCopy(Entry.Value));
				continue;
			}
			ItemsCopy->SetObjectField(Entry.Key, Kept.GetFrom(Earlier, Entry.Key, *Record, [Record] { return FTeskuJson::DeepCopy(*Record); }));
		}
		Copy->SetObjectField(Field.Key, ItemsCopy);
	}
	// Only the batch's items now are kept.
	ItemCopies.Add(BatchId, MoveTemp(Kept));
	return Copy;
}

// The copies share nothing with the store, so a caller may edit them without altering what later
// saves reuse.
TArray<TSharedPtr<FJsonObject>> FTeskuMemoryBatchStore::LoadAll()
{
	FScopeLock Guard(&Lock);
	TArray<TSharedPtr<FJsonObject>> Copies;
	for (const TPair<FString, TSharedPtr<FJsonObject>>& Entry : Batches) { Copies.Add(FTeskuJson::DeepCopy(Entry.Value)); }
	return Copies;
}

// Returns the stored object, not a copy, or null for an unknown id. Callers must only read it:
// SaveOver changes it in place, and its parts are kept copies that later saves reuse.
TSharedPtr<FJsonObject> FTeskuMemoryBatchStore::Stored(const FString& BatchId) const
{
	FScopeLock Guard(&Lock);
	const TSharedPtr<FJsonObject>* Found = Batches.Find(BatchId);
	return Found ? *Found : nullptr;
}
