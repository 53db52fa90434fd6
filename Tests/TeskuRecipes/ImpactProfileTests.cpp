// Impact records at their defaults, and the profile's row lookup.
#include "Support/RecipesTestSupport.h"
#include "TeskuTestHelpers.h"

using FImpactProfileTest = FRecipesTest;

// Default values are what callers see when a step is skipped, so they must read as "nothing
// happened" and not as a real hit.
TEST_F(FImpactProfileTest, RecordsStartAtTheirDefaults)
{
	const FTeskuHitMaterial Material;
	EXPECT_TRUE(Material.MaterialClass.IsEmpty() && Material.Substrate.IsEmpty() && Material.Finish.IsEmpty());
	EXPECT_TRUE(Material.SlotName.IsNone());
	EXPECT_EQ(Material.SurfaceType, SurfaceType_Default);
	EXPECT_EQ(Material.Source, ETeskuHitSource::None);

	const FTeskuImpactMix Mix;
	// An untouched mix is silent through its flag and volume, while pitch 1 and a 20000 Hz cutoff
	// leave a sound unchanged.
	EXPECT_FALSE(Mix.bAudible);
	EXPECT_EQ(Mix.Volume, 0.0f);
	EXPECT_EQ(Mix.Pitch, 1.0f);
	EXPECT_EQ(Mix.LowPassHz, 20000.0f);
	EXPECT_EQ(Mix.Size, ETeskuSoundSize::Medium);

	const FTeskuImpactResult Result;
	// A scale of 1 leaves an impulse as it was; a default of 0 would cancel it.
	EXPECT_EQ(Result.ImpulseScale, 1.0f);
	EXPECT_FALSE(Result.bRicochet);
	EXPECT_FALSE(Result.bThrottled);

	const FTeskuImpactEvent Event;
	EXPECT_EQ(Event.Kind, ETeskuImpactEventKind::Collision) << "not Bullet";
	EXPECT_EQ(Event.Contact, ETeskuContactKind::None);
	EXPECT_TRUE(Event.Location.IsZero());
	EXPECT_TRUE(Event.Normal.Equals(FVector(0, 0, 1)));

	// Each impact kind is the event kind of the same value and name.
	for (const ETeskuImpactKind Kind : {ETeskuImpactKind::Bullet, ETeskuImpactKind::Collision, ETeskuImpactKind::Footstep, ETeskuImpactKind::Splash})
	{
		const ETeskuImpactEventKind EventKind = ToEventKind(Kind);
		// Other code may cast between the two enums, as the playback tests do, so inserting or
		// reordering a value in one of them has to fail here.
		EXPECT_EQ((uint8)EventKind, (uint8)Kind);
		EXPECT_EQ(StaticEnum<ETeskuImpactEventKind>()->GetNameStringByValue((int64)EventKind), StaticEnum<ETeskuImpactKind>()->GetNameStringByValue((int64)Kind));
	}
	// The HUD and the console print qualified and display names.
	EXPECT_EQ(StaticEnum<ETeskuHitSource>()->GetNameByValue((int64)ETeskuHitSource::Texel).ToString(), TEXT("ETeskuHitSource::Texel"));
	EXPECT_EQ(StaticEnum<ETeskuHitSource>()->GetDisplayNameTextByValue((int64)ETeskuHitSource::Texel).ToString(), TEXT("Texel"));

	// A new profile has no rows and an unnamed default, so a lookup on it can succeed with a row
	// whose name is None.
	const UTeskuImpactProfile* Fresh = NewProfile(TEXT("DA_Fresh"), {});
	EXPECT_TRUE(Fresh->Rows.IsEmpty());
	EXPECT_TRUE(Fresh->Default.Name.IsNone());
}

// A more specific key wins over row order, and row order breaks ties within a key. The rows are
// numbered 0 Metal, 1 Brass, 2 Wet and 3 Metal2.
TEST_F(FImpactProfileTest, LookupTakesSubstrateThenClassThenSurfaceThenDefault)
{
	const UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Lookup"),
		{Row(TEXT("Metal"), {TEXT("metal")}), Row(TEXT("Brass"), {TEXT("metal_brass")}), Row(TEXT("Wet"), {}, {SurfaceType5}), Row(TEXT("Metal2"), {TEXT("METAL")})},
		Row(TEXT("Fallback"), {TEXT("cheese")}, {SurfaceType1}));
	struct FCase
	{
		const TCHAR* Class;
		const TCHAR* Substrate;
		EPhysicalSurface Surface;
		// INDEX_NONE stands for the default row, which lies outside the Rows array; check for it
		// before indexing.
		int32 Index;
		const TCHAR* MatchedBy;
	};
	// In the first case row 0 matches the class, but Brass at 1 wins on substrate. In the second,
	// class beats the wet surface. "Metal" finds row 0 because case is ignored, and Metal2 loses
	// to it by coming later.
	const FCase Cases[] = {
		{TEXT("metal"), TEXT("metal_brass"), SurfaceType_Default, 1, TEXT("substrate")},
		{TEXT("metal"), TEXT("metal_steel"), SurfaceType5, 0, TEXT("material_class")},
		{TEXT("Metal"), TEXT(""), SurfaceType_Default, 0, TEXT("material_class")},
		{TEXT(""), TEXT(""), SurfaceType5, 2, TEXT("surface")},
		{TEXT("cheese"), TEXT(""), SurfaceType5, 2, TEXT("surface")},
		// The default row's own lists take no part.
		{TEXT("cheese"), TEXT(""), SurfaceType1, INDEX_NONE, TEXT("default")},
		{TEXT(""), TEXT(""), SurfaceType_Default, INDEX_NONE, TEXT("default")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(FString::Printf(TEXT("%s/%s/%d"), Case.Class, Case.Substrate, (int32)Case.Surface)));
		FString MatchedBy;
		EXPECT_EQ(Profile->FindRowIndex(Case.Class, Case.Substrate, Case.Surface, MatchedBy), Case.Index);
		EXPECT_EQ(MatchedBy, Case.MatchedBy);
	}
}

// Both lookups share the same rules, but FindEffectFor hands out a copy that a caller can edit
// without touching the profile.
TEST_F(FImpactProfileTest, FindEffectAnswersTheDefaultRowAndFindEffectForACopy)
{
	UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Find"), {Row(TEXT("Metal"), {TEXT("metal")})}, Row(TEXT("Fallback"), {}));
	FTeskuHitMaterial Cheese;
	Cheese.MaterialClass = TEXT("cheese");
	// A starting value that no lookup returns, so the check below proves the text was written.
	FString MatchedBy = TEXT("untouched");
	EXPECT_EQ(Profile->FindEffect(Cheese, &MatchedBy).Name, FName(TEXT("Fallback")));
	EXPECT_EQ(MatchedBy, TEXT("default"));
	// The match text is optional; null is accepted and gives the same row.
	EXPECT_EQ(Profile->FindEffect(Cheese, nullptr).Name, FName(TEXT("Fallback")));

	FTeskuHitMaterial Metal;
	Metal.MaterialClass = TEXT("metal");
	FTeskuImpactEffect Copy = Profile->FindEffectFor(Metal, MatchedBy);
	EXPECT_EQ(MatchedBy, TEXT("material_class"));
	// Changes both a plain field and an array, so a copy that shared its class list with the
	// profile would be caught.
	Copy.Name = TEXT("Changed");
	Copy.MaterialClasses.Reset();
	EXPECT_EQ(Profile->Rows[0].Name, FName(TEXT("Metal")));
	EXPECT_EQ(Profile->Rows[0].MaterialClasses.Num(), 1);

	// A profile without rows answers every lookup with its default row.
	const UTeskuImpactProfile* Empty = NewProfile(TEXT("DA_Empty"), {}, Row(TEXT("Only"), {}));
	// The metal that found a row by class a moment ago now falls through to the default.
	EXPECT_EQ(Empty->FindEffect(Metal, &MatchedBy).Name, FName(TEXT("Only")));
	EXPECT_EQ(MatchedBy, TEXT("default"));
}
