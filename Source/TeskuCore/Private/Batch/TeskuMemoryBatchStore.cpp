#include "Batch/TeskuMemoryBatchStore.h"

#include "Dom/JsonObject.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

bool FTeskuMemoryBatchStore::Save(const TSharedPtr<FJsonObject>& Batch)
{
	if (!Batch.IsValid()) { return false; }
	FScopeLock Guard(&Lock);
	Batches.Add(Str(Batch, TEXT("id")), FTeskuJson::DeepCopy(Batch));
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
		Batches.Add(BatchId, FTeskuJson::DeepCopy(Batch));
		return true;
	}
	EnsureObject(*Stored, TEXT("items"))->SetObjectField(Str(Item, TEXT("id")), FTeskuJson::DeepCopy(Item));
	for (const TCHAR* Name : {TEXT("state"), TEXT("paused_reason"), TEXT("version"), TEXT("updated_at")})
	{
		if (const TSharedPtr<FJsonValue> Value = Batch->TryGetField(Name)) { (*Stored)->SetField(Name, FTeskuJson::DeepCopy(Value)); }
	}
	ItemSaveCount.fetch_add(1);
	return true;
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
