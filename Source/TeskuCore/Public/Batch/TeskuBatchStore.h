// FTeskuBatchStore: the batches folder. One snapshot per batch, replaced whole through a
// temporary file; one append-only journal of item changes per batch, replayed over it; and a lock
// file that keeps a second editor away from the batches.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchItemsKept.h"
#include "HAL/CriticalSection.h"
#include "Templates/UniquePtr.h"

class FJsonValue;
class IFileHandle;
namespace TeskuBatchStoreTesting { class FFolderReader; }

class TESKUCORE_API FTeskuBatchStore final : public ITeskuBatchStore
{
public:
	/** Journal lines after which an item change writes a snapshot instead. */
	static constexpr int32 DefaultCompactEvery = 400;

	/** Snapshots moved into place by this object. */
	std::atomic<int32> SnapshotCount{0};
	/** Journal lines appended by this object. */
	std::atomic<int32> JournalLineCount{0};
	/** Writes dropped because a newer store object of the folder owns it in this process. */
	std::atomic<int32> RefusedWriteCount{0};

	/** Becomes the folder's owner in this process at once (a newer store of the folder takes over
	 *  from an older one); touches no file. */
	explicit FTeskuBatchStore(const FString& InFolder, int32 InCompactEvery = DefaultCompactEvery);
	~FTeskuBatchStore() override;
	FTeskuBatchStore(const FTeskuBatchStore&) = delete;
	FTeskuBatchStore& operator=(const FTeskuBatchStore&) = delete;

	/** Holds the folder's ".lock" open for writing, excluding every other editor; removes orphaned
	 *  temporary snapshots. "batches_elsewhere" when the folder is held or cannot be locked. */
	TValueOrError<void, FTeskuError> Acquire() override;
	void Release() override;
	bool IsHeld() const;
	bool Save(const TSharedPtr<FJsonObject>& Batch) override;
	bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	/** Decides snapshot or journal line and takes its text, or for a snapshot the pieces Finish
	 *  puts its text together from; quick, no file is touched but a look whether the snapshot
	 *  exists. An item's text is made again only when its record or its "version" value is not the
	 *  one it was made of: the engine stamps a new version on an item with every change of it. */
	TSharedRef<FWrite> Prepare(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void ItemChanged(const FString& BatchId, const FString& ItemId) override;
	/** Writes the batch's prepared writes in the order they were prepared, up to this one: a later
	 *  snapshot is never replaced by an earlier one, nor a journal line appended out of turn. */
	bool Finish(const TSharedRef<FWrite>& Write) override;
	/** Every batch of the folder with its journal replayed, in file-name order. */
	TArray<TSharedPtr<FJsonObject>> LoadAll() override;
	FString Location() const override { return FolderPath; }

	const FString& Folder() const { return FolderPath; }
	FString SnapshotPath(const FString& BatchId) const;
	FString JournalPath(const FString& BatchId) const;

	/** "batches" inside "Tesku" of the project's Saved folder, as a full path. */
	static FString DefaultFolder();
	/** "batches". */
	static const TCHAR* Subdir();
	/** The condensed JSON of the object; "{}" for null. */
	static FString ToText(const TSharedPtr<FJsonObject>& Object);
	/** The condensed JSON of one value standing alone (as it is written inside an object or array). */
	static FString ValueText(const TSharedPtr<FJsonValue>& Value);
	/** The object the text holds; null when it is not one JSON object. */
	static TSharedPtr<FJsonObject> FromText(const FString& Text);
	/** What LoadAll of a store of Folder would answer, read without becoming the folder's owner
	 *  (for checks and tools that look while an engine writes). */
	static TArray<TSharedPtr<FJsonObject>> ReadFolder(const FString& Folder);
	/** True for a batch id that may name files: 16 lower-case hexadecimal characters. */
	static bool IsStorableId(const FString& BatchId);

private:
	friend class TeskuBatchStoreTesting::FFolderReader;

	/** Whether this object still owns its folder in the process; counts and logs a refusal. */
	bool IsOwner();
	/** The text and the file work of one prepared write (the write lock held, no other); false when it failed. */
	bool Perform(FWrite& Write);
	bool WriteSnapshot(const FString& BatchId, const FString& Text);
	bool AppendLine(const FString& BatchId, const FString& Line);
	/** The batches of a folder with their journals replayed, and each one's journal lines. */
	static TArray<TSharedPtr<FJsonObject>> ReadBatches(const FString& FolderPath, TMap<FString, int32>& OutLines);
	/** The batch a snapshot file's text holds; null (logged when its id is not one) when it holds none. */
	static TSharedPtr<FJsonObject> ParseSnapshot(const FString& Name, const FString& Text);
	/** Applies a journal to a loaded batch; OutLines counts its non-empty lines. */
	static void Replay(const TSharedPtr<FJsonObject>& Batch, const FString& JournalPath, int32& OutLines);
	void RemoveOrphanedTemporaries();
	/** What puts the batch's text together, as ToText would write it, from pieces taken now (Lock held). */
	TFunction<FString()> SnapshotText(const TSharedPtr<FJsonObject>& Batch);

	FString FolderPath;
	int32 CompactEvery = DefaultCompactEvery;
	int64 InstanceId = 0;
	mutable FCriticalSection Lock;
	/** Held over the file work of writes, one at a time; never taken while Lock is held. */
	FCriticalSection WriteLock;
	/** Each batch's prepared writes not yet done, in the order they were prepared. */
	TMap<FString, TArray<TSharedRef<FWrite>>> Queued;
	/** Journal lines of each batch since its last snapshot, as prepared. */
	TMap<FString, int32> LinesByBatch;
	/** Batches whose last write failed: their next write is a whole snapshot. */
	TSet<FString> NeedSnapshot;
	/** Per batch, by item name, the condensed JSON last made of each item (Lock held). */
	TMap<FString, TTeskuBatchItemsKept<TSharedRef<const FString>>> ItemTexts;
	TUniquePtr<IFileHandle> LockHandle;
	bool bRefusalLogged = false;
};
