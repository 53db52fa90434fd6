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
	/** Every stored batch. */
	virtual TArray<TSharedPtr<FJsonObject>> LoadAll() = 0;
	/** Where the batches are kept, for messages. */
	virtual FString Location() const { return TEXT("memory"); }
};
