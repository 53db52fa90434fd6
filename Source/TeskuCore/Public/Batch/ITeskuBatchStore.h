// ITeskuBatchStore: where the batch engine keeps its batches across runs of the editor.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FJsonObject;

class TESKUCORE_API ITeskuBatchStore
{
public:
	virtual ~ITeskuBatchStore() = default;

	/** Takes the store for this engine before its first write. */
	virtual TValueOrError<void, FTeskuError> Acquire() { return MakeValue(); }
	/** Gives the store up. */
	virtual void Release() {}
	/** Writes the whole batch; true once it is stored. */
	virtual bool Save(const TSharedPtr<FJsonObject>& Batch) = 0;
	/** Writes one changed item of the batch; true once it is stored. */
	virtual bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) = 0;

	/** A write in two steps: Prepare takes what is to be stored, Finish stores it. */
	struct FWrite
	{
		FString BatchId;
		/** The whole batch (a snapshot), or one item change (a journal line). */
		bool bSnapshot = false;
		/** What is written; when MakeText is set, what it answers, made when the write is done. */
		FString Text;
		/** Makes the text from what Prepare took, without the caller's guard. */
		TFunction<FString()> MakeText;
		bool bDone = false;
		bool bStored = false;
		/** Not written: the store gave its folder up before the write's turn came. */
		bool bSkipped = false;
	};
	/**
	 * Takes the bytes of the batch (whole, or the one changed item) as they are now, while the
	 * caller still holds what guards the batch; Finish then writes them without that guard. The
	 * default writes at once.
	 */
	virtual TSharedRef<FWrite> Prepare(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
	{
		TSharedRef<FWrite> Write = MakeShared<FWrite>();
		Write->bStored = Item.IsValid() ? SaveItem(Batch, Item) : Save(Batch);
		Write->bDone = true;
		return Write;
	}
	/** An item was changed in place without a new "version" (as a routine poll changes its stage):
	 *  whatever the store kept of its record is made again from it at the next write. */
	virtual void ItemChanged(const FString& BatchId, const FString& ItemId) {}
	/** Stores a prepared write after every write of its batch prepared before it; true once it is stored. */
	virtual bool Finish(const TSharedRef<FWrite>& Write) { return Write->bStored; }
	/** Every stored batch. */
	virtual TArray<TSharedPtr<FJsonObject>> LoadAll() = 0;
	/** Where the batches are kept, for messages. */
	virtual FString Location() const { return TEXT("memory"); }
};
