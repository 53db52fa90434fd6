/*
 * Keeps a scoped transaction open while the body runs; its destructor closes the undo step
 * afterwards.
 */
#include "Commands/TeskuRunInTransaction.h"

#include "Internationalization/Text.h"
#include "ScopedTransaction.h"

FTeskuCommandResult RunInTransaction(const FString& Title, TFunction<FTeskuCommandResult()> Body)
{
	const FScopedTransaction Transaction(FText::FromString(Title));
	return Body();
}
