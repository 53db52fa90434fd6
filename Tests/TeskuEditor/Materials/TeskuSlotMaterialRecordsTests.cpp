// Which enrichment material each slot is made of: by name words, by metallic map or value, or the
// asset's first; and the per-texel class mask of a slot over mixed materials.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Templates/Casts.h"
#include "ImageUtils.h"
#include "Import/TeskuSlotMaterialRecords.h"
#include "Import/TeskuUsdAssetInfo.h"

namespace
{
	// The tests check how each slot of an asset gets its enrichment material and when it gets a
	// mask that chooses between two materials per texel. The first tests take the steps singly:
	// matching names, finding a metal entry, building the mask. The last one runs whole assets
	// through BuildSlotMaterialRecords and reads from MatchedBy which step decided. A name goes
	// first, then a uniform metallic map or a metallic value, then the asset's first entry.
	// Results are indices into the asset's material list, with -1 for no match.
	FTeskuTerm RecordTerm(const TCHAR* Value, const TCHAR* Token = TEXT(""))
	{
		FTeskuTerm Term;
		Term.Value = Value;
		Term.Token = Token;
		return Term;
	}

	// The tokens come first and the class value last, while RecordTerm takes the value first. All
	// are plain strings, so a swap would compile.
	FTeskuMaterialInfo RecordMaterial(const TCHAR* ClassToken, const TCHAR* SubstrateToken, const TCHAR* ClassValue = TEXT(""))
	{
		FTeskuMaterialInfo Material;
		Material.MaterialClass = RecordTerm(ClassValue, ClassToken);
		Material.Substrate = RecordTerm(TEXT(""), SubstrateToken);
		return Material;
	}

	// The order matters to all tests below: index 0 is glass, index 1 is the metal.
	const TArray<FTeskuMaterialInfo> GlassAndBrass = {RecordMaterial(TEXT("glass"), TEXT("glass_stained")), RecordMaterial(TEXT("metal"), TEXT("metal_brass"))};

	// Builds a square map, row by row, with 255 in one half and 0 in the other. With a side of 4
	// and bLeftHalf, columns 0 and 1 of each row are 255; without it, rows 0 and 1 are.
	TArray<uint8> HalfMap(int32 Side, bool bLeftHalf)
	{
		TArray<uint8> Map;
		Map.SetNumZeroed(Side * Side);
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				Map[Y * Side + X] = (bLeftHalf ? X < Side / 2 : Y < Side / 2) ? 255 : 0;
			}
		}
		return Map;
	}

	TArray<uint8> MetallicPng(const TArray<uint8>& Map, int32 Side)
	{
		TArray<FColor> Colours;
		// The value goes into red alone. A reader that took green or blue would see no metal, so
		// the tests with a PNG also pin down the channel.
		for (const uint8 Value : Map) { Colours.Add(FColor(Value, 0, 0, 255)); }
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Side, Side, Colours, Png);
		return Png;
	}
}

TEST(FTeskuSlotRecordWords, NamesFindTheirEntry)
{
	// Case does not matter, and one shared word is enough: "brass" finds the substrate
	// metal_brass. Numbers and general words such as "default" or "material" find nothing.
	const TPair<const TCHAR*, int32> Cases[] = {
		{TEXT("brass_base"), 1},
		{TEXT("glass_shade"), 0},
		{TEXT("Metal.001"), 1},
		{TEXT("default"), -1},
		{TEXT("generated_4864cc6b_9167_material_001_1"), -1},
		{TEXT("GLASS"), 0},
		{TEXT(""), -1},
	};
	for (const TPair<const TCHAR*, int32>& Case : Cases)
	{
		EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialForName(Case.Key, GlassAndBrass), Case.Value) << FString(Case.Key).ToUtf8();
	}
	// The slot and the substrate share the word "other", yet that is no match: it says nothing
	// about the material.
	EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialForName(TEXT("other_part"), {RecordMaterial(TEXT("leather"), TEXT("leather_other"))}), -1);
	EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialForName(TEXT("part_01"), {RecordMaterial(TEXT("01"), TEXT("pa"))}), -1) << "short words never match";
	// Dots, spaces and underscores all separate words, and the words come back in lower case and
	// in their order.
	EXPECT_EQ(FTeskuSlotMaterialRecords::SplitWords(TEXT("Metal.001 brass_base")), TArray<FString>({TEXT("metal"), TEXT("001"), TEXT("brass"), TEXT("base")}));

	EXPECT_TRUE(FTeskuSlotMaterialRecords::IsMetalMaterial(GlassAndBrass[1]));
	EXPECT_FALSE(FTeskuSlotMaterialRecords::IsMetalMaterial(GlassAndBrass[0]));
	// The class value decides when there is no token, and "metal" is found as a part of it in any
	// case.
	EXPECT_TRUE(FTeskuSlotMaterialRecords::IsMetalMaterial(RecordMaterial(TEXT(""), TEXT(""), TEXT("Sheet-Metal"))));
	EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialByMetalness(GlassAndBrass, true), 1);
	EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialByMetalness(GlassAndBrass, false), 0);
	// With no metal in the list the answer is -1, not the nearest entry. Falling back to the
	// asset's first entry is left to the caller.
	EXPECT_EQ(FTeskuSlotMaterialRecords::FindMaterialByMetalness({GlassAndBrass[0]}, true), -1);

	const FTeskuSlotMaterial Record = FTeskuSlotMaterialRecords::MakeSlotRecord(TEXT("Seat"), {RecordMaterial(TEXT(""), TEXT("oak"), TEXT("Wood"))}, 0, TEXT("name"));
	EXPECT_EQ(Record.MaterialClass, FString(TEXT("wood"))) << "the value, lower-cased, without a token";
	EXPECT_EQ(Record.Substrate, FString(TEXT("oak")));
	// Index 5 in a list of two gives a record without a material instead of a read past the end.
	EXPECT_EQ(FTeskuSlotMaterialRecords::MakeSlotRecord(TEXT("Seat"), GlassAndBrass, 5, TEXT("asset")).MaterialIndex, -1);
}

TEST(FTeskuSlotRecordMask, HalvesUniformMapsAndBounds)
{
	FTeskuSlotMaterial Slot;
	Slot.MaterialIndex = 0;
	// The last two numbers are the entries for metal and non-metal texels: 1 where the map is
	// high, 0 elsewhere.
	ASSERT_TRUE(FTeskuSlotMaterialRecords::BuildClassMask(HalfMap(256, true), 256, 256, 1, 0, Slot));
	EXPECT_TRUE(Slot.HasClassMask());
	// The map of 256 is reduced to 128. A U of 0.25 lies in the left, metal half, and 0.75 in the
	// other.
	EXPECT_EQ(Slot.ClassMaskSize, 128);
	EXPECT_EQ(Slot.MaterialIndexAtUV(FVector2D(0.25, 0.5)), 1);
	EXPECT_EQ(Slot.MaterialIndexAtUV(FVector2D(0.75, 0.5)), 0);
	// 1.25 wraps to 0.25 and -0.5 to 0.5, which is the left half again.
	EXPECT_EQ(Slot.MaterialIndexAtUV(FVector2D(1.25, -0.5)), 1) << "UVs wrap";

	FTeskuSlotMaterial Top;
	ASSERT_TRUE(FTeskuSlotMaterialRecords::BuildClassMask(HalfMap(16, false), 16, 16, 1, 0, Top));
	EXPECT_EQ(Top.MaterialIndexAtUV(FVector2D(0.5, 0.25)), 1) << "the image's top row is V 0";
	EXPECT_EQ(Top.MaterialIndexAtUV(FVector2D(0.5, 0.75)), 0);

	FTeskuSlotMaterial Uniform;
	Uniform.MaterialIndex = 1;
	TArray<uint8> Zeros;
	Zeros.SetNumZeroed(256 * 256);
	// False means that no mask was needed, not that nothing happened: the slot's entry moves from
	// 1 to 0, the one for non-metal.
	EXPECT_FALSE(FTeskuSlotMaterialRecords::BuildClassMask(Zeros, 256, 256, 1, 0, Uniform));
	EXPECT_FALSE(Uniform.HasClassMask());
	EXPECT_EQ(Uniform.MaterialIndex, 0);
	// Without a mask every UV gives the slot's own entry.
	EXPECT_EQ(Uniform.MaterialIndexAtUV(FVector2D(0.3, 0.3)), 0);

	// 1 % and 99 % of 100 x 100 texels are still mixed; fewer or more are uniform.
	for (const TPair<int32, bool> Case : {TPair<int32, bool>(99, false), TPair<int32, bool>(100, true), TPair<int32, bool>(9900, true), TPair<int32, bool>(9901, false)})
	{
		TArray<uint8> Map;
		Map.SetNumZeroed(100 * 100);
		// The value 200 shows that a texel need not be at 255 to count as metal. 99 of 10000
		// texels are 0.99 %, just under the limit, and 9901 are just over the upper one.
		for (int32 Texel = 0; Texel < Case.Key; ++Texel) { Map[Texel] = 200; }
		FTeskuSlotMaterial Probe;
		EXPECT_EQ(FTeskuSlotMaterialRecords::BuildClassMask(Map, 100, 100, 1, 0, Probe), Case.Value) << Case.Key << " metal texels";
	}

	FTeskuSlotMaterial Refused;
	// An entry that no call below could set, so that any write to the slot would show. Refused
	// input must leave it alone, unlike a uniform map.
	Refused.MaterialIndex = 7;
	// 4 x 4 gives 16 bytes where 4 x 5 needs 20.
	EXPECT_FALSE(FTeskuSlotMaterialRecords::BuildClassMask(HalfMap(4, true), 4, 5, 1, 0, Refused)) << "too few bytes";
	EXPECT_FALSE(FTeskuSlotMaterialRecords::BuildClassMask(HalfMap(4, true), 4, 4, 255, 0, Refused)) << "255 is the slot's own entry";
	EXPECT_FALSE(FTeskuSlotMaterialRecords::BuildClassMask(HalfMap(4, true), 0, 4, 1, 0, Refused));
	EXPECT_EQ(Refused.MaterialIndex, 7);
}

TEST(FTeskuSlotRecords, PackagesGiveTheirRecords)
{
	FTeskuUsdAssetInfo None;
	// A package without enrichment still gives one record per slot, so callers can index the
	// result by slot.
	const TArray<FTeskuSlotMaterial> Without = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(None, {TEXT("default")});
	ASSERT_EQ(Without.Num(), 1);
	EXPECT_EQ(Without[0].MatchedBy, FString(TEXT("none")));
	EXPECT_EQ(Without[0].MaterialIndex, -1);

	FTeskuUsdAssetInfo Lamp;
	Lamp.Enrichment.Materials = GlassAndBrass;
	FTeskuUsdMaterialSlot Brass;
	Brass.SlotName = TEXT("brass_base");
	FTeskuUsdMaterialSlot Glass;
	Glass.SlotName = TEXT("glass_shade");
	Lamp.MaterialSlots = {Brass, Glass};
	const TArray<FTeskuSlotMaterial> Named = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Lamp, {TEXT("brass_base"), TEXT("glass_shade")});
	ASSERT_EQ(Named.Num(), 2);
	EXPECT_EQ(Named[0].MaterialClass, FString(TEXT("metal")));
	EXPECT_EQ(Named[0].Substrate, FString(TEXT("metal_brass")));
	EXPECT_EQ(Named[0].MatchedBy, FString(TEXT("name")));
	EXPECT_EQ(Named[1].MaterialClass, FString(TEXT("glass")));
	EXPECT_FALSE(Named[0].HasClassMask() || Named[1].HasClassMask());

	// A bound material's name counts when the slot's own does not.
	FTeskuUsdAssetInfo Bound = Lamp;
	Bound.MaterialSlots[0].SlotName = TEXT("Slot_A");
	// The slot's new name has no useful word, so the match has to come from "Brass" in the
	// material path.
	Bound.MaterialSlots[0].MaterialPath = TEXT("/Lamp/Looks/Brass_Mat");
	EXPECT_EQ(FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Bound, {TEXT("Slot_A")})[0].MaterialIndex, 1);

	// One slot over both, with a half-metal map: the asset's entry and a mask.
	FTeskuUsdAssetInfo Single;
	Single.Enrichment.Materials = GlassAndBrass;
	FTeskuUsdMaterialSlot Default;
	Default.SlotName = TEXT("default");
	FTeskuUsdTexture Map;
	Map.Channel = TEXT("Metallic");
	// Half metal and half not, so neither entry fits the whole slot and a mask is needed.
	Map.Bytes = MetallicPng(HalfMap(64, true), 64);
	Default.Textures.Add(Map);
	Single.MaterialSlots = {Default};
	// The record is copied out, because the returned array is a temporary that is gone after this
	// statement.
	const FTeskuSlotMaterial Masked = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Single, {TEXT("default")})[0];
	EXPECT_EQ(Masked.MatchedBy, FString(TEXT("asset")));
	// The asset's first entry stays the slot's own. The mask then overrides it per texel, as the
	// lookup in the left half shows.
	EXPECT_EQ(Masked.MaterialIndex, 0);
	// The mask is 128 here too, though the map has a side of only 64.
	EXPECT_EQ(Masked.ClassMaskSize, 128);
	EXPECT_EQ(Masked.MaterialIndexAtUV(FVector2D(0.1, 0.5)), 1);

	// A uniform metal map chooses the metal entry; an undecodable one leaves the asset's.
	TArray<uint8> AllMetal;
	// 64 texels, for the 8 x 8 image made next.
	AllMetal.Init(255, 64);
	Single.MaterialSlots[0].Textures[0].Bytes = MetallicPng(AllMetal, 8);
	const FTeskuSlotMaterial ByMap = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Single, {TEXT("default")})[0];
	EXPECT_EQ(ByMap.MatchedBy, FString(TEXT("metallic")));
	EXPECT_EQ(ByMap.MaterialIndex, 1);
	// Three bytes that are no PNG. The slot is treated as if the map said nothing, and the build
	// goes on.
	Single.MaterialSlots[0].Textures[0].Bytes = {1, 2, 3};
	const FTeskuSlotMaterial Undecodable = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Single, {TEXT("default")})[0];
	EXPECT_EQ(Undecodable.MatchedBy, FString(TEXT("asset")));
	EXPECT_FALSE(Undecodable.HasClassMask());

	// Two slots without maps go by their metallic value.
	FTeskuUsdAssetInfo Values;
	Values.Enrichment.Materials = GlassAndBrass;
	FTeskuUsdMaterialSlot Shiny;
	Shiny.SlotName = TEXT("SlotA");
	// The values 0.9 and 0.1 lie clearly on either side, so the test does not fix where the limit
	// between metal and non-metal is.
	Shiny.Metallic = 0.9f;
	FTeskuUsdMaterialSlot Dull;
	Dull.SlotName = TEXT("SlotB");
	Dull.Metallic = 0.1f;
	Values.MaterialSlots = {Shiny, Dull};
	const TArray<FTeskuSlotMaterial> ByValue = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Values, {TEXT("SlotA"), TEXT("SlotB")});
	EXPECT_EQ(ByValue[0].MaterialIndex, 1);
	EXPECT_EQ(ByValue[1].MaterialIndex, 0);
	EXPECT_EQ(ByValue[0].MatchedBy, FString(TEXT("metallic")));
}
