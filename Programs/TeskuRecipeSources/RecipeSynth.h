// Synthetic recordings for the recipe content: struck, scraped, rolled and broken surfaces made
// from decaying partials and shaped noise, written as 16-bit mono PCM waves.
#pragma once

#include "CoreMinimal.h"

namespace RecipeSources
{
	/** A small deterministic generator, so every run writes the same files. */
	class FSynthRandom
	{
	public:
		explicit FSynthRandom(uint32 Seed) : State(Seed * 2654435761u + 1u) {}
		/** Uniform in [0, 1). */
		double Unit();
		/** Uniform in [Low, High). */
		double Range(double Low, double High) { return Low + (High - Low) * Unit(); }

	private:
		uint32 State;
	};

	/** One ringing mode of a struck body: frequency, seconds for the level to fall by 60 dB, relative level. */
	struct FSynthMode
	{
		double Hz = 440.0;
		double DecaySeconds = 0.2;
		double Gain = 1.0;
	};

	/** What a material sounds like when struck: its modes, and the noise of the contact itself. */
	struct FSynthBody
	{
		TArray<FSynthMode> Modes;
		/** Level of the contact noise against the modes. */
		double NoiseGain = 0.3;
		double NoiseDecaySeconds = 0.03;
		/** One-pole low-pass cutoff of the contact noise (Hz). */
		double NoiseCutoffHz = 4000.0;
		double Seconds = 0.6;
	};

	constexpr int32 SampleRate = 22050;

	/** One strike: modes detuned slightly per take (Seed), scaled in pitch (size) and length. */
	TArray<float> Strike(const FSynthBody& Body, uint32 Seed, double PitchScale, double LengthScale);
	/** A seamless loop of low-passed noise with a slow flutter (sliding). */
	TArray<float> Scrape(double CutoffHz, double FlutterHz, double Seconds, uint32 Seed);
	/** A seamless loop of dark rumble with periodic bumps (rolling). */
	TArray<float> Rumble(double CutoffHz, double BumpsPerSecond, double Seconds, uint32 Seed);
	/** A burst of many small strikes of the body spread over Spread seconds (breaking, settling debris). */
	TArray<float> Scatter(const FSynthBody& Body, int32 Count, double Spread, double PitchLow, double PitchHigh, uint32 Seed);
	/** A footfall: a low thud with the surface's noise. */
	TArray<float> Step(double ThudHz, double NoiseCutoffHz, uint32 Seed);
	/** A body entering water: a noise rush with rising bubbles. */
	TArray<float> Splash(uint32 Seed);

	/** The samples as a RIFF/WAVE file: 16-bit PCM, one channel, SampleRate, peak-normalised to Peak. */
	TArray<uint8> EncodeWave(const TArray<float>& Samples, double Peak = 0.89);
}
