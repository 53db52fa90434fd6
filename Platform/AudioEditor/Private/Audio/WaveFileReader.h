// The format of a RIFF/WAVE file: what a sound wave needs to know of it (channels, rate, length),
// read from the file's bytes without trusting any size it states.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"
#include "Templates/ValueOrError.h"

namespace Tesku::AudioEditor
{
	struct FWaveFileInfo
	{
		int32 NumChannels = 0;
		int32 SampleRate = 0;
		int32 BitsPerSample = 0;
		/** IEEE float samples; otherwise integer PCM. */
		bool bFloat = false;
		/** Whole frames (one sample per channel) in the data chunk. */
		int64 NumFrames = 0;

		double GetDuration() const { return SampleRate > 0 ? double(NumFrames) / double(SampleRate) : 0.0; }
	};

	/** The file's format, or why it is not a WAVE file of PCM or float samples that can be played. */
	TValueOrError<FWaveFileInfo, FString> ReadWaveFileInfo(TArrayView<const uint8> Bytes);
}
