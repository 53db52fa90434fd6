// The picture sizes the Create previews and library tiles are decoded at.
#include <gtest/gtest.h>
#include "Thumbnails/TeskuThumbnailCache.h"

TEST(PreviewBucket, RequestsFallIntoThreeSizes)
{
	const int32 Cases[][2] = {{1, 128}, {120, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 512}, {4096, 512}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuThumbnailCache::BucketFor(Case[0]), Case[1]) << Case[0];
	}
}
