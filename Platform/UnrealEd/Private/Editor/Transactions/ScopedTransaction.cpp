/*
 * Ties an undo transaction to a C++ scope: construction begins it, destruction ends it, and Cancel
 * rolls it back early. If construction begins nothing, Index keeps its initial value and the later
 * steps have nothing to close.
 */
#include "ScopedTransaction.h"

#include "Editor.h"

FScopedTransaction::FScopedTransaction(const FText& SessionName, const bool bShouldActuallyTransact)
{
	Construct(TEXT(""), SessionName, nullptr, bShouldActuallyTransact);
}

FScopedTransaction::FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact)
{
	Construct(TransactionContext, SessionName, PrimaryObject, bShouldActuallyTransact);
}

void FScopedTransaction::Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact)
{
	// Without an editor (a commandlet, a game) there is nothing to undo into.
	if (!bShouldActuallyTransact || !GEditor || !GEditor->Trans) { return; }
	Index = GEditor->BeginTransaction(TransactionContext, SessionName, PrimaryObject);
}

FScopedTransaction::~FScopedTransaction()
{
	if (IsOutstanding() && GEditor) { GEditor->EndTransaction(); }
}

void FScopedTransaction::Cancel()
{
	if (!IsOutstanding()) { return; }
	if (GEditor) { GEditor->CancelTransaction(Index); }
	// Keeps the destructor from ending a transaction that was already cancelled.
	Index = INDEX_NONE;
}
