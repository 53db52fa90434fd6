// FTeskuBatchStageContext: what the batch engine gives one stage task: a private copy of the item
// and of what its earlier stages recorded, and the only ways back into the engine.
#pragma once

#include <atomic>
#include "CoreMinimal.h"

class FJsonObject;
class FTeskuBatchEngine;

class TESKUCORE_API FTeskuBatchStageContext
{
public:
	FString BatchId;
	FString ItemId;
	FString Key;
	FString Pipeline;
	/** The stage this task works on: the item's stage when the context was made. */
	FString Stage;
	/** Copy of the item's "spec". */
	TSharedPtr<FJsonObject> Spec;
	/** Copy of the batch's "context". */
	TSharedPtr<FJsonObject> Context;
	/** Copy of the stage's "ids"; every id recorded through this context is added. */
	TSharedPtr<FJsonObject> Ids;
	/** Copies of every stage's "outputs", by stage name. */
	TSharedPtr<FJsonObject> Outputs;
	bool bCancelRequested = false;
	/** The engine that made the context (not owned). */
	FTeskuBatchEngine* Engine = nullptr;
	/** The engine's live records: only the engine touches them, under its lock. */
	TSharedPtr<FJsonObject> Batch;
	TSharedPtr<FJsonObject> Item;
	/** The engine's generation when the context was made. */
	int64 Generation = 0;

	/** Records each non-null member of Ids on the stage and in this context, and saves the item
	 *  before it returns; false when that save failed. */
	bool Record(const TSharedPtr<FJsonObject>& InIds);
	bool Record(const FString& Name, const FString& Value);
	bool Record(const FString& Name, double Value);
	bool Record(const FString& Name, bool Value);
	/** Marks the stage's run request as about to be sent, and saves it. False when the mark could
	 *  not be saved: then nothing that can start a run may be sent. */
	bool RunSending();
	/** The id recorded under Name for this stage; empty when none. */
	FString IdString(const FString& Name) const;
	/** That stage's outputs; a new empty object when there are none, never null. */
	TSharedPtr<FJsonObject> Output(const FString& StageName) const;
	/** Adds a warning to the stage; it is saved with the item's next save. */
	void Warn(const FString& Text);
	/** True once the engine stops, or has started again, since the context was made. */
	bool IsStopping() const;
	/** The engine's stop flag, for calls that give up when it turns true. */
	std::atomic<bool>* CancelFlag() const;
};
