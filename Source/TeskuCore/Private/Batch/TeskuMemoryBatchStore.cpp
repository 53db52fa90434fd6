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
	EnsureObject(*Stored, TEXT("items"))->SetObjectField(ItemId, ItemCopy(ItemCopies.FindOrAdd(BatchId), ItemId, Item, true));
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
	if (TMap<FString, FItemCopy>* Copies = ItemCopies.Find(BatchId)) { Copies->Remove(ItemId); }
}

TSharedPtr<FJsonObject> FTeskuMemoryBatchStore::ItemCopy(TMap<FString, FItemCopy>& Copies, const FString& Name, const TSharedPtr<FJsonObject>& Item, bool bChanged)
{
	const TSharedPtr<FJsonValue> Version = Item->TryGetField(TEXT("version"));
	if (const FItemCopy* Known = bChanged ? nullptr : Copies.Find(Name))
	{
		if (Known->Item == Item && Version.IsValid() && Known->Version == Version) { return Known->Copy; }
	}
	TSharedPtr<FJsonObject> Copy = FTeskuJson::DeepCopy(Item);
	Copies.Add(Name, FItemCopy{Item, Version, Copy});
	return Copy;
}

TSharedPtr<FJsonObject> FTeskuMemoryBatchStore::CopyBatch(const TSharedPtr<FJsonObject>& Batch)
{
	// As FTeskuJson::DeepCopy copies it, but an item that did not change since its last copy shares
	// that copy: a whole save of a large batch copies only what changed.
	const FString BatchId = Str(Batch, TEXT("id"));
	TMap<FString, FItemCopy> Earlier = MoveTemp(ItemCopies.FindOrAdd(BatchId));
	TMap<FString, FItemCopy> Kept;
	TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Batch->Values)
	{
		const TSharedPtr<FJsonObject>* Items = nullptr;
		if (!Field.Key.Equals(TEXT("items"), ESearchCase::CaseSensitive) || !Field.Value.IsValid() || Field.Value->Type != EJson::Object
			|| !Field.Value->TryGetObject(Items) || !Items->IsValid())
		{
			Copy->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value));
			continue;
		}
		TSharedPtr<FJsonObject> ItemsCopy = MakeShared<FJsonObject>();
		Kept.Reserve((*Items)->Values.Num());
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
		{
			const TSharedPtr<FJsonObject>* Record = nullptr;
			if (!Entry.Value.IsValid() || Entry.Value->Type != EJson::Object || !Entry.Value->TryGetObject(Record) || !Record->IsValid())
			{
				ItemsCopy->SetField(Entry.Key, FTeskuJson::DeepCopy(Entry.Value));
				continue;
			}
			ItemsCopy->SetObjectField(Entry.Key, ItemCopy(Earlier, Entry.Key, *Record, false));
			Kept.Add(Entry.Key, Earlier.FindChecked(Entry.Key));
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
