// What a batch's summary and status answers show, taken from the records under the engine lock and
// made into the answers after it is let go: the counts of a large batch are made without the lock.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

namespace TeskuBatch
{
	/** One item as the counts and the page of changes see it. */
	struct FCountedItem
	{
		FString State;
		FString Stage;
		int64 Version = 0;
	};

	/** A batch's summary, all but its counts already made. */
	struct FSummaryCopy
	{
		FString BatchId;
		FString Name;
		FString State;
		FString PausedReason;
		int64 Version = 0;
		bool bSettled = false;
		/** Every item, in submission order. */
		TArray<FCountedItem> Items;
		TArray<TSharedPtr<FJsonObject>> NeedsReview;
		TArray<TSharedPtr<FJsonObject>> Held;
		TArray<TSharedPtr<FJsonObject>> Failed;
	};

	/** A status answer: the summary, the page of changed items and, when asked, the result rows. */
	struct FStatusCopy
	{
		FSummaryCopy Summary;
		TArray<TSharedPtr<FJsonObject>> Changed;
		int32 More = 0;
		bool bComplete = false;
		int64 NextSince = 0;
		bool bResult = false;
		TArray<TSharedPtr<FJsonObject>> Rows;
		int32 ResultMore = 0;
		int32 ResultNextAfter = 0;
	};
}
