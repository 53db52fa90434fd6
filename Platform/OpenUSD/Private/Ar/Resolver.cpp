/*
 * Turns the asset paths written in layers into identifiers, checks that they exist, and opens them
 * as memory buffers. CreateIdentifier joins a path to the layer that names it and returns an empty
 * string for one that leaves the allowed folder or package; Resolve then tests for the file or
 * entry, and OpenAsset loads it. An entry in a package is written "package[entry]", and the split
 * and join functions convert between that form and its two halves. Packages come from
 * Ar_Package::Open, so resolving and then opening can share one copy while somebody holds it.
 */
#include "pxr/base/tf/error.h"
#include "pxr/usd/ar/resolver.h"

#include "Ar/Package.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	// Serves plain files and package entries alike; the buffer pointer owns whatever memory lies
	// behind it.
	class FMemoryAsset final : public ArAsset
	{
	public:
		FMemoryAsset(std::shared_ptr<const char> InBuffer, size_t InSize) : Buffer(std::move(InBuffer)), Size(InSize) {}
		size_t GetSize() const override { return Size; }
		std::shared_ptr<const char> GetBuffer() const override { return Buffer; }
		size_t Read(void* Out, size_t Count, size_t Offset) const override
		{
			// Must come before the subtraction, which would wrap for an offset past the end. With
			// Size 10, Offset 8 and Count 5, two bytes are copied.
			if (Offset >= Size)
			{
				return 0;
			}
			const size_t Copied = std::min(Count, Size - Offset);
			std::memcpy(Out, Buffer.get() + Offset, Copied);
			return Copied;
		}

	private:
		std::shared_ptr<const char> Buffer;
		size_t Size;
	};

	bool EndsWithUsdz(const std::string& Path)
	{
		if (Path.size() < 5)
		{
			return false;
		}
		std::string Tail = Path.substr(Path.size() - 5);
		for (char& C : Tail)
		{
			// The cast matters because tolower is undefined for negative values, which a plain
			// char above 127 may be.
			C = char(std::tolower(static_cast<unsigned char>(C)));
		}
		return Tail == ".usdz";
	}

	bool IsRegularFile(const std::string& Path)
	{
		struct stat Info;
		// stat follows symbolic links, so a link to a regular file counts as one.
		return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
	}

	// Resolves every link and ".." on disk; empty when the path does not exist or cannot be
	// followed.
	std::string RealPathOf(const std::string& Path)
	{
		char Buffer[PATH_MAX];
		return ::realpath(Path.c_str(), Buffer) ? std::string(Buffer) : std::string();
	}

	std::string MakeAbsoluteFilePath(const std::string& Path)
	{
		if (Path.empty() || Path[0] == '/')
		{
			return Path;
		}
		char Buffer[PATH_MAX];
		if (!::getcwd(Buffer, sizeof(Buffer)))
		{
			return Path;
		}
		std::string Out = Buffer;
		std::string Normalized;
		if (Ar_NormalizeRelativePath(Path, &Normalized))
		{
			return Out + "/" + Normalized;
		}
		// Reached for paths the normaliser refuses, such as "../a.usd"; they are joined as written
		// and the file system applies the "..".
		return Out + "/" + Path;
	}
}

bool ArIsPackageRelativePath(const std::string& Path)
{
	return !Path.empty() && Path.back() == ']' && Path.find('[') != std::string::npos;
}

std::pair<std::string, std::string> ArSplitPackageRelativePathOuter(const std::string& Path)
{
	if (!ArIsPackageRelativePath(Path))
	{
		return {Path, std::string()};
	}
	// Splits at the first bracket: "a.usdz[b.usd]" has 13 characters with the bracket at 6, so the
	// inner part is 13 - 6 - 2 = 5 long, "b.usd".
	const size_t Open = Path.find('[');
	return {Path.substr(0, Open), Path.substr(Open + 1, Path.size() - Open - 2)};
}

std::string ArJoinPackageRelativePath(const std::string& PackagePath, const std::string& PackagedPath)
{
	// An empty inner path gives the package itself, which undoes the split of a plain path.
	return PackagedPath.empty() ? PackagePath : PackagePath + "[" + PackagedPath + "]";
}

std::string ArResolver::CreateIdentifier(const std::string& AssetPath, const ArResolvedPath& Anchor) const
{
	if (AssetPath.empty())
	{
		return std::string();
	}
	if (Anchor.IsEmpty())
	{
		// A path handed in by the caller, not one read from a layer.
		return ArIsPackageRelativePath(AssetPath) ? AssetPath : MakeAbsoluteFilePath(AssetPath);
	}
	std::string Package;
	std::string Folder;
	const std::string& AnchorText = Anchor.GetPathString();
	if (ArIsPackageRelativePath(AnchorText))
	{
		const auto [Outer, Inner] = ArSplitPackageRelativePathOuter(AnchorText);
		Package = Outer;
		// The folder keeps its slash: from "a.usdz[sub/b.usd]", the path "c.png" becomes
		// "a.usdz[sub/c.png]".
		const size_t Slash = Inner.rfind('/');
		Folder = Slash == std::string::npos ? std::string() : Inner.substr(0, Slash + 1);
	}
	else if (EndsWithUsdz(AnchorText))
	{
		// The anchor is the package file itself, so Folder stays empty and paths start at the
		// package's root.
		Package = AnchorText;
	}
	std::string Normalized;
	if (!Package.empty())
	{
		// Inside a package only the package's own entries can be named.
		if (!Ar_NormalizeRelativePath(Folder + AssetPath, &Normalized) || EndsWithUsdz(Normalized))
		{
			// A ".." may leave the anchor's folder but not the package, and an entry that is
			// itself a .usdz is refused.
			return std::string();
		}
		return ArJoinPackageRelativePath(Package, Normalized);
	}
	// Beside a plain layer only files in its folder or below can be named.
	if (!Ar_NormalizeRelativePath(AssetPath, &Normalized))
	{
		return std::string();
	}
	const size_t Slash = AnchorText.rfind('/');
	const std::string AnchorFolder = Slash == std::string::npos ? std::string(".") : AnchorText.substr(0, Slash);
	const std::string Joined = AnchorFolder + "/" + Normalized;
	// Text checks cannot see symbolic links, so an existing file is compared by real path as well.
	// A missing one is returned unchecked, and Resolve reports it as not found.
	if (IsRegularFile(Joined))
	{
		const std::string RealFolder = RealPathOf(AnchorFolder.empty() ? "/" : AnchorFolder);
		const std::string RealFile = RealPathOf(Joined);
		// The added slash keeps folder "/a/b" from matching the file "/a/bc/x".
		if (RealFolder.empty() || RealFile.compare(0, RealFolder.size() + 1, RealFolder + "/") != 0)
		{
			return std::string();
		}
	}
	return Joined;
}

ArResolvedPath ArResolver::Resolve(const std::string& AssetPath) const
{
	if (AssetPath.empty())
	{
		return ArResolvedPath();
	}
	if (ArIsPackageRelativePath(AssetPath))
	{
		const auto [Outer, Inner] = ArSplitPackageRelativePathOuter(AssetPath);
		if (ArIsPackageRelativePath(Outer))
		{
			return ArResolvedPath();
		}
		// No error text is asked for: a package that cannot be read simply resolves to nothing.
		std::shared_ptr<const Ar_Package> Package = Ar_Package::Open(Outer, nullptr);
		return Package && Package->Find(Inner) ? ArResolvedPath(AssetPath) : ArResolvedPath();
	}
	const std::string Absolute = MakeAbsoluteFilePath(AssetPath);
	return IsRegularFile(Absolute) ? ArResolvedPath(Absolute) : ArResolvedPath();
}

// Every failure posts a Tf error and returns null.
std::shared_ptr<ArAsset> ArResolver::OpenAsset(const ArResolvedPath& ResolvedPath) const
{
	const std::string& Path = ResolvedPath.GetPathString();
	if (Path.empty())
	{
		TfPostError("cannot open an asset with an empty path");
		return nullptr;
	}
	std::string Error;
	if (ArIsPackageRelativePath(Path))
	{
		const auto [Outer, Inner] = ArSplitPackageRelativePathOuter(Path);
		std::shared_ptr<const Ar_Package> Package = ArIsPackageRelativePath(Outer) ? nullptr : Ar_Package::Open(Outer, &Error);
		if (!Package)
		{
			TfPostError(Error.empty() ? "nested packages are not supported: " + Path : Error);
			return nullptr;
		}
		const Ar_Package::Entry* Entry = Package->Find(Inner);
		if (!Entry)
		{
			TfPostError("the package " + Outer + " has no entry '" + Inner + "'");
			return nullptr;
		}
		// The buffer holds the archive's bytes, so the asset outlives the local Package pointer.
		return std::make_shared<FMemoryAsset>(Package->GetBuffer(*Entry), size_t(Entry->Size));
	}
	auto Bytes = std::make_shared<std::string>();
	if (!Ar_ReadRegularFile(Path, ArMaxAssetBytes, Bytes.get(), &Error))
	{
		TfPostError(Error);
		return nullptr;
	}
	const size_t Size = Bytes->size();
	// This pointer shares ownership of the string, which keeps the bytes alive as long as the
	// asset or a buffer taken from it.
	return std::make_shared<FMemoryAsset>(std::shared_ptr<const char>(Bytes, Bytes->data()), Size);
}

ArResolver& ArGetResolver()
{
	static ArResolver Resolver;
	return Resolver;
}

PXR_NAMESPACE_CLOSE_SCOPE
