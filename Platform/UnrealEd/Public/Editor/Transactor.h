// UTransactor: the editor's undo queue, as GEditor->Trans. The editor's is a UTransBuffer.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FTransaction;

UCLASS()
class UNREALED_API UTransactor : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTransactor, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UTransactor() = default;
	explicit UTransactor(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Opens a transaction (or nests in the open one); the index of the outermost one's place in the queue. */
	virtual int32 Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject = nullptr) { return INDEX_NONE; }
	/** Closes one level; the outermost one becomes an undo step unless it recorded nothing. Answers the open levels left. */
	virtual int32 End() { return 0; }
	/** Takes back everything the open transaction changed and forgets it. */
	virtual void Cancel(int32 StartIndex = 0) {}
	virtual bool Undo(bool bCanRedo = true) { return false; }
	virtual bool Redo() { return false; }
	/** Forgets every step (after a map change, a load, ...). */
	virtual void Reset(const FText& Reason) {}
	virtual bool IsActive() const { return false; }
	virtual bool CanUndo(FText* OutReason = nullptr) const { return false; }
	virtual bool CanRedo(FText* OutReason = nullptr) const { return false; }
	/** Steps in the queue, done and undone. */
	virtual int32 GetQueueLength() const { return 0; }
	/** The step at the place (0 is the oldest), or null. */
	virtual const FTransaction* GetTransaction(int32 QueueIndex) const { return nullptr; }
	/** Steps at the end of the queue that are undone (and can be redone). */
	virtual int32 GetUndoCount() const { return 0; }
};
