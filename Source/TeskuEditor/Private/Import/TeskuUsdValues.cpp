/*
 * Turns loosely typed USD data into Unreal values: numbers, strings, vectors and JSON, plus the
 * texture reached through a shader input and its raw bytes. The conversions test the exact type a
 * VtValue holds before taking it out, and report a mismatch through their result. The JSON
 * conversion builds on the number and string ones, and the authored-attribute readers put a check
 * for an authored value in front of them. Texture bytes come either from an entry of the package
 * itself or from a file under the package's folder. No state is kept between calls.
 */
#include "TeskuUsdValues.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TeskuLog.h"
#include "USDTypesConversion.h"
#include "pxr/base/gf/half.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/usdShade/connectableAPI.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace Tesku::Private::UsdValues
{
	// Matches the held type exactly, with no casting, and leaves Out alone on a mismatch, so calls
	// for several types can be chained with ||.
	template <typename T>
	bool TryNumber(const pxr::VtValue& Value, double& Out)
	{
		if (!Value.IsHolding<T>())
		{
			return false;
		}
		Out = static_cast<double>(Value.UncheckedGet<T>());
		return true;
	}

	// The caller must already have checked that Value holds a VtArray of T, because UncheckedGet
	// does not.
	template <typename T>
	TSharedPtr<FJsonValue> NumberArray(const pxr::VtValue& Value)
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const T& Element : Value.UncheckedGet<pxr::VtArray<T>>())
		{
			const double Number = static_cast<double>(Element);
			// JSON has no NaN or infinity, so such an element becomes null instead of being
			// dropped. Later elements keep their index: [1, NaN, 3] gives [1, null, 3].
			Items.Add(std::isfinite(Number) ? StaticCastSharedRef<FJsonValue>(MakeShared<FJsonValueNumber>(Number)) : StaticCastSharedRef<FJsonValue>(MakeShared<FJsonValueNull>()));
		}
		return MakeShared<FJsonValueArray>(MoveTemp(Items));
	}

	// Compares whole path segments, so "a/../b" matches but "a/..b" does not.
	bool HasParentStep(const FString& Path)
	{
		TArray<FString> Parts;
		Path.ParseIntoArray(Parts, TEXT("/"), true);
		return Parts.Contains(TEXT(".."));
	}

	/** A regular file inside Folder (both taken with their links resolved), no larger than the cap. */
	bool IsReadableFileInside(const FString& Path, const FString& Folder)
	{
		// canonical follows links and fails for a path that does not exist, so a link inside the
		// folder that points elsewhere is judged by its target.
		std::error_code Error;
		const std::filesystem::path File = std::filesystem::canonical(std::filesystem::path(Path.ToUtf8()), Error);
		if (Error)
		{
			return false;
		}
		const std::filesystem::path Root = std::filesystem::canonical(std::filesystem::path(Folder.ToUtf8()), Error);
		if (Error)
		{
			return false;
		}
		const std::filesystem::path Relative = File.lexically_relative(Root);
		// Compares by path component, not by string prefix. With the root /pkg, /pkg/tex/a.png
		// gives tex/a.png and passes, while /pkg2/a.png gives ../pkg2/a.png and is refused.
		if (Relative.empty() || *Relative.begin() == "..")
		{
			return false;
		}
		if (!std::filesystem::is_regular_file(File, Error) || Error)
		{
			return false;
		}
		const uintmax_t Size = std::filesystem::file_size(File, Error);
		return !Error && Size > 0 && Size <= static_cast<uintmax_t>(FTeskuUsdValues::MaxTextureBytes);
	}

	// Both sides of a path comparison must go through this, so that relative and absolute
	// spellings, or different slashes, compare equal. It works on the text only and resolves no
	// links.
	FString NormalizedFull(const FString& Path)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(Full);
		return Full;
	}
}

bool FTeskuUsdValues::UsdValueToDouble(const pxr::VtValue& Value, double& OutValue)
{
	using namespace Tesku::Private::UsdValues;
	double Number = 0.0;
	bool bRead = TryNumber<float>(Value, Number) || TryNumber<double>(Value, Number);
	if (!bRead && Value.IsHolding<pxr::GfHalf>())
	{
		// GfHalf converts to float, so the value widens in two steps.
		Number = static_cast<double>(static_cast<float>(Value.UncheckedGet<pxr::GfHalf>()));
		bRead = true;
	}
	bRead = bRead || TryNumber<int>(Value, Number) || TryNumber<unsigned int>(Value, Number) || TryNumber<int64_t>(Value, Number) ||
		TryNumber<uint64_t>(Value, Number);
	if (!bRead && Value.IsHolding<bool>())
	{
		Number = Value.UncheckedGet<bool>() ? 1.0 : 0.0;
		bRead = true;
	}
	// NaN and infinity count as unreadable, and OutValue then keeps what the caller put there.
	if (!bRead || !std::isfinite(Number))
	{
		return false;
	}
	OutValue = Number;
	return true;
}

bool FTeskuUsdValues::UsdValueToString(const pxr::VtValue& Value, FString& OutValue)
{
	if (Value.IsHolding<std::string>())
	{
		OutValue = UsdToUnreal::ConvertString(Value.UncheckedGet<std::string>());
		return true;
	}
	if (Value.IsHolding<pxr::TfToken>())
	{
		OutValue = UsdToUnreal::ConvertToken(Value.UncheckedGet<pxr::TfToken>());
		return true;
	}
	if (Value.IsHolding<pxr::SdfAssetPath>())
	{
		// As written, never where it resolved to.
		OutValue = UsdToUnreal::ConvertString(Value.UncheckedGet<pxr::SdfAssetPath>().GetAssetPath());
		return true;
	}
	return false;
}

// A single string, token or asset path gives a one-element list, and any other type an empty one.
// Entries are trimmed and blank ones dropped, so positions may shift: [" a ", "", "b"] gives ["a",
// "b"].
TArray<FString> FTeskuUsdValues::UsdValueToStrings(const pxr::VtValue& Value)
{
	TArray<FString> Raw;
	if (Value.IsHolding<pxr::VtTokenArray>())
	{
		for (const pxr::TfToken& Token : Value.UncheckedGet<pxr::VtTokenArray>()) { Raw.Add(UsdToUnreal::ConvertToken(Token)); }
	}
	else if (Value.IsHolding<pxr::VtStringArray>())
	{
		for (const std::string& Text : Value.UncheckedGet<pxr::VtStringArray>()) { Raw.Add(UsdToUnreal::ConvertString(Text)); }
	}
	else
	{
		FString One;
		if (UsdValueToString(Value, One)) { Raw.Add(One); }
	}
	TArray<FString> Out;
	for (FString& Entry : Raw)
	{
		Entry.TrimStartAndEndInline();
		if (!Entry.IsEmpty()) { Out.Add(MoveTemp(Entry)); }
	}
	return Out;
}

bool FTeskuUsdValues::UsdValueToVector(const pxr::VtValue& Value, FVector& OutValue)
{
	if (Value.IsHolding<pxr::GfVec3f>())
	{
		OutValue = UsdToUnreal::ConvertVector(Value.UncheckedGet<pxr::GfVec3f>());
		return true;
	}
	if (Value.IsHolding<pxr::GfVec3d>())
	{
		OutValue = UsdToUnreal::ConvertVector(Value.UncheckedGet<pxr::GfVec3d>());
		return true;
	}
	if (Value.IsHolding<pxr::GfVec3h>())
	{
		const pxr::GfVec3h& Half = Value.UncheckedGet<pxr::GfVec3h>();
		OutValue = FVector(static_cast<float>(Half[0]), static_cast<float>(Half[1]), static_cast<float>(Half[2]));
		return true;
	}
	// A lone number fills all three components: 0.5 gives (0.5, 0.5, 0.5).
	double Number = 0.0;
	if (UsdValueToDouble(Value, Number))
	{
		OutValue = FVector(Number, Number, Number);
		return true;
	}
	return false;
}

TSharedPtr<FJsonValue> FTeskuUsdValues::UsdValueToJson(const pxr::VtValue& Value, int32 Depth)
{
	using namespace Tesku::Private::UsdValues;
	// The depth limit bounds the recursion through dictionaries and value arrays; anything nested
	// deeper becomes null.
	if (Depth > MaxJsonDepth || Value.IsEmpty())
	{
		return MakeShared<FJsonValueNull>();
	}
	// Must come before the number test, since UsdValueToDouble also accepts bool and would write
	// true as 1.
	if (Value.IsHolding<bool>())
	{
		return MakeShared<FJsonValueBoolean>(Value.UncheckedGet<bool>());
	}
	double Number = 0.0;
	if (UsdValueToDouble(Value, Number))
	{
		return MakeShared<FJsonValueNumber>(Number);
	}
	FString Text;
	if (UsdValueToString(Value, Text))
	{
		return MakeShared<FJsonValueString>(Text);
	}
	if (Value.IsHolding<pxr::VtDictionary>())
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		for (const auto& Entry : Value.UncheckedGet<pxr::VtDictionary>())
		{
			Object->SetField(UsdToUnreal::ConvertString(Entry.first), UsdValueToJson(Entry.second, Depth + 1));
		}
		return MakeShared<FJsonValueObject>(Object);
	}
	if (Value.IsHolding<pxr::VtValueArray>())
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const pxr::VtValue& Element : Value.UncheckedGet<pxr::VtValueArray>()) { Items.Add(UsdValueToJson(Element, Depth + 1)); }
		return MakeShared<FJsonValueArray>(MoveTemp(Items));
	}
	// Scalars of unhandled types end here as null, and so does a NaN or infinite number, which
	// UsdValueToDouble refused above.
	if (!Value.IsArrayValued())
	{
		return MakeShared<FJsonValueNull>();
	}
	if (Value.IsHolding<pxr::VtTokenArray>() || Value.IsHolding<pxr::VtStringArray>())
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const FString& Entry : UsdValueToStrings(Value)) { Items.Add(MakeShared<FJsonValueString>(Entry)); }
		return MakeShared<FJsonValueArray>(MoveTemp(Items));
	}
	if (Value.IsHolding<pxr::VtDoubleArray>()) { return NumberArray<double>(Value); }
	if (Value.IsHolding<pxr::VtFloatArray>()) { return NumberArray<float>(Value); }
	if (Value.IsHolding<pxr::VtIntArray>()) { return NumberArray<int>(Value); }
	if (Value.IsHolding<pxr::VtBoolArray>())
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const bool bElement : Value.UncheckedGet<pxr::VtBoolArray>()) { Items.Add(MakeShared<FJsonValueBoolean>(bElement)); }
		return MakeShared<FJsonValueArray>(MoveTemp(Items));
	}
	// An array with an element type not handled above, such as GfVec3f, stays an array in the JSON
	// but an empty one.
	return MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>());
}

namespace Tesku::Private::UsdValues
{
	/** The attribute's authored, non-empty value at the default time. */
	bool AuthoredValue(const pxr::UsdAttribute& Attribute, pxr::VtValue& Out)
	{
		// HasAuthoredValue leaves out schema fallbacks, so a default supplied by USD is not
		// mistaken for something the package states.
		return Attribute.IsValid() && Attribute.HasAuthoredValue() && Attribute.Get(&Out) && !Out.IsEmpty();
	}
}

bool FTeskuUsdValues::ReadAuthoredBool(const pxr::UsdAttribute& Attribute, bool bDefault)
{
	pxr::VtValue Value;
	if (!Tesku::Private::UsdValues::AuthoredValue(Attribute, Value))
	{
		return bDefault;
	}
	if (Value.IsHolding<bool>())
	{
		return Value.UncheckedGet<bool>();
	}
	double Number = 0.0;
	// A numeric flag counts as true unless it is practically zero: 1 gives true, 0 gives false. A
	// value that is not a number, such as a string, gives bDefault.
	return UsdValueToDouble(Value, Number) ? FMath::Abs(Number) > 1e-8 : bDefault;
}

// On false OutValue is untouched, so a caller can set its default beforehand.
bool FTeskuUsdValues::ReadAuthoredNumber(const pxr::UsdAttribute& Attribute, double& OutValue)
{
	pxr::VtValue Value;
	return Tesku::Private::UsdValues::AuthoredValue(Attribute, Value) && UsdValueToDouble(Value, OutValue);
}

bool FTeskuUsdValues::ReadAuthoredString(const pxr::UsdAttribute& Attribute, FString& OutValue)
{
	pxr::VtValue Value;
	return Tesku::Private::UsdValues::AuthoredValue(Attribute, Value) && UsdValueToString(Value, OutValue);
}

// Walks upstream from Input, one connection per hop, until it meets a UsdUVTexture shader. An
// invalid shader is returned when the chain ends first, as it does for an input with only a
// constant value.
pxr::UsdShadeShader FTeskuUsdValues::FindConnectedUvTexture(const pxr::UsdShadeInput& Input)
{
	pxr::UsdShadeInput Current = Input;
	// The hop limit also ends the walk when shaders are connected in a cycle.
	for (int32 Hop = 0; Hop < MaxShaderHops; ++Hop)
	{
		pxr::UsdShadeConnectableAPI Source;
		pxr::TfToken SourceName;
		pxr::UsdShadeAttributeType SourceType = pxr::UsdShadeAttributeType::Invalid;
		if (!Current || !pxr::UsdShadeConnectableAPI::GetConnectedSource(Current, &Source, &SourceName, &SourceType))
		{
			return pxr::UsdShadeShader();
		}
		const pxr::UsdShadeShader Shader(Source.GetPrim());
		// A source that is not a Shader prim, such as a node graph, ends the search.
		if (!Shader || !Source.GetPrim().IsA<pxr::UsdShadeShader>())
		{
			return pxr::UsdShadeShader();
		}
		pxr::TfToken Id;
		if (Shader.GetShaderId(&Id) && Id == pxr::TfToken("UsdUVTexture"))
		{
			return Shader;
		}
		// To pass through an intermediate shader, the walk needs the input that feeds the output
		// it arrived at. It tries the input with the output's name, so arriving from outputs:rgb
		// looks for inputs:rgb, then one called "in".
		pxr::UsdShadeInput Next = Shader.GetInput(SourceName);
		if (!Next)
		{
			Next = Shader.GetInput(pxr::TfToken("in"));
		}
		if (!Next)
		{
			return pxr::UsdShadeShader();
		}
		Current = Next;
	}
	return pxr::UsdShadeShader();
}

bool FTeskuUsdValues::ReadTextureBytes(const FString& ResolvedPath, const FString& PackageFile, TArray<uint8>& OutBytes)
{
	using namespace Tesku::Private::UsdValues;
	// Cleared first, so a refusal below does not leave a previous texture's bytes with the caller.
	OutBytes.Reset();
	if (ResolvedPath.IsEmpty() || PackageFile.IsEmpty() || HasParentStep(ResolvedPath))
	{
		return false;
	}
	const std::string Resolved = ResolvedPath.ToUtf8();
	const bool bPackageEntry = pxr::ArIsPackageRelativePath(Resolved);
	if (bPackageEntry)
	{
		// Only entries of this very package; its entries are in memory already.
		const FString Outer = UsdToUnreal::ConvertString(pxr::ArSplitPackageRelativePathOuter(Resolved).first);
		// For /a/b.usdz[tex/c.png] the outer part is /a/b.usdz, which must be the package being
		// read.
		if (!NormalizedFull(Outer).Equals(NormalizedFull(PackageFile), ESearchCase::CaseSensitive))
		{
			return false;
		}
	}
	else if (!IsReadableFileInside(ResolvedPath, FPaths::GetPath(NormalizedFull(PackageFile))))
	{
		// A file is sized before anything is read.
		return false;
	}
	const std::shared_ptr<pxr::ArAsset> Asset = pxr::ArGetResolver().OpenAsset(pxr::ArResolvedPath(Resolved));
	if (Asset && Asset->GetSize() > 0)
	{
		// For a package entry this is the first size check, as only loose files were measured
		// above.
		if (Asset->GetSize() > static_cast<size_t>(MaxTextureBytes))
		{
			return false;
		}
		const std::shared_ptr<const char> Buffer = Asset->GetBuffer();
		if (Buffer)
		{
			OutBytes.SetNumUninitialized(static_cast<int32>(Asset->GetSize()));
			std::memcpy(OutBytes.GetData(), Buffer.get(), Asset->GetSize());
			return true;
		}
	}
	// A package entry has no file of its own on disk, so only a loose file can fall back to a
	// direct read when the resolver yields no data.
	if (bPackageEntry || !FPaths::FileExists(ResolvedPath))
	{
		return false;
	}
	return FFileHelper::LoadFileToArray(OutBytes, *ResolvedPath);
}
