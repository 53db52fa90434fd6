// Material strengths by substrate and class, condition factors, and the surface mapping's rules.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "CoreMinimal.h"
#include "TeskuPhysicalMaterial.h"
#include "TeskuSurfaceMappingAsset.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// Checks strength lookups, condition factors and surface rule lookups against tables of cases,
	// where a row pairs the inputs with the exact answer and a failure prints that row's inputs.
	// The strength tests call static functions with literals and need no setup; one repeats the
	// calls from eight threads. The mapping test fills a transient asset's rule array through the
	// helper here, which turns a null class or substrate into NAME_None, and identifies a found
	// rule by its position in that array.
	FTeskuSurfaceRule SurfaceRule(const TCHAR* Class, const TCHAR* Substrate, EPhysicalSurface Surface)
	{
		FTeskuSurfaceRule Rule;
		Rule.MaterialClass = Class ? FName(Class) : NAME_None;
		Rule.Substrate = Substrate ? FName(Substrate) : NAME_None;
		Rule.SurfaceType = Surface;
		return Rule;
	}
}

TEST(TeskuMaterialStrength, EveryRowOfBothTables)
{
	struct FCase
	{
		const TCHAR* Class;
		const TCHAR* Substrate;
		float Tensile, Compression, Shear, Penetration;
	};
	// Rows with an empty class pin the substrate table, and rows with an empty substrate pin the
	// class table. The values 30, 50, 20, 15 are the answer when neither name matches, as for
	// "unobtainium" or for " metal" with its leading blank.
	const FCase Cases[] = {
		{TEXT(""), TEXT("metal_steel"), 400, 250, 250, 1}, {TEXT(""), TEXT("metal_iron"), 200, 600, 150, 1},
		{TEXT(""), TEXT("metal_aluminium"), 200, 200, 130, 3}, {TEXT(""), TEXT("metal_brass"), 350, 300, 220, 1.5f},
		{TEXT(""), TEXT("metal_copper"), 220, 200, 150, 2}, {TEXT(""), TEXT("glass_soda"), 35, 1000, 30, 4},
		{TEXT(""), TEXT("ceramic_porcelain"), 45, 500, 40, 3}, {TEXT(""), TEXT("ceramic_earthenware"), 15, 200, 15, 4},
		{TEXT(""), TEXT("wood_oak"), 90, 50, 12, 18}, {TEXT(""), TEXT("wood_pine"), 60, 35, 8, 25},
		{TEXT(""), TEXT("concrete"), 3, 30, 4, 4},
		{TEXT("metal"), TEXT(""), 300, 250, 180, 1.5f}, {TEXT("glass"), TEXT(""), 35, 1000, 30, 4},
		{TEXT("ceramic"), TEXT(""), 30, 400, 30, 3}, {TEXT("wood"), TEXT(""), 70, 40, 10, 20},
		{TEXT("stone"), TEXT(""), 7, 100, 10, 4}, {TEXT("concrete"), TEXT(""), 3, 30, 4, 4},
		{TEXT("plastic"), TEXT(""), 40, 60, 30, 15}, {TEXT("rubber"), TEXT(""), 15, 10, 10, 15},
		{TEXT("leather"), TEXT(""), 20, 10, 10, 25}, {TEXT("textile"), TEXT(""), 30, 1, 5, 60},
		{TEXT("fabric"), TEXT(""), 30, 1, 5, 60}, {TEXT("paper"), TEXT(""), 30, 1, 5, 60},
		{TEXT("cardboard"), TEXT(""), 10, 2, 3, 50}, {TEXT("foodstuff"), TEXT(""), 0.5f, 0.5f, 0.3f, 50},
		{TEXT("organic"), TEXT(""), 0.5f, 0.5f, 0.3f, 50},
		// The substrate wins; an unknown substrate falls back to its class; case is ignored, blanks are not.
		{TEXT("metal"), TEXT("metal_brass"), 350, 300, 220, 1.5f}, {TEXT("glass"), TEXT("glass_unknown"), 35, 1000, 30, 4},
		{TEXT("METAL"), TEXT(""), 300, 250, 180, 1.5f}, {TEXT(" metal"), TEXT(""), 30, 50, 20, 15},
		{TEXT("unobtainium"), TEXT(""), 30, 50, 20, 15}, {TEXT(""), TEXT(""), 30, 50, 20, 15},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuMaterialStrength Row = FTeskuMaterialStrength::For(Case.Class, Case.Substrate);
		const std::string Where = Utf8(Case.Class) + "/" + Utf8(Case.Substrate);
		// Exact float comparison works because the expected numbers are the same literals the
		// lookup should return, with no arithmetic in between. A lookup that scaled or converted
		// its rows could fail here by a rounding step.
		EXPECT_EQ(Row.TensileMPa, Case.Tensile) << Where;
		EXPECT_EQ(Row.CompressionMPa, Case.Compression) << Where;
		EXPECT_EQ(Row.ShearMPa, Case.Shear) << Where;
		EXPECT_EQ(Row.PenetrationDepthCm, Case.Penetration) << Where;
	}
	EXPECT_GT(FTeskuMaterialStrength::For(TEXT("wood"), TEXT("")).PenetrationDepthCm, FTeskuMaterialStrength::For(TEXT("metal"), TEXT("metal_steel")).PenetrationDepthCm);
}

TEST(TeskuMaterialStrength, ConditionFactorTakesTheWorst)
{
	struct FCase
	{
		TArray<FString> Conditions;
		float Factor;
	};
	// The smallest factor counts and factors are not multiplied: "worn" (0.85) with "Cracked"
	// (0.4) gives 0.4, not 0.34, and a repeated "scratched" changes nothing beside "dented". An
	// empty list, an unknown word and a word with a leading blank all leave the factor at 1.
	const FCase Cases[] = {
		{{}, 1.0f}, {{TEXT("worn"), TEXT("Cracked")}, 0.4f}, {{TEXT("pristine")}, 1.0f}, {{TEXT(" worn")}, 1.0f},
		{{TEXT("chipped")}, 0.5f}, {{TEXT("broken")}, 0.5f}, {{TEXT("damaged")}, 0.6f}, {{TEXT("RUSTED")}, 0.6f}, {{TEXT("burnt")}, 0.6f},
		{{TEXT("warped")}, 0.7f}, {{TEXT("dented")}, 0.8f}, {{TEXT("scratched")}, 0.95f}, {{TEXT("worn")}, 0.85f},
		{{TEXT("scratched"), TEXT("dented"), TEXT("scratched")}, 0.8f},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuMaterialStrength::ConditionFactor(Case.Conditions), Case.Factor) << Utf8(FString::Join(Case.Conditions, TEXT(",")));
	}
}

TEST(TeskuMaterialStrength, ManyThreadsAskAtOnce)
{
	std::vector<std::thread> Threads;
	std::atomic<int32> Wrong{0};
	for (int32 Index = 0; Index < 8; ++Index)
	{
		Threads.emplace_back([&Wrong]()
			{
				for (int32 Round = 0; Round < 2000; ++Round)
				{
					// The substrate's 350 differs from the class's 300, so a lookup that fell back
					// to "metal" under load would be counted too.
					if (FTeskuMaterialStrength::For(TEXT("metal"), TEXT("metal_brass")).TensileMPa != 350.0f) { ++Wrong; }
					if (FTeskuMaterialStrength::ConditionFactor({TEXT("worn")}) != 0.85f) { ++Wrong; }
				}
			});
	}
	// The threads hold a reference to Wrong and a joinable std::thread ends the program when
	// destroyed, so the joins must come before the count is read and before either goes out of
	// scope.
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_EQ(Wrong.load(), 0);
}

TEST(TeskuSurfaceMapping, RulesFoundByClassAndSubstrate)
{
	UTeskuSurfaceMappingAsset* Mapping = NewObject<UTeskuSurfaceMappingAsset>(GetTransientPackage());
	EXPECT_EQ(Mapping->DefaultSurfaceType, SurfaceType_Default);
	// Positions matter, since the cases below expect indices into this list. FName ignores case,
	// so rule 2 repeats the class of rule 1 and should stay hidden behind it.
	Mapping->Rules = {SurfaceRule(TEXT("Wood"), TEXT("oak"), SurfaceType1), SurfaceRule(TEXT("Wood"), nullptr, SurfaceType2),
		SurfaceRule(TEXT("wood"), nullptr, SurfaceType3), SurfaceRule(nullptr, nullptr, SurfaceType4),
		SurfaceRule(TEXT(" metal "), nullptr, SurfaceType5)};
	struct FCase
	{
		const TCHAR* Class;
		const TCHAR* Substrate;
		int32 Rule;
	};
	// Queries are trimmed but rule names are not: " wood " finds rule 0 or 1, while "metal" misses
	// the rule stored as " metal ". "Wood" with "pine" has no exact rule and falls back to the
	// class rule at 1.
	const FCase Cases[] = {
		{TEXT("Wood"), TEXT("oak"), 0}, {TEXT("Wood"), TEXT("pine"), 1}, {TEXT("Wood"), TEXT(""), 1}, {TEXT("wood"), TEXT("OAK"), 0},
		{TEXT(" wood "), TEXT(" oak\t"), 0}, {TEXT(""), TEXT(""), -1}, {TEXT(""), TEXT("oak"), -1}, {TEXT("stone"), TEXT(""), -1},
		{TEXT("metal"), TEXT(""), -1},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuSurfaceRule* Found = Mapping->FindRule(Case.Class, Case.Substrate);
		// The subtraction gives an index only because FindRule returns a pointer into Rules
		// itself; a pointer to a copy would make it meaningless.
		const int32 Index = Found ? (int32)(Found - Mapping->Rules.GetData()) : -1;
		EXPECT_EQ(Index, Case.Rule) << Utf8(Case.Class) << "/" << Utf8(Case.Substrate);
	}
	EXPECT_EQ(Mapping->FindClassRuleIndex(TEXT("WOOD")), 1) << "the first class rule wins";
	EXPECT_EQ(Mapping->FindClassRuleIndex(TEXT("")), -1) << "even with a rule whose class is None";
	EXPECT_EQ(Mapping->FindRule(TEXT("Wood"), TEXT("oak"))->SurfaceType, SurfaceType1);

	// Assigning Rules replaces the elements, so pointers found earlier must not be used after
	// this.
	Mapping->Rules = {SurfaceRule(TEXT("Wood"), TEXT("oak"), SurfaceType1)};
	EXPECT_EQ(Mapping->FindRule(TEXT("Wood"), TEXT("pine")), nullptr);
	EXPECT_EQ(Mapping->FindClassRuleIndex(TEXT("Wood")), -1) << "a class-and-substrate rule is no class rule";
	static_assert(sizeof(Mapping->DefaultSurfaceType) == 1);
}
