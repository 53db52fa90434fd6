// Changes kept as code in an undo step: undo reverts them newest first, redo applies them again in
// the order they were made, after the step's snapshots, and a cancel takes them back.
#include "EditorTestSupport.h"

#include "Editor/Transaction.h"
#include "Editor/TransBuffer.h"
#include "Misc/Change.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** Appends its letter to a log on apply and removes it on revert, so the order shows. */
	class FLetterChange : public FCommandChange
	{
	public:
		FLetterChange(FString& InLog, TCHAR InLetter) : Log(InLog), Letter(InLetter) {}
		void Apply(UObject*) override { Log.AppendChar(Letter); }
		void Revert(UObject*) override
		{
			ASSERT_TRUE(Log.EndsWith(FString::Chr(Letter)));
			Log.LeftChopInline(1);
		}
		FString ToString() const override { return TEXT("Letter"); }
		FString& Log;
		TCHAR Letter;
	};

	/** Records the change as an editor would: make it, then hand it to the open transaction. */
	void MakeAndStore(UObject* Target, FString& Log, TCHAR Letter)
	{
		TUniquePtr<FLetterChange> Change = MakeUnique<FLetterChange>(Log, Letter);
		Change->Apply(Target);
		ASSERT_NE(GUndo, nullptr);
		GUndo->StoreUndo(Target, MoveTemp(Change));
	}
}

using FChangeRecordTest = FEditorTest;

TEST_F(FChangeRecordTest, UndoRevertsNewestFirstAndRedoAppliesInOrder)
{
	AActor* Actor = Spawn(TEXT("Target"));
	FString Log;
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Letters")));
		MakeAndStore(Actor, Log, TEXT('a'));
		MakeAndStore(Actor, Log, TEXT('b'));
		MakeAndStore(Actor, Log, TEXT('c'));
	}
	EXPECT_EQ(Log, TEXT("abc"));
	const FTransaction* Step = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1);
	ASSERT_NE(Step, nullptr);
	EXPECT_EQ(Step->GetChangeCount(), 3);

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Log, TEXT(""));
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Log, TEXT("abc"));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Log, TEXT(""));
}

TEST_F(FChangeRecordTest, AStepHoldingOnlyChangesIsKeptAndACancelRevertsThem)
{
	AActor* Actor = Spawn(TEXT("Target"));
	const int32 Before = GEditor->Trans->GetQueueLength();
	FString Log;
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Only a change")));
		MakeAndStore(Actor, Log, TEXT('x'));
	}
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), Before + 1);

	GEditor->BeginTransaction(FText::FromString(TEXT("Cancelled")));
	MakeAndStore(Actor, Log, TEXT('y'));
	EXPECT_EQ(Log, TEXT("xy"));
	GEditor->CancelTransaction(0);
	EXPECT_EQ(Log, TEXT("x"));
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), Before + 1);
}

TEST_F(FChangeRecordTest, AChangeOnAnObjectMadeInTheStepIsRedoneAfterTheObjectReturns)
{
	FString Log;
	AActor* Actor = nullptr;
	bool bAliveWhenApplied = false;
	class FAliveChange : public FCommandChange
	{
	public:
		explicit FAliveChange(bool& bInAlive) : bAlive(bInAlive) {}
		void Apply(UObject* Object) override { bAlive = IsValid(Object); }
		void Revert(UObject*) override {}
		FString ToString() const override { return TEXT("Alive"); }
		bool& bAlive;
	};
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Spawn and change")));
		Actor = Spawn(TEXT("Made"));
		GUndo->StoreUndo(Actor, MakeUnique<FAliveChange>(bAliveWhenApplied));
	}
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(IsValid(Actor));
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_TRUE(IsValid(Actor));
	EXPECT_TRUE(bAliveWhenApplied);
}
