// The rows of the batch answers: an item's summary row, its view row and its result row. Each is a
// new object; nothing is shared with the records.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

namespace TeskuBatch
{
	/** "item_id", "key", "stage", "state", and what the current stage holds when there is any. */
	TSharedPtr<FJsonObject> ItemSummary(const TSharedPtr<FJsonObject>& Item);
	/** The item with every stage's nine shown members. */
	TSharedPtr<FJsonObject> ItemView(const TSharedPtr<FJsonObject>& Item);
	/** What the item came to: its end, its output ids, its error or what it waited on. */
	TSharedPtr<FJsonObject> ResultRow(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
}
