/*
 * Finds the sample format and length of a RIFF/WAVE file from bytes in memory, without looking at
 * the samples. ReadWaveFileInfo walks the chunks in file order, gives the body of the fmt chunk to
 * ReadFormat to check, and stops at the first data chunk, whose size yields the frame count. The
 * format must therefore come before the data. Failures come back as text fragments that a caller
 * can place in its own message.
 */
#include "Audio/WaveFileReader.h"

namespace Tesku::AudioEditor
{
	namespace
	{
		constexpr uint16 FormatPcm = 1;
		constexpr uint16 FormatFloat = 3;
		constexpr uint16 FormatExtensible = 0xFFFE;
		/** The most channels a wave may carry (7.1 surround). */
		constexpr int32 MaxChannels = 8;
		constexpr int32 MaxSampleRate = 384000;

		uint16 ReadU16(const uint8* At) { return uint16(At[0] | (At[1] << 8)); }
		// Each byte is widened before the shift; a plain int would have its sign bit hit by a top
		// byte of 0x80 or more.
		uint32 ReadU32(const uint8* At) { return uint32(At[0]) | (uint32(At[1]) << 8) | (uint32(At[2]) << 16) | (uint32(At[3]) << 24); }
		// Compares four characters and ignores the terminator, so "fmt " needs its trailing space.
		// At least four bytes must be readable.
		bool IsTag(const uint8* At, const char (&Tag)[5]) { return At[0] == Tag[0] && At[1] == Tag[1] && At[2] == Tag[2] && At[3] == Tag[3]; }

		TValueOrError<FWaveFileInfo, FString> ReadFormat(const uint8* Body, int64 Size)
		{
			if (Size < 16) { return MakeError(FString(TEXT("its fmt chunk is too short"))); }
			uint16 Tag = ReadU16(Body);
			FWaveFileInfo Info;
			Info.NumChannels = ReadU16(Body + 2);
			// Capped before the cast, so a huge rate cannot turn negative; it then fails the
			// MaxSampleRate check.
			Info.SampleRate = int32(FMath::Min<uint32>(ReadU32(Body + 4), uint32(MAX_int32)));
			const int32 BlockAlign = ReadU16(Body + 12);
			Info.BitsPerSample = ReadU16(Body + 14);
			if (Tag == FormatExtensible)
			{
				// The real format is the first two bytes of the sub-format GUID.
				if (Size < 40) { return MakeError(FString(TEXT("its extensible fmt chunk is too short"))); }
				Tag = ReadU16(Body + 24);
			}
			if (Tag == FormatPcm)
			{
				if (Info.BitsPerSample != 8 && Info.BitsPerSample != 16 && Info.BitsPerSample != 24 && Info.BitsPerSample != 32)
				{
					return MakeError(FString::Printf(TEXT("it holds %d-bit PCM samples"), Info.BitsPerSample));
				}
			}
			else if (Tag == FormatFloat)
			{
				Info.bFloat = true;
				if (Info.BitsPerSample != 32 && Info.BitsPerSample != 64)
				{
					return MakeError(FString::Printf(TEXT("it holds %d-bit float samples"), Info.BitsPerSample));
				}
			}
			else
			{
				return MakeError(FString::Printf(TEXT("its sample format %d is neither PCM nor float"), int32(Tag)));
			}
			if (Info.NumChannels < 1 || Info.NumChannels > MaxChannels) { return MakeError(FString::Printf(TEXT("it has %d channels"), Info.NumChannels)); }
			if (Info.SampleRate < 1 || Info.SampleRate > MaxSampleRate) { return MakeError(FString::Printf(TEXT("its sample rate is %d Hz"), Info.SampleRate)); }
			// 16-bit stereo needs 2 * 16 / 8 = 4 bytes per frame. The checks above make this at
			// least 1, so the division in ReadWaveFileInfo never has a zero divisor.
			if (BlockAlign != Info.NumChannels * Info.BitsPerSample / 8) { return MakeError(FString(TEXT("its frame size does not match its samples"))); }
			return MakeValue(Info);
		}
	}

	TValueOrError<FWaveFileInfo, FString> ReadWaveFileInfo(TArrayView<const uint8> Bytes)
	{
		const uint8* Data = Bytes.GetData();
		const int64 Num = Bytes.Num();
		if (Num < 12 || !IsTag(Data, "RIFF") || !IsTag(Data + 8, "WAVE")) { return MakeError(FString(TEXT("it is not a RIFF/WAVE file"))); }
		// A stated RIFF size past the end is common and harmless; the chunks themselves must fit.
		const int64 End = FMath::Min<int64>(Num, 8 + int64(ReadU32(Data + 4)));
		TOptional<FWaveFileInfo> Format;
		int64 Offset = 12;
		while (Offset + 8 <= End)
		{
			const uint8* Header = Data + Offset;
			const int64 Size = ReadU32(Header + 4);
			const int64 Body = Offset + 8;
			// Compared by subtraction against the space left, which the loop condition keeps at
			// zero or more.
			if (Size > End - Body) { return MakeError(FString(TEXT("a chunk runs past the end of the file"))); }
			if (IsTag(Header, "fmt "))
			{
				TValueOrError<FWaveFileInfo, FString> Read = ReadFormat(Data + Body, Size);
				if (Read.HasError()) { return MakeError(Read.GetError()); }
				Format = Read.GetValue();
			}
			else if (IsTag(Header, "data"))
			{
				if (!Format) { return MakeError(FString(TEXT("its data comes before its format"))); }
				FWaveFileInfo Info = *Format;
				// A partial last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
				Info.NumFrames = Size / (int64(Info.NumChannels) * Info.BitsPerSample / 8);
				return MakeValue(Info);
			}
			// Chunks are padded to an even length.
			Offset = Body + Size + (Size & 1);
		}
		return MakeError(FString(Format ? TEXT("it has no data chunk") : TEXT("it has no fmt chunk")));
	}
}
