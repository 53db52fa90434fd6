// How loud, bright and high a row's sound plays for one impact.
#include "Sound/SoundBase.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactMixes.h"
#include "TeskuRecipeAssets.h"

namespace Tesku::Private::ImpactMixing
{
	/** 0..1 position of X between Lo and Hi on a log scale; 0 for X of 0 or less, safe for equal or reversed ends. */
	double LogPosition(double X, double Lo, double Hi)
	{
		// Written as a negation so that NaN also gives 0.
		if (!(X > 0.0)) { return 0.0; }
		const double SafeLo = FMath::Max(Lo, 1e-9);
		// Keeps Hi above Lo, so the divisor below is never zero. For X of 10 between 1 and 100 the
		// result is 0.5.
		const double SafeHi = FMath::Max(SafeLo * 1.0001, Hi);
		return FMath::Clamp(FMath::Loge(X / SafeLo) / FMath::Loge(SafeHi / SafeLo), 0.0, 1.0);
	}

	// Interpolates between logarithms, so equal steps in Position are equal pitch intervals:
	// halfway from 1000 to 16000 Hz is 4000, not 8500. The floor of 1 Hz keeps the logarithms
	// defined.
	double LowPassAt(const FTeskuImpactMixing& Mixing, double Position)
	{
		const double A = FMath::Max(Mixing.LowPassHz.X, 1.0);
		const double B = FMath::Max(Mixing.LowPassHz.Y, 1.0);
		return FMath::Exp(FMath::Loge(A) + Position * (FMath::Loge(B) - FMath::Loge(A)));
	}
}

FTeskuImpactMix UTeskuImpactLibrary::ComputeMix(const FTeskuImpactEffect& Row, const FTeskuImpactPhysics& Physics)
{
	using namespace Tesku::Private::ImpactMixing;
	const FTeskuImpactMixing& Mixing = Row.Mixing;
	const double MassInput = TeskuImpactMixes::Finite(Physics.MassKg);
	// A missing, negative or non-finite mass counts as 1 kg, so speed alone can still make a
	// sound.
	const double Mass = MassInput > 0.0 ? MassInput : 1.0;
	const double Speed = FMath::Max((double)TeskuImpactMixes::Finite(Physics.SpeedCmS), 0.0);
	// The speed is divided by 100 to get metres per second: 2 kg at 300 cm/s gives 9 J.
	const double Energy = 0.5 * Mass * FMath::Square(Speed / 100.0);

	FTeskuImpactMix Mix;
	Mix.EnergyJ = (float)Energy;
	// Mass is on both sides, so the threshold is really one of speed: 0.02 J per kg is reached at
	// about 20 cm/s, whatever the weight.
	Mix.bAudible = Energy > 0.0 && Energy >= Mixing.SilentBelowJPerKg * Mass;
	const double Loudness = LogPosition(Energy, Mixing.EnergyRangeJ.X, Mixing.EnergyRangeJ.Y);
	Mix.Loudness = (float)Loudness;
	// Full loudness is 0 dB. With a range of 40 dB, a loudness of 0.5 is -20 dB, or a volume of
	// 0.1. Loudness 0 is still faintly heard; only bAudible silences it.
	Mix.Volume = Mix.bAudible ? (float)FMath::Pow(10.0, (Loudness - 1.0) * Mixing.LoudnessRangeDb / 20.0) : 0.0f;
	Mix.LowPassHz = (float)LowPassAt(Mixing, LogPosition(FMath::Max(Speed, 1.0), Mixing.BrightnessSpeedCmS.X, Mixing.BrightnessSpeedCmS.Y));
	const float Size = TeskuImpactMixes::Finite(Physics.SizeCm);
	float Reference = 0.0f;
	// SizeBand writes Reference, which SizePitch needs, so it has to run first.
	Mix.Size = SizeBand(Row, Size, Reference);
	Mix.Pitch = SizePitch(Mixing, Reference, Size);
	return Mix;
}

// A size exactly on a band edge is medium, and so is an unknown size of 0 when the upper edge is
// not negative. X, Y and Z of SizeReferenceCm belong to small, medium and large.
ETeskuSoundSize UTeskuImpactLibrary::SizeBand(const FTeskuImpactEffect& Row, float SizeCm, float& OutReferenceCm)
{
	const double Size = SizeCm;
	if (Size > 0.0 && Size < Row.SizeBandsCm.X)
	{
		OutReferenceCm = (float)Row.SizeReferenceCm.X;
		return ETeskuSoundSize::Small;
	}
	if (Size > Row.SizeBandsCm.Y)
	{
		OutReferenceCm = (float)Row.SizeReferenceCm.Z;
		return ETeskuSoundSize::Large;
	}
	OutReferenceCm = (float)Row.SizeReferenceCm.Y;
	return ETeskuSoundSize::Medium;
}

float UTeskuImpactLibrary::SizePitch(const FTeskuImpactMixing& Mixing, float ReferenceCm, float SizeCm)
{
	if (!(SizeCm > 0.0f) || !(ReferenceCm > 0.0f) || !(Mixing.SizePitchExponent > 0.0f)) { return 1.0f; }
	const double Range = FMath::Pow(2.0, FMath::Max((double)Mixing.MaxSemitones, 0.0) / 12.0);
	// Things larger than the reference sound lower: reference 50, size 100 and exponent 0.5 give
	// 0.707, which a limit of 3 semitones raises to 0.841.
	const double Pitch = FMath::Pow((double)ReferenceCm / SizeCm, (double)Mixing.SizePitchExponent);
	return (float)FMath::Clamp(Pitch, 1.0 / Range, Range);
}

USoundBase* UTeskuImpactLibrary::SoundForSize(const FTeskuImpactEffect& Row, ETeskuSoundSize Size)
{
	using namespace Tesku::Private::ImpactMixing;
	USoundBase* Variant = nullptr;
	if (Size == ETeskuSoundSize::Small) { Variant = LoadRecipeAsset(Row.SoundSmall); }
	else if (Size == ETeskuSoundSize::Large) { Variant = LoadRecipeAsset(Row.SoundLarge); }
	// A small or large variant that is unset or fails to load falls back to the row's main sound.
	return Variant ? Variant : LoadRecipeAsset(Row.Sound);
}

double TeskuImpactMixes::UnitDraw()
{
	return (double)FMath::Rand() / 32767.0;
}

float TeskuImpactMixes::Draw(const FVector2D& Range)
{
	const double Lo = FMath::Min(Range.X, Range.Y);
	const double Hi = FMath::Max(Range.X, Range.Y);
	// Equal ends still use up a draw, so the sequence after a seed does not depend on the range's
	// width.
	return (float)(Lo + UnitDraw() * (Hi - Lo));
}

FTeskuImpactMix TeskuImpactMixes::IntensityMix(const FTeskuImpactEffect& Row, ETeskuImpactKind Kind, float Intensity, float SizeCm)
{
	using namespace Tesku::Private::ImpactMixing;
	const float Strength = FMath::Max(Finite(Intensity), 0.0f);
	FTeskuImpactMix Mix;
	Mix.bAudible = Strength > 0.0f;
	Mix.EnergyJ = 0.0f;
	Mix.Loudness = FMath::Clamp(Strength, 0.0f, 1.0f);
	// Volume never goes below 0.05, even at zero intensity, so silence must be read from bAudible.
	// Above 1 it may rise to 1.5 while Loudness stays at 1.
	Mix.Volume = FMath::Clamp(Strength, 0.05f, 1.5f);
	Mix.LowPassHz = (float)LowPassAt(Row.Mixing, FMath::Clamp(FMath::Sqrt((double)Mix.Loudness), 0.0, 1.0));
	const bool bSized = Kind == ETeskuImpactKind::Bullet || Kind == ETeskuImpactKind::Collision;
	// Other kinds pass size 0, which SizePitch answers with a neutral pitch of 1.
	const float Size = bSized ? Finite(SizeCm) : 0.0f;
	float Reference = 0.0f;
	Mix.Size = UTeskuImpactLibrary::SizeBand(Row, Size, Reference);
	Mix.Pitch = UTeskuImpactLibrary::SizePitch(Row.Mixing, Reference, Size);
	return Mix;
}

TeskuImpactMixes::FBreakMix TeskuImpactMixes::BreakMix(const FTeskuImpactEffect& Row, int32 Pieces, float MassKg, float SizeCm)
{
	// One piece gives 0.55, ten about 0.95, and the cap of 1.2 is reached at 43 pieces.
	const double PiecesFactor = FMath::Clamp(0.55 + 0.1731234 * FMath::Loge((double)FMath::Max(Pieces, 1)), 0.5, 1.2);
	// 1 kg gives 0.8. An unknown mass is floored to 0.001 kg and ends at the lower limit of 0.5.
	// Ten pieces of 1 kg in total thus come to about 0.76.
	const double MassFactor = FMath::Clamp(0.8 + 0.052115336 * FMath::Loge(FMath::Max((double)Finite(MassKg), 0.001)), 0.5, 1.15);
	FBreakMix Break;
	Break.PiecesTimesMass = (float)(PiecesFactor * MassFactor);
	FTeskuImpactMix& Mix = Break.Mix;
	Mix.bAudible = true;
	Mix.EnergyJ = 0.0f;
	Mix.Loudness = FMath::Clamp(Break.PiecesTimesMass, 0.0f, 1.0f);
	// Volume is drawn before pitch; swapping the two would change what a given seed produces.
	Mix.Volume = Break.PiecesTimesMass * Draw(Row.VolumeRange);
	float Reference = 0.0f;
	const float Size = Finite(SizeCm);
	Mix.Size = UTeskuImpactLibrary::SizeBand(Row, Size, Reference);
	Mix.Pitch = UTeskuImpactLibrary::SizePitch(Row.Mixing, Reference, Size) * Draw(Row.PitchRange);
	Mix.LowPassHz = 20000.0f;
	return Break;
}
