// UTransBuffer: the editor's undo queue: steps in order, the undone ones at the end until a new
// step replaces them. It keeps the objects its steps can bring back alive.
#pragma once

#include "CoreMinimal.h"
#include "Editor/Transactor.h"
#include "UObject/GCObject.h"

class FTransaction;

UCLASS()
class UNREALED_API UTransBuffer : public UTransactor, public FGCObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTransBuffer, UTransactor, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UTransBuffer() = default;
	explicit UTransBuffer(const FObjectInitializer& ObjectInitializer) : UTransactor(ObjectInitializer) {}
	~UTransBuffer() override;

	int32 Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject = nullptr) override;
	int32 End() override;
	void Cancel(int32 StartIndex = 0) override;
	bool Undo(bool bCanRedo = true) override;
	bool Redo() override;
	void Reset(const FText& Reason) override;
	bool IsActive() const override { return ActiveCount > 0; }
	bool CanUndo(FText* OutReason = nullptr) const override;
	bool CanRedo(FText* OutReason = nullptr) const override;
	int32 GetQueueLength() const override { return UndoBuffer.Num(); }
	const FTransaction* GetTransaction(int32 QueueIndex) const override;
	int32 GetUndoCount() const override { return UndoCount; }

	/** After an undo or redo: the step's title and whether it was applied. */
	TMulticastDelegate<void(const FText& /*Title*/, bool /*bSucceeded*/)> OnUndo;
	TMulticastDelegate<void(const FText& /*Title*/, bool /*bSucceeded*/)> OnRedo;

	void AddReferencedObjects(FReferenceCollector& Collector) override;
	FString GetReferencerName() const override { return TEXT("UTransBuffer"); }

private:
	/** Applies the step or, when it can no longer be, drops it from the queue with a warning. */
	bool ApplyOrDrop(int32 QueueIndex, bool bUndo);

	TArray<TSharedRef<FTransaction>> UndoBuffer;
	int32 UndoCount = 0;
	TSharedPtr<FTransaction> Open;
	int32 ActiveCount = 0;
};
