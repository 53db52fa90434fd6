// Where a write really lands: a link inside a mount's folder could lead a package file anywhere.
#include "Packages/PackageMounts.h"

#include <filesystem>
#include <system_error>

namespace UE::CoreUObject::Private
{
	bool IsFileReallyInsideFolder(const FString& Path, const FString& Folder)
	{
		// The part of the path that exists is resolved (links and all); what is still to be made
		// lies below it and can hold no link yet.
		std::error_code Error;
		const std::filesystem::path RealFile = std::filesystem::weakly_canonical(std::filesystem::path(Path.ToUtf8()), Error);
		if (Error) { return false; }
		const std::filesystem::path RealFolder = std::filesystem::weakly_canonical(std::filesystem::path(Folder.ToUtf8()), Error);
		if (Error) { return false; }
		const std::string File = RealFile.string();
		std::string Base = RealFolder.string();
		if (!Base.empty() && Base.back() != '/') { Base += '/'; }
		return File.size() > Base.size() && File.compare(0, Base.size(), Base) == 0;
	}
}
