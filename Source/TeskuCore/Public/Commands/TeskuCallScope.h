// FTeskuCallScope: the scope of the command call running on this thread, for the few handlers
// whose limits depend on the caller (a remote wait holds the relay's own thread).
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuScope.h"

class TESKUCORE_API FTeskuCallScope
{
public:
	/** The scope of the innermost call on this thread; Local outside any call. Known to handlers
	 *  that run on their caller's thread (main-thread off, or called on the game thread). */
	static ETeskuScope Current();

	/** Marks this thread as running a call of the scope until the guard ends. */
	explicit FTeskuCallScope(ETeskuScope Scope);
	~FTeskuCallScope();
	FTeskuCallScope(const FTeskuCallScope&) = delete;
	FTeskuCallScope& operator=(const FTeskuCallScope&) = delete;

private:
	ETeskuScope Previous;
};
