// FScopedTransaction: an undo step for the changes made while it lives. Nested ones join the
// outermost, which alone becomes a step; one that records nothing leaves none.
#pragma once

#include "CoreMinimal.h"

class UObject;

class UNREALED_API FScopedTransaction
{
public:
	explicit FScopedTransaction(const FText& SessionName, const bool bShouldActuallyTransact = true);
	FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact = true);
	~FScopedTransaction();
	FScopedTransaction(const FScopedTransaction&) = delete;
	FScopedTransaction& operator=(const FScopedTransaction&) = delete;

	/** Takes back what the open transaction changed; nothing of it is kept. */
	void Cancel();
	/** True while the transaction is open (not cancelled, and there was an editor to open it). */
	bool IsOutstanding() const { return Index != INDEX_NONE; }

private:
	void Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact);
	int32 Index = INDEX_NONE;
};
