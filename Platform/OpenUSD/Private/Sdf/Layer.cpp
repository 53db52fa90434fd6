/*
 * Opens USD layers from plain files and zip packages, then answers queries and edits on their
 * specs. FindOrOpen resolves the identifier, takes the bytes from a package entry or a file and
 * hands them to Sdf_ReadLayerBytes, which picks the text or crate reader by the leading bytes. A
 * layer's contents live in Specs, keyed by path, with the pseudo-root present from creation.
 * SetField works only on a spec that exists, so CreateSpec comes first. Failed opens and imports
 * post a Tf error and return null or false.
 */
#include "pxr/base/tf/error.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/sdf/layer.h"
#include "pxr/usd/sdf/tokens.h"

#include "Ar/Package.h"
#include "Sdf/LayerReaders.h"

#include <atomic>

PXR_NAMESPACE_OPEN_SCOPE

const SdfFieldKeys_Type* Sdf_GetFieldKeys()
{
	// Built on the first call, so static initialisers in other files can ask for the keys whatever
	// order they run in.
	static const SdfFieldKeys_Type Keys;
	return &Keys;
}

bool Sdf_IsTextLayer(std::string_view Bytes)
{
	// substr clamps to the bytes there are, so input shorter than the mark compares unequal
	// instead of throwing. The two tests below rely on this too.
	return Bytes.substr(0, 5) == "#usda";
}

bool Sdf_IsCrateLayer(std::string_view Bytes)
{
	return Bytes.substr(0, 8) == "PXR-USDC";
}

bool Sdf_IsZipArchive(std::string_view Bytes)
{
	// A local header, or the end record alone of an archive with no entries.
	return Bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || Bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

SdfLayerRefPtr Sdf_ReadLayerBytes(std::string_view Bytes, const std::string& Identifier, const std::string& RealPath,
	const std::string& AnchorPath, std::shared_ptr<const Ar_Package> Package, std::string* OutError)
{
	if (Bytes.size() > SdfMaxLayerBytes)
	{
		*OutError = "the layer is larger than the 1 GiB a layer may be";
		return nullptr;
	}
	const bool bText = Sdf_IsTextLayer(Bytes);
	const bool bCrate = !bText && Sdf_IsCrateLayer(Bytes);
	// FindOrOpen sends a zip file down its package branch, so a zip that reaches this point from
	// there is an entry of another package.
	if (!bText && !bCrate)
	{
		*OutError = Sdf_IsZipArchive(Bytes) ? "a package inside a package is not supported"
											 : "not a USD layer (neither '#usda' text nor a 'PXR-USDC' binary layer)";
		return nullptr;
	}
	SdfLayerRefPtr Layer = SdfLayer::Sdf_Create(Identifier, RealPath, AnchorPath, bText ? "usda" : "usdc", std::move(Package));
	// The reader fills the layer in place and may stop halfway. Returning null on failure drops
	// the partly filled layer, so callers never see one.
	const bool bRead = bText ? Sdf_ReadTextLayer(Bytes, *Layer, OutError) : Sdf_ReadCrateLayer(Bytes, *Layer, OutError);
	return bRead ? Layer : nullptr;
}

SdfLayerRefPtr SdfLayer::FindOrOpen(const std::string& InIdentifier)
{
	// No table of open layers is consulted here: each successful call builds a new layer.
	const std::string Identifier = ArGetResolver().CreateIdentifier(InIdentifier);
	if (Identifier.empty())
	{
		TfPostError("cannot open a layer with an empty path");
		return nullptr;
	}
	std::string Error;
	SdfLayerRefPtr Layer;
	if (ArIsPackageRelativePath(Identifier))
	{
		const auto [Outer, Inner] = ArSplitPackageRelativePathOuter(Identifier);
		// A nested path such as a.usdz[b.usdz[c.usda]] is never opened. It leaves Error empty, and
		// that is how the message below tells nesting from a failed open.
		std::shared_ptr<const Ar_Package> Package = ArIsPackageRelativePath(Outer) ? nullptr : Ar_Package::Open(Outer, &Error);
		if (!Package)
		{
			TfPostError(Error.empty() ? Identifier + ": nested packages are not supported" : Error);
			return nullptr;
		}
		const Ar_Package::Entry* Entry = Package->Find(Inner);
		if (!Entry)
		{
			TfPostError(Outer + " has no entry '" + Inner + "'");
			return nullptr;
		}
		Layer = Sdf_ReadLayerBytes(Package->GetData(*Entry), Identifier, Identifier, Identifier, Package, &Error);
	}
	else
	{
		// The file is read once: a package is made from the same bytes.
		auto Read = std::make_shared<std::string>();
		Ar_FileStamp Stamp;
		// Whether this is a package or a plain layer is known only from the bytes, so the read is
		// bounded by the package limit and a plain layer is held to its own limit further down.
		if (!Ar_ReadRegularFile(Identifier, ArMaxPackageBytes, Read.get(), &Error, &Stamp))
		{
			TfPostError(Error);
			return nullptr;
		}
		const std::string& Bytes = *Read;
		if (Sdf_IsZipArchive(Bytes))
		{
			std::shared_ptr<const Ar_Package> Package = Ar_Package::FromFileBytes(Identifier, Read, Stamp, &Error);
			if (!Package)
			{
				TfPostError(Error);
				return nullptr;
			}
			const Ar_Package::Entry* Root = Package->GetFirstEntry();
			if (!Root)
			{
				TfPostError(Identifier + ": the package is empty");
				return nullptr;
			}
			// The layer keeps the package path as its identifier, while the anchor names the
			// entry, as in a.usdz[root.usdc], so the two differ only for a package opened by its
			// own path.
			const std::string Anchor = ArJoinPackageRelativePath(Identifier, Root->Name);
			Layer = Sdf_ReadLayerBytes(Package->GetData(*Root), Identifier, Identifier, Anchor, Package, &Error);
			if (!Layer)
			{
				Error = "the first entry of the package, " + Root->Name + ", is not a readable layer: " + Error;
			}
		}
		else
		{
			if (Bytes.size() > SdfMaxLayerBytes)
			{
				TfPostError(Identifier + ": the layer is larger than the 1 GiB a layer may be");
				return nullptr;
			}
			Layer = Sdf_ReadLayerBytes(Bytes, Identifier, Identifier, Identifier, nullptr, &Error);
		}
	}
	// Branches that posted their own error have already returned, so only a failure of
	// Sdf_ReadLayerBytes arrives here and it is posted once.
	if (!Layer)
	{
		TfPostError(Identifier + ": " + Error);
	}
	return Layer;
}

SdfLayerRefPtr SdfLayer::CreateAnonymous(const std::string& Tag)
{
	static std::atomic<uint64_t> Counter{0};
	// The atomic increment gives each layer its own number, even across threads, so two layers
	// with the same tag differ: anon:1:x, then anon:2:x.
	SdfLayerRefPtr Layer = Sdf_Create("anon:" + std::to_string(++Counter) + ":" + Tag, std::string(), std::string(), std::string(), nullptr);
	Layer->bAnonymous = true;
	return Layer;
}

SdfLayerRefPtr SdfLayer::Sdf_Create(const std::string& Identifier, const std::string& RealPath, const std::string& AnchorPath,
	const std::string& FileFormat, std::shared_ptr<const Ar_Package> Package)
{
	SdfLayerRefPtr Layer(new SdfLayer());
	Layer->Identifier = Identifier;
	Layer->RealPath = RealPath;
	Layer->AnchorPath = AnchorPath;
	Layer->FileFormat = FileFormat;
	Layer->Package = std::move(Package);
	// The pseudo-root must exist from the start: CreateSpec refuses a path whose parent has no
	// spec, and SetField drops values for a path without one.
	Layer->MutableSpec(SdfPath::AbsoluteRootPath(), SdfSpecTypePseudoRoot);
	return Layer;
}

void SdfLayer::Sdf_Clear()
{
	Specs.clear();
	MutableSpec(SdfPath::AbsoluteRootPath(), SdfSpecTypePseudoRoot);
}

bool SdfLayer::ImportFromString(const std::string& Text)
{
	// Parsing goes into a scratch layer, so a failed import leaves the present specs untouched.
	// Only Specs is moved over on success; the identifier, paths and FileFormat stay as they were.
	SdfLayerRefPtr Parsed = Sdf_Create(Identifier, RealPath, AnchorPath, "usda", Package);
	std::string Error;
	if (!Sdf_ReadTextLayer(Text, *Parsed, &Error))
	{
		TfPostError(Identifier + ": " + Error);
		return false;
	}
	Specs = std::move(Parsed->Specs);
	return true;
}

std::string SdfLayer::GetDisplayName() const
{
	// Cuts after the last '/' or '[', whichever comes later: dir/a.usdz[b/c.usda] leaves
	// "c.usda]", and the closing bracket is then dropped.
	const size_t Slash = Identifier.find_last_of("/[");
	std::string Name = Slash == std::string::npos ? Identifier : Identifier.substr(Slash + 1);
	if (!Name.empty() && Name.back() == ']')
	{
		Name.pop_back();
	}
	return Name;
}

TfToken SdfLayer::GetDefaultPrim() const
{
	const VtValue Value = GetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->DefaultPrim);
	// A value of another type counts as unset, since UncheckedGet may only be used once the type
	// is known.
	return Value.IsHolding<TfToken>() ? Value.UncheckedGet<TfToken>() : TfToken();
}

void SdfLayer::SetDefaultPrim(const TfToken& Name)
{
	SetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->DefaultPrim, VtValue(Name));
}

std::vector<std::string> SdfLayer::GetSubLayerPaths() const
{
	const VtValue Value = GetField(SdfPath::AbsoluteRootPath(), SdfFieldKeys->SubLayers);
	return Value.IsHolding<std::vector<std::string>>() ? Value.UncheckedGet<std::vector<std::string>>() : std::vector<std::string>();
}

const Sdf_Spec* SdfLayer::GetSpec(const SdfPath& Path) const
{
	const auto Found = Specs.find(Path);
	// The pointer leads into Specs, so it must not be kept across Sdf_Clear or a successful
	// ImportFromString.
	return Found == Specs.end() ? nullptr : &Found->second;
}

bool SdfLayer::HasSpec(const SdfPath& Path) const
{
	return GetSpec(Path) != nullptr;
}

SdfSpecType SdfLayer::GetSpecType(const SdfPath& Path) const
{
	const Sdf_Spec* Spec = GetSpec(Path);
	return Spec ? Spec->Type : SdfSpecTypeUnknown;
}

std::vector<TfToken> SdfLayer::ListFields(const SdfPath& Path) const
{
	std::vector<TfToken> Fields;
	if (const Sdf_Spec* Spec = GetSpec(Path))
	{
		for (const auto& Entry : Spec->Fields)
		{
			Fields.push_back(Entry.first);
		}
	}
	return Fields;
}

VtValue SdfLayer::GetField(const SdfPath& Path, const TfToken& Field) const
{
	const Sdf_Spec* Spec = GetSpec(Path);
	const VtValue* Value = Spec ? Spec->Find(Field) : nullptr;
	return Value ? *Value : VtValue();
}

bool SdfLayer::HasField(const SdfPath& Path, const TfToken& Field, VtValue* OutValue) const
{
	const Sdf_Spec* Spec = GetSpec(Path);
	const VtValue* Value = Spec ? Spec->Find(Field) : nullptr;
	// OutValue may be null, and it is left unchanged when the field is absent.
	if (Value && OutValue)
	{
		*OutValue = *Value;
	}
	return Value != nullptr;
}

void SdfLayer::Traverse(const SdfPath& Path, const std::function<void(const SdfPath&)>& Function) const
{
	// Tests every spec in the layer, however small the subtree, and includes Path itself if it has
	// a spec. Function runs in the middle of the iteration, so it must not clear or replace the
	// specs.
	for (const auto& Entry : Specs)
	{
		if (Entry.first.HasPrefix(Path))
		{
			Function(Entry.first);
		}
	}
}

Sdf_Spec& SdfLayer::MutableSpec(const SdfPath& Path, SdfSpecType Type)
{
	Sdf_Spec& Spec = Specs[Path];
	// The first type given stays: asking again with another type returns the spec unchanged.
	// Parents are not checked here; CreateSpec does that.
	if (Spec.Type == SdfSpecTypeUnknown)
	{
		Spec.Type = Type;
	}
	return Spec;
}

bool SdfLayer::CreateSpec(const SdfPath& Path, SdfSpecType Type)
{
	if (Path.IsEmpty() || Type == SdfSpecTypeUnknown)
	{
		return false;
	}
	// Creating the same spec twice succeeds, but a different type for an existing path is refused.
	if (const Sdf_Spec* Existing = GetSpec(Path))
	{
		return Existing->Type == Type;
	}
	// Specs are made from the top down: /A/B needs /A, and /A{v=x}B needs a spec for /A{v=x}.
	if (!Path.IsAbsoluteRootPath() && !HasSpec(Path.GetParentPath()))
	{
		return false;
	}
	MutableSpec(Path, Type);
	return true;
}

void SdfLayer::SetField(const SdfPath& Path, const TfToken& Field, const VtValue& Value)
{
	const auto Found = Specs.find(Path);
	if (Found == Specs.end())
	{
		return;
	}
	for (auto& Entry : Found->second.Fields)
	{
		if (Entry.first == Field)
		{
			// Replacing in place keeps the field's position, which is the order ListFields
			// reports.
			Entry.second = Value;
			return;
		}
	}
	Found->second.Fields.emplace_back(Field, Value);
}

void SdfLayer::EraseField(const SdfPath& Path, const TfToken& Field)
{
	const auto Found = Specs.find(Path);
	if (Found == Specs.end())
	{
		return;
	}
	auto& Fields = Found->second.Fields;
	for (auto It = Fields.begin(); It != Fields.end(); ++It)
	{
		if (It->first == Field)
		{
			Fields.erase(It);
			// The erase invalidates It, so the loop must not go on.
			return;
		}
	}
}

PXR_NAMESPACE_CLOSE_SCOPE
