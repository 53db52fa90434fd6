// Real files made by other tools, in shared/testdata beside the checkout: found by walking up from
// the test binary's folder, so a checkout, a worktree or CI's clone each find theirs.
#pragma once

#include <filesystem>
#include "CoreMinimal.h"

/** The full path of the file under shared/testdata (such as "usd/BoxAnimated.usdz"); empty when there is none. */
inline FString SharedTestDataFile(const char* RelativePath)
{
	std::error_code Error;
	std::filesystem::path Folder = std::filesystem::read_symlink("/proc/self/exe", Error).parent_path();
	for (int32 Level = 0; !Error && Level < 8 && !Folder.empty(); ++Level)
	{
		const std::filesystem::path Candidate = Folder / "shared" / "testdata" / RelativePath;
		std::error_code Missing;
		if (std::filesystem::is_regular_file(Candidate, Missing)) { return FString(Candidate.string()); }
		if (Folder == Folder.parent_path()) { break; }
		Folder = Folder.parent_path();
	}
	return FString();
}
