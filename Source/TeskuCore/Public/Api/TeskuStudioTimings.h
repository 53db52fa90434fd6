// FTeskuStudioTimings: the poll intervals, time-outs and retry counts of studio work.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuStudioTimings
{
	/** Image-generation and image-edit runs. */
	double ImagePollSeconds = 5.0;
	double ImageTimeoutSeconds = 900.0;
	/** Image-to-3D runs. */
	double MeshPollSeconds = 30.0;
	double MeshTimeoutSeconds = 1800.0;
	/** PBR runs. */
	double PbrPollSeconds = 10.0;
	double PbrTimeoutSeconds = 1800.0;
	/** The wait for an asset to be minted. */
	double MintPollSeconds = 10.0;
	double MintTimeoutSeconds = 2700.0;
	/** Reads of a node's output after its run succeeded, and the pause between them. */
	int32 OutputAttempts = 5;
	double OutputRetrySeconds = 2.0;
	/** Looks at a node after a run start whose answer was lost, and the pause before each. */
	int32 LostAnswerAttempts = 3;
	double LostAnswerRetrySeconds = 3.0;

	/** The short set for tests and quick runs. */
	static FTeskuStudioTimings Fast()
	{
		FTeskuStudioTimings Timings;
		Timings.ImagePollSeconds = 0.05;
		Timings.ImageTimeoutSeconds = 60.0;
		Timings.MeshPollSeconds = 0.05;
		Timings.MeshTimeoutSeconds = 60.0;
		Timings.PbrPollSeconds = 0.05;
		Timings.PbrTimeoutSeconds = 60.0;
		Timings.MintPollSeconds = 0.05;
		Timings.MintTimeoutSeconds = 60.0;
		Timings.OutputRetrySeconds = 0.05;
		Timings.LostAnswerRetrySeconds = 0.05;
		return Timings;
	}
};
