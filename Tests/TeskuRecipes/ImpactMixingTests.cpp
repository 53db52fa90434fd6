// How loud, bright and high a row's sound plays: the mixing rules on a row at its defaults.
#include "Support/RecipesTestSupport.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactMixes.h"

using FImpactMixingTest = FRecipesTest;

namespace ImpactMixingTests
{
	// Values go in raw, so a caller can pass a negative, infinite or NaN number and see how the
	// mix copes with it. A size left at 0 stands for an unknown size.
	FTeskuImpactPhysics Physics(float MassKg, float SpeedCmS, float SizeCm = 0.0f)
	{
		FTeskuImpactPhysics Impact;
		Impact.MassKg = MassKg;
		Impact.SpeedCmS = SpeedCmS;
		Impact.SizeCm = SizeCm;
		return Impact;
	}

	// Amplitude to decibels, so 1.0 gives 0 dB and 0.0158489 gives -36 dB. A volume of 0 has no
	// finite logarithm, so pass it audible mixes.
	double Db(float Volume) { return 20.0 * FMath::LogX(10.0, (double)Volume); }
}

// Energy is half the mass times the speed in m/s squared: 2 kg at 300 cm/s is 0.5 * 2 * 9 = 9 J.
// The floor grows with mass at 0.08 J per kg, which is the energy of any body moving at 40 cm/s,
// so 100 kg at 39 cm/s stays silent with 7.605 J while 1 g at 50 cm/s is heard with 0.000125 J.
TEST_F(FImpactMixingTest, LoudnessFollowsEnergyAboveAFloorPerKilogram)
{
	using namespace ImpactMixingTests;
	const FTeskuImpactEffect Row;
	struct FCase
	{
		const char* Name;
		float Mass, Speed;
		bool bAudible;
		float Energy;
		float Loudness;
		float Volume;
	};
	// Negative expectations are not checked.
	const FCase Cases[] = {
		{"1 kg at 30 cm/s", 1, 30, false, 0.045f, -1, 0},
		{"100 kg at 39 cm/s: under its 8 J floor", 100, 39, false, 7.605f, -1, 0},
		{"1 kg at 50 cm/s", 1, 50, true, 0.125f, -1, -1},
		{"10 g at 50 cm/s", 0.01f, 50, true, 0.00125f, -1, -1},
		{"2 kg at 300 cm/s", 2, 300, true, 9.0f, -1, -1},
		{"1 g at 50 cm/s: 36 dB below full", 0.001f, 50, true, 0.000125f, 0.0f, 0.0158489f},
		{"50 kg at 1000 cm/s: full", 50, 1000, true, 2500.0f, 1.0f, 1.0f},
		{"no mass counts as 1 kg", 0, 50, true, 0.125f, -1, -1},
		{"a negative speed is none", 1, -300, false, 0.0f, 0.0f, 0.0f},
		{"a speed that is not a number is none", 1, NAN, false, 0.0f, 0.0f, 0.0f},
		{"an infinite mass counts as 1 kg", INFINITY, 50, true, 0.125f, -1, -1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FTeskuImpactMix Mix = UTeskuImpactLibrary::ComputeMix(Row, Physics(Case.Mass, Case.Speed));
		EXPECT_EQ(Mix.bAudible, Case.bAudible);
		// The tolerance is absolute up to 1 J and relative above it, since a float near 2500 J
		// can't be held to 1e-5.
		EXPECT_NEAR(Mix.EnergyJ, Case.Energy, 1e-5f * FMath::Max(1.0f, Case.Energy));
		if (Case.Loudness >= 0) { EXPECT_NEAR(Mix.Loudness, Case.Loudness, 1e-5f); }
		if (Case.Volume >= 0) { EXPECT_NEAR(Mix.Volume, Case.Volume, 1e-5f); }
		EXPECT_TRUE(FMath::IsFinite(Mix.Volume) && FMath::IsFinite(Mix.LowPassHz) && FMath::IsFinite(Mix.Pitch));
	}

	// Heavier or faster is louder; tenfold energy is an equal step in decibels (about 7.8 dB).
	EXPECT_GT(UTeskuImpactLibrary::ComputeMix(Row, Physics(2, 100)).Volume, UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100)).Volume);
	EXPECT_GT(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 200)).Volume, UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100)).Volume);
	// At 100 cm/s the three masses carry 0.05, 0.5 and 5 J, all above their floors. A volume
	// clamped at either end would make the two steps unequal.
	const double Light = Db(UTeskuImpactLibrary::ComputeMix(Row, Physics(0.1f, 100)).Volume);
	const double Mid = Db(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100)).Volume);
	const double Heavy = Db(UTeskuImpactLibrary::ComputeMix(Row, Physics(10, 100)).Volume);
	EXPECT_NEAR(Mid - Light, Heavy - Mid, 1e-4);
	EXPECT_NEAR(Mid - Light, 7.8, 0.05);
}

// Speed sets the low-pass cutoff and size sets the band and the pitch; mass stays at 1 kg so that
// neither result can come from it.
TEST_F(FImpactMixingTest, BrightnessFollowsSpeedAndPitchFollowsSize)
{
	using namespace ImpactMixingTests;
	FTeskuImpactEffect Row;
	// 45 cm/s is just above the 40 cm/s floor. The cutoff isn't proportional to speed: scaling
	// 20000 Hz at 800 cm/s down to 45 would give 1125 Hz, not 1987.
	const float Tap = UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 45)).LowPassHz;
	EXPECT_NEAR(Tap, 1987.0f, 1.0f);
	EXPECT_GT(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 300)).LowPassHz, UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100)).LowPassHz);
	EXPECT_NEAR(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 800)).LowPassHz, 20000.0f, 1e-2f);

	struct FCase
	{
		float Size;
		ETeskuSoundSize Band;
		float Pitch;
	};
	// Size 0 gets the same answer as 20 cm. The pitches at 200 and 0.5 cm are 2^(-7/12) and
	// 2^(7/12), seven semitones down and up.
	const FCase Cases[] = {
		{0, ETeskuSoundSize::Medium, 1.0f},
		{20, ETeskuSoundSize::Medium, 1.0f},
		{5, ETeskuSoundSize::Small, 1.157031f},
		{200, ETeskuSoundSize::Large, 0.6674199f},
		{0.5f, ETeskuSoundSize::Small, 1.4983071f},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Size);
		const FTeskuImpactMix Mix = UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100, Case.Size));
		EXPECT_EQ(Mix.Size, Case.Band);
		EXPECT_NEAR(Mix.Pitch, Case.Pitch, 1e-5f);
	}
	EXPECT_LT(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100, 30)).Pitch, 1.0f);
	EXPECT_GT(UTeskuImpactLibrary::ComputeMix(Row, Physics(1, 100, 14)).Pitch, 1.0f);

	// With an exponent of 0 the size ratio has no effect, so 20 against 5 gives exactly 1.
	FTeskuImpactMixing Flat;
	Flat.SizePitchExponent = 0.0f;
	EXPECT_EQ(UTeskuImpactLibrary::SizePitch(Flat, 20, 5), 1.0f);
	// A negative size on either side gives unit pitch; a fractional power of a negative ratio
	// would not be a number.
	EXPECT_EQ(UTeskuImpactLibrary::SizePitch(Row.Mixing, -20, 5), 1.0f);
	EXPECT_EQ(UTeskuImpactLibrary::SizePitch(Row.Mixing, 20, -5), 1.0f);
}

// These mixes start from an intensity or a piece count instead of mass and speed, so no energy
// floor applies to them.
TEST_F(FImpactMixingTest, IntensityAndBreakMixes)
{
	const FTeskuImpactEffect Row;
	EXPECT_FALSE(TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Collision, 0.0f, 20).bAudible);
	EXPECT_FALSE(TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Collision, NAN, 20).bAudible);
	// A faint but non-zero bullet is held up at volume 0.05, while zero or NaN intensity above is
	// inaudible.
	EXPECT_NEAR(TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Bullet, 0.01f, 20).Volume, 0.05f, 1e-6f);
	// Above intensity 1 volume and loudness part ways: volume reaches 1.5 but loudness stops at 1.
	const FTeskuImpactMix Loud = TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Bullet, 2.0f, 20);
	EXPECT_NEAR(Loud.Volume, 1.5f, 1e-6f);
	EXPECT_NEAR(Loud.Loudness, 1.0f, 1e-6f);
	EXPECT_NEAR(TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Bullet, 0.25f, 20).LowPassHz, 6000.0f, 0.5f);
	// Footsteps and splashes ignore the size: medium, unit pitch.
	const FTeskuImpactMix Step = TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Footstep, 1.0f, 5);
	EXPECT_EQ(Step.Size, ETeskuSoundSize::Medium);
	EXPECT_EQ(Step.Pitch, 1.0f);
	EXPECT_EQ(TeskuImpactMixes::IntensityMix(Row, ETeskuImpactKind::Bullet, 1.0f, 5).Size, ETeskuSoundSize::Small);

	struct FCase
	{
		int32 Pieces;
		float Mass;
		float Loudness;
	};
	// Loudness grows with pieces up to a ceiling, so 64 and 1000 pieces agree. Zero pieces count
	// as one, and a zero or NaN mass scales the 1 kg result by 0.625: 0.44 becomes 0.275 and 0.728
	// becomes 0.455.
	const FCase Cases[] = {{8, 1.0f, 0.728f}, {1, 1.0f, 0.44f}, {64, 1.0f, 0.96f}, {1000, 1.0f, 0.96f}, {8, 1000.0f, 1.0f}, {0, 0.0f, 0.275f}, {8, NAN, 0.455f}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(testing::Message() << Case.Pieces << " pieces of " << Case.Mass << " kg");
		const TeskuImpactMixes::FBreakMix Break = TeskuImpactMixes::BreakMix(Row, Case.Pieces, Case.Mass, 20);
		EXPECT_NEAR(Break.Mix.Loudness, Case.Loudness, 1e-3f);
		EXPECT_TRUE(Break.Mix.bAudible);
		EXPECT_EQ(Break.Mix.LowPassHz, 20000.0f);
		// Volume is checked as a band, not a value: a PiecesTimesMass of 0.8 allows 0.68 to 0.8.
		// Loudness has no such spread.
		EXPECT_GE(Break.Mix.Volume, Break.PiecesTimesMass * 0.85f - 1e-6f);
		EXPECT_LE(Break.Mix.Volume, Break.PiecesTimesMass * 1.0f + 1e-6f);
	}
}

TEST_F(FImpactMixingTest, SizeVariantsFallBackToTheMediumSound)
{
	FTeskuImpactEffect Row;
	USoundWave* Medium = NewSound(TEXT("SW_Medium"));
	USoundWave* Large = NewSound(TEXT("SW_Large"));
	Row.Sound = FSoftObjectPath(Medium);
	Row.SoundLarge = FSoftObjectPath(Large);
	Row.SoundSmall = FSoftObjectPath(TEXT("/Game/Audio/SW_Gone.SW_Gone"));
	EXPECT_EQ(UTeskuImpactLibrary::SoundForSize(Row, ETeskuSoundSize::Small), Medium) << "an unloadable variant is empty";
	EXPECT_EQ(UTeskuImpactLibrary::SoundForSize(Row, ETeskuSoundSize::Medium), Medium);
	EXPECT_EQ(UTeskuImpactLibrary::SoundForSize(Row, ETeskuSoundSize::Large), Large);
	// The path now resolves to an object of the wrong type. The medium sound is the last fallback,
	// so the result is null even though the large variant is still set.
	Row.Sound = FSoftObjectPath(NewEffect(TEXT("NS_NotASound")));
	EXPECT_EQ(UTeskuImpactLibrary::SoundForSize(Row, ETeskuSoundSize::Medium), nullptr);
}
