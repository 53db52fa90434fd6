// A fresh folder under the test home, removed when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include "CoreMinimal.h"
#include "Misc/Guid.h"

class FTempFolder
{
public:
	FTempFolder()
	{
		const char* Home = std::getenv("TESKU_TEST_HOME");
		const std::filesystem::path Base = Home ? std::filesystem::path(Home) : std::filesystem::temp_directory_path();
		Root = Base / ("t-" + FGuid::NewGuid().ToString().ToUtf8());
		std::filesystem::create_directories(Root);
	}
	~FTempFolder()
	{
		std::error_code Ignored;
		std::filesystem::permissions(Root, std::filesystem::perms::owner_all, Ignored);
		std::filesystem::remove_all(Root, Ignored);
	}
	FTempFolder(const FTempFolder&) = delete;
	FTempFolder& operator=(const FTempFolder&) = delete;

	/** The folder, without a trailing slash. */
	FString Path() const { return FString(Root.string()); }
	/** A path inside the folder. */
	FString operator/(const TCHAR* Relative) const { return Path() / Relative; }
	const std::filesystem::path& Std() const { return Root; }

private:
	std::filesystem::path Root;
};
