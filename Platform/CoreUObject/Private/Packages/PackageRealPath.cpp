// Where a write really lands: a link inside a mount's folder could lead a package file anywhere.
#include "Packages/PackageMounts.h"

#include "Misc/PackageName.h"
#include "UObject/PackageSummary.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
	/** The path with every link resolved: the part that exists is resolved, what is still to be
	 *  made lies below it and can hold no link yet. Empty when it cannot be told. */
	std::filesystem::path RealPath(const std::filesystem::path& Path)
	{
		std::error_code Error;
		std::filesystem::path Existing = std::filesystem::absolute(Path, Error).lexically_normal();
		if (Error) { return {}; }
		std::vector<std::filesystem::path> ToMake;
		// A name too long for the file system exists no more than a missing one.
		while (!std::filesystem::exists(std::filesystem::symlink_status(Existing, Error)))
		{
			if (!Existing.has_relative_path()) { return {}; }
			if (!Existing.filename().empty()) { ToMake.push_back(Existing.filename()); }
			Existing = Existing.parent_path();
		}
		std::filesystem::path Real = std::filesystem::canonical(Existing, Error);
		if (Error) { return {}; }
		for (auto Part = ToMake.rbegin(); Part != ToMake.rend(); ++Part) { Real /= *Part; }
		return Real;
	}
}

namespace UE::CoreUObject::Private
{
	bool IsFileReallyInsideFolder(const FString& Path, const FString& Folder)
	{
		const std::filesystem::path RealFile = RealPath(std::filesystem::path(Path.ToUtf8()));
		const std::filesystem::path RealFolder = RealPath(std::filesystem::path(Folder.ToUtf8()));
		if (RealFile.empty() || RealFolder.empty()) { return false; }
		const std::string File = RealFile.string();
		std::string Base = RealFolder.string();
		if (!Base.empty() && Base.back() != '/') { Base += '/'; }
		return File.size() > Base.size() && File.compare(0, Base.size(), Base) == 0;
	}
}

bool UE::CoreUObject::IsFolderOnDiskInsideItsMount(const FString& FolderPath)
{
	using namespace UE::CoreUObject::Private;
	FPackageMount Mount;
	FString Filename;
	const FString Folder = FolderPath.EndsWith(TEXT("/")) ? FolderPath.LeftChop(1) : FolderPath;
	if (!FindMount(Folder, Mount) || Mount.bInMemory || !FPackageName::TryConvertLongPackageNameToFilename(Folder + TEXT("/X"), Filename)) { return false; }
	return IsFileReallyInsideFolder(Filename, Mount.GetContentPath());
}
