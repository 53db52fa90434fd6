// FMemoryWriter: an archive that writes into a byte array, from its current offset on.
#pragma once

#include <cstring>
#include "Serialization/MemoryArchive.h"

// Copies saved bytes into a caller's array that it holds by reference, overwriting what already
// lies at the offset and growing the array just by the shortfall.
class FMemoryWriter : public FMemoryArchive
{
public:
	explicit FMemoryWriter(TArray<uint8>& InBytes, bool bIsPersistent = false, bool bSetOffset = false)
		: Bytes(InBytes)
	{
		SetIsSaving(true);
		SetIsPersistent(bIsPersistent);
		if (bSetOffset) { Offset = InBytes.Num(); }
	}

	void Serialize(void* Data, int64 Num) override
	{
		if (Num <= 0 || IsError()) { return; }
		// With 10 bytes held, an offset of 8 and Num of 5 this is 3: two bytes are overwritten,
		// three appended.
		const int64 NumBytesToAdd = Offset + Num - Bytes.Num();
		if (NumBytesToAdd > 0)
		{
			if (Offset + Num > (int64)MAX_int32) { SetError(); return; }
			Bytes.AddUninitialized((int32)NumBytesToAdd);
		}
		std::memcpy(Bytes.GetData() + Offset, Data, (SIZE_T)Num);
		Offset += Num;
	}
	int64 TotalSize() override { return Bytes.Num(); }

private:
	TArray<uint8>& Bytes;
};
