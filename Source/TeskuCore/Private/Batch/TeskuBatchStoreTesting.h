// Test seams of the batch store: a call on the writing thread just before a snapshot's text is put
// together, so a test can hold a write there and see what other threads can do meanwhile; and a
// reader for checks that read a live folder again and again.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

namespace TeskuBatchStoreTesting
{
	/** Called with the batch id before each snapshot's text is made; null: nothing is called. */
	TESKUCORE_API void SetBeforeSnapshotText(TFunction<void(const FString& BatchId)> Hook);

	/**
	 * Reads a batches folder as FTeskuBatchStore::ReadFolder does, under the folder's file lock, for
	 * a check made at every step of a live writer: a snapshot read before is not parsed again, and of
	 * its journal only the lines appended since are replayed. Not for use from two threads at once.
	 */
	class TESKUCORE_API FFolderReader
	{
	public:
		explicit FFolderReader(const FString& Folder);

		/** What ReadFolder would answer now. The records are the reader's own: look, do not change. */
		TArray<TSharedPtr<FJsonObject>> Read();

	private:
		/** A batch as read last time: its snapshot's bytes, its journal's, how many of those are
		 *  replayed, the version reached, and the batch so replayed. */
		struct FKnown
		{
			TArray<uint8> Snapshot;
			TArray<uint8> Lines;
			int32 Replayed = 0;
			int64 Reached = 0;
			TSharedPtr<FJsonObject> Batch;
		};
		FString FolderPath;
		/** By snapshot file name. */
		TMap<FString, FKnown> Known;
	};
}
