// FTeskuMemoryBatchStore: the batch store's contract in memory, with no files and no lock, for an
// engine that must not touch the disk. It keeps deep copies, so nothing it hands out or takes in
// is shared with the engine; an item's copy is kept for whole saves until the item changes.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchItemsKept.h"
#include "HAL/CriticalSection.h"

class FJsonValue;
class FTeskuJsonKeptCopy;

class TESKUCORE_API FTeskuMemoryBatchStore final : public ITeskuBatchStore
{
public:
	/** Save calls. */
	std::atomic<int32> SaveCount{0};
	/** SaveItem calls that merged an item into a stored batch. */
	std::atomic<int32> ItemSaveCount{0};

	FTeskuMemoryBatchStore() = default;
	~FTeskuMemoryBatchStore() override = default;

	bool Save(const TSharedPtr<FJsonObject>& Batch) override;
	bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void ItemChanged(const FString& BatchId, const FString& ItemId) override;
	TArray<TSharedPtr<FJsonObject>> LoadAll() override;
	/** The stored batch itself (not a copy), or null. */
	TSharedPtr<FJsonObject> Stored(const FString& BatchId) const;

private:
	/** Saves the batch over its stored copy, which it changes in place; false, with nothing changed,
	 *  when the copy's fields or items are not the batch's in its order (Lock held). */
	bool SaveOver(const TSharedPtr<FJsonObject>& Stored, const TSharedPtr<FJsonObject>& Batch);
	/** A deep copy of the batch whose items' copies are the kept ones where they did not change (Lock held). */
	TSharedPtr<FJsonObject> CopyBatch(const TSharedPtr<FJsonObject>& Batch);

	mutable FCriticalSection Lock;
	TMap<FString, TSharedPtr<FJsonObject>> Batches;
	/** Per batch, by item name, the copy last made of each item; copies are never changed once made. */
	TMap<FString, TTeskuBatchItemsKept<TSharedPtr<FJsonObject>>> ItemCopies;
	/** Per batch, by field name, the copy last made of each field but the items. */
	TMap<FString, TMap<FString, TSharedPtr<FTeskuJsonKeptCopy>>> FieldCopies;
};
