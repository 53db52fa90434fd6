#include "Serialization/BulkData.h"

#include <cstring>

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
	}
	return *this;
}

FByteBulkData::FByteBulkData(FByteBulkData&& Other) noexcept
	: Bytes(MoveTemp(Other.Bytes))
	, Producer(MoveTemp(Other.Producer))
{
	Other.Producer = nullptr;
}

FByteBulkData& FByteBulkData::operator=(FByteBulkData&& Other) noexcept
{
	if (this != &Other)
	{
		Bytes = MoveTemp(Other.Bytes);
		Producer = MoveTemp(Other.Producer);
		Other.Producer = nullptr;
	}
	return *this;
}

void FByteBulkData::Flush() const
{
	if (!Producer) { return; }
	FProducer Run = MoveTemp(Producer);
	Producer = nullptr;
	TArray<uint8> Made;
	if (Run(Made) && Made.Num() > 0) { Bytes = TSharedPtr<const TArray<uint8>>(MakeShared<TArray<uint8>>(MoveTemp(Made))); }
	else { Bytes.Reset(); }
}

bool FByteBulkData::IsEmpty() const
{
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

void FByteBulkData::SetBytes(TArray<uint8>&& InBytes)
{
	Producer = nullptr;
	if (InBytes.Num() == 0) { Bytes.Reset(); }
	else { Bytes = TSharedPtr<const TArray<uint8>>(MakeShared<TArray<uint8>>(MoveTemp(InBytes))); }
}

void FByteBulkData::SetShared(TSharedPtr<const TArray<uint8>> InBytes)
{
	Producer = nullptr;
	Bytes = MoveTemp(InBytes);
}

void FByteBulkData::SetPending(FProducer InProducer)
{
	Bytes.Reset();
	Producer = MoveTemp(InProducer);
}

void FByteBulkData::Reset()
{
	Producer = nullptr;
	Bytes.Reset();
}

bool FByteBulkData::Identical(const FByteBulkData& Other) const
{
	const TConstArrayView<uint8> Mine = GetView();
	const TConstArrayView<uint8> Theirs = Other.GetView();
	return Mine.Num() == Theirs.Num() && (Mine.Num() == 0 || std::memcmp(Mine.GetData(), Theirs.GetData(), Mine.Num()) == 0);
}
