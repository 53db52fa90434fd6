#include "Mesh/TeskuStepwiseDigests.h"

#include <atomic>

namespace Tesku::Private::StepwiseDigests
{
	/** Below this a whole digest takes well under a loop pass's budget. */
	constexpr int32 UsualMinTriangles = 256 * 1024;
	std::atomic<int32> GMinTriangles{0};

	int32 MinTriangles()
	{
		const int32 Lowered = GMinTriangles.load();
		return Lowered > 0 ? Lowered : UsualMinTriangles;
	}

	void SetMinTrianglesForTesting(int32 Triangles) { GMinTriangles.store(Triangles); }
}
