/*
 * Computes sound clips as float sample arrays and packs them into the bytes of a wave file. Struck
 * sounds share one mixer that adds into an existing buffer, so a single hit, a footstep and a
 * burst of hits differ only in what they feed it; the loops and the splash filter noise in their
 * own sample loops. Random values come from a generator seeded by the caller, and the order of
 * draws is part of the result: one extra draw changes what follows it. Clip levels are relative
 * until encoding scales the loudest sample to a set peak.
 */
#include "RecipeSynth.h"

#include <cmath>

namespace RecipeSources
{
	namespace
	{
		constexpr double TwoPi = 6.283185307179586;

		/** The per-sample factor that brings a level down by 60 dB over Seconds. */
		double DecayFactor(double Seconds) { return std::exp(std::log(0.001) / (FMath::Max(Seconds, 1e-4) * SampleRate)); }

		/** One-pole low-pass coefficient for a cutoff. */
		double LowPassCoefficient(double CutoffHz) { return 1.0 - std::exp(-TwoPi * FMath::Min(CutoffHz, SampleRate * 0.45) / SampleRate); }

		// Truncates to whole samples, so 0.15 s gives 3307, and answers at least 1 so that no
		// buffer sized with it is empty.
		int32 Samples(double Seconds) { return FMath::Max(1, (int32)(Seconds * SampleRate)); }

		// Adds to what Out already holds and cuts the sound at its end, so the caller sizes the
		// buffer and hits may overlap.
		void AddStrike(TArray<float>& Out, int32 Start, const FSynthBody& Body, FSynthRandom& Random, double PitchScale, double LengthScale, double Level)
		{
			// This limit is 9922.5 Hz, a little under half the sample rate (11025 Hz); a partial
			// above half the rate would fold back as a false lower tone.
			const double Nyquist = SampleRate * 0.45;
			for (const FSynthMode& Mode : Body.Modes)
			{
				const double Hz = Mode.Hz * PitchScale * Random.Range(0.97, 1.03);
				// A skipped mode has used one random draw instead of three, so a pitch that pushes
				// a mode over the limit also changes the modes and noise after it.
				if (Hz >= Nyquist) { continue; }
				const double Factor = DecayFactor(Mode.DecaySeconds * LengthScale);
				const double Phase = Random.Range(0.0, TwoPi);
				double Envelope = Mode.Gain * Level * Random.Range(0.85, 1.0);
				// The envelope shrinks by a constant factor per sample and never reaches zero by
				// itself, so the loop stops once it is inaudible.
				for (int32 Index = Start; Index < Out.Num() && Envelope > 1e-5; ++Index)
				{
					Out[Index] += (float)(Envelope * std::sin(Phase + TwoPi * Hz * (Index - Start) / SampleRate));
					Envelope *= Factor;
				}
			}
			const double Coefficient = LowPassCoefficient(Body.NoiseCutoffHz * PitchScale);
			const double Factor = DecayFactor(Body.NoiseDecaySeconds * LengthScale);
			double Envelope = Body.NoiseGain * Level;
			double Filtered = 0.0;
			for (int32 Index = Start; Index < Out.Num() && Envelope > 1e-5; ++Index)
			{
				// Moves a fraction of the way towards each new random value; a smaller coefficient
				// follows more slowly and sounds duller.
				Filtered += Coefficient * (Random.Range(-1.0, 1.0) - Filtered);
				Out[Index] += (float)(Envelope * Filtered);
				Envelope *= Factor;
			}
		}

		/** Cross-fades the tail into the head so the clip loops without a click; the result is Tail samples shorter. */
		TArray<float> MakeLoop(TArray<float> Clip, int32 Tail)
		{
			// Both callers render Tail samples more than asked for, so the loop has the wanted
			// length after the cut.
			const int32 Length = Clip.Num() - Tail;
			for (int32 Index = 0; Index < Tail; ++Index)
			{
				// At index 0 the mix is 0, so the clip starts with the sample that originally
				// followed the last one kept, and the jump back to the start continues the wave.
				const double Mix = (double)Index / Tail;
				Clip[Index] = (float)(Clip[Index] * Mix + Clip[Length + Index] * (1.0 - Mix));
			}
			Clip.SetNum(Length);
			return Clip;
		}
	}

	double FSynthRandom::Unit()
	{
		// Unsigned overflow is intended: the state wraps modulo 2^32.
		State = State * 1664525u + 1013904223u;
		// Drops the low 8 bits, which repeat soonest in this kind of generator. The largest result
		// is 16777215 / 16777216, so 1 is never reached.
		return (State >> 8) / 16777216.0;
	}

	TArray<float> Strike(const FSynthBody& Body, uint32 Seed, double PitchScale, double LengthScale)
	{
		FSynthRandom Random(Seed);
		TArray<float> Out;
		// LengthScale stretches the buffer along with the decays, so a longer ring is not cut
		// early.
		Out.SetNumZeroed(Samples(Body.Seconds * LengthScale));
		AddStrike(Out, 0, Body, Random, PitchScale, LengthScale, 1.0);
		return Out;
	}

	TArray<float> Scrape(double CutoffHz, double FlutterHz, double Seconds, uint32 Seed)
	{
		FSynthRandom Random(Seed);
		const int32 Tail = Samples(0.15);
		TArray<float> Out;
		Out.SetNumZeroed(Samples(Seconds) + Tail);
		const double Coefficient = LowPassCoefficient(CutoffHz);
		double Low = 0.0;
		double Lower = 0.0;
		for (int32 Index = 0; Index < Out.Num(); ++Index)
		{
			Low += Coefficient * (Random.Range(-1.0, 1.0) - Low);
			// A second pass through the same filter makes the roll-off above the cutoff steeper
			// than one pass gives.
			Lower += Coefficient * (Low - Lower);
			// The gain swings between 0.5 and 1.0, so the sliding noise never drops out.
			const double Flutter = 0.75 + 0.25 * std::sin(TwoPi * FlutterHz * Index / SampleRate);
			Out[Index] = (float)(Lower * Flutter);
		}
		return MakeLoop(MoveTemp(Out), Tail);
	}

	TArray<float> Rumble(double CutoffHz, double BumpsPerSecond, double Seconds, uint32 Seed)
	{
		FSynthRandom Random(Seed);
		const int32 Tail = Samples(0.15);
		TArray<float> Out;
		Out.SetNumZeroed(Samples(Seconds) + Tail);
		const double Coefficient = LowPassCoefficient(CutoffHz);
		double Brown = 0.0;
		double Low = 0.0;
		for (int32 Index = 0; Index < Out.Num(); ++Index)
		{
			// Summing noise favours low frequencies; the factor 0.995 leaks the sum away so that
			// it cannot drift beyond 10 (0.05 / 0.005).
			Brown = 0.995 * Brown + 0.05 * Random.Range(-1.0, 1.0);
			Low += Coefficient * (Brown - Low);
			// The fourth power narrows the sine into short bumps: its midpoint 0.5 becomes 0.0625,
			// while the peak stays 1.
			const double Bump = std::pow(0.5 + 0.5 * std::sin(TwoPi * BumpsPerSecond * Index / SampleRate), 4.0);
			Out[Index] = (float)(Low * (0.6 + 0.4 * Bump));
		}
		return MakeLoop(MoveTemp(Out), Tail);
	}

	TArray<float> Scatter(const FSynthBody& Body, int32 Count, double Spread, double PitchLow, double PitchHigh, uint32 Seed)
	{
		FSynthRandom Random(Seed);
		TArray<float> Out;
		// Leaves a full body length after the latest possible hit, and hits are shortened to at
		// most 0.8 of their decay.
		Out.SetNumZeroed(Samples(Spread + Body.Seconds));
		for (int32 Hit = 0; Hit < Count; ++Hit)
		{
			// Early pieces land harder and closer together.
			const double When = Spread * std::pow(Random.Unit(), 1.6);
			// With a Spread of 1 s, a draw of 0.5 lands at about 0.33 s with level 0.77. The lower
			// bound avoids dividing by zero when Spread is 0.
			const double Level = 1.0 - 0.7 * When / FMath::Max(Spread, 1e-3);
			AddStrike(Out, Samples(When) - 1, Body, Random, Random.Range(PitchLow, PitchHigh), Random.Range(0.3, 0.8), Level);
		}
		return Out;
	}

	TArray<float> Step(double ThudHz, double NoiseCutoffHz, uint32 Seed)
	{
		FSynthBody Foot;
		// The second partial is no whole multiple of the first, which keeps the thud from sounding
		// like a note; 80 Hz is paired with 184 Hz.
		Foot.Modes = {{ThudHz, 0.09, 1.0}, {ThudHz * 2.3, 0.05, 0.4}};
		Foot.NoiseGain = 0.5;
		Foot.NoiseDecaySeconds = 0.06;
		Foot.NoiseCutoffHz = NoiseCutoffHz;
		Foot.Seconds = 0.3;
		return Strike(Foot, Seed, 1.0, 1.0);
	}

	TArray<float> Splash(uint32 Seed)
	{
		FSynthRandom Random(Seed);
		TArray<float> Out;
		Out.SetNumZeroed(Samples(0.9));
		double Low = 0.0;
		for (int32 Index = 0; Index < Out.Num(); ++Index)
		{
			const double Time = (double)Index / SampleRate;
			// Rises over 10 ms to avoid a click at the start, then decays to about 0.005 by the
			// end of the clip.
			const double Envelope = FMath::Min(1.0, Time / 0.01) * std::exp(-Time * 6.0);
			// The rush darkens as the water closes.
			Low += LowPassCoefficient(6000.0 * std::exp(-Time * 3.0) + 300.0) * (Random.Range(-1.0, 1.0) - Low);
			Out[Index] = (float)(Envelope * Low);
		}
		for (int32 Bubble = 0; Bubble < 7; ++Bubble)
		{
			const int32 Start = Samples(Random.Range(0.05, 0.6));
			const double Hz = Random.Range(500.0, 1400.0);
			const double Level = Random.Range(0.1, 0.25);
			// The phase is summed step by step because the frequency changes; multiplying the
			// current frequency by the time would bend the sweep too far.
			double Phase = 0.0;
			for (int32 Index = Start; Index < FMath::Min(Out.Num(), Start + Samples(0.06)); ++Index)
			{
				const double Time = (double)(Index - Start) / SampleRate;
				// The pitch climbs to almost 1.48 times Hz over the 0.06 s of a bubble.
				Phase += TwoPi * Hz * (1.0 + 8.0 * Time) / SampleRate;
				Out[Index] += (float)(Level * std::exp(-Time * 60.0) * std::sin(Phase));
			}
		}
		return Out;
	}

	// The parameter hides the helper function Samples in this body.
	TArray<uint8> EncodeWave(const TArray<float>& Samples, double Peak)
	{
		// Starting above zero keeps the division below defined for an empty or silent clip, which
		// stays silent.
		float Max = 1e-6f;
		for (const float Sample : Samples) { Max = FMath::Max(Max, FMath::Abs(Sample)); }
		const double Scale = Peak / Max;
		const uint32 DataBytes = (uint32)Samples.Num() * 2;
		TArray<uint8> Out;
		Out.Reserve(44 + DataBytes);
		auto Text = [&Out](const char* Four) { for (int32 Index = 0; Index < 4; ++Index) { Out.Add((uint8)Four[Index]); } };
		// Writes the low byte first, as the format demands, whatever the byte order of the
		// machine.
		auto U32 = [&Out](uint32 Value) { for (int32 Shift = 0; Shift < 32; Shift += 8) { Out.Add((uint8)(Value >> Shift)); } };
		auto U16 = [&Out](uint32 Value) { Out.Add((uint8)Value); Out.Add((uint8)(Value >> 8)); };
		Text("RIFF");
		// The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8
		// for the data chunk's header, then the samples.
		U32(36 + DataBytes);
		Text("WAVE");
		Text("fmt ");
		U32(16);
		// Format tag 1 means uncompressed PCM; the next value is the channel count.
		U16(1);
		U16(1);
		U32(SampleRate);
		// Bytes per second, then bytes per sample frame and bits per sample; all three must change
		// together with the channel count or sample width.
		U32(SampleRate * 2);
		U16(2);
		U16(16);
		Text("data");
		U32(DataBytes);
		for (const float Sample : Samples)
		{
			// With the default peak the loudest sample becomes 29163 or its negative; the clamp
			// matters when Peak is above 1.
			const int32 Value = FMath::Clamp((int32)std::lround(Sample * Scale * 32767.0), -32768, 32767);
			// The casts keep the two's complement bits, so -2 is written as FE FF.
			U16((uint32)(uint16)(int16)Value);
		}
		return Out;
	}
}
