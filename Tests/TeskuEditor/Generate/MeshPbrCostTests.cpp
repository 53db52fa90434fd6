// The Auto PBR estimate over the public prices: single runs, batches of four, a condition image.
#include <gtest/gtest.h>
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Texture/TeskuMeshPbrCost.h"

namespace
{
	// Puts a pricing document into the shared account state and checks the credits that
	// MeshPbrCost works out from it. UsePricing parses the text and swaps it in under the
	// account's lock; null text leaves no pricing at all. Each test sets its prices before asking
	// for a cost, and TearDown clears them, because the account state is one instance that
	// outlives the test.
	class FMeshPbrCostTest : public testing::Test
	{
	protected:
		void TearDown() override { UsePricing(nullptr); }

		static void UsePricing(const TCHAR* Text)
		{
			TSharedPtr<FJsonObject> Pricing;
			if (Text) { FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Pricing); }
			FTeskuAccountState& Account = FTeskuAccountState::Get();
			FScopeLock Guard(&Account.Lock);
			Account.Pricing = Pricing;
		}
	};
}

TEST_F(FMeshPbrCostTest, BatchesOfFourAndLoneMeshes)
{
	UsePricing(TEXT(R"({"execution_costs": {"mesh_to_pbr": 12, "mesh_to_pbr_batch_item": 10}})"));
	struct FCase
	{
		int32 Meshes;
		bool bCondition;
		int32 Credits;
	};
	// Full fours, and a remainder of two or three, pay the batch price; a lone mesh left over pays
	// the single one. So 5 is 4 x 10 + 12 = 52, but 6 is 6 x 10 = 60. With a condition image, 3
	// meshes pay 3 x 12 = 36.
	const FCase Cases[] = {{0, false, 0}, {1, false, 12}, {2, false, 20}, {3, false, 30}, {4, false, 40}, {5, false, 52}, {6, false, 60},
		{7, false, 70}, {8, false, 80}, {9, false, 92}, {3, true, 36}, {-2, false, 0}, {-2, true, 0}};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(TeskuTexture::MeshPbrCost(Case.Meshes, Case.bCondition), Case.Credits) << Case.Meshes << (Case.bCondition ? " with a condition image" : "");
	}
}

TEST_F(FMeshPbrCostTest, WithoutABatchPriceEveryMeshCostsTheSinglePrice)
{
	UsePricing(TEXT(R"({"execution_costs": {"mesh_to_pbr": 12.9}})"));
	// 4 x 12.9 = 51.6 is cut to 51; cutting each price first would give 48.
	EXPECT_EQ(TeskuTexture::MeshPbrCost(4, false), 51) << "the sum is cut, not each price";
	EXPECT_EQ(TeskuTexture::MeshPbrCost(5, false), 64);
}

TEST_F(FMeshPbrCostTest, UnknownWithoutTheSinglePrice)
{
	// A price written as a string counts as no price.
	const TCHAR* const Documents[] = {nullptr, TEXT("{}"), TEXT(R"({"execution_costs": {"mesh_to_pbr_batch_item": 10}})"),
		TEXT(R"({"execution_costs": {"mesh_to_pbr": "12"}})")};
	for (const TCHAR* Document : Documents)
	{
		UsePricing(Document);
		for (const int32 Meshes : {0, 1, 4})
		{
			EXPECT_EQ(TeskuTexture::MeshPbrCost(Meshes, false), -1) << (Document ? TCHAR_TO_UTF8(Document) : "no document") << " " << Meshes;
		}
	}
}
