/*
 * Holds the undo history as one list of closed steps, the last UndoCount of which are undone and
 * can be redone. Begin and End nest by a count: the outermost Begin opens a transaction and points
 * GUndo at it, and the outermost End files it. Undo and Redo move the boundary between done and
 * undone steps; one Apply swaps a step's stored and present states, so it serves both ways.
 */
#include "Editor/TransBuffer.h"

#include "Editor/Transaction.h"
#include "EditorLog.h"
#include "Misc/ITransaction.h"
#include "StaticMeshCompiler.h"

IMPLEMENT_CLASS(UTransactor)
IMPLEMENT_CLASS(UTransBuffer)

UTransBuffer::~UTransBuffer()
{
	if (Open.IsValid() && GUndo == Open.Get()) { GUndo = nullptr; }
}

int32 UTransBuffer::Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject)
{
	if (ActiveCount++ == 0)
	{
		Open = MakeShared<FTransaction>(SessionContext, Description, PrimaryObject);
		GUndo = Open.Get();
	}
	// The place the step will have once filed: with 5 steps and 2 undone this is 3, as End removes
	// the undone two before adding it.
	return UndoBuffer.Num() - UndoCount;
}

int32 UTransBuffer::End()
{
	if (ActiveCount == 0) { return 0; }
	if (--ActiveCount > 0) { return ActiveCount; }
	GUndo = nullptr;
	TSharedPtr<FTransaction> Closed = MoveTemp(Open);
	// A transaction that recorded nothing leaves no step (and keeps what can be redone).
	if (!Closed.IsValid() || Closed->IsEmpty()) { return 0; }
	Closed->NoteCurrentState();
	if (UndoCount > 0)
	{
		UndoBuffer.RemoveAt(UndoBuffer.Num() - UndoCount, UndoCount);
		UndoCount = 0;
	}
	UndoBuffer.Add(Closed.ToSharedRef());
	return 0;
}

void UTransBuffer::Cancel(int32)
{
	if (ActiveCount == 0 || !Open.IsValid()) { return; }
	// Recording stops before Apply, so putting the old states back is not itself recorded.
	GUndo = nullptr;
	// Cancelling closes the nested levels at once; End calls still to come from outer scopes find
	// a count of 0 and return.
	ActiveCount = 0;
	TSharedPtr<FTransaction> Cancelled = MoveTemp(Open);
	Cancelled->NoteCurrentState();
	Cancelled->Apply();
}

bool UTransBuffer::CanUndo(FText* OutReason) const
{
	if (ActiveCount > 0)
	{
		if (OutReason) { *OutReason = FText::FromString(TEXT("A transaction is open.")); }
		return false;
	}
	if (UndoBuffer.Num() - UndoCount <= 0)
	{
		if (OutReason) { *OutReason = FText::FromString(TEXT("Nothing to undo.")); }
		return false;
	}
	return true;
}

bool UTransBuffer::CanRedo(FText* OutReason) const
{
	if (ActiveCount > 0)
	{
		if (OutReason) { *OutReason = FText::FromString(TEXT("A transaction is open.")); }
		return false;
	}
	if (UndoCount == 0)
	{
		if (OutReason) { *OutReason = FText::FromString(TEXT("Nothing to redo.")); }
		return false;
	}
	return true;
}

bool UTransBuffer::ApplyOrDrop(int32 QueueIndex, bool bUndo)
{
	const TSharedRef<FTransaction> Step = UndoBuffer[QueueIndex];
	const FString Why = Step->CheckCanApply();
	if (!Why.IsEmpty())
	{
		// Applying it would write a snapshot into something that is no longer what was recorded.
		UE_LOG(LogEditorTransaction, Warning, TEXT("%s of \"%s\" was dropped from the undo history: %s"), bUndo ? TEXT("Undo") : TEXT("Redo"),
			*Step->GetTitle().ToString(), *Why);
		UndoBuffer.RemoveAt(QueueIndex);
		// A step dropped by redo was one of the undone ones, so their count shrinks with it; one
		// dropped by undo lies before them and leaves the count alone.
		if (!bUndo) { --UndoCount; }
		return false;
	}
	// The states kept for the way back take what the meshes' running builds make.
	FStaticMeshCompilingManager::Get().FinishAllCompilation();
	Step->Apply();
	return true;
}

bool UTransBuffer::Undo(bool bCanRedo)
{
	if (!CanUndo()) { return false; }
	// With 5 steps and 2 undone this is index 2, the newest step still done; Redo would take index
	// 3, the oldest undone one.
	const int32 QueueIndex = UndoBuffer.Num() - UndoCount - 1;
	const FText Title = UndoBuffer[QueueIndex]->GetTitle();
	const bool bApplied = ApplyOrDrop(QueueIndex, true);
	if (bApplied)
	{
		if (bCanRedo) { ++UndoCount; }
		else { UndoBuffer.RemoveAt(QueueIndex); }
	}
	OnUndo.Broadcast(Title, bApplied);
	return bApplied;
}

bool UTransBuffer::Redo()
{
	if (!CanRedo()) { return false; }
	const int32 QueueIndex = UndoBuffer.Num() - UndoCount;
	const FText Title = UndoBuffer[QueueIndex]->GetTitle();
	const bool bApplied = ApplyOrDrop(QueueIndex, false);
	if (bApplied) { --UndoCount; }
	OnRedo.Broadcast(Title, bApplied);
	return bApplied;
}

void UTransBuffer::Reset(const FText& Reason)
{
	UE_LOG(LogEditorTransaction, Log, TEXT("The undo history was reset: %s"), *Reason.ToString());
	// A transaction that is open now is left alone and can still be added when it ends.
	UndoBuffer.Reset();
	UndoCount = 0;
}

const FTransaction* UTransBuffer::GetTransaction(int32 QueueIndex) const
{
	return UndoBuffer.IsValidIndex(QueueIndex) ? &UndoBuffer[QueueIndex].Get() : nullptr;
}

void UTransBuffer::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (const TSharedRef<FTransaction>& Step : UndoBuffer) { Step->AddReferencedObjects(Collector); }
	if (Open.IsValid()) { Open->AddReferencedObjects(Collector); }
}
