/*
 * Unpacks the two codings a binary layer uses: blocks wrapped in LZ4, and integers stored as
 * deltas. Both integer decoders share one template and differ in the widths of their small and
 * medium deltas. A caller expands a block with Decompress first, then passes the plain bytes to a
 * decoder, as ReadCompressedInts does. A false return can leave part of the output already
 * written.
 */
#include "Sdf/CrateFormat.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

PXR_NAMESPACE_OPEN_SCOPE

namespace Sdf_Crate
{
	namespace
	{
		template <class Int, class Small, class Medium>
		bool DecodeInts(const char* Data, size_t Size, size_t Count, Int* Out)
		{
			using UInt = std::make_unsigned_t<Int>;
			if (Count == 0)
			{
				return true;
			}
			// Two bits per integer, rounded up to whole bytes: 5 integers need 10 bits, so (10 +
			// 7) / 8 = 2 bytes.
			const size_t CodeBytes = (Count * 2 + 7) / 8;
			if (Size < sizeof(Int) + CodeBytes)
			{
				return false;
			}
			Int Common;
			std::memcpy(&Common, Data, sizeof(Int));
			const unsigned char* Codes = reinterpret_cast<const unsigned char*>(Data + sizeof(Int));
			const char* Deltas = Data + sizeof(Int) + CodeBytes;
			const char* End = Data + Size;
			UInt Previous = 0;
			for (size_t Index = 0; Index < Count; ++Index)
			{
				// Four codes share a byte, lowest bits first: Index 5 reads bits 2 and 3 of byte
				// 1.
				const unsigned Code = (Codes[Index / 4] >> (2 * (Index % 4))) & 3u;
				Int Delta = Common;
				if (Code == 1)
				{
					Small Value;
					if (size_t(End - Deltas) < sizeof(Value))
					{
						return false;
					}
					std::memcpy(&Value, Deltas, sizeof(Value));
					Deltas += sizeof(Value);
					Delta = Int(Value);
				}
				else if (Code == 2)
				{
					Medium Value;
					if (size_t(End - Deltas) < sizeof(Value))
					{
						return false;
					}
					std::memcpy(&Value, Deltas, sizeof(Value));
					Deltas += sizeof(Value);
					Delta = Int(Value);
				}
				else if (Code == 3)
				{
					if (size_t(End - Deltas) < sizeof(Int))
					{
						return false;
					}
					std::memcpy(&Delta, Deltas, sizeof(Int));
					Deltas += sizeof(Int);
				}
				// The sum is unsigned so that overflow wraps instead of being undefined. Deltas 4,
				// 1, -2 give 4, 5, 3.
				Previous = UInt(Previous + UInt(Delta));
				Out[Index] = Int(Previous);
			}
			return true;
		}
	}

	bool DecodeInts32(const char* Data, size_t Size, size_t Count, int32_t* Out)
	{
		return DecodeInts<int32_t, int8_t, int16_t>(Data, Size, Count, Out);
	}

	bool DecodeInts64(const char* Data, size_t Size, size_t Count, int64_t* Out)
	{
		return DecodeInts<int64_t, int16_t, int32_t>(Data, Size, Count, Out);
	}

	bool Decompress(const char* Data, size_t Size, char* Out, size_t Capacity, size_t* OutSize)
	{
		if (Size < 1)
		{
			return false;
		}
		const unsigned ChunkCount = static_cast<unsigned char>(Data[0]);
		size_t At = 1;
		size_t Written = 0;
		const auto DecodeBlock = [&](size_t BlockSize)
		{
			if (BlockSize > Size - At || BlockSize > size_t(LZ4_MAX_INPUT_SIZE))
			{
				return false;
			}
			// LZ4 takes int sizes, so the room is clamped; Written stays within Capacity, which
			// keeps the subtraction from wrapping.
			const size_t Room = std::min(Capacity - Written, size_t(INT32_MAX));
			const int Got = LZ4_decompress_safe(Data + At, Out + Written, int(BlockSize), int(Room));
			if (Got < 0)
			{
				return false;
			}
			At += BlockSize;
			Written += size_t(Got);
			return true;
		};
		if (ChunkCount == 0)
		{
			if (!DecodeBlock(Size - At))
			{
				return false;
			}
		}
		else
		{
			for (unsigned Chunk = 0; Chunk < ChunkCount; ++Chunk)
			{
				int32_t ChunkSize;
				if (Size - At < sizeof(ChunkSize))
				{
					return false;
				}
				std::memcpy(&ChunkSize, Data + At, sizeof(ChunkSize));
				At += sizeof(ChunkSize);
				// The sign is tested before the cast, which would turn -1 into a huge size.
				if (ChunkSize < 0 || !DecodeBlock(size_t(ChunkSize)))
				{
					return false;
				}
			}
		}
		*OutSize = Written;
		return true;
	}
}

PXR_NAMESPACE_CLOSE_SCOPE
