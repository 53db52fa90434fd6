// WAV files for tests: a RIFF/WAVE file of integer PCM or float samples holding a tone (or
// silence), with its format open to change so tests can also write the files a reader refuses.
#pragma once

#include <cmath>
#include <cstring>
#include "CoreMinimal.h"

namespace TestWaveFile
{
	struct FFormat
	{
		/** 1 integer PCM, 3 float; written inside an extensible header when bExtensible. */
		uint16 FormatTag = 1;
		int32 NumChannels = 1;
		int32 SampleRate = 48000;
		int32 BitsPerSample = 16;
		bool bExtensible = false;
	};

	inline void PutU16(TArray<uint8>& Out, uint32 Value)
	{
		Out.Add(uint8(Value));
		Out.Add(uint8(Value >> 8));
	}

	inline void PutU32(TArray<uint8>& Out, uint32 Value)
	{
		PutU16(Out, Value & 0xFFFF);
		PutU16(Out, Value >> 16);
	}

	inline void PutTag(TArray<uint8>& Out, const char (&Tag)[5])
	{
		for (int32 Index = 0; Index < 4; ++Index) { Out.Add(uint8(Tag[Index])); }
	}

	/** One sample of a tone of ToneHz in [-1, 1] written in the format's encoding, little-endian. */
	inline void PutSample(TArray<uint8>& Out, const FFormat& Format, double Value)
	{
		const int32 Bytes = Format.BitsPerSample / 8;
		if (Format.FormatTag == 3)
		{
			if (Bytes == 8)
			{
				uint64 Bits = 0;
				std::memcpy(&Bits, &Value, 8);
				PutU32(Out, uint32(Bits));
				PutU32(Out, uint32(Bits >> 32));
			}
			else
			{
				const float Single = float(Value);
				uint32 Bits = 0;
				std::memcpy(&Bits, &Single, 4);
				PutU32(Out, Bits);
			}
			return;
		}
		if (Bytes == 1)
		{
			Out.Add(uint8(std::lround(Value * 127.0) + 128));
			return;
		}
		const int64 Scale = (int64(1) << (Format.BitsPerSample - 1)) - 1;
		const int64 Integer = std::llround(Value * double(Scale));
		for (int32 Index = 0; Index < Bytes; ++Index) { Out.Add(uint8(uint64(Integer) >> (8 * Index))); }
	}

	/** A whole file: the format, then Frames frames of a tone (0 Hz: silence) at half scale. */
	inline TArray<uint8> Make(const FFormat& Format, int32 Frames, double ToneHz = 440.0)
	{
		TArray<uint8> Data;
		for (int32 Frame = 0; Frame < Frames; ++Frame)
		{
			const double Value = ToneHz > 0.0 ? 0.5 * std::sin(2.0 * 3.141592653589793 * ToneHz * Frame / Format.SampleRate) : 0.0;
			for (int32 Channel = 0; Channel < Format.NumChannels; ++Channel) { PutSample(Data, Format, Value); }
		}
		const uint32 BlockAlign = uint32(Format.NumChannels * Format.BitsPerSample / 8);
		TArray<uint8> Out;
		PutTag(Out, "RIFF");
		const uint32 FmtSize = Format.bExtensible ? 40 : 16;
		PutU32(Out, 4 + (8 + FmtSize) + (8 + Data.Num() + (Data.Num() & 1)));
		PutTag(Out, "WAVE");
		PutTag(Out, "fmt ");
		PutU32(Out, FmtSize);
		PutU16(Out, Format.bExtensible ? 0xFFFE : Format.FormatTag);
		PutU16(Out, uint32(Format.NumChannels));
		PutU32(Out, uint32(Format.SampleRate));
		PutU32(Out, uint32(Format.SampleRate) * BlockAlign);
		PutU16(Out, BlockAlign);
		PutU16(Out, uint32(Format.BitsPerSample));
		if (Format.bExtensible)
		{
			PutU16(Out, 22);
			PutU16(Out, uint32(Format.BitsPerSample));
			PutU32(Out, 0);
			// The sub-format GUID: the format tag, then the fixed tail every such GUID shares.
			const uint8 Tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
			PutU16(Out, Format.FormatTag);
			Out.Append(Tail, 14);
		}
		PutTag(Out, "data");
		PutU32(Out, uint32(Data.Num()));
		Out.Append(Data);
		if (Data.Num() & 1) { Out.Add(0); }
		return Out;
	}

	/** Seconds of a 16-bit PCM tone. */
	inline TArray<uint8> Tone(double Seconds, int32 SampleRate = 48000, int32 NumChannels = 1, double ToneHz = 440.0)
	{
		FFormat Format;
		Format.SampleRate = SampleRate;
		Format.NumChannels = NumChannels;
		return Make(Format, int32(std::lround(Seconds * SampleRate)), ToneHz);
	}
}
