#include "Batch/TeskuMemoryBatchStore.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

bool FTeskuMemoryBatchStore::Save(const TSharedPtr<FJsonObject>& Batch)
{
	if (!Batch.IsValid()) { return false; }
	FScopeLock Guard(&Lock);
	Batches.Add(Str(Batch, TEXT("id")), CopyBatch(Batch));
	SaveCount.fetch_add(1);
	return true;
}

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
	for (const TCHAR* Name : {TEXT("state"), TEXT("paused_reason"), TEXT("version"), TEXT("updated_at")})
	{
		if (const TSharedPtr<FJsonValue> Value = Batch->TryGetField(Name)) { (*Stored)->SetField(Name, FTeskuJson::DeepCopy(Value)); }
	}
	ItemSaveCount.fetch_add(1);
	return true;
}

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
	TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
	{
		const TSharedPtr<FJsonObject>* Items = ItemsMember(Field);
		if (!Items)
		{
			Copy->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value));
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

TArray<TSharedPtr<FJsonObject>> FTeskuMemoryBatchStore::LoadAll()
{
	FScopeLock Guard(&Lock);
	TArray<TSharedPtr<FJsonObject>> Copies;
	for (const TPair<FString, TSharedPtr<FJsonObject>>& Entry : Batches) { Copies.Add(FTeskuJson::DeepCopy(Entry.Value)); }
	return Copies;
}

TSharedPtr<FJsonObject> FTeskuMemoryBatchStore::Stored(const FString& BatchId) const
{
	FScopeLock Guard(&Lock);
	const TSharedPtr<FJsonObject>* Found = Batches.Find(BatchId);
	return Found ? *Found : nullptr;
}
