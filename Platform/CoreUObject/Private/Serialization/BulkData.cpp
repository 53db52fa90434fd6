/*
 * Holds a byte payload either as a shared, immutable array or as a pending producer that writes
 * the bytes when asked. Readers that need the array go through Flush, which runs the producer,
 * drops it and keeps the result; CountBytes and WriteTo run the producer against an archive and
 * leave it pending. The setters replace whichever form was there, so while Producer is set, Bytes
 * is empty. Even const readers may therefore change the stored form.
 */
#include "Serialization/BulkData.h"

#include <cstring>
#include "Serialization/Archive.h"
#include "Serialization/BulkDataDecoding.h"
#include "Serialization/CountingArchive.h"
#include "Serialization/MemoryWriter.h"

// Reading through GetShared flushes the source, so both objects end up sharing one array; a
// producer or decoded result is not carried over.
FByteBulkData::FByteBulkData(const FByteBulkData& Other)
	: Bytes(Other.GetShared())
{
}

FByteBulkData& FByteBulkData::operator=(const FByteBulkData& Other)
{
	if (this != &Other)
	{
		Bytes = Other.GetShared();
		Producer = nullptr;
		Snapshotter = nullptr;
		Decoded.Reset();
	}
	return *this;
}

FByteBulkData::FByteBulkData(FByteBulkData&& Other) noexcept
	: Bytes(MoveTemp(Other.Bytes))
	, Producer(MoveTemp(Other.Producer))
	, Snapshotter(MoveTemp(Other.Snapshotter))
	, Decoded(MoveTemp(Other.Decoded))
{
	Other.Producer = nullptr;
	Other.Snapshotter = nullptr;
}

FByteBulkData& FByteBulkData::operator=(FByteBulkData&& Other) noexcept
{
	// Without this test a self-move would reach the lines that clear Other and lose its own
	// pending producer.
	if (this != &Other)
	{
		Bytes = MoveTemp(Other.Bytes);
		Producer = MoveTemp(Other.Producer);
		Snapshotter = MoveTemp(Other.Snapshotter);
		Decoded = MoveTemp(Other.Decoded);
		Other.Producer = nullptr;
		Other.Snapshotter = nullptr;
	}
	return *this;
}

using UE::CoreUObject::Private::FCountingArchive;

void FByteBulkData::Flush() const
{
	if (!Producer) { return; }
	// Taken out before it runs, so a read of this object from inside the producer finds nothing
	// pending and cannot start it again.
	FProducer Run = MoveTemp(Producer);
	Producer = nullptr;
	Snapshotter = nullptr;
	// Counted first, so the bytes are written into an array of their final size, never grown and copied.
	FCountingArchive Counter;
	TArray<uint8> Made;
	// The producer runs twice, once to count and once to write, so it must be repeatable. Counts
	// above MAX_int32 fail because the array is sized by an int32.
	bool bMade = Run(Counter) && !Counter.IsError() && Counter.Count <= (int64)MAX_int32;
	if (bMade)
	{
		Made.Reserve((int32)Counter.Count);
		FMemoryWriter Writer(Made, true);
		bMade = Run(Writer) && !Writer.IsError();
	}
	// A failed run and an empty result both end with no array, and the producer is already gone,
	// so a failure is not retried.
	if (bMade && Made.Num() > 0) { Bytes = TSharedPtr<const TArray<uint8>>(MakeShared<TArray<uint8>>(MoveTemp(Made))); }
	else { Bytes.Reset(); }
}

int64 FByteBulkData::CountBytes() const
{
	if (!Producer) { return Bytes.IsValid() ? Bytes->Num() : 0; }
	FCountingArchive Counter;
	// A producer that fails counts as 0, the same answer as an empty payload.
	return Producer(Counter) && !Counter.IsError() ? Counter.Count : 0;
}

bool FByteBulkData::WriteTo(FArchive& Ar) const
{
	// Streams straight into the archive without building an array, and the producer stays for
	// later calls.
	if (Producer) { return Producer(Ar) && !Ar.IsError(); }
	if (Bytes.IsValid() && Bytes->Num() > 0) { Ar.Serialize(const_cast<uint8*>(Bytes->GetData()), Bytes->Num()); }
	return !Ar.IsError();
}

bool FByteBulkData::IsEmpty() const
{
	// Pending data counts as present without being run, so this can say false although a later
	// GetBulkDataSize returns 0.
	if (Producer) { return false; }
	return !Bytes.IsValid() || Bytes->Num() == 0;
}

int64 FByteBulkData::GetBulkDataSize() const
{
	Flush();
	return Bytes.IsValid() ? Bytes->Num() : 0;
}

TConstArrayView<uint8> FByteBulkData::GetView() const
{
	Flush();
	return Bytes.IsValid() ? TConstArrayView<uint8>(Bytes->GetData(), Bytes->Num()) : TConstArrayView<uint8>();
}

TSharedPtr<const TArray<uint8>> FByteBulkData::GetShared() const
{
	Flush();
	return Bytes.IsValid() && Bytes->Num() > 0 ? Bytes : TSharedPtr<const TArray<uint8>>();
}

FByteBulkData::FProducer FByteBulkData::SnapshotPending() const
{
	return CanSnapshotPending() ? Snapshotter() : FProducer();
}

void FByteBulkData::SetBytes(TArray<uint8>&& InBytes)
{
	Producer = nullptr;
	Snapshotter = nullptr;
	Decoded.Reset();
	if (InBytes.Num() == 0) { Bytes.Reset(); }
	else { Bytes = TSharedPtr<const TArray<uint8>>(MakeShared<TArray<uint8>>(MoveTemp(InBytes))); }
}

void FByteBulkData::SetShared(TSharedPtr<const TArray<uint8>> InBytes)
{
	SetShared(MoveTemp(InBytes), nullptr);
}

void FByteBulkData::SetShared(TSharedPtr<const TArray<uint8>> InBytes, TSharedPtr<FBulkDataDecoded> InDecoded)
{
	Producer = nullptr;
	Snapshotter = nullptr;
	Bytes = MoveTemp(InBytes);
	// A decoded result belongs to its bytes, so it is dropped when there are none.
	Decoded = Bytes.IsValid() ? MoveTemp(InDecoded) : nullptr;
}

TSharedPtr<FBulkDataDecoded> FByteBulkData::TakeDecoded() const
{
	// Hands the decoded result over once; a second call returns null.
	TSharedPtr<FBulkDataDecoded> Taken = MoveTemp(Decoded);
	Decoded.Reset();
	return Taken;
}

void FByteBulkData::SetPending(FProducer InProducer)
{
	SetPending(MoveTemp(InProducer), FSnapshotter());
}

void FByteBulkData::SetPending(FProducer InProducer, FSnapshotter InSnapshotter)
{
	Bytes.Reset();
	Decoded.Reset();
	Producer = MoveTemp(InProducer);
	Snapshotter = Producer ? MoveTemp(InSnapshotter) : FSnapshotter();
}

void FByteBulkData::Reset()
{
	Producer = nullptr;
	Snapshotter = nullptr;
	Decoded.Reset();
	Bytes.Reset();
}

bool FByteBulkData::Identical(const FByteBulkData& Other) const
{
	const TConstArrayView<uint8> Mine = GetView();
	const TConstArrayView<uint8> Theirs = Other.GetView();
	// The zero-length test comes first because empty views may have null data, which memcmp must
	// not be given.
	return Mine.Num() == Theirs.Num() && (Mine.Num() == 0 || std::memcmp(Mine.GetData(), Theirs.GetData(), Mine.Num()) == 0);
}
