// FByteBulkData: a large block of bytes an object stores (a mesh description, a texture's source):
// a package keeps it in a binary section of its file, written once straight from these bytes (or
// straight from what a pending producer writes), never as text inside the package's document.
// Copies share the bytes until one of them is given new ones.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Templates/Function.h"

class FArchive;
class FBulkDataDecoded;

class COREUOBJECT_API FByteBulkData
{
public:
	/**
	 * Writes the bytes into the archive when they are next needed; false when nothing can be made (the
	 * data is then empty). It may run more than once (to count the bytes, then to write them).
	 */
	using FProducer = TFunction<bool(FArchive& Ar)>;
	/**
	 * Makes, where the producer could run, a producer of the bytes as they are at the call that any
	 * thread may run while the objects it reads go on changing (it holds a read-only share of them).
	 */
	using FSnapshotter = TFunction<FProducer()>;

	FByteBulkData() = default;
	/** A copy holds the bytes as they are now: a pending producer runs first. */
	FByteBulkData(const FByteBulkData& Other);
	FByteBulkData& operator=(const FByteBulkData& Other);
	FByteBulkData(FByteBulkData&& Other) noexcept;
	FByteBulkData& operator=(FByteBulkData&& Other) noexcept;

	bool IsEmpty() const;
	/** The size of the bytes; a pending producer runs first. */
	int64 GetBulkDataSize() const;
	/** The bytes (empty when there are none); a pending producer runs first. */
	TConstArrayView<uint8> GetView() const;
	/** The bytes to share without a copy, or null when there are none; a pending producer runs first. */
	TSharedPtr<const TArray<uint8>> GetShared() const;

	void SetBytes(TArray<uint8>&& Bytes);
	void SetShared(TSharedPtr<const TArray<uint8>> Bytes);
	/** Bytes read from a package, with what a worker decoded them into (see TakeDecoded). */
	void SetShared(TSharedPtr<const TArray<uint8>> Bytes, TSharedPtr<FBulkDataDecoded> Decoded);
	/** What a load decoded the bytes into on a worker, given out once; null when nothing was (or the bytes changed since). */
	TSharedPtr<FBulkDataDecoded> TakeDecoded() const;
	/**
	 * The stored bytes are stale: the producer makes them when a save, a copy or a record needs
	 * them, once, however often the data changed before.
	 */
	void SetPending(FProducer Producer);
	/** As SetPending, and the bytes as they are at a moment can be written later on a worker (see SnapshotPending). */
	void SetPending(FProducer Producer, FSnapshotter Snapshotter);
	bool IsPending() const { return (bool)Producer; }
	/** True when the pending bytes can be taken as a snapshot for a worker to write. */
	bool CanSnapshotPending() const { return Producer && Snapshotter; }
	/** A producer of the pending bytes as they are now, safe to run on any thread; null when CanSnapshotPending is false. */
	FProducer SnapshotPending() const;
	/** Runs a pending producer now (before what it reads goes away). */
	void Flush() const;
	/** The size the bytes will have; a pending producer runs into a counter, its bytes are not kept. */
	int64 CountBytes() const;
	/** Writes the bytes into the archive (a pending producer straight into it, nothing kept); false when it fails. */
	bool WriteTo(FArchive& Ar) const;
	void Reset();

	/** Same bytes. */
	bool Identical(const FByteBulkData& Other) const;

private:
	mutable TSharedPtr<const TArray<uint8>> Bytes;
	mutable FProducer Producer;
	mutable FSnapshotter Snapshotter;
	mutable TSharedPtr<FBulkDataDecoded> Decoded;
};
