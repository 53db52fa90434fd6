// Large-page advice on a block: its whole large pages come back held for writing, faulted in by the pool,
// and every byte the block held before is kept; small blocks are left as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "HAL/PlatformMemory.h"
#include "Testing/ThreadTesting.h"

namespace
{
	constexpr size_t LargePage = size_t(2) << 20;

	/** A fresh mapping nothing has touched yet, unmapped at the end. */
	struct FFreshBlock
	{
		explicit FFreshBlock(size_t InBytes) : Bytes(InBytes)
		{
			void* Mapped = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			Data = Mapped == MAP_FAILED ? nullptr : static_cast<uint8*>(Mapped);
		}
		~FFreshBlock() { if (Data) { ::munmap(Data, Bytes); } }

		uint8* Data = nullptr;
		size_t Bytes = 0;
	};

	struct FPlatformMemoryTest : testing::Test
	{
		void TearDown() override { EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0)); }
	};
}

TEST_F(FPlatformMemoryTest, AdvisedBlocksKeepTheirBytesAndTheirWholeLargePagesComeBackResident)
{
	struct FCase
	{
		const char* What;
		size_t Mapped;
		/** Where the block starts in the mapping, and how long it is. */
		size_t Start;
		size_t Length;
		/** Bytes written at the block's start before the advice. */
		size_t Written;
		bool bFaultedIn;
	};
	const FCase Cases[] = {
		{"at the mapping's start, untouched", 6 * LargePage, 0, 6 * LargePage, 0, true},
		{"unaligned, a third written, spread over the pool", 10 * LargePage, 12345, 9 * LargePage, 3 * LargePage + 77, true},
		{"odd length, almost all written", 6 * LargePage, 4096, 5 * LargePage + 999, 5 * LargePage, true},
		{"under two large pages", 4 * LargePage, 0, LargePage + 4096, 1000, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FFreshBlock Block(Case.Mapped);
		ASSERT_NE(Block.Data, nullptr);
		uint8* const Data = Block.Data + Case.Start;
		std::vector<uint8> Pattern(Case.Written);
		for (size_t Index = 0; Index < Case.Written; ++Index) { Pattern[Index] = uint8(Index * 131 + 7) | 1; }
		if (Case.Written > 0) { std::memcpy(Data, Pattern.data(), Case.Written); }

		const uint64 ResidentBefore = FPlatformMemory::GetStats().UsedPhysical;
		FPlatformMemory::AdviseLargePages(Data, Case.Length);
		// Faulted in for writing, so the process holds them: pages only read would all be the system's one zero page.
		const uint64 Grown = FPlatformMemory::GetStats().UsedPhysical - ResidentBefore;
		if (Case.bFaultedIn)
		{
			const size_t First = ((reinterpret_cast<uintptr_t>(Data) + LargePage - 1) & ~(LargePage - 1)) - reinterpret_cast<uintptr_t>(Block.Data);
			const size_t End = ((reinterpret_cast<uintptr_t>(Data) + Case.Length) & ~(LargePage - 1)) - reinterpret_cast<uintptr_t>(Block.Data);
			ASSERT_GT(End, First);
			// The whole large pages inside the block that were not written yet.
			const size_t Unwritten = End - std::max(First, std::min(End, Case.Start + Case.Written));
			EXPECT_GE(Grown, Unwritten - Unwritten / 10);
		}
		else
		{
			EXPECT_LT(Grown, LargePage);
		}
		if (Case.Written > 0) { EXPECT_EQ(std::memcmp(Data, Pattern.data(), Case.Written), 0) << "the bytes written before"; }
		const std::vector<uint8> Zeros(Case.Length - Case.Written, 0);
		EXPECT_EQ(std::memcmp(Data + Case.Written, Zeros.data(), Zeros.size()), 0) << "the bytes never written";
	}
}
